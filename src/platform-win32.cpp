// The platform layer on Windows: the find-first/find-next directory search,
// files written and replaced through the Win32 API, names as UTF-8.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <errno.h>
#include <string.h>

#include "platform.h"

static_assert(sizeof(WIN32_FIND_DATAW) <= sizeof(WaveSearch::find_data),
              "WaveSearch::find_data holds a WIN32_FIND_DATAW");

namespace {

// The errno code that says the same as a Windows error, so that messages
// read alike on every platform.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
    }
}

WIN32_FIND_DATAW* found(WaveSearch* s) { return reinterpret_cast<WIN32_FIND_DATAW*>(s->find_data); }

// The pattern "*.h" also matches by the short 8.3 names, so the whole name
// is looked at again.
bool is_wave_file(const WIN32_FIND_DATAW& d) {
    const DWORD not_ordinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (d.dwFileAttributes & not_ordinary) return false;
    size_t len = wcslen(d.cFileName);
    return len >= 2 && d.cFileName[len - 2] == L'.' &&
           (d.cFileName[len - 1] == L'h' || d.cFileName[len - 1] == L'H');
}

// Delivers the entry in s->find_data if it is a wave file.
SearchStatus deliver(WaveSearch* s, bool* delivered) {
    *delivered = false;
    if (!is_wave_file(*found(s))) return search_found;
    int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, found(s)->cFileName, -1, s->utf8,
                                sizeof s->utf8, nullptr, nullptr);
    if (n <= 0) {
        s->error = errno_of(GetLastError());
        search_close(s);
        return search_failed;
    }
    s->name = s->utf8;
    s->name_len = static_cast<size_t>(n - 1);
    *delivered = true;
    return search_found;
}

SearchStatus advance(WaveSearch* s) {
    for (;;) {
        if (!FindNextFileW(s->handle, found(s))) {
            DWORD e = GetLastError();
            search_close(s);
            if (e == ERROR_NO_MORE_FILES) return search_end;
            s->error = errno_of(e);
            return search_failed;
        }
        bool delivered;
        SearchStatus r = deliver(s, &delivered);
        if (r != search_found || delivered) return r;
    }
}

}  // namespace

SearchStatus search_first(WaveSearch* s) {
    s->name = nullptr;
    s->name_len = 0;
    s->error = 0;
    s->handle = FindFirstFileW(L"*.h", found(s));
    if (s->handle == INVALID_HANDLE_VALUE) {
        s->handle = nullptr;
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return search_end;
        s->error = errno_of(e);
        return search_failed;
    }
    bool delivered;
    SearchStatus r = deliver(s, &delivered);
    if (r != search_found || delivered) return r;
    return advance(s);
}

SearchStatus search_next(WaveSearch* s) {
    if (!s->handle) return search_end;
    return advance(s);
}

void search_close(WaveSearch* s) {
    if (s->handle) FindClose(s->handle);
    s->handle = nullptr;
}

