// Replaces a set of files in one folder, all or none, the way a rollback
// journal does: first a journal naming every file of the set is written
// beside them, then each new file whole, all flushed to the disk; only then
// are they put in place, each previous file kept under a hidden name, and
// the journal marked done; last the kept files go. A run stopped at any
// instant, even by a power cut, leaves the journal, from which the next run
// in the folder (replace_recover) brings back the whole previous set, or
// clears what a finished one left.
//
// The transaction's own files are named ".wavetab-journal", ".wavetab-done",
// ".wavetab-<k>" (the new file k) and ".wavetab-<k>.old" (the previous one):
// short, whatever the names of the set, and never wave files.
#ifndef WAVETAB_REPLACE_H
#define WAVETAB_REPLACE_H

#include <stddef.h>

#include "platform.h"
#include "text_buffer.h"

// Whether `name` (len bytes) is a name the transaction keeps for its own
// files: one starting ".wavetab-".
bool replace_name_ours(const char* name, size_t len);

// Whether `name` (len bytes) can only mean a file of the folder itself: one
// path component (no '/', and on Windows no '\\' or ':', nor a name Windows
// reserves for a device, as windows_reserved_name says ("CON", "nul.txt",
// "CONIN$", "COM¹"), nor a trailing dot or space), not empty, not
// "." or "..", no NUL byte, at most platform_name_max bytes, and not a name
// of ours. A journal naming anything else was not written by us.
bool replace_name_plain(const char* name, size_t len);

// The most files one transaction takes, so that a journal has a fixed room.
constexpr int replace_files_max = 1024;

struct ReplaceFile {
    const char* name;  // within the folder
    const char* data;  // nullptr: the file at `name` is removed
    size_t len;
    // The new file is made already: `temp` holds it, made by temp_create
    // at replace_new_name(k) and filled, not yet flushed; data must still
    // not be nullptr (a file is to stand at the name), its bytes unused.
    // From the call on the transaction places or closes it; where the call
    // fails, its hidden name is the caller's to free. False: the
    // transaction makes it from data.
    bool made;
    TempFile temp;     // the transaction's own unless made
    int op;            // the transaction's own
    int stage;         // the transaction's own
};

// Why what stands at a name of ours cannot be ours.
enum RefusalKind {
    refused_entry,        // a whole journal naming what is no plain name of the folder
    refused_not_file,     // not a regular file: a link, FIFO, device or folder
    refused_not_journal,  // a whole journal's checksum over a body no run of ours writes
    // A whole journal or done file that would change an entry its owner may
    // not change, in a folder that lets only owners remove or rename its
    // entries (a sticky one): the entry that its owner may not change.
    refused_owner,
};

struct RecoverRefusal {
    // ".wavetab-journal" or ".wavetab-done"; refused_not_file also the name
    // of a new or kept file of ours (".wavetab-<k>", ".wavetab-<k>.old")
    const char* file;
    RefusalKind kind;
    // refused_entry, refused_owner: the entry, valid until the next call here
    const char* entry;
    size_t entry_len;
};

// What ReplaceFailure::file names when the folder's own entries could not
// be flushed. The journal is written for the set: its failures are the first
// file's.
constexpr int replace_folder = -1;

struct ReplaceFailure {
    int file;   // index of the file that failed, or replace_folder
    int error;  // its errno code
    // Anything but a regular file at a name the set's files would take
    // (".wavetab-<k>", ".wavetab-<k>.old"): no run of ours made it, and the
    // set is refused before anything changes, `refusal` saying why.
    bool refused;
    RecoverRefusal refusal;
    // A file whose previous version could not be put back: it stays at its
    // hidden name (replace_kept_name), and the journal with it, so that the
    // next run in the folder puts it back. -1 when there is none.
    int stranded;
    int stranded_error;
};

// Replaces files[0..n) in `dir`, which the caller has locked and
// recovered, holding stop signals meanwhile. Returns false with *why filled
// when nothing was changed (or, with why->stranded set, when a previous file
// could not yet be put back).
bool replace_files(Folder dir, ReplaceFile* files, int n, ReplaceFailure* why);

// The hidden name under which the previous version of files[k] is kept.
void replace_kept_name(int k, char* out, size_t size);

// The hidden name the new file of files[k] is made at, for a caller that
// makes it itself (ReplaceFile::made). Should it be taken, the folder being
// locked and recovered, it is a leftover of ours, free to remove.
void replace_new_name(int k, char* out, size_t size);


enum RecoverStatus {
    recover_clean,     // no run of ours left anything here
    recover_done,      // what a stopped run left is undone or finished
    recover_failed,    // *error says why; the folder is as it was
    recover_refused,   // a file at a name of ours is not ours (RecoverRefusal); nothing changed
};


// For a folder the caller has locked, before it is listed: brings back the
// whole previous set of an unfinished transaction, or clears the kept files
// of a finished one, and removes every file of ours that either left. Acts
// only on the plain names of the folder, through its handle, never through
// a link; a journal that names anything else, anything but a regular file
// at the journal's or the done file's name or at a new or kept file's, or,
// in a folder that lets only owners change its entries, a journal or done
// file that would change an entry its owner may not, is refused with
// *refusal filled and the folder left as it is.
RecoverStatus replace_recover(Folder dir, int* error, RecoverRefusal* refusal);

// What a listing of the folder would find, changing nothing.
enum FolderState {
    folder_whole,    // no change of ours stands half made (a done file may stand)
    folder_pending,  // a stopped run left a change half made: recovery undoes it
    folder_refused,  // *refusal says what stands there that is not ours
};

// Reads, without waiting on anything, what the transaction's files in `dir`
// say; where no journal or done file stands, anything but a file at a name
// the set's files take is refused too, as the next run that writes here
// would refuse it. False with *error when the folder cannot tell.
bool replace_inspect(Folder dir, FolderState* state, RecoverRefusal* refusal, int* error);

// The reason of a refusal for the message "<folder>/<file>: <reason>": what
// stands there, and what to do.
void replace_refusal_text(const RecoverRefusal& refusal, TextBuffer* t);

#endif
