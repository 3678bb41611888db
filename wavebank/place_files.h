// Files that a verb of wavebank writes whole into a folder (a picture, a
// header, exported audio), through wavetab's replace transaction.
#ifndef WAVEBANK_PLACE_FILES_H
#define WAVEBANK_PLACE_FILES_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

// Puts the files names[i] with contents data[i] in place in `folder`, which
// exists, all together or none, the folder locked and mended first; on
// failure returns false with *what (the folder or the file, as the user
// would name it) and *reason set.
bool place_files(const std::string& folder, const std::vector<std::string>& names,
                 const std::vector<std::string>& data, std::string* what, std::string* reason);

// Whether `name` can be the name of a file placed in a folder: false, with
// *reason, for a name of the transaction's own (".wavetab-...", which it
// would undo), for one that names no file of the folder ("", ".", ".."),
// and for one longer than a file system takes.
bool placeable_name(const std::string& name, std::string* reason);

// Appends bytes to the file being made; false when the write failed.
typedef std::function<bool(const char* data, size_t len)> AppendBytes;

// Puts the one file `name` (placeable_name) in place in `folder` as
// place_files does, its
// bytes given in parts by `write` through the AppendBytes it is handed, so
// that they are never all in memory. The folder is locked and mended, and
// the file made, before `write` is called; `write` returns false only when
// an append did. A run stopped meanwhile changes nothing: on Linux the file
// has no name yet, elsewhere it is a hidden one of ours that the next run
// writing into the folder frees.
bool place_file_streamed(const std::string& folder, const std::string& name,
                         const std::function<bool(const AppendBytes& append)>& write, std::string* what,
                         std::string* reason);

// Splits a path into its folder ("." for none) and file name.
void split_path(const std::string& path, std::string* folder, std::string* name);

#endif
