// Reading smcup and rmcup from a compiled terminfo entry. The files are
// somebody else's: missing, short, a folder, a pipe or nonsense, each is
// an entry that is not there, and the search goes on as ncurses's does.
#include "platform/terminal/terminfo.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What ncurses 6 accepts: the standard capabilities' counts, and the
// largest entry of each format (an extended count of half of it or more
// is refused). No entry is read above ENTRY_MAX.
enum {
    BOOLEAN_COUNT = 44,
    NUMBER_COUNT = 39,
    STRING_COUNT = 414,
    LEGACY_ENTRY_MAX = 4096,
    ENTRY_MAX = 32768,
    PATH_SIZE = 1024,
    NAME_MAX_LENGTH = 255,
};
// The string capabilities' places in the entry, as term.h numbers them.
enum { ENTER_CA_MODE = 28, EXIT_CA_MODE = 40 };
enum : unsigned { MAGIC_16_BIT = 0432, MAGIC_32_BIT = 01036 };
// The folders of Debian's ncurses after the environment's, and the one an
// empty part of TERMINFO_DIRS stands for.
const char *const system_folders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
const char system_default[] = "/usr/share/terminfo";

unsigned char entry_bytes[ENTRY_MAX];

// A short as ncurses reads one: FFFFh is -1 (absent), FFFEh -2
// (cancelled), anything else unsigned.
int short_at(const unsigned char *at) {
    const int value = at[0] | at[1] << 8;
    return value == 0xFFFF ? -1 : value == 0xFFFE ? -2 : value;
}

// The entry's parts, each checked to lie within its bytes.
struct Layout {
    const unsigned char *bytes;
    size_t size;
    size_t at; // the next part's start
    bool fits;
};

// Takes count bytes from the layout; answers where they start.
size_t take(Layout *layout, size_t count) {
    const size_t start = layout->at;
    if (count > layout->size - start) layout->fits = false;
    if (layout->fits) layout->at += count;
    return start;
}

// After a part of odd length a byte pads to an even one; at the entry's
// end it may be missing, as ncurses does not ask for it.
void pad_to_even(Layout *layout, int part_length) {
    if (part_length & 1 && layout->fits && layout->at < layout->size) ++layout->at;
}

// How one of a table's string offsets reads, as ncurses's: -1 and -2 and
// beyond the table are absent, the table's own end is broken.
enum StringState { STRING_ABSENT, STRING_AT, STRING_BROKEN };
StringState string_state(int offset, int table_size) {
    if (offset < 0 || offset > table_size) return STRING_ABSENT;
    return offset == table_size ? STRING_BROKEN : STRING_AT;
}

// The extended part after the standard one, as far as ncurses checks it
// before it takes the entry: its counts, that each part is there, and its
// strings' offsets.
bool extended_part_reads(Layout *layout, size_t number_size, int entry_max) {
    if (layout->size - layout->at < 10) return true; // none: a standard entry
    const unsigned char *header = layout->bytes + layout->at;
    int counts[5];
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        counts[i] = short_at(header + 2 * i);
        any = any || counts[i] > 0;
    }
    if (!any) return true;
    const int booleans = counts[0], numbers = counts[1], strings = counts[2];
    const int usage = counts[3], table_size = counts[4];
    for (const int count : counts)
        if (count < 0) return false;
    const int names = booleans + numbers + strings;
    if (names >= entry_max / 2 || usage >= entry_max || table_size >= entry_max) return false;
    if (strings + names >= entry_max / 2) return false;
    take(layout, 10);
    take(layout, static_cast<size_t>(booleans));
    pad_to_even(layout, booleans);
    take(layout, static_cast<size_t>(numbers) * number_size);
    const unsigned char *offsets =
        layout->bytes + take(layout, static_cast<size_t>(strings + names) * 2);
    take(layout, static_cast<size_t>(table_size));
    if (!layout->fits) return false;
    for (int i = 0; i < strings; ++i)
        if (string_state(short_at(offsets + 2 * i), table_size) == STRING_BROKEN) return false;
    return true;
}

// Copies the string at offset of the table to out without its padding
// ($<5>, $<2*/>); false when it is absent, empty, takes parameters or does
// not fit.
bool copy_string(const unsigned char *table, int table_size, int offset, char *out) {
    if (string_state(offset, table_size) != STRING_AT) return false;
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

// A name ncurses would look up: no folder part, no list separator.
bool usable_name(const char *name) {
    const size_t length = strnlen(name, NAME_MAX_LENGTH + 1);
    return length > 0 && length <= NAME_MAX_LENGTH && !strchr(name, '/') && !strchr(name, ':') &&
           strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// The entry of name under the folder (its first letter's subfolder), read
// into entry_bytes: TERMINFO_BROKEN when it is not there or cannot be an
// entry (missing, not a regular file, over ENTRY_MAX bytes), else what it
// reads as.
TerminfoEntry read_entry_in(const char *folder, size_t folder_length, const char *name, char *enter,
                            char *leave) {
    const size_t name_length = strlen(name);
    char path[PATH_SIZE];
    if (folder_length == 0 || folder_length + name_length + 4 > sizeof path) return TERMINFO_BROKEN;
    memcpy(path, folder, folder_length);
    size_t at = folder_length;
    path[at++] = '/';
    path[at++] = name[0];
    path[at++] = '/';
    memcpy(path + at, name, name_length + 1);
    // Non-blocking, so that a pipe put there cannot hold the run.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return TERMINFO_BROKEN;
    struct stat status;
    size_t size = 0;
    bool whole = false;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= ENTRY_MAX) {
        for (;;) {
            const ssize_t got = read(fd, entry_bytes + size, sizeof entry_bytes - size);
            if (got < 0 && errno == EINTR) continue;
            whole = got == 0;
            if (got <= 0) break;
            size += static_cast<size_t>(got);
            if (size == sizeof entry_bytes) {
                whole = true;
                break;
            }
        }
    }
    close(fd);
    if (!whole) return TERMINFO_BROKEN;
    return terminfo_read_entry(entry_bytes, size, enter, leave);
}

// One place of the search; answers whether the search ends there.
struct Search {
    const char *name;
    char *enter, *leave;
    TerminfoEntry found;
};

bool look_in(Search *search, const char *folder, size_t length) {
    search->found = read_entry_in(folder, length, search->name, search->enter, search->leave);
    return search->found != TERMINFO_BROKEN;
}

} // namespace

