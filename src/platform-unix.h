// What every Unix layer (platform-linux.cpp, platform-posix.cpp) does alike,
// written once in platform-unix.cpp: the primitives that need nothing beyond
// POSIX.1-2008 and flock, which Linux, macOS and the BSDs all have. Each
// layer defines the rest of platform.h, and the few calls below that this
// part asks of it.
#ifndef WAVETAB_PLATFORM_UNIX_H
#define WAVETAB_PLATFORM_UNIX_H

#include <stddef.h>

#include "listing.h"
#include "platform.h"

// The layer's own: returns once the data of the open file (or the entries of
// the open folder) `fd` are on the disk. False with errno set.
bool unix_flush(int fd);

// What a directory entry's d_type says.
EntryKind unix_entry_kind(unsigned char type);

// Whether the listed entry is one `rule` takes, asking the file system where
// the rule asks (does it lead to an ordinary file?).
bool unix_entry_taken(Folder dir, EntryRule rule, const char* name, size_t len, EntryKind kind);

// Writes all of data, again after an interruption. False with errno set.
bool unix_write_all(int fd, const char* data, size_t len);

// Sets *error from errno and returns false.
bool unix_fail(int* error);

// A TempFile's state on every Unix.
enum UnixTempState {
    temp_unnamed,  // open, written, no name yet
    temp_named,    // open, under its hidden name
    temp_closed,   // its handle closed; it stays where it was named
};

// Fills the new file `fd` (-1 when it could not be made) with `data`, and
// records it in *t as in state `state`. On failure it is closed, and removed
// from `hidden` when it was made there.
bool unix_temp_fill(Folder dir, const char* hidden, int fd, UnixTempState state, const char* data,
                    size_t len, TempFile* t, int* error);

#endif
