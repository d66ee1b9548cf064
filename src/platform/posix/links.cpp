#include "platform/posix/links.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

enum { PATH_SIZE = 4096, MAX_LINKS = 40 };

void close_keeping_errno(int fd) {
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
}

int open_root() {
    return open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// As the kernel's protected_symlinks rule.
bool may_follow(int folder, const struct stat &link) {
    struct stat here;
    if (fstat(folder, &here) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (here.st_mode & shared) != shared || link.st_uid == geteuid() ||
           link.st_uid == here.st_uid;
}

// Looks at the entry name in folder without following it: answers 1 for a
// link that may be followed (its text in text), 0 for anything else (its
// status in info), -1 with errno (ENOENT: no such entry; EACCES: a link the
// rule refuses).
int look(int folder, const char *name, struct stat *info, char *text, size_t size) {
    const int entry = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) return -1;
    int answer = -1;
    if (fstat(entry, info) != 0) {
    } else if (!S_ISLNK(info->st_mode)) {
        answer = 0;
    } else if (!may_follow(folder, *info)) {
        errno = EACCES;
    } else {
        const ssize_t length = readlinkat(entry, "", text, size);
        if (length > 0 && static_cast<size_t>(length) < size) {
            text[length] = '\0';
            answer = 1;
        } else if (length >= 0) {
            errno = ENAMETOOLONG;
        }
    }
    close_keeping_errno(entry);
    return answer;
}

// One walk: the folder reached so far (the walk's own) and what is left of
// the path, with the text of each link followed put in front of it.
struct Walk {
    int folder;
    char rest[PATH_SIZE];
    size_t at;
    int links;
};

bool begin(Walk &walk, int folder, const char *path) {
    walk.at = 0;
    walk.links = 0;
    walk.folder = path[0] == '/' ? open_root() : fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (walk.folder < 0) return false;
    if (snprintf(walk.rest, sizeof walk.rest, "%s", path) < static_cast<int>(sizeof walk.rest))
        return true;
    close(walk.folder);
    errno = ENAMETOOLONG;
    return false;
}

// Puts a link's text where the part it replaces was; a part before a
// separator must stay a folder.
bool follow(Walk &walk, const char *text, bool last) {
    if (++walk.links > MAX_LINKS) {
        errno = ELOOP;
        return false;
    }
    char joined[PATH_SIZE];
    const char *rest = walk.rest + walk.at;
    const int n = snprintf(joined, sizeof joined, "%s%s%s", text, last ? "" : "/", rest);
    if (n < 0 || static_cast<size_t>(n) >= sizeof joined) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (text[0] == '/') {
        const int root = open_root();
        if (root < 0) return false;
        close(walk.folder);
        walk.folder = root;
    }
    memcpy(walk.rest, joined, static_cast<size_t>(n) + 1);
    walk.at = 0;
    return true;
}

// Walks to the last part (place given) or through every part (place
// nullptr: the walk ends in a folder). Answers false with errno set, the
// walk's folder closed.
bool walk_to(Walk &walk, Place *place) {
    char text[PATH_SIZE];
    for (;;) {
        const char *rest = walk.rest;
        while (rest[walk.at] == '/')
            ++walk.at;
        const size_t start = walk.at;
        size_t end = start;
        while (rest[end] && rest[end] != '/')
            ++end;
        size_t after = end;
        while (rest[after] == '/')
            ++after;
        if (end == start) { // the path ends in a folder
            if (!place) return true;
            close(walk.folder);
            errno = EISDIR;
            return false;
        }
        char part[PART_NAME_SIZE];
        if (end - start >= sizeof part) {
            close(walk.folder);
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(part, rest + start, end - start);
        part[end - start] = '\0';
        walk.at = after;
        struct stat info = {};
        if (place && rest[after] == '\0' && after == end) {
            // The last part: a link is followed, anything else is the place.
            const int kind = look(walk.folder, part, &info, text, sizeof text);
            if (kind == 1 && follow(walk, text, true)) continue;
            if (kind == 0 || (kind < 0 && errno == ENOENT)) {
                *place = Place{walk.folder, "", kind == 0, info, walk.links};
                memcpy(place->name, part, strlen(part) + 1);
                return true;
            }
            close_keeping_errno(walk.folder);
            return false;
        }
        if (strcmp(part, ".") == 0) continue;
        const int next = openat(walk.folder, part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0) {
            close(walk.folder);
            walk.folder = next;
            continue;
        }
        if (errno == ENOTDIR || errno == ELOOP) {
            const int kind = look(walk.folder, part, &info, text, sizeof text);
            if (kind == 0) errno = ENOTDIR;
            if (kind == 1 && follow(walk, text, false)) continue;
        }
        close_keeping_errno(walk.folder);
        return false;
    }
}

} // namespace

int enter_folder(int at, const char *path) {
    Walk walk;
    if (!begin(walk, at, path) || !walk_to(walk, nullptr)) return -1;
    return walk.folder;
}

bool find_place(int at, const char *path, Place *place) {
    place->folder = -1;
    Walk walk;
    return begin(walk, at, path) && walk_to(walk, place);
}

int open_place(int at, const char *path, int flags) {
    // A name of one part that is no link (the usual case) takes one call.
    if (!strchr(path, '/')) {
        const int fd = openat(at, path, flags | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ELOOP) return fd;
    }
    Place place;
    if (!find_place(at, path, &place)) return -1;
    const int fd = place.exists ? openat(place.folder, place.name, flags | O_NOFOLLOW | O_CLOEXEC)
                                : (errno = ENOENT, -1);
    close_keeping_errno(place.folder);
    return fd;
}
