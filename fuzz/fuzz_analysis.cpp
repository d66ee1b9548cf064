// libFuzzer target: the whole analysis of one image file, through the host's
// own file services. Each input is written to a real file in a folder of its
// own (on tmpfs where there is one), opened and scanned the way a run does,
// and the palette file is written beside it. The results are checked against
// a plain model of the rules and against invariants that hold for any input.
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/colour_table.h"
#include "image/palette_file.h"
#include "image/pcx_header.h"
#include "image/scan.h"
#include "platform/files.h"
#include "platform/pc/pc_model.h"
#include "screen/cells.h"
#include "screen/progress.h"

namespace {

char folder[256];
char image_path[320];
char palette_path[320];

void fail(const char *what, long long a, long long b) {
    fprintf(stderr, "\nINVARIANT BROKEN: %s (%lld, %lld)\n", what, a, b);
    abort();
}
// A check names what broke and the two numbers it compared.
#define CHECK_EQ(a, b, what)                                                                       \
    do {                                                                                           \
        const long long check_a = (a), check_b = (b);                                              \
        if (check_a != check_b) fail(what, check_a, check_b);                                      \
    } while (0)
#define CHECK(cond, what)                                                                          \
    do {                                                                                           \
        if (!(cond)) fail(what, 0, 0);                                                             \
    } while (0)

void remove_folder() {
    unlink(image_path);
    unlink(palette_path);
    rmdir(folder);
}

// The rules, written out plainly over the bytes in memory, with 64-bit
// arithmetic throughout.
struct Model {
    int16_t used[256];
    bool met[256];
    int count;
    int64_t total;
    int64_t counter;
    int64_t last_report; // the counter the last progress report saw
    bool reported;
    bool ran_out; // the file ended before the counter reached the total
};

int64_t wrap16(int64_t v) {
    v &= 0xFFFF;
    return v >= 0x8000 ? v - 0x10000 : v;
}

void model_scan(const uint8_t *data, size_t size, Model *m) {
    memset(m, 0, sizeof *m);
    uint8_t head[128] = {0};
    memcpy(head, data, size < 128 ? size : 128);
    const int64_t width = wrap16((head[8] | head[9] << 8) + 1);
    const int64_t height = wrap16((head[10] | head[11] << 8) + 1);
    const int64_t bpl = head[66] | head[67] << 8;
    int64_t line = 0;
    m->total = width * height;
    if (width >= 1 && height >= 1 && bpl > width) {
        line = bpl;
        m->total = bpl * height;
    }
    m->used[m->count++] = 0;
    m->met[0] = true;
    size_t pos = size < 128 ? size : 128;
    for (;;) {
        if (pos >= size) {
            m->ran_out = true;
            break;
        }
        const uint8_t b = data[pos++];
        int64_t length = 1;
        int value = b;
        if (b >= 0xC0) {
            length = b - 0xC0;
            if (pos >= size) {
                m->ran_out = true;
                break;
            }
            value = data[pos++];
        }
        const int64_t start = m->counter;
        bool padding = false;
        if (line) {
            const int64_t column = start % line;
            padding = column >= width && column + length <= line;
        }
        if (!padding && !m->met[value]) {
            m->met[value] = true;
            m->used[m->count++] = static_cast<int16_t>(value);
        }
        m->last_report = length > 0 ? start + length - 1 : start;
        m->reported = true;
        m->counter += length;
        if (m->counter >= m->total) break;
    }
}

void write_input(const uint8_t *data, size_t size) {
    const int fd = open(image_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    CHECK(fd >= 0, "cannot create the input file");
    size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, data + done, size - done);
        CHECK(put > 0, "cannot write the input file");
        done += static_cast<size_t>(put);
    }
    close(fd);
}

size_t read_back(const char *path, char *buffer, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    CHECK(fd >= 0, "palette file missing after a good write");
    size_t done = 0;
    ssize_t got;
    while (done < size && (got = read(fd, buffer + done, size - done)) > 0)
        done += static_cast<size_t>(got);
    close(fd);
    return done;
}

// The folder holds the image and the palette file, nothing else (no
// temporary file survives a write).
void check_folder() {
    DIR *dir = opendir(folder);
    CHECK(dir, "cannot list the work folder");
    int others = 0;
    while (const dirent *entry = readdir(dir)) {
        const char *n = entry->d_name;
        if (strcmp(n, ".") && strcmp(n, "..") && strcmp(n, "IMAGE.PCX") && strcmp(n, "OUT.PAL"))
            ++others;
    }
    closedir(dir);
    CHECK_EQ(others, 0, "stray files beside the palette file");
}

void check_progress(const Model &m) {
    int64_t cells = 0;
    if (m.total > 0 && m.reported) {
        cells = 63 * m.last_report / m.total;
        if (cells > 62) cells = 62;
    }
    CHECK_EQ(cells_drawn, cells, "progress cells");
    // The bar sits on row 20 from column 9; cells past it stay as they were.
    for (int i = 0; i < 62; ++i) {
        const uint16_t cell = pc_model_cell(9 + i, 20);
        const bool drawn = (cell & 0xFF) == 0xDB;
        CHECK_EQ(drawn, i < cells, "progress cell on screen");
        if (drawn) CHECK_EQ(cell >> 8, text_attribute(12, 0), "progress cell colour");
    }
}

void check_used(const Model &m) {
    CHECK_EQ(used_colours.count, m.count, "used colour count");
    CHECK(used_colours.count >= 1 && used_colours.count <= 256, "count within 1 to 256");
    CHECK_EQ(used_colours.values[0], 0, "first used entry");
    for (int i = 0; i < m.count; ++i)
        CHECK_EQ(used_colours.values[i], m.used[i], "used colour, in the order first met");
}

