// The scan of the image data, eight bytes at a time where no item needs
// care of its own. It gives the same list, counter and progress reports as
// the plain scan.
#pragma once
#include <stdint.h>

#include "platform/files.h"

void scan_image_fast(DosStream *stream);
