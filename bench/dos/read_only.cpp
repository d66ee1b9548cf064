// READONLY.COM NAME: reads the whole file through the same buffered stream
// and 8 KB DOS reads as TINVEX.COM, and does nothing with the bytes: the
// floor that the DOS benchmark measures the scan against.
#include "platform/files.h"

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    DosStream *in = stream_open(argv[1]);
    if (!in) return 2;
    while (stream_refill(in) > 0) {
    }
    stream_close(in);
    return 0;
}
