// What the replacement of a file (replace_posix) takes from the read side
// (files_posix): the folder the image was read from and the failure's
// reason, which both sides give.
#pragma once
#include "platform/files.h"

// A new descriptor of the folder the last read file was found in, if image
// is that file and path names a file in the same folder, its folder part as
// typed for the read; else -1. The folder was opened at that open, so
// nothing done to its name since can redirect a write.
int image_folder(const char *path, const FileStamp *image);

// Keeps error (an errno, 0 for a refusal the system did not make) as the
// reason of the failed service, answered by file_failure_reason.
void note_failure(int error);
