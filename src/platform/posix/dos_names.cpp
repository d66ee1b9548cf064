#include "platform/posix/dos_names.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/links.h"

namespace {

enum { PART_SIZE = PART_NAME_SIZE };

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// What may stand for a part: a folder (entered), the file to read (opened),
// for a file to write any entry, or a regular file.
enum PartUse { PART_FOLDER, PART_IMAGE, PART_ENTRY, PART_FILE };

// Tries one spelling: answers the descriptor of the folder or the file
// (PART_ENTRY and PART_FILE: 0), or -1.
int try_name(int folder, const char *name, PartUse use) {
    struct stat info;
    switch (use) {
    case PART_FOLDER:
        return enter_folder(folder, name);
    case PART_IMAGE: {
        const int fd = open_place(folder, name, O_RDONLY | O_NONBLOCK);
        if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }
    case PART_ENTRY:
        return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
    case PART_FILE:
        break;
    }
    Place place;
    if (!find_place(folder, name, &place)) return -1;
    const bool regular = place.exists && S_ISREG(place.info.st_mode);
    close(place.folder);
    return regular ? 0 : -1;
}

enum Case { LOWER, UPPER, CAPITAL };

// Sets the case of the letters A to Z; answers whether that changed any.
bool set_case(char *text, Case to) {
    bool changed = false;
    for (char *c = text; *c; ++c) {
        const bool upper = to == UPPER || (to == CAPITAL && c == text);
        const char from = upper ? 'a' : 'A', into = upper ? 'A' : 'a';
        if (*c >= from && *c <= from + 25) {
            *c = static_cast<char>(*c - from + into);
            changed = true;
        }
    }
    return changed;
}

// The first in byte order of the folder's other spellings of name that
// fits, or -1.
int match_listed(int folder, const char *name, PartUse use, char *found) {
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) close(listing);
        return -1;
    }
    const size_t length = strlen(name);
    int best = -1;
    while (const dirent *entry = readdir(entries)) {
        if (strlen(entry->d_name) != length || strcasecmp(entry->d_name, name) != 0) continue;
        if (best >= 0 && strcmp(entry->d_name, found) >= 0) continue;
        const int fd = try_name(folder, entry->d_name, use);
        if (fd < 0) continue;
        if (best > 0) close(best);
        best = fd;
        snprintf(found, PART_SIZE, "%s", entry->d_name);
    }
    closedir(entries);
    return best;
}

// Finds name in folder: as given, in lower case, in upper case (the
// spellings of files from Unix and from DOS), then (when the folder may be
// read) the first match regardless of case in byte order, so that the
// choice does not depend on the folder's order. A failure keeps the errno
// of the name as given.
int match(int folder, const char *name, PartUse use, bool may_list, char *found) {
    int fd = try_name(folder, name, use);
    const int error = errno;
    snprintf(found, PART_SIZE, "%s", name);
    static const Case usual[] = {LOWER, UPPER};
    for (Case to : usual) {
        if (fd >= 0) return fd;
        snprintf(found, PART_SIZE, "%s", name);
        if (set_case(found, to)) fd = try_name(folder, found, use);
    }
    if (fd < 0 && may_list) fd = match_listed(folder, name, use, found);
    if (fd < 0) errno = error;
    return fd;
}

// The stem of like (a name on disk, the image's), when it is name's stem in
// another case. A spelling found with it is still one of name's, only
// likelier (Sunset.pcx beside Sunset.pal).
bool like_stem(const char *like, const char *name, size_t stem_length, char *stem) {
    if (!like || !*like || strncasecmp(like, name, stem_length) != 0) return false;
    if (like[stem_length] != '.' && like[stem_length] != '\0') return false;
    snprintf(stem, PART_SIZE, "%.*s", static_cast<int>(stem_length), like);
    return true;
}

// Further spellings of a file to write, tried without reading the folder
// (that would make a run's cost grow with it): the stem as the image's and
// capitalised, each with the extension in lower, upper and capitalised
// case.
bool match_spellings(int folder, const char *name, const char *like, char *found) {
    const char *dot = strrchr(name, '.');
    const size_t stem_length = dot ? static_cast<size_t>(dot - name) : strlen(name);
    char stems[2][PART_SIZE];
    int stem_count = like_stem(like, name, stem_length, stems[0]) ? 1 : 0;
    snprintf(stems[stem_count], PART_SIZE, "%.*s", static_cast<int>(stem_length), name);
    set_case(stems[stem_count++], CAPITAL);
    for (int s = 0; s < stem_count; ++s) {
        static const Case cases[] = {LOWER, UPPER, CAPITAL};
        for (Case c : cases) {
            char extension[PART_SIZE];
            snprintf(extension, sizeof extension, "%s", dot ? dot + 1 : "");
            set_case(extension, c);
            char spelt[2 * PART_SIZE + 1];
            const int n =
                snprintf(spelt, sizeof spelt, "%s%s%s", stems[s], dot ? "." : "", extension);
            if (n < PART_SIZE && try_name(folder, spelt, PART_FILE) == 0) {
                memcpy(found, spelt, static_cast<size_t>(n) + 1);
                return true;
            }
            if (!dot) break;
        }
    }
    return false;
}

} // namespace

const char *dos_file_part(const char *path) {
    const char *file = path;
    for (const char *p = path; *p; ++p)
        if (is_separator(*p)) file = p + 1;
    return file;
}

int open_dos_folder(const char *path) {
    const char *file = dos_file_part(path);
    int folder = open(is_separator(path[0]) ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const char *p = path; folder >= 0 && p < file;) {
        while (is_separator(*p))
            ++p;
        const char *end = p;
        while (end < file && !is_separator(*end))
            ++end;
        if (end == p) break;
        char part[PART_SIZE], found[PART_SIZE];
        const size_t length = static_cast<size_t>(end - p);
        int next = -1;
        errno = ENAMETOOLONG;
        if (length < sizeof part) {
            memcpy(part, p, length);
            part[length] = '\0';
            const bool dots = strcmp(part, ".") == 0 || strcmp(part, "..") == 0;
            next =
                dots ? enter_folder(folder, part) : match(folder, part, PART_FOLDER, true, found);
        }
        const int error = errno;
        close(folder);
        errno = error;
        folder = next;
        p = end;
    }
    return folder;
}

int open_dos_file(int folder, const char *name, char *found, size_t found_size) {
    char spelt[PART_SIZE];
    if (strlen(name) >= sizeof spelt) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = match(folder, name, PART_IMAGE, true, spelt);
    if (fd < 0) return -1;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    snprintf(found, found_size, "%s", strlen(spelt) < found_size ? spelt : "");
    return fd;
}

bool find_dos_spelling(int folder, const char *name, const char *like, char *found,
                       size_t found_size) {
    char spelt[PART_SIZE];
    if (strlen(name) >= sizeof spelt) return false;
    if (match(folder, name, PART_ENTRY, false, spelt) < 0 &&
        !match_spellings(folder, name, like, spelt))
        memcpy(spelt, name, strlen(name) + 1);
    if (strlen(spelt) >= found_size) return false;
    memcpy(found, spelt, strlen(spelt) + 1);
    return true;
}