TerminfoEntry terminfo_read_entry(const unsigned char *entry, size_t size, char *enter,
                                  char *leave) {
    if (size < 12 || size > ENTRY_MAX) return TERMINFO_BROKEN;
    const unsigned magic = static_cast<unsigned>(entry[0] | entry[1] << 8);
    if (magic != MAGIC_16_BIT && magic != MAGIC_32_BIT) return TERMINFO_BROKEN;
    const int names = short_at(entry + 2), booleans = short_at(entry + 4);
    const int numbers = short_at(entry + 6), strings = short_at(entry + 8);
    const int table_size = short_at(entry + 10);
    if (names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table_size < 0 ||
        booleans > BOOLEAN_COUNT || numbers > NUMBER_COUNT || strings > STRING_COUNT)
        return TERMINFO_BROKEN;
    const int entry_max = magic == MAGIC_32_BIT ? ENTRY_MAX : LEGACY_ENTRY_MAX;
    const size_t number_size = magic == MAGIC_32_BIT ? 4 : 2;
    if (strings * 2 >= entry_max) return TERMINFO_BROKEN;
    Layout layout = {entry, size, 12, true};
    // The numbers start on an even byte, and so does the extended part.
    take(&layout, static_cast<size_t>(names + booleans));
    pad_to_even(&layout, names + booleans);
    take(&layout, static_cast<size_t>(numbers) * number_size);
    const unsigned char *offsets = entry + take(&layout, static_cast<size_t>(strings) * 2);
    const unsigned char *table = entry + take(&layout, static_cast<size_t>(table_size));
    if (!layout.fits) return TERMINFO_BROKEN;
    for (int i = 0; i < strings; ++i)
        if (string_state(short_at(offsets + 2 * i), table_size) == STRING_BROKEN)
            return TERMINFO_BROKEN;
    pad_to_even(&layout, table_size);
    if (!extended_part_reads(&layout, number_size, entry_max)) return TERMINFO_BROKEN;
    if (strings <= EXIT_CA_MODE) return TERMINFO_NO_SWITCH;
    const bool both =
        copy_string(table, table_size, short_at(offsets + ENTER_CA_MODE * 2), enter) &&
        copy_string(table, table_size, short_at(offsets + EXIT_CA_MODE * 2), leave);
    return both ? TERMINFO_SWITCH : TERMINFO_NO_SWITCH;
}

bool terminfo_parse_switch(const unsigned char *entry, size_t size, char *enter, char *leave) {
    return terminfo_read_entry(entry, size, enter, leave) == TERMINFO_SWITCH;
}

bool terminfo_screen_switch(const char *name, char *enter, char *leave) {
    if (!name || !usable_name(name)) return false;
    Search search = {name, enter, leave, TERMINFO_BROKEN};
    // TERMINFO, then HOME's .terminfo, then TERMINFO_DIRS (an empty part is
    // the system's folder), then the system's folders: the first entry that
    // reads ends the search, whether or not it has the switch.
    const char *own = getenv("TERMINFO");
    bool ended = own && *own && look_in(&search, own, strlen(own));
    const char *home = getenv("HOME");
    if (!ended && home) {
        char folder[PATH_SIZE];
        const size_t length = strlen(home);
        if (length + sizeof "/.terminfo" <= sizeof folder) {
            memcpy(folder, home, length);
            memcpy(folder + length, "/.terminfo", sizeof "/.terminfo");
            ended = look_in(&search, folder, strlen(folder));
        }
    }
    const char *list = getenv("TERMINFO_DIRS");
    for (const char *part = list && *list ? list : nullptr; part && !ended;) {
        const char *colon = strchr(part, ':');
        const size_t length = colon ? static_cast<size_t>(colon - part) : strlen(part);
        ended = length > 0 ? look_in(&search, part, length)
                           : look_in(&search, system_default, strlen(system_default));
        part = colon ? colon + 1 : nullptr;
    }
    for (const char *folder : system_folders)
        if (!ended) ended = look_in(&search, folder, strlen(folder));
    return search.found == TERMINFO_SWITCH;
}
