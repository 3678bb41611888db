// Files that a verb of wavebank writes whole into a folder (a picture, a
// header, exported audio), through wavetab's replace transaction.
#ifndef WAVEBANK_PLACE_FILES_H
#define WAVEBANK_PLACE_FILES_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "placement.h"
#include "platform.h"

// Puts the files names[i] with contents data[i] in place in `folder`, which
// exists, all together or none, the folder locked and mended first; on
// failure returns false with *what (the folder or the file, as the user
// would name it) and *reason set. A name the transaction keeps for its own
// files is refused before the folder is touched: the transaction would take
// the file for one a stopped run left, and remove it.
bool place_files(const std::string& folder, const std::vector<std::string>& names,
                 const std::vector<std::string>& data, std::string* what, std::string* reason);

// The same in the folder open as `dir` (shown as `folder`), which stays open.
bool place_files_in(Folder dir, const std::string& folder, const std::vector<std::string>& names,
                    const std::vector<std::string>& data, std::string* what, std::string* reason);

// The failure of a placement (placement_failure_text) as a message's
// *what, which the message shows, and *reason.
void placement_message(const Placement& p, std::string* what, std::string* reason);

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

// The bytes `write` makes, on standard output as they are made, for an
// output named "-" (a WAV piped into a player): no file, no transaction.
// A write that fails, a reader gone (EPIPE) or a full disk, is a failure
// with *what "standard output" and *reason: a file cut short is no file.
// Standard output is flushed before it returns.
bool stream_to_stdout(const std::function<bool(const AppendBytes& append)>& write, std::string* what,
                      std::string* reason);

// Why folder_make_in failed, said to the user: EEXIST, met where the run
// had just found nothing, means another program put something at the name
// (or swapped the new folder for something else) while the run made it.
std::string folder_make_reason(int error);

// Splits a path into its folder ("." for none) and file name.
void split_path(const std::string& path, std::string* folder, std::string* name);

// Why a verb that reads the bank in `bank_dir` (null: the current folder)
// must not write its output at `path`: the file name is one the transaction
// keeps for its own files, or the file would be a wave file of that bank,
// and so part of its next table (`other_name` is the name the advice
// suggests instead, such as ".hpp"; null for a folder made to hold the
// output, which is never a wave file). "" when neither.
std::string output_refusal(const char* bank_dir, const std::string& path, const char* other_name);

#endif
