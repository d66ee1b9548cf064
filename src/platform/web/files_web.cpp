// DOS file services of the page. The image the page was given is never
// copied in: its bytes come from the browser's File in slices as the run
// reads them, and a read that finds its slice not there yet waits for it
// (under Asyncify, as the key wait does), so a file of any size costs no
// more memory than a few slices. A File is a snapshot: its size and time
// never change, and a read of one whose file changed on disk fails. What
// the run writes (the palette file) and reads back lives on emscripten's
// in-memory disk, under the name as given; a written file takes its place
// only when it is complete. The image is never on that disk, so no write
// can reach it.
#include <dirent.h>
#include <emscripten.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace {

enum {
    // The page's slice: a refill in order takes a whole one in one call.
    READ_BUFFER_SIZE = 4 * 1024 * 1024,
    WRITE_BUFFER_SIZE = 4096,
    PATH_SIZE = 256,
    // Far above any descriptor of the in-memory disk.
    IMAGE_HANDLE = 1 << 20
};

uint8_t read_buffer[READ_BUFFER_SIZE];
uint8_t write_buffer[WRITE_BUFFER_SIZE];
DosStream read_stream;
DosStream write_stream;
int64_t image_position; // the image's next byte to read
char target_path[PATH_SIZE];
char temporary_path[PATH_SIZE];

// clang-format off
EM_JS(bool, page_image_is, (const char *path), {
    const image = Module.tinvexImage;
    return !!image && UTF8ToString(path).toUpperCase() === image.name;
});

EM_JS(double, page_image_size, (), { return Module.tinvexImage.size; });
EM_JS(double, page_image_time, (), { return Module.tinvexImage.modified; });

// Copies what the page already holds from offset on; -2 when the slice
// there has still to come.
EM_JS(int, page_image_take, (uint8_t *buffer, double offset, int size), {
    return Module.tinvexImage.take(HEAPU8, buffer, offset, size);
});

// Waits for the slice at offset: 0 once it is there, -1 when it cannot be read.
EM_ASYNC_JS(int, page_image_wait, (double offset), {
    return await Module.tinvexImage.wait(offset);
});
// clang-format on

bool is_image(int handle) {
    return handle == IMAGE_HANDLE;
}

// The name as given, else the one spelling of it in the current folder
// that differs only in case, as DOS finds it.
bool find_existing(const char *path, char *found, size_t size) {
    struct stat info;
    if (stat(path, &info) == 0) {
        snprintf(found, size, "%s", path);
        return true;
    }
    if (strchr(path, '/')) return false;
    DIR *folder = opendir(".");
    if (!folder) return false;
    bool matched = false;
    while (const dirent *entry = readdir(folder)) {
        if (strcasecmp(entry->d_name, path) == 0) {
            snprintf(found, size, "%s", entry->d_name);
            matched = true;
            break;
        }
    }
    closedir(folder);
    return matched;
}

