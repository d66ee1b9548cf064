// DOS file services on POSIX: names resolved regardless of case, and a
// palette file replaced as careful tools replace a file. The new text goes
// to a temporary file beside its target, which takes the old file's owner,
// group, mode and extended attributes (its ACL among them) and is renamed
// over it only when every byte is on disk. Where the owner or the ACL cannot
// be kept that way, or the folder takes no new file, the old file is
// rewritten in place: the whole text in one write from its start, cut to
// length, synced. Links are followed hop by hop from a folder opened once,
// and only where Linux's protected_symlinks rule would follow them.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/ending_signals.h"

namespace {

enum {
    READ_BUFFER_SIZE = 128 * 1024,
    WRITE_BUFFER_SIZE = 4096,
    PATH_SIZE = 4096,
    NAME_SIZE = 256,
    MAX_LINKS = 40,
    TEMPORARY_SLOTS = 10,
    STALE_SECONDS = 60,
    ATTRIBUTE_SIZE = 4096,
};

uint8_t read_buffer[READ_BUFFER_SIZE];
DosStream read_stream;
char read_path[PATH_SIZE]; // the read stream's file as it was found

// The write stream keeps all it is given (the palette text is far smaller):
// written in place, the file gets it in one write.
uint8_t write_buffer[WRITE_BUFFER_SIZE];
DosStream write_stream;

// The file a write stream replaces: the folder that holds it, opened once,
// and its name there, after any links.
int folder = -1;
char target_name[NAME_SIZE];
bool target_exists;
struct stat target_info; // as found at the open
bool in_place;           // the old file is rewritten, not replaced
char temporary_name[NAME_SIZE];
volatile sig_atomic_t temporary_exists;

const char temporary_prefix[] = ".TINVEX-";
const char acl_attribute[] = "system.posix_acl_access";

// Before main: a closed standard descriptor is opened on /dev/null, so the
// image or the palette file can never take its number and be mistaken for
// the keyboard or the screen. It lives here because this file is always
// linked.
__attribute__((constructor)) void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0) continue;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// Removes a half-written temporary file; safe in a signal handler.
void discard_temporary_file() {
    if (temporary_exists) {
        unlinkat(folder, temporary_name, 0);
        temporary_exists = 0;
    }
}

void close_folder() {
    if (folder >= 0) close(folder);
    folder = -1;
}