namespace {

constexpr size_t temp_name_max = 64;

void put_number(wchar_t** out, unsigned long v) {
    wchar_t digits[24];
    size_t n = 0;
    do digits[n++] = static_cast<wchar_t>(L'0' + v % 10); while (v /= 10);
    while (n) *(*out)++ = digits[--n];
}

// ".<name>.<pid>.<attempt>[.old]", as on other platforms: never a wave file.
void make_temp_name(wchar_t* out, const char* name, unsigned attempt, bool old) {
    *out++ = L'.';
    for (const char* p = name; *p; ++p) *out++ = static_cast<wchar_t>(*p);
    *out++ = L'.';
    put_number(&out, GetCurrentProcessId());
    *out++ = L'.';
    put_number(&out, attempt);
    if (old) {
        for (const wchar_t* p = L".old"; *p; ++p) *out++ = *p;
    }
    *out = L'\0';
}

void widen(wchar_t* out, const char* name) {
    while (*name) *out++ = static_cast<wchar_t>(*name++);
    *out = L'\0';
}

bool write_all(HANDLE h, const char* data, size_t len) {
    while (len > 0) {
        DWORD chunk = len > 0x40000000 ? 0x40000000 : static_cast<DWORD>(len), n = 0;
        if (!WriteFile(h, data, chunk, &n, nullptr)) return false;
        data += n;
        len -= n;
    }
    return true;
}

struct Temp {
    wchar_t name[temp_name_max];
    wchar_t old[temp_name_max];  // the previous file, kept until all are in place
    bool written;
    bool existed;  // a file stood at the output's name
    bool kept;     // ... and is kept under `old`
    bool placed;
};

bool write_temp(const OutputFile& f, Temp* t, int* error) {
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; h == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        make_temp_name(t->name, f.name, attempt, false);
        make_temp_name(t->old, f.name, attempt, true);
        h = CreateFileW(t->name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        *error = errno_of(GetLastError());
        return false;
    }
    t->written = true;
    bool ok = write_all(h, f.data, f.len);
    if (!ok) *error = errno_of(GetLastError());
    if (!CloseHandle(h) && ok) {
        ok = false;
        *error = errno_of(GetLastError());
    }
    return ok;
}

bool put_in_place(Temp* t, const wchar_t* name, int* error) {
    DWORD attributes = GetFileAttributesW(name);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            *error = EISDIR;
            return false;
        }
        // A second name for the previous file, to put it back by. Where the
        // file system has no hard links it is replaced without a way back.
        t->existed = true;
        t->kept = CreateHardLinkW(t->old, name, nullptr) != 0;
    }
    if (!MoveFileExW(t->name, name, MOVEFILE_REPLACE_EXISTING)) {
        *error = errno_of(GetLastError());
        if (t->kept) DeleteFileW(t->old);
        t->kept = false;
        return false;
    }
    t->placed = true;
    return true;
}

// A previous file replaced without a way back stays replaced, as on POSIX
// file systems without an exchange: removing the new one would lose both.
void put_back(const Temp& t, const wchar_t* name) {
    if (t.kept)
        MoveFileExW(t.old, name, MOVEFILE_REPLACE_EXISTING);
    else if (!t.existed)
        DeleteFileW(name);
}

// Held while temporary files exist: a Ctrl-C or Ctrl-Break waits for it, so
// that the run is never cut off with one of them left behind.
CRITICAL_SECTION replacing;

BOOL WINAPI on_console_stop(DWORD) {
    EnterCriticalSection(&replacing);
    LeaveCriticalSection(&replacing);
    return FALSE;  // then the default: end the process
}

}  // namespace

bool replace_files(const OutputFile* files, int n, int* failed, int* error) {
    if (n > replace_files_max) {
        *failed = 0;
        *error = EINVAL;
        return false;
    }
    Temp temp[replace_files_max] = {};
    wchar_t names[replace_files_max][temp_name_max];
    for (int i = 0; i < n; ++i) widen(names[i], files[i].name);

    EnterCriticalSection(&replacing);
    bool ok = true;
    int i = 0;
    for (; ok && i < n; ++i) ok = write_temp(files[i], &temp[i], error);
    if (ok)
        for (i = 0; ok && i < n; ++i) ok = put_in_place(&temp[i], names[i], error);
    if (!ok) {
        *failed = i - 1;
        for (int j = n - 1; j >= 0; --j)
            if (temp[j].placed) put_back(temp[j], names[j]);
    }
    for (int j = 0; j < n; ++j) {
        if (temp[j].written && !temp[j].placed) DeleteFileW(temp[j].name);
        if (temp[j].kept) DeleteFileW(temp[j].old);
    }
    LeaveCriticalSection(&replacing);
    return ok;
}

namespace {

void write_handle(DWORD which, const char* data, size_t len) {
    HANDLE h = GetStdHandle(which);
    if (h && h != INVALID_HANDLE_VALUE) write_all(h, data, len);
}

}  // namespace

void write_stdout(const char* data, size_t len) { write_handle(STD_OUTPUT_HANDLE, data, len); }

void write_stderr(const char* data, size_t len) { write_handle(STD_ERROR_HANDLE, data, len); }

const char* error_text(int error) { return strerror(error); }

void platform_start() {
    InitializeCriticalSection(&replacing);
    SetConsoleCtrlHandler(on_console_stop, TRUE);
}
