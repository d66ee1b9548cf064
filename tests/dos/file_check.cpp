// FILECHK.COM: the palette file's replacement on DOS when a rename fails.
// It hooks interrupt 21h so that chosen calls of function 56h (rename) fail
// with "access denied", writes a new OLD.PAL over an old one through the
// DOS layer's text stream, and prints what the close answered and which
// files are left with what in them. No emulator fails a rename by itself.
#include <stdio.h>
#include <string.h>

#include "platform/dos/dos_calls.h"
#include "platform/files.h"
#include "platform/interrupts.h"

extern "C" {
extern uint16_t rename_calls;  // renames seen since the last reset
extern uint16_t rename_faults; // bit n set: the rename numbered n fails
extern FarPointer dos_int21;
void rename_fault_stub();
}

// Runs with whatever DS the caller has: the program's data is reached
// through CS. A failed call returns with carry set in the flags that IRET
// takes back, and the DOS error in AX.
asm(R"(
        .code16
        .data
        .globl  rename_calls, rename_faults, dos_int21
rename_calls:   .word 0
rename_faults:  .word 0
dos_int21:      .word 0, 0
        .text
        .globl  rename_fault_stub
rename_fault_stub:
        cmpb    $0x56, %ah
        jne     1f
        pushw   %ax
        pushw   %cx
        movw    %cs:rename_calls, %cx
        incw    %cs:rename_calls
        movw    $1, %ax
        shlw    %cl, %ax
        testw   %cs:rename_faults, %ax
        popw    %cx
        popw    %ax
        jz      1f
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)
        popw    %bp
        movw    $5, %ax
        iret
1:      ljmpw   *%cs:dos_int21
        .code16gcc
)");

static void write_file(const char *path, const char *text) {
    DosStream *out = stream_open_text(path, nullptr);
    if (!out) return;
    stream_write_text(out, text);
    stream_close(out);
}

// The first line of a file, or "-" when there is none.
static const char *contents(const char *path) {
    static char line[40];
    strcpy(line, "-");
    DosStream *in = stream_open(path);
    if (!in) return line;
    const size_t got = stream_read(in, line, sizeof line - 1);
    stream_close(in);
    line[got] = '\0';
    char *end = strchr(line, '\r');
    if (end) *end = '\0';
    return line;
}

static void remove_all() {
    char name[20];
    for (int n = 0; n < 4; ++n) {
        snprintf(name, sizeof name, "TINVEX%02d.$$$", n);
        Registers r = {0x4100, 0, 0, near_offset(name), 0, 0};
        dos_call(r);
    }
    Registers r = {0x4100, 0, 0, near_offset("OLD.PAL"), 0, 0};
    dos_call(r);
}

// One case: an old file or none, the renames that fail, then the report.
static void run_case(const char *what, bool old_file, uint16_t faults) {
    remove_all();
    if (old_file) write_file("OLD.PAL", "old\n");
    rename_calls = 0;
    rename_faults = faults;
    DosStream *out = stream_open_text("OLD.PAL", nullptr);
    int closed = -2;
    if (out) {
        stream_write_text(out, "new\n");
        closed = stream_close(out);
    }
    rename_faults = 0;
    printf("%s: close %d, OLD.PAL %s", what, closed, contents("OLD.PAL"));
    char name[20];
    for (int n = 0; n < 4; ++n) {
        snprintf(name, sizeof name, "TINVEX%02d.$$$", n);
        const char *text = contents(name);
        if (strcmp(text, "-") != 0) printf(", %s %s", name, text);
    }
    printf("\n");
}

static void remove_file(const char *path) {
    Registers r = {0x4100, 0, 0, near_offset(path), 0, 0};
    dos_call(r);
}

// The image is never a write stream's target, under any name DOS resolves
// to it; another name is.
static void image_as_target() {
    write_file("IMAGE.PCX", "image\n");
    DosStream *image = stream_open("image.pcx");
    FileStamp stamp;
    const bool stamped = image && stream_stamp(image, &stamp);
    if (image) stream_close(image);
    DosStream *same = stamped ? stream_open_text(".\\Image.Pcx", &stamp) : nullptr;
    if (same) stream_close(same);
    DosStream *other = stamped ? stream_open_text("OTHER.PAL", &stamp) : nullptr;
    if (other) stream_close(other);
    printf("the image as the target: %s, another name: %s, IMAGE.PCX %s\n",
           same ? "opened" : "refused", other ? "opened" : "refused", contents("IMAGE.PCX"));
    remove_file("IMAGE.PCX");
    remove_file("OTHER.PAL");
}

int main() {
    dos_int21 = dos_get_vector(0x21);
    dos_set_vector(0x21, FarPointer{near_offset(reinterpret_cast<const void *>(&rename_fault_stub)),
                                    code_segment()});
    run_case("no fault", true, 0);
    run_case("old aside fails", true, 1 << 0);
    run_case("new in place fails", true, 1 << 1);
    run_case("new in place and old back fail", true, 1 << 1 | 1 << 2);
    run_case("no old file, new in place fails", false, 1 << 0);
    dos_set_vector(0x21, dos_int21);
    remove_all();
    image_as_target();
    return 0;
}
