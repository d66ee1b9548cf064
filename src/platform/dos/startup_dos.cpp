// Start-up of the .COM: the arguments from the command tail in the PSP, and
// the constructors, if the program ever has any.
#include <stdint.h>

#include "platform/dos/dos_calls.h"

enum { TAIL_LENGTH = 0x80, TAIL_TEXT = 0x81, TAIL_SIZE = 127, MAX_ARGUMENTS = 64 };

extern "C" {
int dos_argc;
char **dos_argv_pointer;
void dos_start_up();
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
}

namespace {

char tail[TAIL_SIZE + 1];
char program_name[] = "TINVEX";
char *arguments[MAX_ARGUMENTS + 1];

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// DOS hands over one line; the words of it, split at blanks, are argv[1..].
// COMMAND.COM has already taken out the redirections.
void split_tail() {
    const volatile uint8_t *psp = nullptr;
    uint8_t length = psp[TAIL_LENGTH];
    if (length > TAIL_SIZE) length = TAIL_SIZE;
    for (int i = 0; i < length; ++i) {
        const char c = static_cast<char>(psp[TAIL_TEXT + i]);
        if (c == '\r') break;
        tail[i] = c;
    }
    dos_argc = 0;
    arguments[dos_argc++] = program_name;
    char *at = tail;
    while (*at && dos_argc < MAX_ARGUMENTS) {
        while (is_blank(*at))
            *at++ = '\0';
        if (!*at) break;
        arguments[dos_argc++] = at;
        while (*at && !is_blank(*at))
            ++at;
    }
    arguments[dos_argc] = nullptr;
    dos_argv_pointer = arguments;
}

} // namespace

void dos_start_up() {
    split_tail();
    for (void (**constructor)() = __init_array_start; constructor != __init_array_end;
         ++constructor)
        (*constructor)();
}

void dos_exit(int status) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | (status & 0xFF))));
    __builtin_unreachable();
}
