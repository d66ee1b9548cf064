// DOS file services through int 21h: handles, one buffered read stream and
// one write stream. DOS cannot rename over a file, so a finished file is
// written under a temporary name beside its target; only when all of it is
// on disk is the old file renamed aside and the new one renamed in its
// place. Whatever fails, one good file is kept. The temporary file is made
// only when the drive has room for it: some DOS file systems (DOSBox's
// floppy images) write a full disk wrongly and report success. A read file
// is told by the full name DOS resolves it to, its changes by its size and
// the directory entry's date and time.
#include <stdio.h>
#include <string.h>

#include "platform/dos/dos_calls.h"
#include "platform/files.h"

enum : uint16_t {
    DOS_OPEN = 0x3D00, // open, read only
    DOS_CLOSE = 0x3E00,
    DOS_READ = 0x3F00,
    DOS_FREE_SPACE = 0x3600,
    DOS_DELETE = 0x4100,
    DOS_SEEK = 0x4200, // + 0 from the start, + 2 from the end
    DOS_ATTRIBUTES = 0x4300,
    DOS_SET_ATTRIBUTES = 0x4301,
    DOS_RENAME = 0x5600,
    DOS_FILE_TIME = 0x5700, // get the date and time of an open file
    DOS_TRUENAME = 0x6000,
    DOS_CREATE_NEW = 0x5B00,
};
enum : uint16_t { ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3, ERROR_FILE_EXISTS = 0x50 };
enum : uint16_t {
    ATTRIBUTE_READ_ONLY = 0x01,
    ATTRIBUTE_HIDDEN = 0x02,
    ATTRIBUTE_SYSTEM = 0x04,
    ATTRIBUTE_VOLUME = 0x08,
    ATTRIBUTE_DIRECTORY = 0x10,
    ATTRIBUTE_ARCHIVE = 0x20,
};
// The write buffer holds a whole palette file (2,614 bytes at most), so its
// size is known before the drive is asked for room.
enum { READ_BUFFER_SIZE = 8192, WRITE_BUFFER_SIZE = 3072, PATH_SIZE = 80, TRUENAME_SIZE = 128 };