void check_counters(const Model &m, size_t size) {
    CHECK_EQ(scan_counters.total, m.total, "total");
    CHECK_EQ(scan_counters.counter, m.counter, "counter");
    if (!m.ran_out) CHECK(scan_counters.counter >= scan_counters.total, "stopped before the total");
    // The last item may overshoot by a run of at most 63.
    const int64_t bound = (m.total > 0 ? m.total - 1 : 0) + 63;
    CHECK(scan_counters.counter <= bound, "counter overshoots by more than one run");
    // Each item takes at least one byte, so the work follows the file.
    CHECK(scan_counters.counter <= 63 * static_cast<int64_t>(size), "counter beyond the data");
}

void check_sorted(const Model &m) {
    CHECK_EQ(sorted.count, used_colours.count, "sorted count");
    CHECK_EQ(sorted.values[0], 0, "sorted starts at 0");
    for (int i = 1; i < sorted.count; ++i)
        CHECK(sorted.values[i - 1] < sorted.values[i], "sorted strictly ascending");
    // Ascending, as many and each one used: the same set.
    for (int i = 0; i < sorted.count; ++i)
        CHECK(sorted.values[i] >= 0 && sorted.values[i] <= 255 && m.met[sorted.values[i]],
              "sorted holds a value that was not used");
}

void check_palette(const uint8_t *data, size_t size, bool table) {
    CHECK_EQ(table, size >= 768, "colour table found");
    if (!table) return;
    const uint8_t *table_bytes = data + size - 768;
    for (int i = 0; i < 256; ++i) {
        const SixBitEntry &entry = six_bit_palette.entries[i];
        CHECK_EQ(entry.red, table_bytes[3 * i] >> 2, "colour table red");
        CHECK_EQ(entry.green, table_bytes[3 * i + 1] >> 2, "colour table green");
        CHECK_EQ(entry.blue, table_bytes[3 * i + 2] >> 2, "colour table blue");
    }
}

// The file's text as the rules give it, LF or CR LF line ends.
int expected_text(char *out, size_t room, const char *eol) {
    int n = snprintf(out, room, "NeoPaint Palette File%s(C)1992-94 NeoSoft Corp.%s256%s", eol, eol,
                     eol);
    for (int i = 0; i < sorted.count; ++i) {
        const SixBitEntry &e = six_bit_palette.entries[sorted.values[i]];
        n += snprintf(out + n, room - static_cast<size_t>(n), "%d %d %d%s", e.red, e.green, e.blue,
                      eol);
    }
    return n;
}

void check_file_text() {
    static char text[4096], want[4096], disk[8192];
    const int length = format_palette_file(text, sizeof text);
    const int want_length = expected_text(want, sizeof want, "\n");
    CHECK_EQ(length, want_length, "palette text length");
    CHECK(memcmp(text, want, static_cast<size_t>(length)) == 0, "palette text bytes");
    int lines = 0;
    for (int i = 0; i < length; ++i)
        lines += text[i] == '\n';
    CHECK_EQ(lines, sorted.count + 3, "palette text lines");

    CHECK(write_palette_file(palette_path), "palette file not written");
    const int crlf_length = expected_text(want, sizeof want, "\r\n");
    const size_t got = read_back(palette_path, disk, sizeof disk);
    CHECK_EQ(got, crlf_length, "palette file size");
    CHECK(memcmp(disk, want, got) == 0, "palette file bytes");
    check_folder();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *base = getenv("TINVEX_FUZZ_TMP");
    if (!base) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    snprintf(folder, sizeof folder, "%s/tinvex-fuzz-XXXXXX", base);
    if (!mkdtemp(folder)) {
        perror("tinvex fuzz: mkdtemp");
        exit(1);
    }
    snprintf(image_path, sizeof image_path, "%s/IMAGE.PCX", folder);
    // The program's own names: the image found regardless of case, the
    // palette file made (and, from the second input on, replaced) under
    // its upper-case name.
    snprintf(palette_path, sizeof palette_path, "%s/OUT.PAL", folder);
    atexit(remove_folder);
    return 0;
}

// One whole analysis of the input file with the given scan, checked.
static void analyse(const uint8_t *data, size_t size, const Model &model,
                    void (*scan)(DosStream *)) {
    char lower_name[320];
    snprintf(lower_name, sizeof lower_name, "%s/image.pcx", folder);

    reset_scan();
    reset_progress();
    set_scan_report(advance_progress);
    pc_model_reset(3);
    detect_video();

    const int handle = dos_open_read(lower_name);
    CHECK(handle >= 0, "image not found regardless of case");
    CHECK_EQ(dos_file_size(handle), static_cast<long long>(size), "file size");
    dos_close(handle);

    DosStream *image = stream_open(lower_name);
    CHECK(image, "image stream not opened");
    read_header(image);
    for (int i = 0; i < 128; ++i)
        CHECK_EQ(pcx_header.raw[i], i < static_cast<int>(size) ? data[i] : 0, "header byte");
    scan(image);
    const bool table = read_colour_table(image);
    CHECK_EQ(stream_close(image), 0, "closing the image");

    check_used(model);
    check_counters(model, size);
    check_progress(model);
    check_palette(data, size, table);

    sort_used();
    check_sorted(model);
    check_file_text();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    write_input(data, size);
    Model model;
    model_scan(data, size, &model);
    // The scan a run uses, and the item-by-item one it must agree with.
    analyse(data, size, model, scan_image);
    analyse(data, size, model, scan_image_plain);
    return 0;
}
