// A run for a page that offers its results for download: the program's
// own run on the image name, then its palette file as written and the same
// colours in other paint programs' formats.
#pragma once

// Runs the program on name (a stem of at most 8 characters); answers the
// run's exit status. Files are offered only after a completed run.
int run_page(const char *name);
