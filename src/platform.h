// The services wavetab and wavebank need from the operating system: the
// primitives only. What is built from them (the listing rules, the replace
// transaction) is portable code. One implementation file per platform,
// chosen by CMake (WAVETAB_PLATFORM): platform-linux.cpp, platform-posix.cpp
// for macOS and the BSDs, platform-win32.cpp; the first two share what Unix
// does alike in platform-unix.cpp.
#ifndef WAVETAB_PLATFORM_H
#define WAVETAB_PLATFORM_H

#include <stddef.h>

#include "listing.h"

#ifdef _WIN32
// NTFS allows 255 UTF-16 units; as UTF-8 each may take three bytes.
constexpr size_t platform_name_max = 765;
#else
// NAME_MAX as Linux, the BSDs and macOS declare it.
constexpr size_t platform_name_max = 255;
#endif

// An open folder. Everything a run does in a folder goes through the one
// handle opened at the start, so the run works in one folder throughout.
// The value is the platform's own (a descriptor, or a slot of its own).
typedef int Folder;

// Opens the folder at `path` ("." for the current one). Returns false with
// *error an errno code when it cannot be opened as a folder.
bool folder_open(const char* path, Folder* out, int* error);

// Closes the folder, releasing its lock if it holds one.
void folder_close(Folder dir);

// Opens the folder `name` of the open folder `parent`, never through a link
// at the name: ELOOP or ENOTDIR (as the system says) when a link or
// anything else but a folder stands there, so that a folder a run reaches
// is the one at that name of the folder it holds, whatever a path would
// lead to by the time it is walked again.
bool folder_open_in(Folder parent, const char* name, Folder* out, int* error);

// Makes the folder `name` in `parent` and opens it: EEXIST when anything
// stands at the name already (a folder too), or when what the run then
// opens there is not the folder it made (a link, a folder of another user,
// one with entries), someone having put it in its place meanwhile.
bool folder_make_in(Folder parent, const char* name, Folder* out, int* error);

// Which file an open folder, or an entry of one (a link at the name taken
// as itself), is, for telling whether a name still holds what it held.
struct EntryId {
    unsigned long long device, file;
    bool operator==(const EntryId& o) const { return device == o.device && file == o.file; }
    bool operator!=(const EntryId& o) const { return !(*this == o); }
};
bool folder_id(Folder dir, EntryId* id, int* error);
bool entry_id(Folder dir, const char* name, EntryId* id, int* error);

// Takes an exclusive lock on the folder, waiting while another process holds
// it; held until folder_close. Only processes that ask for it are kept out:
// it orders runs, it does not guard the folder against other programs.
bool folder_lock(Folder dir, int* error);

// Called for each wave file of a listing, in the order the platform delivers
// them; `name` is valid only during the call. Returns false to stop.
typedef bool (*ListVisitor)(void* context, const char* name, size_t len);

enum ListStatus { list_done, list_stopped, list_failed };

// Delivers every wave file of the folder (see wave_entry in listing.h) to
// `visit`. list_stopped when a visit returned false; list_failed, with
// *error an errno code, when the folder could not be read to its end.
inline ListStatus folder_list(Folder dir, ListVisitor visit, void* context, int* error);

// A file of the folder by name, without following a link at the name.
enum EntryType { entry_type_none, entry_type_file, entry_type_folder, entry_type_other };

// What stands at `name`: entry_type_none when nothing does. False, with
// *error, when the folder cannot tell.
bool entry_type(Folder dir, const char* name, EntryType* type, int* error);

// Who owns a file or folder, as the platform numbers its users.
typedef unsigned long long Owner;

// Whether the folder lets only an entry's owner, the folder's owner and a
// privileged user remove or rename its entries (the sticky bit of a shared
// Unix folder such as /tmp), and who owns it. Never so on Windows, which
// has no such bit. False, with *error, when the folder cannot tell.
bool folder_owners_only(Folder dir, bool* only, Owner* owner, int* error);

// What stands at `name`, as entry_type says, and who owns it, not following
// a link at the name. False, with *error, when the folder cannot tell.
bool entry_owner(Folder dir, const char* name, EntryType* type, Owner* owner, int* error);

// Whether `owner` may remove or rename any entry of any folder (root).
bool owner_privileged(Owner owner);

// Renames `from` to `to` within the folder, replacing a file at `to`; a
// folder at `to` fails. Where both name one file, nothing happens.
bool entry_rename(Folder dir, const char* from, const char* to, int* error);

// Gives the file at `name` the second name `kept`, which must be free: a
// link, or where the file system refuses links, a copy flushed to the disk,
// written only into a file the copy has just made. At no instant does `kept`
// name a part of the file.
bool entry_keep(Folder dir, const char* name, const char* kept, int* error);

