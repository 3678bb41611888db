// What every Unix layer (platform-linux.cpp, platform-posix.cpp) does alike,
// written once in platform-unix.cpp: the primitives that need nothing beyond
// POSIX.1-2008 and flock, which Linux, macOS and the BSDs all have. Each
// layer defines the rest of platform.h, and the few calls below that this
// part asks of it.
#ifndef WAVETAB_PLATFORM_UNIX_H
#define WAVETAB_PLATFORM_UNIX_H

#include <dirent.h>
#include <stddef.h>

#include "listing.h"
#include "platform.h"

// The layer's own: returns once the data of the open file (or the entries of
// the open folder) `fd` are on the disk. False with errno set.
bool unix_flush(int fd);

// What a directory entry's d_type says.
inline EntryKind unix_entry_kind(unsigned char type) {
    if (type == DT_REG) return entry_file;
    if (type == DT_LNK) return entry_link;
    return type == DT_UNKNOWN ? entry_unknown : entry_other;
}

// Whether the folder's entry `name` is, or leads to, an ordinary file.
bool unix_entry_leads_to_file(Folder dir, const char* name);

// Whether the listed entry is one `rule` takes, asking the file system where
// the rule asks. Inline, and `rule` any callable, so that a listing by a
// rule it knows (wave_entry) compiles the rule into its loop: asked of every
// entry of a folder, a call would cost more than most answers.
template <typename Rule>
inline bool unix_entry_taken(Folder dir, Rule rule, const char* name, size_t len, EntryKind kind) {
    switch (rule(name, len, kind)) {
    case entry_skip: return false;
    case entry_take: return true;
    case entry_ask: break;
    }
    return unix_entry_leads_to_file(dir, name);
}

// A rule as a listing's loop applies it: first its test of the name alone,
// then the whole rule. The wave rule, a type of its own, is compiled into
// the loop, where nearly every entry of a big folder fails its name test in
// a few instructions; any other rule is called through its pointer.
struct WaveRule {
    static bool name_passes(const char* name, size_t len) { return is_wave_file(name, len); }
    EntryVerdict operator()(const char* name, size_t len, EntryKind kind) const {
        return wave_entry(name, len, kind);
    }
};

struct AnyRule {
    EntryRule rule;
    static bool name_passes(const char*, size_t) { return true; }
    EntryVerdict operator()(const char* name, size_t len, EntryKind kind) const {
        return rule(name, len, kind);
    }
};

// The rule of folder_list_kinds: every entry but "." and "..", the file
// system asked nothing.
struct EveryRule {
    static bool name_passes(const char* name, size_t len) {
        return !(name[0] == '.' && (len == 1 || (len == 2 && name[1] == '.')));
    }
    EntryVerdict operator()(const char*, size_t, EntryKind) const { return entry_take; }
};

// A listed entry to either kind of visitor, chosen when the listing's loop
// is compiled.
inline bool unix_visit(ListVisitor visit, void* context, const char* name, size_t len, EntryKind) {
    return visit(context, name, len);
}
inline bool unix_visit(KindVisitor visit, void* context, const char* name, size_t len, EntryKind kind) {
    return visit(context, name, len, kind);
}

// Writes all of data, again after an interruption. False with errno set.
bool unix_write_all(int fd, const char* data, size_t len);

// Sets *error from errno and returns false.
bool unix_fail(int* error);

// A TempFile's state on every Unix.
enum UnixTempState {
    temp_unnamed,  // open, written, no name yet
    temp_named,    // open, under its hidden name
    temp_closed,   // its handle closed; it stays where it was named
};

// Fills the new file `fd` (-1 when it could not be made) with `data`, and
// records it in *t as in state `state`. On failure it is closed, and removed
// from `hidden` when it was made there.
bool unix_temp_fill(Folder dir, const char* hidden, int fd, UnixTempState state, const char* data,
                    size_t len, TempFile* t, int* error);

#endif