// Opens a readable regular file. O_NONBLOCK keeps a FIFO from blocking the
// open; it is cleared again for the reads.
int open_regular(const char *path) {
    if (!resolve_dos_name(path, NAME_EXISTING, read_path, sizeof read_path)) return -1;
    const int fd = open(read_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

ssize_t read_some(int fd, void *buffer, size_t size) {
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool write_all(int fd, const uint8_t *bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool write_all_at_start(int fd, const uint8_t *bytes, size_t size) {
    off_t at = 0;
    while (size > 0) {
        const ssize_t put = pwrite(fd, bytes, size, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        at += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

int64_t nanoseconds(const struct timespec &time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// As the kernel's protected_symlinks rule, whatever the machine's setting:
// in a sticky folder that everyone may write, a link is followed only when
// it is the runner's or the folder owner's.
bool may_follow(const struct stat &link) {
    struct stat here;
    if (fstat(folder, &here) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (here.st_mode & shared) != shared || link.st_uid == geteuid() ||
           link.st_uid == here.st_uid;
}

// Finds the file to replace: opens the folder of the name as resolved, then
// follows links from it one hop at a time, each hop looked at without being
// followed, so that a link swapped in meanwhile is never taken. A link that
// leads nowhere, or to something other than a regular file, is not written
// through; a name that does not exist is a new file.
bool find_target(const char *path, const char *like) {
    char named[PATH_SIZE];
    if (!resolve_dos_name(path, NAME_TO_CREATE, named, sizeof named, like)) return false;
    char *slash = strrchr(named, '/');
    const char *name = slash ? slash + 1 : named;
    if (slash == named)
        folder = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else if (slash) {
        *slash = '\0';
        folder = open(named, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else
        folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    for (int hops = 0;; ++hops) {
        if (!*name || strlen(name) >= sizeof target_name || strcmp(name, ".") == 0 ||
            strcmp(name, "..") == 0)
            return false;
        memmove(target_name, name, strlen(name) + 1);
        struct stat info;
        if (fstatat(folder, target_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            target_exists = false;
            return errno == ENOENT && hops == 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            target_exists = true;
            target_info = info;
            return S_ISREG(info.st_mode);
        }
        if (hops == MAX_LINKS || !may_follow(info)) return false;
        const ssize_t length = readlinkat(folder, target_name, named, sizeof named - 1);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof named - 1) return false;
        named[length] = '\0';
        slash = strrchr(named, '/');
        name = slash ? slash + 1 : named;
        if (slash) {
            *slash = '\0';
            const int next =
                openat(folder, slash == named ? "/" : named, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next < 0) return false;
            close(folder);
            folder = next;
        }
    }
}

// Whether a file found as info may be replaced, and the mode the new file
// takes. A new file gets the usual mode (0666 less the umask); a replaced
// one keeps its own. As the read-only attribute under DOS, the file's own
// mode decides: one that grants the user no write (0444, or another's file
// not open to the user) is kept, also for root, whom permissions do not
// stop. Anything other than a regular file is never replaced.
bool may_replace(bool exists, const struct stat &info, mode_t *mode) {
    if (!exists) {
        const mode_t mask = umask(0);
        umask(mask);
        *mode = 0666 & ~mask;
        return true;
    }
    // The user's own file by its owner's write bit; another's by any write
    // bit and the system's check (root passes that, an ordinary user only
    // where the file is open to them).
    const mode_t write_bits = info.st_uid == geteuid() ? S_IWUSR : 0222;
    if (!S_ISREG(info.st_mode) || (info.st_mode & write_bits) == 0) return false;
    if (faccessat(folder, target_name, W_OK, AT_EACCESS) != 0) return false;
    *mode = info.st_mode & 07777;
    return true;
}

// A temporary file of the run's own kind that a killed run left: a regular
// file of the runner's, untouched for more than a minute.
bool remove_if_stale() {
    struct stat info;
    if (fstatat(folder, temporary_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) return false;
    if (time(nullptr) - info.st_mtime <= STALE_SECONDS) return false;
    return unlinkat(folder, temporary_name, 0) == 0;
}

// Makes the temporary file beside the target: the prefix, five characters
// from the target's name and a slot, so that a run finds what an earlier
// one on the same file left behind. Answers the descriptor, or -1.
int make_temporary() {
    uint32_t hash = 2166136261u;
    for (const char *c = target_name; *c; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    char code[6];
    for (int i = 0; i < 5; ++i, hash /= 32)
        code[i] = letters[hash % 32];
    code[5] = '\0';
    for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot) {
        snprintf(temporary_name, sizeof temporary_name, "%s%s%d", temporary_prefix, code, slot);
        for (int attempt = 0; attempt < 2; ++attempt) {
            sigset_t before;
            // Held back while the temporary file is made or renamed, so that
            // it is always known whether it exists.
            block_ending_signals(&before);
            const int fd = openat(folder, temporary_name,
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) temporary_exists = 1;
            sigprocmask(SIG_SETMASK, &before, nullptr);
            if (fd >= 0) return fd;
            if (errno != EEXIST) return -1;
            if (attempt > 0 || !remove_if_stale()) break;
        }
    }
    return -1;
}

void drop_temporary(int fd) {
    close(fd);
    sigset_t before;
    block_ending_signals(&before);
    discard_temporary_file();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Copies the old file's extended attributes to the new one. The ACL must
// come along, or the new file is not what the old one was; others where the
// system lets us (a security label may not be ours to set).
bool copy_attributes(int fd) {
    char source[PATH_SIZE];
    snprintf(source, sizeof source, "/proc/self/fd/%d/%s", folder, target_name);
    static char names[ATTRIBUTE_SIZE], value[ATTRIBUTE_SIZE];
    const ssize_t length = llistxattr(source, names, sizeof names);
    // No list where the system keeps none; a list too long to hold may
    // hold an ACL.
    if (length < 0) return errno != ERANGE;
    for (const char *name = names; name < names + length; name += strlen(name) + 1) {
        const bool acl = strcmp(name, acl_attribute) == 0;
        const ssize_t size = lgetxattr(source, name, value, sizeof value);
        const bool copied =
            size >= 0 && fsetxattr(fd, name, value, static_cast<size_t>(size), 0) == 0;
        if (acl && !copied) return false;
    }
    return true;
}

// Gives the new file the old one's owner, group, mode and attributes;
// answers false when that cannot be done (the runner is not root, or the
// ACL does not go on), and the old file is then rewritten in place. The
// mode comes after the owner (a change of owner clears the set-id bits),
// the ACL after the mode. Where modes are not kept (FAT, some shares) the
// mode's failure is no failure: the data is what counts.
bool take_old_file_place(int fd, mode_t mode) {
    struct stat made;
    if (fstat(fd, &made) != 0) return false;
    if (target_exists && (made.st_uid != target_info.st_uid || made.st_gid != target_info.st_gid) &&
        fchown(fd, target_info.st_uid, target_info.st_gid) != 0)
        return false;
    fchmod(fd, mode);
    return !target_exists || copy_attributes(fd);
}

// The old file opened for its rewrite in place, if it is still the file found.
int open_in_place() {
    const int fd = openat(folder, target_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_dev != target_info.st_dev ||
        info.st_ino != target_info.st_ino) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

DosStream *open_write_text(const char *path, const FileStamp *image) {
    // What cannot be replaced is refused before anything is made beside it;
    // the close asks again just before the file takes its place.
    close_folder();
    mode_t mode = 0;
    const bool found = find_target(path, image ? image->name : nullptr);
    const bool is_image = found && image && target_exists &&
                          static_cast<uint64_t>(target_info.st_dev) == image->device &&
                          static_cast<uint64_t>(target_info.st_ino) == image->file;
    if (!found || is_image || !may_replace(target_exists, target_info, &mode)) {
        close_folder();
        return nullptr;
    }
    // A signal that ends the run removes the temporary file first, in a
    // batch run as on the terminal. Past a file size limit the write fails
    // and the run ends with its message, not killed mid-file.
    at_ending_signal(discard_temporary_file);
    take_ending_signals();
    ignore_file_size_limit();
    int fd = make_temporary();
    if (fd >= 0 && !take_old_file_place(fd, mode)) {
        drop_temporary(fd);
        fd = -1;
    }
    in_place = fd < 0;
    if (in_place && target_exists) fd = open_in_place();
    if (fd < 0) {
        close_folder();
        return nullptr;
    }
    write_stream = DosStream{nullptr, nullptr, fd,           STREAM_WRITE_TEXT,
                             false,   false,   write_buffer, write_buffer + sizeof write_buffer};
    return &write_stream;
}

// The name still holds the file found at the open (or still none, or a new
// one that may be replaced), and it may still be replaced.
bool target_still_there() {
    struct stat now;
    if (fstatat(folder, target_name, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (target_exists && (now.st_dev != target_info.st_dev || now.st_ino != target_info.st_ino))
        return false;
    mode_t mode;
    return may_replace(true, now, &mode);
}

int close_write(DosStream *stream) {
    const size_t fill = static_cast<size_t>(stream->put - write_buffer);
    if (!in_place && fill > 0) stream_flush(stream);
    bool ok = !stream->failed && target_still_there();
    if (in_place)
        ok = ok && write_all_at_start(stream->handle, write_buffer, fill) &&
             ftruncate(stream->handle, static_cast<off_t>(fill)) == 0;
    ok = ok && fsync(stream->handle) == 0;
    ok = close(stream->handle) == 0 && ok;
    if (!in_place) {
        sigset_t before;
        block_ending_signals(&before);
        ok = ok && renameat(folder, temporary_name, folder, target_name) == 0;
        if (ok)
            temporary_exists = 0;
        else
            discard_temporary_file();
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    close_folder();
    return ok ? 0 : -1;
}

} // namespace

int dos_open_read(const char *path) {
    return open_regular(path);
}

int32_t dos_file_size(int handle) {
    struct stat info;
    if (fstat(handle, &info) != 0) return -1;
    return info.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_size);
}

void dos_close(int handle) {
    close(handle);
}

DosStream *stream_open(const char *path, StreamMode mode) {
    if (mode == STREAM_WRITE_TEXT) return open_write_text(path, nullptr);
    const int fd = open_regular(path);
    if (fd < 0) return nullptr;
    read_stream = DosStream{read_buffer, read_buffer, fd, STREAM_READ_BINARY, false, false};
    return &read_stream;
}

DosStream *stream_open_text(const char *path, const FileStamp *image) {
    return open_write_text(path, image);
}

bool stream_stamp(const DosStream *stream, FileStamp *stamp) {
    struct stat info;
    if (fstat(stream->handle, &info) != 0) return false;
    *stamp = FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                       static_cast<int64_t>(info.st_size), nanoseconds(info.st_mtim),
                       nanoseconds(info.st_ctim),          ""};
    // A file put in the image's place changes the image's change time too
    // (its link count drops), though the handle still reads the old one.
    if (stream != &read_stream) return true;
    const char *slash = strrchr(read_path, '/');
    const char *name = slash ? slash + 1 : read_path;
    if (strlen(name) < sizeof stamp->name) memcpy(stamp->name, name, strlen(name) + 1);
    return true;
}

size_t stream_refill(DosStream *stream) {
    if (stream->at_end) return 0;
    const ssize_t got = read_some(stream->handle, read_buffer, sizeof read_buffer);
    if (got <= 0) {
        stream->failed = got < 0;
        stream->at_end = true; // an error ends the data like the end of the file
        stream->next = stream->end = read_buffer;
        return 0;
    }
    stream->next = read_buffer;
    stream->end = read_buffer + got;
    return static_cast<size_t>(got);
}

int stream_seek_end(DosStream *stream, int32_t offset) {
    if (lseek(stream->handle, offset, SEEK_END) < 0) return -1;
    stream->next = stream->end = read_buffer;
    stream->at_end = false;
    return 0;
}

void stream_flush(DosStream *stream) {
    // In place the file gets one write at the close, or none: a text that
    // overflows the buffer fails.
    const size_t fill = static_cast<size_t>(stream->put - write_buffer);
    if (in_place || !write_all(stream->handle, write_buffer, fill)) stream->failed = true;
    stream->put = write_buffer;
}

int stream_close(DosStream *stream) {
    if (stream->mode == STREAM_WRITE_TEXT) return close_write(stream);
    close(stream->handle);
    return 0;
}
