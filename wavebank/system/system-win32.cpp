// wavebank's system calls on Windows. Paths arrive as UTF-8 and are given
// to the wide-character calls as UTF-16, so that any name a folder can hold
// works; the C library's descriptors are what libsndfile reads from.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "system/system.h"

// platform-win32.cpp's errno code for a Windows error.
int windows_errno(unsigned long error);

namespace {

int last_errno() { return windows_errno(GetLastError()); }

// `path` as UTF-16; false with *error when it is not UTF-8.
bool wide(const char* path, std::wstring* out, int* error) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) {
        *error = EILSEQ;
        return false;
    }
    out->resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &(*out)[0], n);
    out->resize(static_cast<size_t>(n - 1));
    return true;
}

}  // namespace

void system_start() {
    // Text mode would put CR before each LF: the bytes are the Linux build's.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

// platform-win32.cpp's path of an open folder, which the folder's handle
// keeps naming it: no one may rename or remove a folder held so.
const wchar_t* windows_folder_path(Folder dir);

namespace {

// `name` within the open folder `parent`; false with *error when the name is
// not UTF-8.
bool path_in(Folder parent, const char* name, std::wstring* out, int* error) {
    std::wstring w;
    if (!wide(name, &w, error)) return false;
    *out = windows_folder_path(parent);
    if (out->empty() || out->back() != L'\\') *out += L'\\';
    *out += w;
    return true;
}

}  // namespace

// RemoveDirectory removes a link to a folder (a junction) as the link, and
// an empty folder only.
void folder_unmake(Folder parent, const char* name) {
    std::wstring w;
    int error = 0;
    if (path_in(parent, name, &w, &error)) RemoveDirectoryW(w.c_str());
}

// The C library keeps 512 descriptors by default; a bank of 500 waves, each
// an input file, needs more. It allows 2048 at most.
void open_files_allow(size_t n) {
    size_t want = n + 64;
    if (want > 2048) want = 2048;
    if (static_cast<size_t>(_getmaxstdio()) < want) _setmaxstdio(static_cast<int>(want));
}

// No huge-page hint that an ordinary user may give.
char* text_block_alloc(size_t size) { return static_cast<char*>(malloc(size == 0 ? 1 : size)); }

void text_block_free(char* block) { free(block); }

namespace {

// A FIFO cannot be put in a file's place on Windows: there is nothing to
// wait for.
int open_input(const std::wstring& w, int* error) {
    // Others may read, write and rename the file meanwhile, as on Unix.
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = last_errno();
        return -1;
    }
    // A folder opens only with backup semantics; said as Linux says it.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        *error = errno;
        CloseHandle(h);
    }
    return fd;
}

}  // namespace

int input_open(const char* path, bool, int* error) {
    std::wstring w;
    return wide(path, &w, error) ? open_input(w, error) : -1;
}

// The folder is held so that nobody can rename it: its path leads there.
int input_open_in(Folder dir, const char* name, bool, int* error) {
    std::wstring w;
    return path_in(dir, name, &w, error) ? open_input(w, error) : -1;
}

long long input_read(int fd, void* buffer, size_t n) {
    if (n > 0x40000000) n = 0x40000000;
    return _read(fd, buffer, static_cast<unsigned>(n));
}

long long input_read_at(int fd, void* buffer, size_t n, long long offset) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // A read at an offset through a handle opened for synchronous reads
    // moves its file pointer too, unlike pread: put it back, or the reader
    // that goes on from the position (libsndfile, after a look at a file's
    // first bytes) starts past them.
    LARGE_INTEGER none = {}, was = {};
    if (!SetFilePointerEx(h, none, &was, FILE_CURRENT)) {
        errno = last_errno();
        return -1;
    }
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD got = 0;
    if (n > 0x40000000) n = 0x40000000;
    BOOL read = ReadFile(h, buffer, static_cast<DWORD>(n), &got, &at);
    DWORD why = read ? 0 : GetLastError();
    if (!SetFilePointerEx(h, was, nullptr, FILE_BEGIN)) {
        errno = last_errno();
        return -1;
    }
    if (read) return got;
    if (why == ERROR_HANDLE_EOF) return 0;
    SetLastError(why);
    errno = last_errno();
    return -1;
}

bool input_size(int fd, unsigned long long* size, int* error) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &s)) {
        *error = last_errno();
        return false;
    }
    *size = static_cast<unsigned long long>(s.QuadPart);
    return true;
}

bool input_close(int fd, int* error) {
    if (_close(fd) == 0) return true;
    *error = errno;
    return false;
}

bool path_look(const char* path, bool* folder, EntryId* id, int* error) {
    std::wstring w;
    if (!wide(path, &w, error)) return false;
    // Backup semantics open a folder too; a link is followed.
    HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = last_errno();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info);
    if (!ok) *error = last_errno();
    CloseHandle(h);
    if (!ok) return false;
    *folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    *id = {info.dwVolumeSerialNumber,
           static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return true;
}

bool path_absent(const char* path) {
    std::wstring w;
    int error = 0;
    if (!wide(path, &w, &error)) return false;
    if (GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return last_errno() == ENOENT;
}

// Without MOVEFILE_REPLACE_EXISTING, which a folder may not be moved with:
// a folder at `to` fails the move.
bool folder_rename_in(Folder parent, const char* from, const char* to, int* error) {
    std::wstring a, b;
    if (!path_in(parent, from, &a, error) || !path_in(parent, to, &b, error)) return false;
    if (MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    *error = last_errno();
    return false;
}

namespace {

// Removes what the open handle is, itself: the file, the emptied folder, or
// the link (a reparse point opened as such), whatever its name leads to now.
bool delete_opened(HANDLE h, int* error) {
    FILE_DISPOSITION_INFO gone = {};
    gone.DeleteFile = TRUE;
    if (SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) return true;
    *error = last_errno();
    return false;
}

// The tree at `path`, UTF-16. Each entry is opened as itself, a link (a
// reparse point) never followed, and removed through that handle; a folder
// is held, unshared for removal, while what is in it goes, so that the path
// into it keeps leading there. Windows owners are not told apart here: a
// folder made by a user in an administrators' group belongs to the group.
bool remove_wide(const std::wstring& path, bool top, int* error) {
    HANDLE h = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = last_errno();
        return *error == ENOENT;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    if (!ok) *error = last_errno();
    bool folder = ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                  !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (ok && top && !folder) {
        *error = ENOTDIR;
        ok = false;
    }
    // Listed through the handle itself: a search by path would open the
    // folder again, which the handle, held for removal, does not share.
    // Each batch of names is removed before the listing starts over, until
    // it finds none.
    static char listing[64 * 1024];
    while (ok && folder) {
        if (!GetFileInformationByHandleEx(h, FileIdBothDirectoryRestartInfo, listing, sizeof listing)) {
            if (GetLastError() != ERROR_NO_MORE_FILES) {
                *error = last_errno();
                ok = false;
            }
            break;
        }
        std::vector<std::wstring> names;
        for (size_t at = 0;;) {
            const FILE_ID_BOTH_DIR_INFO* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing + at);
            std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(name);
            if (e->NextEntryOffset == 0) break;
            at += e->NextEntryOffset;
        }
        if (names.empty()) break;
        for (size_t k = 0; ok && k < names.size(); ++k) ok = remove_wide(path + L"\\" + names[k], false, error);
    }
    if (ok) ok = delete_opened(h, error);
    CloseHandle(h);
    return ok;
}

}  // namespace

bool tree_remove(Folder parent, const char* name, int* error) {
    std::wstring w;
    return path_in(parent, name, &w, error) && remove_wide(w, true, error);
}
