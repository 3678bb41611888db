// How wavebank shows a name on one terminal line, in its messages and its
// findings alike.
#ifndef WAVEBANK_SHOWN_H
#define WAVEBANK_SHOWN_H

#include <stddef.h>

#include <string>

// Text that shows a name on one terminal line as wavetab shows names (see
// put_shown_name): control characters and bytes that are not UTF-8 as
// \xNN, backslashes doubled, the rest as it is.
std::string shown(const char* s, size_t len);

// A file of the folder as the user named the folder (see put_path_in): the
// file name alone for the current folder given as none. shown_path shows
// it as shown does; path_in gives it as it is, to open or to list.
std::string shown_path(const char* dir, const std::string& file);
std::string path_in(const char* dir, const std::string& file);

#endif
