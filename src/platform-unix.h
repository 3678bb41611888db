// What every Unix layer (platform-linux.cpp, platform-posix.cpp) does alike,
// written once: the pieces of the platform primitives that need nothing
// beyond POSIX.1-2008 and flock. platform-unix.cpp defines the primitives
// that are the same everywhere outright (folders, signals, standard output).
#ifndef WAVETAB_PLATFORM_UNIX_H
#define WAVETAB_PLATFORM_UNIX_H

#include <stddef.h>
#include <sys/types.h>

#include "listing.h"
#include "platform.h"

// What a directory entry's type says, where the system gives one.
EntryKind unix_entry_kind(unsigned char type);

// Whether `name` in the folder is, or leads to, an ordinary file.
bool unix_leads_to_file(Folder dir, const char* name);

// Whether the listed entry is a wave file, asking the file system only where
// the listing could not tell.
bool unix_is_wave(Folder dir, const char* name, size_t len, EntryKind kind);

// Each layer's own way to get a file's data onto the disk (where fsync
// stops at the drive's cache, more than fsync). False with errno set.
bool unix_flush_file(int fd);

// Writes all of data, again after an interruption. False with errno set.
bool unix_write_all(int fd, const char* data, size_t len);

// A new file opened for writing under a fresh hidden name made from `name`
// (".<name>.<pid>.<n>", with ".old" for a kept previous file), left in
// `hidden`. -1 with errno set, and `hidden` "", when none can be made.
int unix_create_hidden(Folder dir, const char* name, char* hidden, bool old, mode_t mode);

// Keeps the file at `name` under a hidden name (left in `kept`) so that it
// can be put back after a rename has replaced it: a second link, or a flushed
// copy where the file system refuses links. False with errno set.
bool unix_keep_aside(Folder dir, const char* name, char* kept);

// Removes the hidden names a temporary still holds; the kept previous file
// too unless `keep_previous`. Closes its descriptor if open.
void unix_temp_discard(Folder dir, TempFile* t, bool keep_previous);

#endif
