// The web page's entry point, as main is the host's and the DOS program's:
// the page's script calls it once for each picked file, which it has put
// in the current folder as name.PCX. The web build exports it by name.
#include "image/colour_table.h"
#include "image/pcx_kind.h"
#include "page/page_run.h"

namespace {

// What the page hands over: a file's first bytes, or a picture's colour
// table and then, for each of the 256 indices, whether a pixel uses it.
uint8_t handed[COLOUR_TABLE_SIZE + 256];
char notice[PCX_NOTICE_SIZE];

} // namespace

extern "C" int tinvex_run(const char *name) {
    return run_page(name);
}

// The run's files, offered at its key wait beside the summary.
extern "C" int tinvex_offer() {
    return offer_results() ? 1 : 0;
}

// What the run found, for the page's summary and swatches at the key wait.
extern "C" const char *tinvex_result() {
    return page_result();
}

// The page's own place for what it hands over (tinvex_notice,
// tinvex_offer_picture).
extern "C" uint8_t *tinvex_page_buffer() {
    return handed;
}

// The palette file and the other formats of a picture the page read itself,
// from the table and the used entries it put in the page buffer.
extern "C" int tinvex_offer_picture(const char *stem, int entries) {
    return offer_picture(stem, handed, entries, handed + COLOUR_TABLE_SIZE) ? 1 : 0;
}

// The program's notice for a file that is not a 256-colour PCX image, from
// its first size bytes (at most 128) in the page buffer and the byte before
// its last 768 (-1 where it has none); "" for a 256-colour PCX.
extern "C" const char *tinvex_notice(int size, int marker) {
    pcx_notice(handed, size < 0 ? 0 : static_cast<size_t>(size), marker, notice, sizeof notice);
    return notice;
}
