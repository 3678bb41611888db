// Placing files in a folder, all together or none, over the replace
// transaction (replace.h): the one way both programs put what they write
// in place. A caller starts a placement on a folder it holds open, takes the
// folder (placement_take) unless it took it already, adds files, by their
// bytes or written in parts, and commits. The first failure stops every step
// after it and is kept in the placement, to be worded by
// placement_failure_text, the one wording of it.
//
// Nothing here uses the heap: the caller gives the room for the files.
#ifndef WAVETAB_PLACEMENT_H
#define WAVETAB_PLACEMENT_H

#include <stddef.h>

#include "paths.h"
#include "platform.h"
#include "replace.h"
#include "text_buffer.h"

// The room one file of a placement takes; its fields are the placement's.
typedef ReplaceFile PlacementSlot;

// The fields are the placement's own.
struct Placement {
    Folder dir;
    const char* folder;
    PlacementSlot* files;
    int room;
    int count;
    bool failed;
    ReplaceFailure why;
    // The hidden name of a file made in parts, which a refusal may name.
    char made_at[temp_name_max];
};

// Starts placing into `dir`, open and held by the caller until the
// placement ends, files in slots[0..room). `folder` is the folder as the
// user named it, for the failure's words: null for the current folder
// named by none, whose files are named alone and which is named ".". The
// strings given here and to the adding calls must outlive the placement.
void placement_start(Placement* p, Folder dir, const char* folder, PlacementSlot* slots, int room);

// Locks the folder and mends what a stopped run left in it (replace_recover),
// as every placement's folder must be before anything is added; false when
// the folder cannot be locked or mended, or when a file at a name of ours is
// not ours.
bool placement_take(Placement* p);

// Adds the file `name` of the folder with the len bytes at data. False,
// changing nothing, when the room is full (E2BIG on the folder).
bool placement_add(Placement* p, const char* name, const char* data, size_t len);

// Adds the removal of the file at `name`, where one stands.
bool placement_add_removal(Placement* p, const char* name);

// Writes the bytes of a file in parts through placement_append; false only
// when an append did.
typedef bool (*PlacementWrite)(Placement* p, void* context);

// Adds the file `name`, made now and written by `write` in parts, so that
// they are never all in memory. A run stopped from here until the commit
// changes nothing: on Linux the file has no name until it is placed,
// elsewhere it has a hidden name of ours, which the next run that writes in
// the folder frees. Anything but a file at that hidden name no run of ours
// made, and is refused before it is touched.
bool placement_add_streamed(Placement* p, const char* name, PlacementWrite write, void* context);

// Appends the len bytes at data to the file placement_add_streamed is
// making; false, with the placement failed, when the write failed.
bool placement_append(Placement* p, const char* data, size_t len);

// Puts every file added in place, or none; false with the placement failed.
// Either way every file made for it is placed or freed, but for a previous
// file that could not be put back: the failure names it, and the next run in
// the folder puts it back.
bool placement_commit(Placement* p);


// Words the failure of a placement as a message says it: into *where the
// folder or the file it concerns, as the user named the folder, each part
// of the path through `put`; into *reason why, each name in it shown
// (put_shown_name).
void placement_failure_text(const Placement& p, PathPartPut put, TextBuffer* where, TextBuffer* reason);

// How many bytes either text of placement_failure_text takes at most, for
// a folder named by folder_len bytes.
constexpr size_t placement_text_max(size_t folder_len) {
    return 256 + 4 * (folder_len + 2 * platform_name_max + temp_name_max);
}

#endif
