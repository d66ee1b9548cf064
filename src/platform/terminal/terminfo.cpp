// Reading smcup and rmcup from a compiled terminfo entry. The file is
// somebody else's: it may be missing, short, a directory, a pipe or
// nonsense, and each of those is only "no alternate screen".
#include "platform/terminal/terminfo.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ncurses writes no entry above this size (the extended format's limit).
enum { ENTRY_MAX = 32768, PATH_SIZE = 1024, NAME_MAX_LENGTH = 255 };
// The string capabilities' places in the entry, as term.h numbers them.
enum { ENTER_CA_MODE = 28, EXIT_CA_MODE = 40 };
enum : unsigned { MAGIC_16_BIT = 0432, MAGIC_32_BIT = 01036 };

unsigned char entry_bytes[ENTRY_MAX];

int read_short(const unsigned char *at) {
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}

// Copies the string at offset of the table to out without its padding
// ($<5>, $<2*/>); false when it is absent, runs off the table, takes
// parameters or does not fit.
bool copy_string(const unsigned char *table, int table_size, int offset, char *out) {
    if (offset < 0 || offset >= table_size) return false;
    size_t length = 0;
    for (int at = offset; at < table_size; ++at) {
        const unsigned char c = table[at];
        if (c == 0) {
            out[length] = '\0';
            return length > 0;
        }
        if (c == '%') return false;
        if (c == '$' && at + 1 < table_size && table[at + 1] == '<') {
            int end = at + 2;
            while (end < table_size && table[end] != '>' && table[end] != 0)
                ++end;
            if (end < table_size && table[end] == '>') {
                at = end;
                continue;
            }
        }
        if (length + 1 >= TERMINFO_SWITCH_SIZE) return false;
        out[length++] = static_cast<char>(c);
    }
    return false;
}

bool usable_name(const char *name) {
    const size_t length = strnlen(name, NAME_MAX_LENGTH + 1);
    return length > 0 && length <= NAME_MAX_LENGTH && !strchr(name, '/') &&
           strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// Opens the entry of name under directory, filed as d/name or (as some
// systems do) 64/name; an empty directory is the system's. -1: none there.
int open_entry(const char *directory, size_t directory_length, const char *name) {
    if (directory_length == 0) {
        directory = "/usr/share/terminfo";
        directory_length = strlen(directory);
    }
    static const char hex[] = "0123456789abcdef";
    const unsigned char first = static_cast<unsigned char>(name[0]);
    const char letter[2] = {name[0], '\0'};
    const char code[3] = {hex[first >> 4], hex[first & 15], '\0'};
    const size_t name_length = strlen(name);
    const char *const parts[] = {letter, code};
    for (const char *part : parts) {
        const size_t part_length = strlen(part);
        char path[PATH_SIZE];
        if (directory_length + part_length + name_length + 3 > sizeof path) return -1;
        memcpy(path, directory, directory_length);
        size_t at = directory_length;
        path[at++] = '/';
        memcpy(path + at, part, part_length);
        at += part_length;
        path[at++] = '/';
        memcpy(path + at, name, name_length + 1);
        // Non-blocking, so that a pipe put there cannot hold the run.
        const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0) return fd;
    }
    return -1;
}

// The first entry found is the terminal's, whatever it holds: the search
// stops there, as ncurses's does.
bool search(const char *directory, size_t length, const char *name, char *enter, char *leave,
            bool *found) {
    if (*found) return false;
    const int fd = open_entry(directory, length, name);
    if (fd < 0) return false;
    *found = true;
    struct stat status;
    size_t size = 0;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= ENTRY_MAX) {
        while (size < sizeof entry_bytes) {
            const ssize_t got = read(fd, entry_bytes + size, sizeof entry_bytes - size);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            size += static_cast<size_t>(got);
        }
    }
    close(fd);
    return size > 0 && terminfo_parse_switch(entry_bytes, size, enter, leave);
}

} // namespace

bool terminfo_parse_switch(const unsigned char *entry, size_t size, char *enter, char *leave) {
    if (size < 12 || size > ENTRY_MAX) return false;
    const unsigned magic = static_cast<uint16_t>(read_short(entry));
    if (magic != MAGIC_16_BIT && magic != MAGIC_32_BIT) return false;
    const int names = read_short(entry + 2), bools = read_short(entry + 4);
    const int numbers = read_short(entry + 6), strings = read_short(entry + 8);
    const int table_size = read_short(entry + 10);
    if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table_size < 0) return false;
    int at = 12 + names + bools;
    at += at & 1; // the numbers start on an even byte
    at += numbers * (magic == MAGIC_32_BIT ? 4 : 2);
    const int offsets = at;
    const int table = offsets + strings * 2;
    if (static_cast<size_t>(table) + static_cast<size_t>(table_size) > size) return false;
    if (strings <= EXIT_CA_MODE) return false;
    return copy_string(entry + table, table_size, read_short(entry + offsets + ENTER_CA_MODE * 2),
                       enter) &&
           copy_string(entry + table, table_size, read_short(entry + offsets + EXIT_CA_MODE * 2),
                       leave);
}

bool terminfo_screen_switch(const char *name, char *enter, char *leave) {
    if (!name || !usable_name(name)) return false;
    bool found = false;
    const char *only = getenv("TERMINFO");
    if (only && *only) return search(only, strlen(only), name, enter, leave, &found);
    bool answer = false;
    const char *home = getenv("HOME");
    if (home && *home) {
        char own[PATH_SIZE];
        const size_t length = strlen(home);
        if (length + sizeof "/.terminfo" <= sizeof own) {
            memcpy(own, home, length);
            memcpy(own + length, "/.terminfo", sizeof "/.terminfo");
            answer = search(own, strlen(own), name, enter, leave, &found);
        }
    }
    // Each of the list's folders in turn; an empty one is the system's.
    const char *list = getenv("TERMINFO_DIRS");
    for (const char *part = list; part && !found;) {
        const char *colon = strchr(part, ':');
        const size_t length = colon ? static_cast<size_t>(colon - part) : strlen(part);
        answer = search(part, length, name, enter, leave, &found);
        part = colon ? colon + 1 : nullptr;
    }
    const char *const systems[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    for (const char *system : systems)
        if (!found) answer = search(system, strlen(system), name, enter, leave, &found);
    return answer;
}