int open_regular(const char *path) {
    char found[PATH_SIZE];
    if (!find_existing(path, found, sizeof found)) return -1;
    const int fd = open(found, O_RDONLY);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int64_t image_size() {
    return static_cast<int64_t>(page_image_size());
}

// The stream after a refill that got bytes (0 at the end, below 0 a failed
// read, which ends the data like the end of the file).
size_t refilled(DosStream *stream, int64_t got) {
    if (got <= 0) {
        stream->failed = got < 0;
        stream->at_end = true;
        stream->next = stream->end = read_buffer;
        return 0;
    }
    stream->next = read_buffer;
    stream->end = read_buffer + got;
    return static_cast<size_t>(got);
}

size_t refill_image(DosStream *stream) {
    const int64_t size = image_size();
    int got = 0;
    if (image_position < size) {
        const int64_t left = size - image_position;
        const int want = left < READ_BUFFER_SIZE ? static_cast<int>(left) : READ_BUFFER_SIZE;
        got = page_image_take(read_buffer, static_cast<double>(image_position), want);
        if (got == -2)
            got = page_image_wait(static_cast<double>(image_position)) < 0
                      ? -1
                      : page_image_take(read_buffer, static_cast<double>(image_position), want);
    }
    if (got > 0) image_position += got;
    return refilled(stream, got);
}

size_t refill_file(DosStream *stream) {
    return refilled(stream, read(stream->handle, read_buffer, sizeof read_buffer));
}

bool write_all(int fd, const uint8_t *bytes, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put <= 0) return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// The target keeps its name as found (another spelling of it is replaced,
// not doubled); anything but a regular file is never replaced.
DosStream *open_write(const char *path) {
    if (!find_existing(path, target_path, sizeof target_path))
        snprintf(target_path, sizeof target_path, "%s", path);
    struct stat info;
    if (stat(target_path, &info) == 0 && !S_ISREG(info.st_mode)) return nullptr;
    const int n = snprintf(temporary_path, sizeof temporary_path, "%s.TINVEX-part", target_path);
    if (n < 0 || n >= static_cast<int>(sizeof temporary_path)) return nullptr;
    const int fd = open(temporary_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return nullptr;
    write_stream = DosStream{nullptr, nullptr, fd,           STREAM_WRITE_TEXT,
                             false,   false,   write_buffer, write_buffer + sizeof write_buffer};
    return &write_stream;
}

int close_write(DosStream *stream) {
    stream_flush(stream);
    bool ok = !stream->failed;
    ok = close(stream->handle) == 0 && ok;
    ok = ok && rename(temporary_path, target_path) == 0;
    if (!ok) unlink(temporary_path);
    return ok ? 0 : -1;
}

} // namespace

int dos_open_read(const char *path) {
    return page_image_is(path) ? IMAGE_HANDLE : open_regular(path);
}

int32_t dos_file_size(int handle) {
    if (is_image(handle)) {
        const int64_t size = image_size();
        return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    }
    struct stat info;
    if (fstat(handle, &info) != 0) return -1;
    return info.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_size);
}

void dos_close(int handle) {
    if (!is_image(handle)) close(handle);
}

DosStream *stream_open(const char *path) {
    const int handle = dos_open_read(path);
    if (handle < 0) return nullptr;
    image_position = 0;
    read_stream = DosStream{read_buffer, read_buffer, handle, STREAM_READ_BINARY, false, false};
    return &read_stream;
}

DosStream *stream_open_text(const char *path, const FileStamp *) {
    return open_write(path);
}

// The image by its name and the File's size and time; a file of the disk by
// its status.
bool stream_stamp(const DosStream *stream, FileStamp *stamp) {
    if (is_image(stream->handle)) {
        *stamp = FileStamp{1, 0, image_size(), static_cast<int64_t>(page_image_time()), 0, ""};
        return true;
    }
    struct stat info;
    if (fstat(stream->handle, &info) != 0) return false;
    *stamp = FileStamp{static_cast<uint64_t>(info.st_dev),  static_cast<uint64_t>(info.st_ino),
                       static_cast<int64_t>(info.st_size),  static_cast<int64_t>(info.st_mtime),
                       static_cast<int64_t>(info.st_ctime), ""};
    return true;
}

size_t stream_refill(DosStream *stream) {
    if (stream->at_end) return 0;
    return is_image(stream->handle) ? refill_image(stream) : refill_file(stream);
}

int stream_seek_end(DosStream *stream, int32_t offset) {
    if (is_image(stream->handle)) {
        const int64_t at = image_size() + offset;
        if (at < 0) return -1;
        image_position = at;
    } else if (lseek(stream->handle, offset, SEEK_END) < 0) {
        return -1;
    }
    stream->next = stream->end = read_buffer;
    stream->at_end = false;
    return 0;
}

void stream_flush(DosStream *stream) {
    const size_t fill = static_cast<size_t>(stream->put - write_buffer);
    if (!stream->failed && !write_all(stream->handle, write_buffer, fill)) stream->failed = true;
    stream->put = write_buffer;
}

int stream_close(DosStream *stream) {
    if (stream->mode == STREAM_WRITE_TEXT) return close_write(stream);
    dos_close(stream->handle);
    return 0;
}

// The page says what went wrong in its own words.
const char *file_failure_reason() {
    return "";
}
