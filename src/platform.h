// The services wavetab and wavebank need from the operating system: the
// primitives only. What is built from them (the listing rules, the replace
// transaction) is portable code. One implementation file per platform,
// chosen by CMake: platform-linux.cpp, platform-win32.cpp.
#ifndef WAVETAB_PLATFORM_H
#define WAVETAB_PLATFORM_H

#include <stddef.h>

#ifdef _WIN32
// NTFS allows 255 UTF-16 units; as UTF-8 each may take three bytes.
constexpr size_t platform_name_max = 765;
#else
// NAME_MAX of every Linux file system.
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
ListStatus folder_list(Folder dir, ListVisitor visit, void* context, int* error);

// Room for a hidden name made from an output's name: ".<name>.<pid>.<n>.old".
constexpr size_t temp_name_max = platform_name_max + 48;

// A temporary file written for one output, and the previous file at the
// output's name once the temporary is placed there. Fields are the
// platform's bookkeeping; callers read only `kept`.
struct TempFile {
    long long handle;          // open file, or -1
    char name[temp_name_max];  // the temporary's hidden name; "" while it has none
    char kept[temp_name_max];  // where the previous file is kept; "" when none is
    int state;                 // the platform's own
};

// Creates a temporary file in the folder beside `name` (which it is to
// replace) holding `data`, its way to the disk started. Where the platform
// can, the file has no name yet, so that a process killed now leaves nothing
// behind. On failure nothing of it remains.
bool temp_create(Folder dir, const char* name, const char* data, size_t len, TempFile* t,
                 int* error);

// Returns once the temporary's data is on the disk. Flushing each file only
// after all are written lets the disk take them in one go rather than one
// commit each. On failure the temporary remains, for temp_discard.
bool temp_flush(TempFile* t, int* error);

// Puts the temporary at `name`. With `keep_previous`, a file that stood there
// is kept under a hidden name (t->kept) until temp_put_back or temp_discard;
// without it, it is replaced at once and for good. A directory standing
// there fails with EISDIR.
bool temp_place(Folder dir, TempFile* t, const char* name, bool keep_previous, int* error);

// Undoes temp_place: the previous file is back at `name` (t->kept is then
// ""), or, if there was none, nothing is. On failure the previous file stays
// at t->kept.
bool temp_put_back(Folder dir, TempFile* t, const char* name, int* error);

// Removes what is left of the temporary: the file itself where it is not in
// place, and the previous file kept at t->kept unless `keep_previous`.
void temp_discard(Folder dir, TempFile* t, bool keep_previous);

// Holds every signal whose default action would end the process (not those
// that cannot be held, nor the faults a bug raises) until released; a held
// signal then takes effect. Not nested.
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

#endif
