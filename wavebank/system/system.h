// What wavebank asks of the operating system beyond platform.h, which lists
// its folders and writes its banks: making and removing folders, reading a
// file by its path, what a path names, room for as many open files as a
// bank has waves, and memory for a bank's text. Paths are UTF-8. One
// implementation file per platform: system-unix.cpp serves Linux and every
// POSIX system, system-win32.cpp Windows.
#ifndef WAVEBANK_SYSTEM_H
#define WAVEBANK_SYSTEM_H

#include <stddef.h>

#include "paths.h"
#include "platform.h"

// Removes the folder `name` of `parent` if it is empty (and a folder, not
// a link to one), as a run takes back one it made.
void folder_unmake(Folder parent, const char* name);

// Raises the limit of open files, where it is lower and the system allows,
// to `n` more than the few a run holds besides.
void open_files_allow(size_t n);

// A block of `size` bytes for text written once and read once; in huge
// pages where the system has them, since faulting it in page by page costs
// more than writing it. Null when there is no memory. Freed by
// text_block_free.
char* text_block_alloc(size_t size);
void text_block_free(char* block);

// Called once by main before anything else: on Windows, standard output and
// error carry the program's bytes as they are, not with CR before each LF.
void system_start();

// Whether standard output is a terminal, where a verb's binary output
// would only scramble the screen.
bool stdout_is_terminal();

// Opens the file at `path` for reading, a link followed: a descriptor of the
// C library (one libsndfile's sf_open_fd takes), or -1 with *error an errno
// code. With `no_wait`, a FIFO put there does not hold the run.
int input_open(const char* path, bool no_wait, int* error);

// The same for the file `name` of the open folder `dir`: the folder a run
// listed is the one it reads, whatever its path leads to by then. A link
// at the name is followed, as the listing follows it to a file.
int input_open_in(Folder dir, const char* name, bool no_wait, int* error);

// Reads up to `n` bytes at the file's position (input_read) or at `offset`
// (input_read_at, which leaves the position). The count read, 0 at the end,
// -1 with errno set.
long long input_read(int fd, void* buffer, size_t n);
long long input_read_at(int fd, void* buffer, size_t n, long long offset);

// The size of the open file, in bytes. False with *error.
bool input_size(int fd, unsigned long long* size, int* error);

// Closes the file. False with *error when the close reports a failure.
bool input_close(int fd, int* error);

// What stands at `path`, links followed: whether it is a folder, and which
// file it is, whatever path names it. False with *error an errno code
// (ENOENT when nothing does).
bool path_look(const char* path, bool* folder, EntryId* id, int* error);

// Whether nothing at all stands at `path`, not even a link.
bool path_absent(const char* path);

// Renames the folder `from` of `parent` to `to`, which must be free: a
// folder there fails (EEXIST, ENOTEMPTY or EISDIR as the system says).
bool folder_rename_in(Folder parent, const char* from, const char* to, int* error);

// Removes the folder `name` of `parent` and everything in it, each folder
// reached from its parent's open handle and never through a link: a link
// inside is removed, not what it leads to. Only a tree of the running
// user's: a folder of another user, at the name or inside, is left, and the
// removal stops with EPERM (where the system tells owners apart). ENOTDIR
// when `name` is not a folder, a link to one included. True when nothing
// is left there, including when nothing was; false with *error.
bool tree_remove(Folder parent, const char* name, int* error);

#endif
