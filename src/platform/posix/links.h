// Names walked one part at a time from a folder held open, never through a
// link that Linux's protected_symlinks rule would refuse, whatever the
// system's setting: in a sticky folder that everyone may write (such as
// /tmp), a link is followed only when it is the runner's or the folder
// owner's. Each folder is opened without following links and each link is
// read from the entry itself, so a link swapped in after the look is never
// taken. Descriptors answered are O_PATH folders, the caller's to close.
#pragma once
#include <sys/stat.h>

enum { PART_NAME_SIZE = 256 };

// Where a name leads: the folder that holds its last part and that part's
// name there, after every link on the way.
struct Place {
    int folder; // open; -1 when the walk failed
    char name[PART_NAME_SIZE];
    bool exists;      // false: no entry of that name (yet)
    struct stat info; // the entry, never a link, when it exists
    int links;        // the links followed on the way
};

// The folder that path leads to from the folder at (which stays open), or
// -1 with errno set.
int enter_folder(int at, const char *path);

// Follows path from the folder at to the place of its last part. Answers
// false, with errno set, when a folder on the way cannot be entered, a link
// may not be followed or the last part is a folder ("name/").
bool find_place(int at, const char *path, Place *place);

// Opens the file path leads to from at with flags (O_NOFOLLOW and
// O_CLOEXEC are added), or answers -1 with errno set.
int open_place(int at, const char *path, int flags);