namespace {

// A byte to spare behind the data, for the end mark of the scan's step.
uint8_t read_buffer[READ_BUFFER_SIZE + 1];
uint8_t write_buffer[WRITE_BUFFER_SIZE];
DosStream read_stream;
DosStream write_stream;
char target_path[PATH_SIZE];
char temporary_path[PATH_SIZE]; // "" until the temporary file is made
char old_path[PATH_SIZE];
int target_folder; // length of the folder part of target_path
// The read stream's file as DOS resolves its name (drive, folders, 8.3).
char read_name[TRUENAME_SIZE];

// Answers the attributes, or -1 with the DOS error in *error.
int file_attributes(const char *path, uint16_t *error) {
    Registers r = {DOS_ATTRIBUTES, 0, 0, near_offset(path), 0, 0};
    if (dos_call(r)) {
        *error = r.ax;
        return -1;
    }
    return r.cx;
}

// Moves the handle's position; answers the new position, or -1.
int32_t seek(int handle, uint16_t from, int32_t offset) {
    const uint32_t bits = static_cast<uint32_t>(offset);
    Registers r = {static_cast<uint16_t>(DOS_SEEK | from),
                   static_cast<uint16_t>(handle),
                   static_cast<uint16_t>(bits >> 16),
                   static_cast<uint16_t>(bits),
                   0,
                   0};
    if (dos_call(r)) return -1;
    return static_cast<int32_t>(uint32_t{r.dx} << 16 | r.ax);
}

// The full name DOS resolves path to (int 21h function 60h), or "".
void resolve_name(const char *path, char *name) {
    Registers r = {DOS_TRUENAME, 0, 0, 0, near_offset(path), near_offset(name)};
    if (dos_call(r)) name[0] = '\0';
}

void remove_file(const char *path) {
    Registers r = {DOS_DELETE, 0, 0, near_offset(path), 0, 0};
    dos_call(r);
}

bool set_attributes(const char *path, uint16_t attributes) {
    Registers r = {DOS_SET_ATTRIBUTES, 0, attributes, near_offset(path), 0, 0};
    return !dos_call(r);
}

// Names beside the target: "TINVEXnn.$$$" with the first number from start
// on; answers false when the name does not fit.
bool side_name(char *name, int number) {
    const int length =
        snprintf(name, PATH_SIZE, "%.*sTINVEX%02d.$$$", target_folder, target_path, number);
    return length >= 0 && length < PATH_SIZE;
}

// Whether the target's drive has room for a new file of size bytes while
// the old one is still there: its clusters, and one more outside a root
// folder, which may have to grow for the new entry (the root folder of a
// FAT12 or FAT16 disk has all its entries from the start). A drive DOS
// gives no answer for is left to the writes to decide.
bool room_for(uint32_t size) {
    uint16_t drive = 0; // the current one
    const char letter = target_path[0];
    if (target_path[1] == ':' && letter >= 'a' && letter <= 'z')
        drive = static_cast<uint16_t>(letter - 'a' + 1);
    else if (target_path[1] == ':' && letter >= 'A' && letter <= 'Z')
        drive = static_cast<uint16_t>(letter - 'A' + 1);
    Registers r = {DOS_FREE_SPACE, 0, 0, drive, 0, 0};
    dos_call(r);
    const uint32_t cluster = uint32_t{r.ax} * r.cx;
    if (r.ax == 0xFFFF || cluster == 0) return true;
    uint32_t needed = size / cluster + (size % cluster != 0);
    char name[TRUENAME_SIZE];
    resolve_name(target_path, name);
    const bool in_root = name[0] && name[1] == ':' && name[2] == '\\' && !strchr(name + 3, '\\');
    if (!in_root) needed += 1;
    return r.bx >= needed;
}

// Makes the temporary file, for size bytes, beside the target: in its
// folder, so the renames stay on one drive and in one directory. New files
// get the archive bit, so that backups (XCOPY /M) take them.
bool create_temporary(uint32_t size) {
    if (!room_for(size)) return false;
    for (int n = 0; n < 100; ++n) {
        char name[PATH_SIZE];
        if (!side_name(name, n)) return false;
        Registers r = {DOS_CREATE_NEW, 0, ATTRIBUTE_ARCHIVE, near_offset(name), 0, 0};
        if (!dos_call(r)) {
            strcpy(temporary_path, name);
            write_stream.handle = r.ax;
            return true;
        }
        if (r.ax != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool rename_file(const char *from, const char *to) {
    Registers r = {DOS_RENAME, 0, 0, near_offset(from), 0, near_offset(to)};
    return !dos_call(r);
}

// A name beside the target that no file has, for the old file.
bool free_side_name(char *name) {
    for (int n = 0; n < 100; ++n) {
        uint16_t error = 0;
        if (!side_name(name, n)) return false;
        if (file_attributes(name, &error) < 0 && error == ERROR_FILE_NOT_FOUND) return true;
    }
    return false;
}

// The new file takes the target's place. The old one, if any, may go only
// if it is a file that DOS lets us change (not read-only); it is renamed
// aside first and back when the new one cannot take its place, so that a
// failure at any step leaves a good file. Only when neither rename can be
// undone do both stay, the old one and the new one under their side names.
// The new file keeps the old one's hidden and system attributes (tried:
// its text is in place either way).
bool replace_target() {
    uint16_t error = 0;
    const int attributes = file_attributes(target_path, &error);
    if (attributes < 0)
        return error == ERROR_FILE_NOT_FOUND && rename_file(temporary_path, target_path);
    if (attributes & (ATTRIBUTE_READ_ONLY | ATTRIBUTE_DIRECTORY | ATTRIBUTE_VOLUME)) return false;
    if (!free_side_name(old_path) || !rename_file(target_path, old_path)) return false;
    if (rename_file(temporary_path, target_path)) {
        const uint16_t kept =
            static_cast<uint16_t>(attributes & (ATTRIBUTE_HIDDEN | ATTRIBUTE_SYSTEM));
        if (kept) {
            set_attributes(target_path, kept | ATTRIBUTE_ARCHIVE);
            set_attributes(old_path, 0); // a hidden or system file is not deleted everywhere
        }
        remove_file(old_path);
        return true;
    }
    if (!rename_file(old_path, target_path)) temporary_path[0] = '\0'; // both stay
    return false;
}

int close_write(DosStream *stream) {
    stream_flush(stream);
    bool ok = !stream->failed && stream->handle >= 0;
    if (stream->handle >= 0) {
        Registers close = {DOS_CLOSE, static_cast<uint16_t>(stream->handle), 0, 0, 0, 0};
        ok = !dos_call(close) && ok;
    }
    ok = ok && replace_target();
    if (!ok && temporary_path[0]) remove_file(temporary_path);
    return ok ? 0 : -1;
}

} // namespace

int dos_open_read(const char *path) {
    // A folder is not a file, even where DOS would open one.
    uint16_t error;
    const int attributes = file_attributes(path, &error);
    if (attributes < 0 || (attributes & (ATTRIBUTE_DIRECTORY | ATTRIBUTE_VOLUME))) return -1;
    Registers r = {DOS_OPEN, 0, 0, near_offset(path), 0, 0};
    if (dos_call(r)) return -1;
    return r.ax;
}

void dos_close(int handle) {
    Registers r = {DOS_CLOSE, static_cast<uint16_t>(handle), 0, 0, 0, 0};
    dos_call(r);
}

int32_t dos_file_size(int handle) {
    const int32_t here = seek(handle, 1, 0);
    const int32_t size = seek(handle, 2, 0);
    if (here >= 0) seek(handle, 0, here);
    return size;
}

size_t stream_refill(DosStream *stream) {
    if (stream->at_end) return 0;
    Registers r = {DOS_READ,
                   static_cast<uint16_t>(stream->handle),
                   READ_BUFFER_SIZE,
                   near_offset(read_buffer),
                   0,
                   0};
    const bool failed = dos_call(r);
    if (failed || r.ax == 0) {
        stream->failed = failed;
        stream->at_end = true; // an error ends the data like the end of the file
        stream->next = stream->end = read_buffer;
        return 0;
    }
    stream->next = read_buffer;
    stream->end = read_buffer + r.ax;
    return r.ax;
}

int stream_seek_end(DosStream *stream, int32_t offset) {
    // DOS would take a position before the start without a word; it is
    // refused here.
    const int32_t size = seek(stream->handle, 2, 0);
    if (size < 0 || offset > 0 || size + offset < 0) return -1;
    if (seek(stream->handle, 0, size + offset) < 0) return -1;
    stream->next = stream->end = read_buffer;
    stream->at_end = false;
    return 0;
}

DosStream *stream_open(const char *path) {
    const int handle = dos_open_read(path);
    if (handle < 0) return nullptr;
    resolve_name(path, read_name);
    read_stream = DosStream{read_buffer, read_buffer, handle, STREAM_READ_BINARY, false, false};
    return &read_stream;
}

// Nothing is made on disk yet: the text is kept until the close (or until
// the buffer is full, for a longer one), when the drive is asked for room.
DosStream *stream_open_text(const char *path, const FileStamp *image) {
    if (strlen(path) + 1 > sizeof target_path) return nullptr;
    // DOS has no links: the image is the target only under its own name,
    // which DOS resolves to the same full name (another drive letter that
    // SUBST made, "." and "..").
    if (image && image->name[0]) {
        char name[TRUENAME_SIZE];
        resolve_name(path, name);
        if (strcmp(name, image->name) == 0) return nullptr;
    }
    strcpy(target_path, path);
    target_folder = 0;
    for (int i = 0; target_path[i]; ++i)
        if (target_path[i] == '\\' || target_path[i] == '/' || target_path[i] == ':')
            target_folder = i + 1;
    temporary_path[0] = '\0';
    write_stream = DosStream{nullptr, nullptr, -1,           STREAM_WRITE_TEXT,
                             false,   false,   write_buffer, write_buffer + sizeof write_buffer};
    return &write_stream;
}

// The file by its resolved name, its state by its size and the directory
// entry's date and time, as DOS gives them for the open handle.
bool stream_stamp(const DosStream *stream, FileStamp *stamp) {
    Registers r = {DOS_FILE_TIME, static_cast<uint16_t>(stream->handle), 0, 0, 0, 0};
    const int32_t size = dos_file_size(stream->handle);
    if (size < 0 || dos_call(r)) return false;
    memset(stamp, 0, sizeof *stamp);
    if (stream == &read_stream) memcpy(stamp->name, read_name, sizeof stamp->name);
    uint64_t hash = 14695981039346656037ull;
    for (const char *c = stamp->name; *c; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 1099511628211ull;
    stamp->device = static_cast<uint8_t>(stamp->name[0]);
    stamp->file = hash;
    stamp->size = size;
    stamp->modified = static_cast<int64_t>(uint32_t{r.dx} << 16 | r.cx);
    return true;
}

void stream_flush(DosStream *stream) {
    const uint16_t fill = static_cast<uint16_t>(stream->put - write_buffer);
    if (!stream->failed && stream->handle < 0 && !create_temporary(fill)) stream->failed = true;
    if (!stream->failed && fill > 0 && dos_write_handle(stream->handle, write_buffer, fill) != fill)
        stream->failed = true; // a short write is a full disk
    stream->put = write_buffer;
}

int stream_close(DosStream *stream) {
    if (stream->mode == STREAM_WRITE_TEXT) return close_write(stream);
    dos_close(stream->handle);
    return 0;
}

// The DOS program prints no hints, so it keeps no reason.
const char *file_failure_reason() {
    return "";
}
