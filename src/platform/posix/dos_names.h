// DOS-style names on a case-sensitive file system: every component of a
// path is matched regardless of case against what exists. Each is tried as
// given, then in lower case, then in upper case (the usual spellings, found
// without reading the folder), then, for folders and the file to read, the
// folder is read and the first match in byte order taken. Both '/' and '\'
// separate components, as under DOS.
#pragma once
#include <stddef.h>

enum NameUse {
    NAME_EXISTING, // a file to read: only a readable regular file counts
    NAME_TO_CREATE // a file to write: the last component may be new and keeps its spelling
};

// Writes the path to use into out. Folders must exist (a folder or a link to
// one); for NAME_EXISTING so must the file. For NAME_TO_CREATE the last
// component is found in those three spellings, or with the stem as like's
// (the image's name on disk, or nullptr) or capitalised and the extension in lower, upper or
// capitalised case, else taken as given: a folder is never read for it,
// so a run's cost does not grow with the folder. Answers false when no such path exists or out is
// too small.
bool resolve_dos_name(const char *path, NameUse use, char *out, size_t out_size,
                      const char *like = nullptr);
