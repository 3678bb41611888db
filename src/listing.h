// Which entries of a folder are wave files: ordinary files (or links to
// them) whose name ends in ".h" or ".H" and does not start with ".".
#ifndef WAVETAB_LISTING_H
#define WAVETAB_LISTING_H

#include <stddef.h>

// What a folder listing tells of an entry before anything else is asked.
enum EntryKind {
    entry_file,     // an ordinary file
    entry_link,     // a symbolic link, to anything or nothing
    entry_unknown,  // the file system does not say
    entry_other,    // a folder, device, FIFO, socket, or marked hidden or system
};

enum EntryVerdict {
    entry_skip,  // not a wave file
    entry_take,  // a wave file
    entry_ask,   // a wave file if the file system says it is (or leads to) an ordinary file
};

// Decides on the name first, so that only wave-file names of unknown kind
// ever cost a look at the file system; of the name, the "." before its
// last byte first, one comparison that nearly every other name a folder
// holds fails. Defined here so that a listing compiles it into its loop: a
// call per entry would cost more than the test.
inline bool is_wave_file(const char* name, size_t len) {
    return len >= 2 && name[len - 2] == '.' && (name[len - 1] == 'h' || name[len - 1] == 'H') &&
           name[0] != '.';
}

inline EntryVerdict wave_entry(const char* name, size_t len, EntryKind kind) {
    if (!is_wave_file(name, len)) return entry_skip;
    switch (kind) {
    case entry_file: return entry_take;
    case entry_link:
    case entry_unknown: return entry_ask;
    case entry_other: break;
    }
    return entry_skip;
}

#endif
