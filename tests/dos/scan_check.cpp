// Scans S000.PCX, S001.PCX ... (until one is missing) from the current folder
// with the plain scan and with the fast one, and prints what each leaves
// behind: total, counter, the list in its order, the bar's cells and next
// threshold, and the bytes left in the stream. Built twice from this one
// source: SCANCHK.COM on the DOS layer (its own fast step) and
// dos_scan_check on the host's; the DOS test wants every fast line equal to
// its plain line, and the two outputs equal line for line.
#include <stdio.h>

#include "image/pcx_header.h"
#include "image/scan.h"
#include "platform/files.h"
#include "screen/cells.h"
#include "screen/progress.h"

namespace {

using Scan = void (*)(DosStream *);

bool scan_file(const char *name, const char *how, Scan scan) {
    DosStream *stream = stream_open(name);
    if (!stream) return false;
    read_header(stream);
    reset_scan();
    reset_progress();
    set_scan_report(advance_progress);
    scan(stream);
    long rest = 0;
    uint8_t sink[512];
    while (size_t got = stream_read(stream, sink, sizeof sink))
        rest += static_cast<long>(got);
    stream_close(stream);
    printf("%s %s: total %ld counter %ld cells %d next %ld rest %ld count %d:", name, how,
           static_cast<long>(scan_counters.total), static_cast<long>(scan_counters.counter),
           cells_drawn, static_cast<long>(progress_next), rest, used_colours.count);
    for (int i = 0; i < used_colours.count; ++i)
        printf("%s%x", i % 32 ? "," : " ", used_colours.values[i]);
    printf("\n");
    return true;
}

} // namespace

int main() {
    detect_video();
    int files = 0;
    for (;; ++files) {
        char name[16];
        snprintf(name, sizeof name, "S%03d.PCX", files);
        if (!scan_file(name, "plain", scan_image_plain)) break;
        scan_file(name, "fast", scan_image_fast);
    }
    printf("%d files\n", files);
    return files > 0 ? 0 : 1;
}
