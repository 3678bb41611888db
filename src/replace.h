// Replaces a set of files in one folder, all or none: each is written whole
// to a temporary beside its name and flushed to the disk; only then are they
// put in place, in order, each previous file kept aside; should one fail,
// those already placed are put back in reverse order. A folder therefore
// holds either the old set or the new set, never a mix and never a partly
// written file, but for the moment between two placements.
#ifndef WAVETAB_REPLACE_H
#define WAVETAB_REPLACE_H

#include <stddef.h>

#include "platform.h"

struct ReplaceFile {
    const char* name;  // within the folder
    const char* data;
    size_t len;
    TempFile temp;     // the transaction's own
};

struct ReplaceFailure {
    int file;   // index of the file that failed
    int error;  // its errno code
    // A file whose previous version could not be put back: it is kept at
    // files[stranded].temp.kept, and never removed. -1 when there is none.
    int stranded;
    int stranded_error;
};

// Replaces files[0..n) in `dir`, holding stop signals meanwhile. Returns
// false with *why filled when nothing was changed (or, with why->stranded
// set, when a previous file could not be put back and is kept aside). No
// temporary file remains either way.
bool replace_files(Folder dir, ReplaceFile* files, int n, ReplaceFailure* why);

#endif
