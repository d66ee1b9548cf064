// DOS file services on POSIX, the read side: a file opened once, from its
// folder, and one buffered read stream over it. The folder stays open after
// the file is closed, so that the palette file is written through the very
// folder the image was read from (replace_posix), whatever happens to the
// folder's name meanwhile.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/posix/dos_names.h"
#include "platform/posix/files_posix.h"
#include "platform/posix/links.h"

namespace {

enum { READ_BUFFER_SIZE = 128 * 1024, PATH_SIZE = 4096 };

uint8_t read_buffer[READ_BUFFER_SIZE];
DosStream read_stream;

// The last file opened for reading: the folder it was found in (held open),
// that folder as typed, the file's name on disk and its identity.
struct ReadFile {
    int folder;
    char typed_folder[PATH_SIZE];
    char name[PART_NAME_SIZE];
    uint64_t device, file;
};
ReadFile read_file = {-1, "", "", 0, 0};

int failure; // the errno of the last failed service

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

size_t folder_length(const char *path) {
    return static_cast<size_t>(dos_file_part(path) - path);
}

int refuse(int error, int folder) {
    if (folder >= 0) close(folder);
    note_failure(error);
    return -1;
}

// Opens a readable regular file from its folder, each part of the name
// found regardless of case; the folder is kept for the write.
int open_file(const char *path) {
    note_failure(0);
    if (strlen(path) >= PATH_SIZE) return refuse(ENAMETOOLONG, -1);
    const int folder = open_dos_folder(path);
    if (folder < 0) return refuse(errno, -1);
    char name[PART_NAME_SIZE];
    const int fd = open_dos_file(folder, dos_file_part(path), name, sizeof name);
    struct stat info;
    if (fd < 0) return refuse(errno, folder);
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return refuse(error, folder);
    }
    if (read_file.folder >= 0) close(read_file.folder);
    read_file.folder = folder;
    const size_t length = folder_length(path);
    memcpy(read_file.typed_folder, path, length);
    read_file.typed_folder[length] = '\0';
    memcpy(read_file.name, name, strlen(name) + 1);
    read_file.device = static_cast<uint64_t>(info.st_dev);
    read_file.file = static_cast<uint64_t>(info.st_ino);
    return fd;
}

ssize_t read_some(int fd, void *buffer, size_t size) {
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

int64_t nanoseconds(const struct timespec &time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

int image_folder(const char *path, const FileStamp *image) {
    if (!image || read_file.folder < 0 || image->device != read_file.device ||
        image->file != read_file.file)
        return -1;
    const size_t length = folder_length(path);
    if (strlen(read_file.typed_folder) != length || memcmp(read_file.typed_folder, path, length))
        return -1;
    return fcntl(read_file.folder, F_DUPFD_CLOEXEC, 0);
}

void note_failure(int error) {
    failure = error;
}

const char *file_failure_reason() {
    return failure ? strerror(failure) : "";
}

int dos_open_read(const char *path) {
    return open_file(path);
}

int32_t dos_file_size(int handle) {
    struct stat info;
    if (fstat(handle, &info) != 0) return -1;
    return info.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_size);
}

void dos_close(int handle) {
    close(handle);
}

DosStream *stream_open(const char *path) {
    const int fd = open_file(path);
    if (fd < 0) return nullptr;
    read_stream = DosStream{read_buffer, read_buffer, fd, STREAM_READ_BINARY, false, false};
    return &read_stream;
}

bool stream_stamp(const DosStream *stream, FileStamp *stamp) {
    struct stat info;
    if (fstat(stream->handle, &info) != 0) {
        note_failure(errno);
        return false;
    }
    *stamp = FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                       static_cast<int64_t>(info.st_size), nanoseconds(info.st_mtim),
                       nanoseconds(info.st_ctim),          ""};
    // A file put in the image's place changes the image's change time too
    // (its link count drops), though the handle still reads the old one.
    if (stream != &read_stream) return true;
    if (strlen(read_file.name) < sizeof stamp->name)
        memcpy(stamp->name, read_file.name, strlen(read_file.name) + 1);
    return true;
}

size_t stream_refill(DosStream *stream) {
    if (stream->at_end) return 0;
    const ssize_t got = read_some(stream->handle, read_buffer, sizeof read_buffer);
    if (got <= 0) {
        if (got < 0) note_failure(errno);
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
    if (lseek(stream->handle, offset, SEEK_END) < 0) {
        note_failure(errno);
        return -1;
    }
    stream->next = stream->end = read_buffer;
    stream->at_end = false;
    return 0;
}
