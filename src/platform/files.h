// DOS file services as the program uses them: handle-level open and close,
// one buffered binary read stream, and write streams whose file takes its
// place only when they are closed whole. Names follow DOS rules on both
// targets: not case-sensitive, and a failed write leaves the old file as it
// was.
//
// What a target provides for the read side is small: the open of a file
// (the run's one open of the image, which is also its existence test), its
// stamp and size from the open handle, raw reads into the stream's buffer,
// a seek from the end and the close. The write side is a raw write; the
// text rule (each LF becomes CR LF) is written once, below, for every target.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// Handle level. A handle is 0 or more; -1 means the open failed.
int dos_open_read(const char *path);
// Size of the open file in bytes, or -1.
int32_t dos_file_size(int handle);
void dos_close(int handle);

enum StreamMode : uint8_t { STREAM_READ_BINARY, STREAM_WRITE_TEXT };

// A buffered stream. The buffer lives in the platform; the fields are
// visible so that reading or writing a byte is a compare and a copy, not a
// call.
struct DosStream {
    const uint8_t *next; // read: next unread byte in the buffer
    const uint8_t *end;  // read: end of the valid bytes in the buffer
    int handle;
    StreamMode mode;
    bool failed;              // a read or write error happened
    bool at_end;              // the file has no more bytes
    uint8_t *put = nullptr;   // write: where the next byte goes
    uint8_t *limit = nullptr; // write: end of the buffer
};

// Which file a read stream has open and how it is now: two stamps of one
// run differ when the file was replaced, rewritten, grown or cut meanwhile.
// On DOS the file is its drive and resolved path, its times the directory
// entry's date and time.
struct FileStamp {
    uint64_t device, file;
    int64_t size, modified, changed;
    char name[128]; // as the disk spells it (DOS: the resolved path); "" when unknown
};

inline bool same_stamp(const FileStamp &a, const FileStamp &b) {
    return a.device == b.device && a.file == b.file && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

// Opens a read stream (binary), or answers nullptr. Only one read stream
// and one write stream are open at a time; their records are the
// platform's.
DosStream *stream_open(const char *path);

// Opens the write stream (text) for path, or answers nullptr: the one way
// to write a file. It never replaces the file image stamps (the run's
// image, also when a link leads to it); where path is in the image's
// folder, that is the folder the image was read from, and the image's name
// on disk is also a spelling tried for path. image may be nullptr.
DosStream *stream_open_text(const char *path, const FileStamp *image);

// The largest text a write stream is given: the program's files are never
// larger (the palette file's 2,614 bytes), so an old file beyond it is
// none of the program's.
enum { TEXT_FILE_LIMIT = 2614 };

// The stamp of an open read stream's file, now; answers false if it cannot
// be taken.
bool stream_stamp(const DosStream *stream, FileStamp *stamp);

// Refills the read buffer; answers the number of bytes now in it (0 at the end).
size_t stream_refill(DosStream *stream);

// One byte, or -1 at the end of the file.
inline int stream_getc(DosStream *stream) {
    if (stream->next == stream->end && stream_refill(stream) == 0) return -1;
    return *stream->next++;
}

// Reads up to size bytes; answers how many were read.
inline size_t stream_read(DosStream *stream, void *buffer, size_t size) {
    uint8_t *out = static_cast<uint8_t *>(buffer);
    size_t done = 0;
    while (done < size) {
        if (stream->next == stream->end && stream_refill(stream) == 0) break;
        size_t chunk = static_cast<size_t>(stream->end - stream->next);
        if (chunk > size - done) chunk = size - done;
        memcpy(out + done, stream->next, chunk);
        stream->next += chunk;
        done += chunk;
    }
    return done;
}

// Positions a read stream at offset bytes from the end of the file (offset
// is 0 or negative). Answers 0, or -1 when the position cannot be reached.
int stream_seek_end(DosStream *stream, int32_t offset);

// Hands a write stream's buffered bytes to the file, the platform's one
// raw write, and empties the buffer even when the write fails (failed is
// then set).
void stream_flush(DosStream *stream);

// Writes bytes as they are to a write stream (a failure sets failed).
inline void stream_write(DosStream *stream, const void *bytes, size_t size) {
    const uint8_t *in = static_cast<const uint8_t *>(bytes);
    while (size > 0) {
        if (stream->put == stream->limit) stream_flush(stream);
        size_t chunk = static_cast<size_t>(stream->limit - stream->put);
        if (chunk > size) chunk = size;
        memcpy(stream->put, in, chunk);
        stream->put += chunk;
        in += chunk;
        size -= chunk;
    }
}

// Writes text to a write stream, each LF as CR LF: the file's bytes are the
// same on every target.
inline void stream_write_text(DosStream *stream, const char *text) {
    char out[256];
    size_t fill = 0;
    for (; *text; ++text) {
        if (fill + 2 > sizeof out) {
            stream_write(stream, out, fill);
            fill = 0;
        }
        if (*text == '\n') out[fill++] = '\r';
        out[fill++] = *text;
    }
    if (fill > 0) stream_write(stream, out, fill);
}

// Closes a stream. For a write stream this is where the file takes its
// place: answers 0 when every byte reached the file, else -1 and the target
// is left as it was before the open.
int stream_close(DosStream *stream);

// The system's reason for the last failed file service, in words ("" when there is none).
const char *file_failure_reason();
