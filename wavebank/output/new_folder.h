// A missing output folder, made under a hidden name and put in place whole.
#ifndef WAVEBANK_NEW_FOLDER_H
#define WAVEBANK_NEW_FOLDER_H

#include <string>
#include <vector>

#include "cli/failure.h"
#include "platform.h"

// Where a missing output folder is made: under a hidden name beside where
// it belongs, filled there, and only then renamed into place whole, so that
// a run killed on the way (SIGKILL, a power cut, which no hold of stop
// signals stops) leaves no folder at the name the user gave, only the
// hidden one, which the next import into that folder clears first. Every
// folder of it is made and opened from its parent's handle, never by a path
// walked again: someone who may write into the parent and puts a link
// there, or moves the folder away, makes the run fail, never write or
// remove anything where the link leads.
struct NewFolder {
    std::string parent;               // the folder that exists, "." for none
    std::string name;                 // the first missing part of the path, made last
    std::string staged;               // the hidden name in parent it is made under
    std::vector<std::string> below;   // the parts of the output folder below name
};

// Fills *f when a part of `dir` is missing; false when the whole path
// exists (or cannot be looked at, which the run then says).
bool missing_folder(const std::string& dir, NewFolder* f);

// make_staged and put_staged return false with *failure filled in when the
// run cannot go on.

// The parent, open and locked, so that no other import into the same new
// folder clears this one's staged folder while it is filled: one left at
// the hidden name when the lock is taken is a stale one of a stopped run,
// removed if it is the running user's folder, refused as not ours
// otherwise. Then the staged folder and the output folder within it are
// made and opened, each from the one above; *dir is the output folder and
// *made the staged folder's identity.
bool make_staged(const NewFolder& f, Folder* parent, Folder* dir, EntryId* made, Failure* failure);

// Renames the filled staged folder to its place, and makes that last: the
// run is done only once its parent folder holds the new name on the disk.
// The rename goes by name, as every system renames: what the hidden name
// holds is looked at before, and what the new name holds after, and each
// must be the folder this run made.
bool put_staged(const NewFolder& f, Folder parent, const EntryId& made, Failure* failure);

#endif
