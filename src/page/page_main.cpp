// The web page's entry point, as main is the host's and the DOS program's:
// the page's script calls it once for each picked file, which it has put
// in the current folder as name.PCX. The web build exports it by name.
#include "page/page_run.h"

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
