// What wavebank asks of the operating system beyond platform.h, which lists
// its folders and writes its banks: making and removing folders, room for
// as many open files as a bank has waves, and memory for a bank's text. One
// implementation file per platform: system-unix.cpp serves Linux and every
// POSIX system (wavebank is not built for Windows).
#ifndef WAVEBANK_SYSTEM_H
#define WAVEBANK_SYSTEM_H

#include <stddef.h>

// Makes the folder at `path`. False with *error an errno code (EEXIST when
// something stands there already).
bool folder_make(const char* path, int* error);

// Removes the empty folder at `path`, if it can.
void folder_unmake(const char* path);

// Raises the limit of open files, where it is lower and the system allows,
// to `n` more than the few a run holds besides.
void open_files_allow(size_t n);

// A block of `size` bytes for text written once and read once; in huge
// pages where the system has them, since faulting it in page by page costs
// more than writing it. Null when there is no memory. Freed by
// text_block_free.
char* text_block_alloc(size_t size);
void text_block_free(char* block);

#endif
