// The services wavetab needs from the operating system, one implementation
// file per platform (platform-posix.cpp, platform-win32.cpp).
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

#ifndef _WIN32
constexpr unsigned search_read_size = 64 * 1024;
#endif

enum SearchStatus { search_found, search_end, search_failed };

// State of one directory search. Between calls, `name` and `name_len` hold
// the last name delivered; after search_failed, `error` holds its errno code.
struct WaveSearch {
#ifdef _WIN32
    void* handle;                           // of FindFirstFileW; null when none is open
    alignas(8) unsigned char find_data[600];  // a WIN32_FIND_DATAW
    char utf8[platform_name_max + 1];       // the name delivered
#else
    int fd;  // -1 when no search is open
    size_t pos, end;
    alignas(8) char entries[search_read_size + 8];  // one read, and slack for word loads
#endif
    const char* name;
    size_t name_len;
    int error;
};

// Searches the current directory for wave files: ordinary files (links to
// them included) whose name ends in ".h" or ".H" and does not start with ".".
// search_first starts the search and delivers the first match; search_next
// delivers the next. Each ends the search itself when it returns search_end or
// search_failed; search_close ends it early and may be called at any time.
SearchStatus search_first(WaveSearch* s);
SearchStatus search_next(WaveSearch* s);
void search_close(WaveSearch* s);

struct OutputFile {
    const char* name;
    const char* data;
    size_t len;
};

constexpr int replace_files_max = 4;

// Replaces the files files[0..n), n <= replace_files_max, in the current
// directory with the given bytes, all or none: each is written whole under a
// hidden temporary name beside it and only then renamed over its name, in
// order. On failure every file is as it was before the call (except where the
// file system cannot keep a replaced file to put back), no temporary file
// remains, *failed is the index of the file that failed and *error its errno
// code.
bool replace_files(const OutputFile* files, int n, int* failed, int* error);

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
