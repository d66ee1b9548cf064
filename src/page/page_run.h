// A run for a page that offers its results for download: the program's
// own run on the image name, then its palette file as written and the same
// colours in other paint programs' formats.
#pragma once

// Runs the program on name (a stem of at most 8 characters); answers the
// run's exit status. Files are offered only by a run that wrote its palette
// file: at its key wait if the page asks (offer_results), else at its end.
int run_page(const char *name);

// Offers the palette file and the other formats once a run has written its
// palette file (from its key wait on); answers whether it offered them now.
bool offer_results();

// What the run found, from its key wait on: lines of the image's name, the
// palette file's name, the width and height as the screen shows them, 1 if
// the palette file was written (else 0), then the palette file's entries'
// indices, space-separated. Empty before a run gets that far.
const char *page_result();
