// A run for a page that offers its results for download: the program's
// own run on the image name, then its palette file as written and the same
// colours in other paint programs' formats.
#pragma once
#include <stdint.h>

// Runs the program on name (a stem of at most 8 characters); answers the
// run's exit status. Files are offered only by a run that wrote its palette
// file: at its key wait if the page asks (offer_results), else at its end.
int run_page(const char *name);

// Offers the palette file and the other formats once a run has written its
// palette file (from its key wait on); answers whether it offered them now.
bool offer_results();

// A picture of another format, which the page read itself: the colour
// table's first entries (8-bit red, green, blue, as the file holds them)
// and, for each of the 256 indices, whether a pixel uses it. Writes the
// palette file that the program writes for the same picture saved as a
// 256-colour PCX (stem.PAL; entries past the file's table are black, as
// such a PCX holds them) and offers it with the other formats. Answers
// whether it was written.
bool offer_picture(const char *stem, const uint8_t *table, int entries, const uint8_t *used);

// What the run found, from its key wait on: lines of the image's name, the
// palette file's name, the width and height as the screen shows them, 1 if
// the palette file was written (else 0), then the palette file's entries'
// indices, space-separated. Empty before a run gets that far.
const char *page_result();