// Removes the file at `name`; ENOENT when there is none.
bool entry_remove(Folder dir, const char* name, int* error);

// Reads the whole file at `name` into buf, never through a link and never
// waiting. ENOENT when there is none, ELOOP when a link stands there, EINVAL
// when anything else but a regular file does, EFBIG when it holds more than
// `cap` bytes. *owner is who owns the file read, as the handle it was read
// through says (not a look at the name again, which may name another file
// by then).
bool file_read(Folder dir, const char* name, char* buf, size_t cap, size_t* len, Owner* owner,
               int* error);

// Returns once the folder's own entries (names made, renamed, removed) are
// on the disk. Where the platform has no such call, returns true.
bool folder_sync(Folder dir, int* error);

// Delivers every entry of the folder that `rule` takes (asking the file
// system where it says entry_ask) to `visit`. folder_list is this with the
// wave file rule.
typedef EntryVerdict (*EntryRule)(const char* name, size_t len, EntryKind kind);
ListStatus folder_list_by(Folder dir, EntryRule rule, ListVisitor visit, void* context, int* error);

inline ListStatus folder_list(Folder dir, ListVisitor visit, void* context, int* error) {
    return folder_list_by(dir, wave_entry, visit, context, error);
}

// Called for each entry of a listing with what the listing says of its
// kind; `name` is valid only during the call. Returns false to stop.
typedef bool (*KindVisitor)(void* context, const char* name, size_t len, EntryKind kind);

// Delivers every entry of the folder but "." and ".." to `visit` with its
// listed kind, asking the file system nothing more: a caller that sorts
// entries several ways reads the folder once, and looks (entry_reached)
// only at those whose kind does not settle it.
ListStatus folder_list_kinds(Folder dir, KindVisitor visit, void* context, int* error);

// What the entry `name` of the folder leads to, a link at the name followed
// as an open of it would follow it (an ordinary file is entry_type_file, as
// the listing rules take one), and which file that is: entry_type_none when
// nothing does (a link to nothing). False, with *error, when the folder
// cannot tell.
bool entry_reached(Folder dir, const char* name, EntryType* type, EntryId* id, int* error);

// Room for a hidden name the transaction gives its files.
constexpr size_t temp_name_max = 64;

// A file being written for the transaction. Fields are the platform's own.
struct TempFile {
    long long handle;  // open file, or -1
    int state;
};

// Creates a new file in the folder holding `data`, its way to the disk
// started. Where the platform can, it has no name yet, so that a process
// killed now leaves nothing behind; elsewhere it is made at `hidden`, which
// must be free. On failure nothing of it remains.
bool temp_create(Folder dir, const char* hidden, const char* data, size_t len, TempFile* t,
                 int* error);

// Appends `data` to a file temp_create made, before its flush: a file too
// large to hold in memory is made in parts. On failure the file is as the
// writes that failed left it, to be closed (temp_close) and, where it was
// made at `hidden`, removed by the caller.
bool temp_append(TempFile* t, const char* data, size_t len, int* error);

// Returns once the file's data is on the disk; a file that has its name is
// then closed, and the close checked. Flushing each file only after all are
// written lets the disk take them in one go rather than one commit each.
bool temp_flush(TempFile* t, int* error);

// Gives the flushed file the name `hidden` (the one temp_create was given)
// unless it has it already, then closes it.
bool temp_name(Folder dir, TempFile* t, const char* hidden, int* error);

// Closes the file where it is still open; a file without a name is then gone.
void temp_close(TempFile* t);

// Holds every signal whose default action would end the process (not those
// that cannot be held, nor the faults a bug raises) until released; a held
// signal then takes effect. Holds nest: only the outermost release lets a
// signal through.
void stop_signals_hold();
void stop_signals_release();

// Standard output and standard error. Their failures do not concern the run,
// so nothing is reported back; a reader that has gone must not kill the
// process either (see platform_start).
void write_stdout(const char* data, size_t len);
void write_stderr(const char* data, size_t len);

// Readable text of an errno code.
const char* error_text(int error);

// Called once before anything else.
void platform_start();

#ifdef _WIN32
// The C runtime's argv is in the ANSI code page, which holds few of the names
// a folder can have; its wide argv, parsed by the same rules, holds them all.
// Both programs' wmain take it as UTF-8 in storage of this layer's own, or
// false with *bad the argument that is not UTF-16 (an unpaired surrogate).
bool utf8_arguments(int argc, wchar_t** wide, char*** argv, const char** bad);
#endif

#endif
