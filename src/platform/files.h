// DOS file services as the program uses them: handle-level open and close,
// one buffered binary read stream, and text write streams that end lines in
// CR LF. Names follow DOS rules on both targets: not case-sensitive, and a
// finished text stream replaces its target in one step (a failed one leaves
// the old file as it was).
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
// visible so that reading a byte is a compare and a load, not a call.
struct DosStream {
    const uint8_t *next; // next unread byte in the buffer
    const uint8_t *end;  // end of the valid bytes in the buffer
    int handle;
    StreamMode mode;
    bool failed; // a read or write error happened
    bool at_end; // the file has no more bytes
};

// Opens a stream, or answers nullptr. Only one read stream and one write
// stream are open at a time; their records are the platform's.
DosStream *stream_open(const char *path, StreamMode mode);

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

// Writes text to a write stream, each LF as CR LF.
void stream_write_text(DosStream *stream, const char *text);

// Closes a stream. For a write stream this is where the file takes its
// place: answers 0 when every byte reached the file, else -1 and the target
// is left as it was before the open.
int stream_close(DosStream *stream);
