// DOS-style names on a case-sensitive file system, found from folders held
// open: every part of a name is matched regardless of case against what
// exists. Each is tried as given, then in lower case, then in upper case
// (the usual spellings, found without reading the folder), then, for
// folders and the file to read, the folder is read and the first match in
// byte order taken. Both '/' and '\' separate parts, as under DOS. Links
// are followed as platform/posix/links.h says, folder parts included.
#pragma once
#include <stddef.h>

// The file part of path: what follows its last separator.
const char *dos_file_part(const char *path);

// Opens the folder part of path (the current folder where it has none), or
// answers -1 with errno set. A spelling counts when it can be entered.
int open_dos_folder(const char *path);

// Opens the readable regular file name in folder, without blocking (a FIFO
// cannot hold the open): a spelling counts only when it opens as one, so a
// folder or an unreadable entry never hides a readable file of another
// case. Its spelling on disk goes to found. Answers the descriptor, or -1.
int open_dos_file(int folder, const char *name, char *found, size_t found_size);

// The spelling in folder of a file to write: an entry in one of the three
// usual spellings, else the stem as like's (the image's name on disk, or
// nullptr) or capitalised, with the extension in lower, upper or
// capitalised case, where that is a regular file or a link to one; else
// name as given. The folder is never read for it, so a run's cost does not
// grow with the folder. Answers false when found is too small.
bool find_dos_spelling(int folder, const char *name, const char *like, char *found,
                       size_t found_size);
