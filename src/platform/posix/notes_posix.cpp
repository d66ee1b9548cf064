// The notes go to standard error, each in one write, after whatever the
// program has printed: where both streams reach one file or pipe, a note
// follows the message it explains.
#include "platform/notes.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

bool write_all(const char *bytes, size_t length) {
    while (length > 0) {
        const ssize_t done = write(STDERR_FILENO, bytes, length);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

} // namespace

void note_line(const char *text) {
    fflush(stdout);
    char line[1024];
    size_t length = strlen(text);
    if (length > sizeof line - 1) length = sizeof line - 1;
    memcpy(line, text, length);
    line[length++] = '\n';
    // A reader of standard error that has gone (2>&1 | head -1) loses the
    // note, and that is all: the SIGPIPE of the write must not end a run
    // whose palette file is written. It is held back and, if this write
    // raised it, taken.
    sigset_t pipe_signal, before, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_signal, &before);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    if (!write_all(line, length) && errno == EPIPE && !was_pending) {
        const struct timespec now = {0, 0};
        sigtimedwait(&pipe_signal, nullptr, &now);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}
