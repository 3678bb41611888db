// Paths as the user gives them, the one rule both programs follow: where a
// path parts into folders, how a name is joined to the folder it is in, and
// how the current folder given as none is named.
#ifndef WAVETAB_PATHS_H
#define WAVETAB_PATHS_H

#include <stddef.h>

#include "text_buffer.h"

// Which bytes part a path into folders: '/' everywhere, and on Windows a
// backslash too, which is how its users and its shell write paths. A
// drive's ':' is not one ("C:" joined to a name gives "C:/name").
enum PathStyle { paths_unix, paths_windows };
#ifdef _WIN32
constexpr PathStyle platform_paths = paths_windows;
#else
constexpr PathStyle platform_paths = paths_unix;
#endif

// Whether the byte `c` parts a path into folders.
bool path_separator(char c, PathStyle style = platform_paths);

// Where the last part of a path (the name) starts: after its last
// separator, 0 when it has none. The folder is what comes before.
size_t path_name_at(const char* path, size_t len, PathStyle style = platform_paths);

// The folder as the user gave it: "." for the current one given as none.
const char* path_folder(const char* dir);

// Puts a part of a path as it is, or as a message shows it.
typedef void (*PathPartPut)(TextBuffer* t, const char* part, size_t len);

// Puts the path of `name` in the folder `dir` as the user named the folder:
// the name alone when the folder is none or "", and no separator added
// after one that ends the folder. Each part goes through `put`, the '/'
// between them as it is.
void put_path_in(TextBuffer* t, const char* dir, const char* name, size_t len, PathPartPut put,
                 PathStyle style = platform_paths);

#endif
