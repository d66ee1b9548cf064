// DOS file services on POSIX, the write side: a file replaced as careful
// tools replace one (git's lock file, vim's backup-copy rules). The whole
// text is kept until the close. Then a new file beside the target, which
// nobody else can predict or plant (O_TMPFILE, named only once it is
// complete; else an unpredictable name made with O_EXCL), gets the text,
// then the old file's owner, group, mode and attributes, is synced and
// renamed over the target. Where the owner or an attribute cannot be kept
// that way, or the folder takes no new file, the old file is rewritten in
// place, its old bytes kept to be put back should a step fail.
// doc/ARCHITECTURE.md gives the order of the steps and why.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/ending_signals.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/links.h"

namespace {

enum {
    WRITE_BUFFER_SIZE = 4096,
    NAME_SIZE = PART_NAME_SIZE,
    NAME_TRIES = 100,
    STALE_SECONDS = 60,
    ATTRIBUTE_SIZE = 4096,
};

// One replacement, from the open of the write stream to its close.
struct Replacement {
    int folder = -1;      // the folder that holds the target, after links
    char name[NAME_SIZE]; // the target's name there
    bool exists;          // an old file is there
    struct stat found;    // the old file as found at the open
    int old_file = -1;    // the old file, open for its attributes (and bytes)
    bool old_readable;
    int old_error; // why the old file could not be opened for reading
    mode_t mode;   // the mode the new file takes
    uint8_t text[WRITE_BUFFER_SIZE];
    DosStream stream;
    // The new file's name while it has one beside the target; the signal
    // step removes it.
    char temporary[NAME_SIZE];
    volatile sig_atomic_t named;
    int error; // the errno of the step that failed; 0: a refusal of our own
};
Replacement replacement;

enum Outcome { DONE, IN_PLACE, FAILED };

const char temporary_prefix[] = ".TINVEX-";
enum { STEM_LENGTH = sizeof temporary_prefix - 1 + 5 };

// Removes a half-written temporary file; safe in a signal handler.
void discard_temporary_file() {
    if (replacement.named) {
        unlinkat(replacement.folder, replacement.temporary, 0);
        replacement.named = 0;
    }
}

// Closes the new file; a temporary name it still has goes.
void close_new_file(int fd) {
    close(fd);
    sigset_t before;
    block_ending_signals(&before);
    discard_temporary_file();
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool refuse(Replacement &r, int error) {
    r.error = error;
    return false;
}

Outcome failed(Replacement &r, int error) {
    r.error = error;
    return FAILED;
}

void forget(Replacement &r) {
    if (r.folder >= 0) close(r.folder);
    if (r.old_file >= 0) close(r.old_file);
    r.folder = r.old_file = -1;
    r.named = 0;
}

bool write_all(int fd, const uint8_t *bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put == 0) errno = EIO;
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool write_at_start(int fd, const uint8_t *bytes, size_t size) {
    off_t at = 0;
    while (size > 0) {
        const ssize_t put = pwrite(fd, bytes, size, at);
        if (put < 0 && errno == EINTR) continue;
        if (put == 0) errno = EIO;
        if (put <= 0) return false;
        bytes += put;
        at += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Whether a file found as info may be replaced, and the mode the new file
// takes. A new file gets the usual mode (0666 less the umask); a replaced
// one keeps its own. As the read-only attribute under DOS, the file's own
// mode decides: one that grants the user no write (0444, or another's file
// not open to the user) is kept, also for root, whom permissions do not
// stop. Anything other than a regular file is never replaced.
bool may_replace(Replacement &r, const struct stat &info, mode_t *mode) {
    if (!S_ISREG(info.st_mode)) return refuse(r, S_ISDIR(info.st_mode) ? EISDIR : 0);
    // The user's own file by its owner's write bit; another's by any write
    // bit and the system's check (root passes that, an ordinary user only
    // where the file is open to them).
    const mode_t write_bits = info.st_uid == geteuid() ? S_IWUSR : 0222;
    if ((info.st_mode & write_bits) == 0) return refuse(r, EACCES);
    if (faccessat(r.folder, r.name, W_OK, AT_EACCESS) != 0) return refuse(r, errno);
    *mode = info.st_mode & 07777;
    return true;
}

// The old file, opened without following links and checked to be the one
// found, for its attributes and its bytes (write-only where it may not be
// read: its attributes still come with it).
bool open_old_file(Replacement &r) {
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    r.old_file = openat(r.folder, r.name, O_RDONLY | flags);
    r.old_readable = r.old_file >= 0;
    r.old_error = errno;
    if (!r.old_readable && errno == EACCES) r.old_file = openat(r.folder, r.name, O_WRONLY | flags);
    if (r.old_file < 0) return refuse(r, errno);
    struct stat now;
    if (fstat(r.old_file, &now) != 0) return refuse(r, errno);
    return now.st_dev == r.found.st_dev && now.st_ino == r.found.st_ino ? true : refuse(r, 0);
}

// Finds the file to replace: the image's folder (or the folder of path,
// opened anew), the spelling of the name there, then its links hop by hop.
// What cannot be replaced is refused before anything is made.
bool find_target(Replacement &r, const char *path, const FileStamp *image) {
    int folder = image_folder(path, image);
    if (folder < 0) folder = open_dos_folder(path);
    if (folder < 0) return refuse(r, errno);
    char spelt[NAME_SIZE];
    Place place;
    const bool spelling = find_dos_spelling(folder, dos_file_part(path),
                                            image ? image->name : nullptr, spelt, sizeof spelt);
    const bool placed = spelling && find_place(folder, spelt, &place);
    const int error = spelling ? errno : ENAMETOOLONG;
    close(folder);
    if (!placed) return refuse(r, error);
    r.folder = place.folder;
    memcpy(r.name, place.name, sizeof r.name);
    r.exists = place.exists;
    r.found = place.info;
    // A link that leads nowhere is not written through.
    if (!r.exists && place.links > 0) return refuse(r, ENOENT);
    if (!r.exists) {
        const mode_t mask = umask(0);
        umask(mask);
        r.mode = 0666 & ~mask;
        return true;
    }
    const bool is_image = image && static_cast<uint64_t>(r.found.st_dev) == image->device &&
                          static_cast<uint64_t>(r.found.st_ino) == image->file;
    if (is_image) return refuse(r, 0);
    return may_replace(r, r.found, &r.mode) && open_old_file(r);
}

const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// The start of every temporary name for the target: the prefix and five
// characters from the target's name, so that a later run knows what a
// killed one left.
void temporary_stem(const Replacement &r, char *stem) {
    uint32_t hash = 2166136261u;
    for (const char *c = r.name; *c; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    memcpy(stem, temporary_prefix, sizeof temporary_prefix - 1);
    for (size_t i = sizeof temporary_prefix - 1; i < STEM_LENGTH; ++i, hash /= 32)
        stem[i] = letters[hash % 32];
    stem[STEM_LENGTH] = '\0';
}

// A temporary name: the stem and ten random characters.
void new_temporary_name(Replacement &r) {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No kernel randomness (older than Linux 3.17): the clock's and
        // the process's bits are the best there is.
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        random = static_cast<uint64_t>(now.tv_nsec) * 1000003u ^ static_cast<uint64_t>(getpid());
    }
    temporary_stem(r, r.temporary);
    for (size_t i = STEM_LENGTH; i < STEM_LENGTH + 10; ++i, random /= 32)
        r.temporary[i] = letters[random % 32];
    r.temporary[STEM_LENGTH + 10] = '\0';
}

// A temporary file by name, where the file system has no O_TMPFILE (or it
// cannot be linked): a new name whenever one is taken, never following a
// link or opening what is there. Answers the descriptor, or -1.
int make_named_file(Replacement &r) {
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        new_temporary_name(r);
        sigset_t before;
        // Held back while it is made, so that it is always known whether
        // it exists.
        block_ending_signals(&before);
        const int fd = openat(r.folder, r.temporary,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) r.named = 1;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Whether a file made with O_TMPFILE can be linked: through /proc, or for
// root (CAP_DAC_READ_SEARCH) by the descriptor alone. Without either (a
// chroot or a container without /proc) the temporary file is named from
// the start rather than written twice.
bool may_link_unnamed() {
    return faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0 || geteuid() == 0;
}

// Links a file made with O_TMPFILE as name.
bool link_unnamed(Replacement &r, int fd, const char *name) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, r.folder, name, AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT && linkat(fd, "", r.folder, name, AT_EMPTY_PATH) == 0);
}

// Gives the unnamed file its name: a new palette file straight under the
// target's name (link never replaces), else a temporary one for the rename.
// Answers false where it cannot be linked at all (no /proc for a user who
// is not root).
bool name_unnamed(Replacement &r, int fd, bool *placed) {
    *placed = false;
    if (!r.exists) {
        if (link_unnamed(r, fd, r.name)) return *placed = true;
        if (errno != EEXIST) return false;
    }
    for (int tries = 0; tries < NAME_TRIES; ++tries) {
        new_temporary_name(r);
        sigset_t before;
        block_ending_signals(&before);
        const bool linked = link_unnamed(r, fd, r.temporary);
        if (linked) r.named = 1;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (linked) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Copies the old file's extended attributes to the new one. Only "not
// supported" or an empty list means that it has none; any other failure to
// read them keeps the file in place rather than lose its ACL. Every
// attribute must come along but a security label, which may be the
// system's own to set; security.capability never does (a new file gains no
// privileges, and a write drops it anyway).
bool copy_attributes(const Replacement &r, int fd) {
    static char names[ATTRIBUTE_SIZE], value[ATTRIBUTE_SIZE];
    const ssize_t length = flistxattr(r.old_file, names, sizeof names);
    if (length < 0) return errno == ENOTSUP;
    for (const char *name = names; name < names + length; name += strlen(name) + 1) {
        if (strcmp(name, "security.capability") == 0) continue;
        const ssize_t size = fgetxattr(r.old_file, name, value, sizeof value);
        if (size < 0 && errno == ENODATA) continue; // gone meanwhile
        if (size < 0) return false;
        if (fsetxattr(fd, name, value, static_cast<size_t>(size), 0) == 0) continue;
        if (strncmp(name, "security.", 9) != 0) return false;
    }
    return true;
}

// Puts the text into the new file, then gives it the old file's owner,
// group, mode and attributes: after the write, which would clear the
// set-id bits, with the mode after the owner (a change of owner clears
// them too) and the ACL after the mode. Where modes are not kept (FAT,
// some shares) the mode's failure is no failure: the data is what counts.
Outcome fill(Replacement &r, int fd, size_t size) {
    if (!write_all(fd, r.text, size)) return failed(r, errno);
    struct stat made;
    if (fstat(fd, &made) != 0) return failed(r, errno);
    if (r.exists && (made.st_uid != r.found.st_uid || made.st_gid != r.found.st_gid) &&
        fchown(fd, r.found.st_uid, r.found.st_gid) != 0)
        return IN_PLACE;
    fchmod(fd, r.mode);
    if (r.exists && !copy_attributes(r, fd)) return IN_PLACE;
    if (fsync(fd) != 0) return failed(r, errno);
    return DONE;
}

// The name still holds the file found at the open (or still none, or a new
// one that may be replaced), and it may still be replaced.
bool target_still_there(Replacement &r) {
    struct stat now;
    if (fstatat(r.folder, r.name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || refuse(r, errno);
    if (r.exists && (now.st_dev != r.found.st_dev || now.st_ino != r.found.st_ino))
        return refuse(r, 0);
    mode_t mode;
    return may_replace(r, now, &mode);
}

Outcome rename_into_place(Replacement &r) {
    if (!target_still_there(r)) return FAILED;
    sigset_t before;
    block_ending_signals(&before);
    const bool renamed = renameat(r.folder, r.temporary, r.folder, r.name) == 0;
    if (renamed)
        r.named = 0;
    else
        r.error = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return renamed ? DONE : FAILED;
}

// Removes what killed runs left for this target: temporary files of its
// name's, the runner's, regular and untouched for more than a minute. Only
// a run whose temporary had a name meanwhile reads the folder for them, as
// only such runs leave any (O_TMPFILE's has none until it is complete).
void remove_stale_temporaries(const Replacement &r) {
    char stem[STEM_LENGTH + 1];
    temporary_stem(r, stem);
    const int listing = openat(r.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0) close(listing);
        return;
    }
    const time_t now = time(nullptr);
    while (const dirent *entry = readdir(entries)) {
        struct stat info;
        if (strncmp(entry->d_name, stem, STEM_LENGTH) != 0 ||
            fstatat(r.folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            now - info.st_mtime > STALE_SECONDS)
            unlinkat(r.folder, entry->d_name, 0);
    }
    closedir(entries);
}

// The new file beside the target, filled and renamed over it: unnamed
// first, else by name.
Outcome replace_by_new_file(Replacement &r, size_t size) {
    static const bool ways[] = {true, false};
    for (const bool unnamed : ways) {
        const int fd = !unnamed ? make_named_file(r)
                       : may_link_unnamed()
                           ? openat(r.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
                           : -1;
        if (fd < 0 && unnamed) continue;
        if (fd < 0) return r.exists ? IN_PLACE : failed(r, errno);
        Outcome outcome = fill(r, fd, size);
        bool placed = false;
        if (outcome == DONE && unnamed && !name_unnamed(r, fd, &placed)) {
            close(fd);
            continue;
        }
        if (outcome == DONE && !placed) outcome = rename_into_place(r);
        close_new_file(fd);
        if (outcome == DONE && !unnamed) remove_stale_temporaries(r);
        return outcome;
    }
    return failed(r, errno);
}

// Rewrites the old file in place: the whole text in one write from its
// start, cut to length, synced, with the old bytes read first and put back
// after any failure. Ending signals are held back meanwhile.
Outcome rewrite_in_place(Replacement &r, size_t size) {
    static uint8_t old[TEXT_FILE_LIMIT + 1];
    if (!r.exists || r.found.st_size > TEXT_FILE_LIMIT) return failed(r, 0);
    if (!r.old_readable) return failed(r, r.old_error);
    size_t old_size = 0;
    while (old_size < sizeof old) {
        const ssize_t got =
            pread(r.old_file, old + old_size, sizeof old - old_size, static_cast<off_t>(old_size));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failed(r, errno);
        if (got == 0) break;
        old_size += static_cast<size_t>(got);
    }
    if (static_cast<off_t>(old_size) != r.found.st_size) return failed(r, 0); // changed meanwhile
    const int fd = openat(r.folder, r.name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat now;
    if (fd < 0) return failed(r, errno);
    if (fstat(fd, &now) != 0 || now.st_dev != r.found.st_dev || now.st_ino != r.found.st_ino) {
        close(fd);
        return failed(r, 0);
    }
    sigset_t before;
    block_ending_signals(&before);
    const bool written = write_at_start(fd, r.text, size) &&
                         ftruncate(fd, static_cast<off_t>(size)) == 0 && fsync(fd) == 0;
    if (!written) {
        // As far as it goes: the reason kept is the first failure's.
        r.error = errno;
        if (write_at_start(fd, old, old_size) && ftruncate(fd, static_cast<off_t>(old_size)) == 0)
            fsync(fd);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // A write clears the set-id bits for a user who is not root; on the
    // user's own file they are put back.
    if ((r.found.st_mode & (S_ISUID | S_ISGID)) && r.found.st_uid == geteuid())
        fchmod(fd, r.found.st_mode & 07777);
    close(fd);
    return written ? DONE : FAILED;
}

int close_write(DosStream *stream) {
    Replacement &r = replacement;
    const size_t size = static_cast<size_t>(stream->put - r.text);
    Outcome outcome = stream->failed ? failed(r, EFBIG) : replace_by_new_file(r, size);
    if (outcome == IN_PLACE) outcome = rewrite_in_place(r, size);
    if (outcome != DONE) note_failure(r.error);
    forget(r);
    return outcome == DONE ? 0 : -1;
}

} // namespace

DosStream *stream_open_text(const char *path, const FileStamp *image) {
    Replacement &r = replacement;
    forget(r);
    r.error = 0;
    note_failure(0);
    if (!find_target(r, path, image)) {
        note_failure(r.error);
        forget(r);
        return nullptr;
    }
    // A signal that ends the run removes a named temporary file first, in
    // a batch run as on the terminal. Past a file size limit the write
    // fails and the run ends with its message, not killed mid-file.
    at_ending_signal(discard_temporary_file);
    take_ending_signals();
    ignore_file_size_limit();
    r.stream = DosStream{nullptr, nullptr, -1,     STREAM_WRITE_TEXT,
                         false,   false,   r.text, r.text + sizeof r.text};
    return &r.stream;
}

void stream_flush(DosStream *stream) {
    // The whole text goes to the file at the close, in one piece: a text
    // that overflows the buffer fails.
    stream->failed = true;
    stream->put = replacement.text;
}

// Here, above the read side, as a write stream's close is the replacement.
int stream_close(DosStream *stream) {
    if (stream->mode == STREAM_WRITE_TEXT) return close_write(stream);
    dos_close(stream->handle);
    return 0;
}
