#include "platform/posix/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum { PATH_SIZE = 4096, PART_SIZE = 256 };

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// What may stand for a component.
enum PartUse { PART_FOLDER, PART_IMAGE, PART_FILE, PART_ANY };

bool fits(const char *path, PartUse use) {
    struct stat info;
    switch (use) {
    case PART_FOLDER:
        return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
    case PART_IMAGE:
        // A folder or an entry that cannot be opened must not hide a
        // readable image of another case.
        return stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
               faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0;
    case PART_FILE:
        return stat(path, &info) == 0 && S_ISREG(info.st_mode);
    case PART_ANY:
        break;
    }
    return lstat(path, &info) == 0;
}

// Tries name in the resolved folder dir ("" is the current folder).
bool try_name(const char *dir, const char *name, PartUse use) {
    char probe[PATH_SIZE];
    const int n = snprintf(probe, sizeof probe, "%s%s", dir, name);
    return n >= 0 && static_cast<size_t>(n) < sizeof probe && fits(probe, use);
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

// Tries name in one case, if that changes it.
bool try_case(const char *dir, const char *name, PartUse use, bool upper, char *found) {
    char spelt[PART_SIZE];
    snprintf(spelt, sizeof spelt, "%s", name);
    if (!set_case(spelt, upper ? UPPER : LOWER) || !try_name(dir, spelt, use)) return false;
    snprintf(found, PART_SIZE, "%s", spelt);
    return true;
}

// Finds name in dir: as given, in lower case, in upper case (the spellings
// of files from Unix and from DOS), then (when the folder may be read) the
// first match regardless of case in byte order, so the choice does not
// depend on the folder's order.
bool match_in_folder(const char *dir, const char *name, PartUse use, bool may_list, char *found) {
    if (try_name(dir, name, use)) {
        snprintf(found, PART_SIZE, "%s", name);
        return true;
    }
    if (try_case(dir, name, use, false, found) || try_case(dir, name, use, true, found))
        return true;
    if (!may_list) return false;
    DIR *folder = opendir(*dir ? dir : ".");
    if (!folder) return false;
    const size_t length = strlen(name);
    bool any = false;
    while (const dirent *entry = readdir(folder)) {
        if (strlen(entry->d_name) != length || strcasecmp(entry->d_name, name) != 0) continue;
        if (any && strcmp(entry->d_name, found) >= 0) continue;
        if (!try_name(dir, entry->d_name, use)) continue;
        snprintf(found, PART_SIZE, "%s", entry->d_name);
        any = true;
    }
    closedir(folder);
    return any;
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
// case. Only a regular file (or a link to one) counts.
bool match_spellings(const char *dir, const char *name, const char *like, char *found) {
    const char *dot = strrchr(name, '.');
    const size_t stem_length = dot ? static_cast<size_t>(dot - name) : strlen(name);
    char stems[2][PART_SIZE];
    int stem_count = like_stem(like, name, stem_length, stems[0]) ? 1 : 0;
    snprintf(stems[stem_count], PART_SIZE, "%.*s", static_cast<int>(stem_length), name);
    set_case(stems[stem_count++], CAPITAL);
    static const Case cases[] = {LOWER, UPPER, CAPITAL};
    for (int s = 0; s < stem_count; ++s) {
        for (Case c : cases) {
            char extension[PART_SIZE];
            snprintf(extension, sizeof extension, "%s", dot ? dot + 1 : "");
            set_case(extension, c);
            char spelt[2 * PART_SIZE + 1];
            const int n =
                snprintf(spelt, sizeof spelt, "%s%s%s", stems[s], dot ? "." : "", extension);
            if (n < PART_SIZE && try_name(dir, spelt, PART_FILE)) {
                memcpy(found, spelt, static_cast<size_t>(n) + 1);
                return true;
            }
            if (!dot) break;
        }
    }
    return false;
}

bool resolve(const char *path, NameUse use, const char *like, char *out, size_t out_size) {
    if (out_size == 0 || !*path) return false;
    size_t length = 0;
    out[0] = '\0';
    const char *p = path;
    if (is_separator(*p)) {
        out[length++] = '/';
        out[length] = '\0';
        while (is_separator(*p))
            ++p;
    }
    while (*p) {
        const char *end = p;
        while (*end && !is_separator(*end))
            ++end;
        const bool last = *end == '\0';
        char name[PART_SIZE];
        const size_t name_length = static_cast<size_t>(end - p);
        if (name_length >= sizeof name) return false;
        memcpy(name, p, name_length);
        name[name_length] = '\0';

        char found[PART_SIZE];
        const PartUse part = !last ? PART_FOLDER : use == NAME_EXISTING ? PART_IMAGE : PART_ANY;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            snprintf(found, sizeof found, "%s", name);
        } else if (!match_in_folder(out, name, part, part != PART_ANY, found) &&
                   !(part == PART_ANY && match_spellings(out, name, like, found))) {
            if (!(last && use == NAME_TO_CREATE)) return false;
            snprintf(found, sizeof found, "%s", name);
        }
        const size_t found_length = strlen(found);
        if (length + found_length + 2 > out_size) return false;
        memcpy(out + length, found, found_length);
        length += found_length;
        if (!last) out[length++] = '/';
        out[length] = '\0';
        p = end;
        while (is_separator(*p))
            ++p;
    }
    return length > 0;
}

} // namespace

bool resolve_dos_name(const char *path, NameUse use, char *out, size_t out_size, const char *like) {
    return resolve(path, use, like, out, out_size);
}
