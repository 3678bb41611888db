// The platform layer on Windows: folders held as full paths (with a handle
// that pins them), the find-first/find-next listing, temporaries that must
// have a name from the start, placement by MoveFileEx with the previous file
// kept as a hard link, a named mutex as the folder lock. Names are UTF-8 at
// this layer's edge and UTF-16 inside it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "listing.h"
#include "platform.h"

namespace {

// The errno code that says the same as a Windows error, so that messages
// read alike on every platform.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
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
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INSUFFICIENT_BUFFER: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    default: return EIO;
    }
}

int last_errno() { return errno_of(GetLastError()); }

// Win32's own limit on a path given with the \\?\ prefix, in UTF-16 units.
constexpr size_t path_max = 32768;

// A folder: its full path in the form that lifts the MAX_PATH limit, a
// handle that keeps it from being renamed or removed while it is used (so
// that the path keeps naming it), and its lock.
struct FolderSlot {
    bool used;
    HANDLE handle;
    HANDLE lock;  // the named mutex, held; null until folder_lock
    size_t len;
    wchar_t path[path_max];
};

// A run uses one or two folders; a few more leave room for a caller that
// compares folders.
FolderSlot folders[4];

// Room for the paths that one call builds. The layer is used from one
// thread; the console handler touches none of this.
wchar_t path_a[path_max];
wchar_t path_b[path_max];

FolderSlot* slot_of(Folder dir) { return &folders[dir]; }

// Converts UTF-8 to UTF-16 into out[0..room), with its terminating zero.
// Returns the length without it, or 0 with *error set.
size_t widen(const char* text, wchar_t* out, size_t room, int* error) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out,
                                static_cast<int>(room));
    if (n <= 0) {
        *error = last_errno();
        return 0;
    }
    return static_cast<size_t>(n - 1);
}

// "<folder>\<name>" into `out`, name given as UTF-8.
bool join(Folder dir, const char* name, wchar_t* out, int* error) {
    const FolderSlot* f = slot_of(dir);
    memcpy(out, f->path, f->len * sizeof(wchar_t));
    size_t at = f->len;
    if (at == 0 || out[at - 1] != L'\\') out[at++] = L'\\';
    if (*name == '\0') {
        *error = ENOENT;
        return false;
    }
    return widen(name, out + at, path_max - at, error) != 0;
}

// The same, for a name already in UTF-16 (from a listing).
bool join_wide(Folder dir, const wchar_t* name, wchar_t* out) {
    const FolderSlot* f = slot_of(dir);
    size_t name_len = wcslen(name);
    if (f->len + 1 + name_len + 1 > path_max) return false;
    memcpy(out, f->path, f->len * sizeof(wchar_t));
    size_t at = f->len;
    if (at == 0 || out[at - 1] != L'\\') out[at++] = L'\\';
    memcpy(out + at, name, (name_len + 1) * sizeof(wchar_t));
    return true;
}

// The full path of `wide`, prefixed \\?\ (or \\?\UNC\ for a share) unless it
// is a device or already prefixed. The prefix lifts MAX_PATH and leaves names
// as they are: a listed name that ends in a dot or space is still that name.
bool full_path(const wchar_t* wide, FolderSlot* f, int* error) {
    DWORD n = GetFullPathNameW(wide, static_cast<DWORD>(path_max), path_b, nullptr);
    if (n == 0) {
        *error = last_errno();
        return false;
    }
    if (n >= path_max) {
        *error = ENAMETOOLONG;
        return false;
    }
    const wchar_t* prefix = L"\\\\?\\";
    const wchar_t* from = path_b;
    if (path_b[0] == L'\\' && path_b[1] == L'\\') {
        if (path_b[2] == L'?' || path_b[2] == L'.') {
            prefix = L"";
        } else {
            prefix = L"\\\\?\\UNC\\";
            from = path_b + 2;
        }
    }
    size_t prefix_len = wcslen(prefix), from_len = wcslen(from);
    // Room is left for "\<name>" of the longest hidden name.
    if (prefix_len + from_len + 1 + temp_name_max + 1 > path_max) {
        *error = ENAMETOOLONG;
        return false;
    }
    memcpy(f->path, prefix, prefix_len * sizeof(wchar_t));
    memcpy(f->path + prefix_len, from, (from_len + 1) * sizeof(wchar_t));
    f->len = prefix_len + from_len;
    return true;
}

}  // namespace

namespace {

// A free slot, or -1 with *error set.
int free_slot(int* error) {
    for (int i = 0; i < static_cast<int>(sizeof folders / sizeof folders[0]); ++i)
        if (!folders[i].used) return i;
    *error = EMFILE;
    return -1;
}

// Opens the folder at f->path into the slot. Without FILE_SHARE_DELETE, as
// the current folder is held: nobody can rename or remove it, or a folder
// above it, while the run works in it, so that its path keeps naming it.
// With `no_link`, a reparse point at the path is refused (ELOOP) rather than
// followed.
bool open_slot(FolderSlot* f, bool no_link, int* error) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (no_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(f->path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = last_errno();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) {
        *error = last_errno();
        CloseHandle(h);
        return false;
    }
    DWORD attributes = info.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (no_link && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        *error = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? ELOOP : ENOTDIR;
        CloseHandle(h);
        return false;
    }
    f->used = true;
    f->handle = h;
    f->lock = nullptr;
    return true;
}

// The slot's path set to `name` within `parent`, with room left for the
// hidden names of the transaction's files within it.
bool slot_path_in(Folder parent, const char* name, FolderSlot* f, int* error) {
    if (!join(parent, name, path_a, error)) return false;
    size_t len = wcslen(path_a);
    if (len + 1 + temp_name_max + 1 > path_max) {
        *error = ENAMETOOLONG;
        return false;
    }
    memcpy(f->path, path_a, (len + 1) * sizeof(wchar_t));
    f->len = len;
    return true;
}

}  // namespace

bool folder_open(const char* path, Folder* out, int* error) {
    int slot = free_slot(error);
    if (slot < 0) return false;
    FolderSlot* f = &folders[slot];
    if (*path == '\0') {
        *error = ENOENT;
        return false;
    }
    if (!widen(path, path_a, path_max, error) || !full_path(path_a, f, error) || !open_slot(f, false, error))
        return false;
    *out = slot;
    return true;
}

// The parent is held open, so its path names it still: the name's own
// entry is the one part that the path walks anew, and a link there is
// refused by the open itself.
bool folder_open_in(Folder parent, const char* name, Folder* out, int* error) {
    int slot = free_slot(error);
    if (slot < 0) return false;
    if (!slot_path_in(parent, name, &folders[slot], error) || !open_slot(&folders[slot], true, error))
        return false;
    *out = slot;
    return true;
}

// Win32 makes a folder by its path, and hands back nothing of it: the new
// folder is opened as folder_open_in does, and must be a folder, no link,
// with nothing in it. Held from then without FILE_SHARE_DELETE, it can no
// longer be swapped.
bool folder_make_in(Folder parent, const char* name, Folder* out, int* error) {
    int slot = free_slot(error);
    if (slot < 0) return false;
    FolderSlot* f = &folders[slot];
    if (!slot_path_in(parent, name, f, error)) return false;
    if (!CreateDirectoryW(f->path, nullptr)) {
        *error = last_errno();
        return false;
    }
    if (!open_slot(f, true, error)) {
        *error = *error == ENOENT || *error == ENOTDIR || *error == ELOOP ? EEXIST : *error;
        return false;
    }
    bool empty = join(slot, "*", path_a, error);
    WIN32_FIND_DATAW entry;
    HANDLE find = empty ? FindFirstFileW(path_a, &entry) : INVALID_HANDLE_VALUE;
    if (find == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) empty = false;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0) empty = false;
        } while (empty && FindNextFileW(find, &entry));
        FindClose(find);
    }
    if (!empty) {
        *error = EEXIST;
        folder_close(slot);
        return false;
    }
    *out = slot;
    return true;
}

bool folder_id(Folder dir, EntryId* id, int* error) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(slot_of(dir)->handle, &info)) {
        *error = last_errno();
        return false;
    }
    *id = {info.dwVolumeSerialNumber, static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return true;
}

// wavebank's own calls reach a folder's entries by the path the slot holds.
const wchar_t* windows_folder_path(Folder dir) { return slot_of(dir)->path; }

void folder_close(Folder dir) {
    FolderSlot* f = slot_of(dir);
    if (f->lock) {
        ReleaseMutex(f->lock);
        CloseHandle(f->lock);
    }
    CloseHandle(f->handle);
    f->lock = nullptr;
    f->handle = nullptr;
    f->used = false;
}

namespace {

// Any user may wait on and release a folder's lock, as any user who can
// read a folder may flock it on Linux; without this the first user's
// default rights would shut out the second with "Permission denied".
bool lock_attributes(SECURITY_ATTRIBUTES* sa) {
    static SECURITY_DESCRIPTOR descriptor;
    static DWORD acl_storage[64];
    static DWORD sid_storage[(SECURITY_MAX_SID_SIZE + 3) / 4];
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = sid_storage;
    PACL acl = reinterpret_cast<PACL>(acl_storage);
    if (!InitializeSid(everyone, &world, 1)) return false;
    *GetSidSubAuthority(everyone, 0) = SECURITY_WORLD_RID;
    if (!InitializeAcl(acl, sizeof acl_storage, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE | MUTEX_MODIFY_STATE, everyone) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE))
        return false;
    sa->nLength = sizeof *sa;
    sa->lpSecurityDescriptor = &descriptor;
    sa->bInheritHandle = FALSE;
    return true;
}

// The folder's own name, the same however it was reached: through another
// drive letter, a junction, a mapped drive, in another letter case. A
// volume's GUID path where it has one (local volumes), else the drive-letter
// or UNC form; where the file system tells neither, the full path the folder
// was opened by, which orders at least the runs that name it alike.
void canonical_path(const FolderSlot* f, wchar_t* out) {
    const DWORD flags[] = {FILE_NAME_NORMALIZED | VOLUME_NAME_GUID,
                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS};
    for (DWORD how : flags) {
        DWORD n = GetFinalPathNameByHandleW(f->handle, out, static_cast<DWORD>(path_max), how);
        if (n > 0 && n < path_max) return;
    }
    memcpy(out, f->path, (f->len + 1) * sizeof(wchar_t));
}

// 64-bit FNV-1a over the path's UTF-16 units. A collision would only make
// runs in two folders wait for each other.
unsigned long long path_hash(const wchar_t* path) {
    unsigned long long h = 14695981039346656037ull;
    for (const wchar_t* p = path; *p; ++p) {
        unsigned v = static_cast<unsigned>(*p);
        h = (h ^ (v & 0xff)) * 1099511628211ull;
        h = (h ^ (v >> 8)) * 1099511628211ull;
    }
    return h;
}

}  // namespace

// A named mutex, in the Global\ namespace so that runs in other sessions
// (another user logged on, a build service) are ordered too, as flock orders
// every process of the machine. It dies with its holder: a mutex whose
// holder ended is handed to the next waiter as abandoned, which is as good.
bool folder_lock(Folder dir, int* error) {
    FolderSlot* f = slot_of(dir);
    if (f->lock) return true;
    canonical_path(f, path_a);
    // Case is folded as NTFS folds it, upper; a folder that is case-sensitive
    // only shares its lock with a sibling that differs by case.
    int len = static_cast<int>(wcslen(path_a));
    if (len > 0 && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path_a, len, path_b,
                                 static_cast<int>(path_max), nullptr, nullptr, 0) == len) {
        path_b[len] = L'\0';
        memcpy(path_a, path_b, (len + 1) * sizeof(wchar_t));
    }
    wchar_t name[64] = L"Global\\wavetab-folder-";
    size_t at = wcslen(name);
    unsigned long long hash = path_hash(path_a);
    for (int shift = 60; shift >= 0; shift -= 4)
        name[at++] = L"0123456789abcdef"[(hash >> shift) & 15];
    name[at] = L'\0';
    SECURITY_ATTRIBUTES sa;
    HANDLE m = CreateMutexExW(lock_attributes(&sa) ? &sa : nullptr, name, 0,
                              SYNCHRONIZE | MUTEX_MODIFY_STATE);
    if (!m) {
        *error = last_errno();
        return false;
    }
    DWORD r = WaitForSingleObject(m, INFINITE);
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
        *error = r == WAIT_FAILED ? last_errno() : EIO;
        CloseHandle(m);
        return false;
    }
    f->lock = m;
    return true;
}

namespace {

// What the listing says of an entry. Hidden and system files are not
// ordinary files, as DOS's search for files never showed them.
EntryKind kind_of(DWORD attributes) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        return entry_other;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return entry_link;
    return entry_file;
}

// What opening `path` reaches, a link there followed: false, with the
// system's error, where it cannot be opened.
bool reached_info(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    DWORD e = GetLastError();
    CloseHandle(h);
    SetLastError(e);
    return ok;
}

// Whether a link (or other reparse point) leads to an ordinary file: the
// attributes of what opening it reaches.
bool leads_to_file(Folder dir, const wchar_t* name) {
    BY_HANDLE_FILE_INFORMATION info;
    return join_wide(dir, name, path_a) && reached_info(path_a, &info) &&
           kind_of(info.dwFileAttributes) == entry_file;
}

// Each entry that `rule` takes, with its listed kind, to `visit`.
ListStatus list_entries(Folder dir, EntryRule rule, KindVisitor visit, void* context, int* error);

struct PlainVisit {
    ListVisitor visit;
    void* context;
};

bool plain_visit(void* context, const char* name, size_t len, EntryKind) {
    const PlainVisit& p = *static_cast<PlainVisit*>(context);
    return p.visit(p.context, name, len);
}

EntryVerdict every_entry(const char* name, size_t len, EntryKind) {
    bool dots = len >= 1 && len <= 2 && name[0] == '.' && name[len - 1] == '.';
    return dots ? entry_skip : entry_take;
}

}  // namespace

ListStatus folder_list_by(Folder dir, EntryRule rule, ListVisitor visit, void* context, int* error) {
    PlainVisit p = {visit, context};
    return list_entries(dir, rule, plain_visit, &p, error);
}

ListStatus folder_list_kinds(Folder dir, KindVisitor visit, void* context, int* error) {
    return list_entries(dir, every_entry, visit, context, error);
}

bool entry_reached(Folder dir, const char* name, EntryType* type, EntryId* id, int* error) {
    if (!join(dir, name, path_a, error)) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!reached_info(path_a, &info)) {
        *error = last_errno();
        if (*error != ENOENT) return false;
        *type = entry_type_none;
        return true;
    }
    *type = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? entry_type_folder
            : kind_of(info.dwFileAttributes) == entry_file  ? entry_type_file
                                                             : entry_type_other;
    *id = {info.dwVolumeSerialNumber, static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return true;
}

namespace {

// Every entry is asked for ("*"), not only "*.h": that pattern also matches
// by 8.3 short names, and in a case-sensitive folder it would miss "SINE.H".
ListStatus list_entries(Folder dir, EntryRule rule, KindVisitor visit, void* context, int* error) {
    if (!join(dir, "*", path_a, error)) return list_failed;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(path_a, FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        // The root of a drive has no "." or "..": empty, it has no entry.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_NO_MORE_FILES) return list_done;
        *error = errno_of(e);
        return list_failed;
    }
    char name[platform_name_max + 1];
    ListStatus status = list_done;
    for (;;) {
        EntryKind kind = kind_of(found.dwFileAttributes);
        int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, found.cFileName, -1, name,
                                    sizeof name, nullptr, nullptr);
        bool convertible = n > 0;
        if (!convertible) {
            // A name that is not UTF-16 (an unpaired surrogate) concerns the
            // run only if it would be a wave file's: decide on its lossy form.
            DWORD e = GetLastError();
            n = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr,
                                    nullptr);
            if (n <= 0 && e != ERROR_NO_UNICODE_TRANSLATION) {
                *error = errno_of(e);
                status = list_failed;
                break;
            }
            if (n <= 0) {
                n = 1;
                name[0] = '\0';
            }
        }
        size_t len = static_cast<size_t>(n - 1);
        bool take = false;
        switch (rule(name, len, kind)) {
        case entry_skip: break;
        case entry_take: take = true; break;
        case entry_ask: take = leads_to_file(dir, found.cFileName); break;
        }
        if (take && !convertible) {
            *error = EILSEQ;
            status = list_failed;
            break;
        }
        if (take && !visit(context, name, len, kind)) {
            status = list_stopped;
            break;
        }
        if (!FindNextFileW(search, &found)) {
            DWORD e = GetLastError();
            if (e != ERROR_NO_MORE_FILES) {
                *error = errno_of(e);
                status = list_failed;
            }
            break;
        }
    }
    FindClose(search);
    return status;
}

enum TempState {
    temp_open,    // written, open under its hidden name
    temp_closed,  // closed; it stays at its hidden name
};

bool write_all(HANDLE h, const char* data, size_t len) {
    while (len > 0) {
        DWORD chunk = len > 0x40000000 ? 0x40000000 : static_cast<DWORD>(len), n = 0;
        if (!WriteFile(h, data, chunk, &n, nullptr)) return false;
        data += n;
        len -= n;
    }
    return true;
}

bool fail(int* error) {
    *error = last_errno();
    return false;
}

// Opens `path` for its attributes alone, not following a link there.
HANDLE open_attributes(const wchar_t* path) {
    return CreateFileW(path, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

// What the file system says of the file at `path`: false where it cannot
// be opened.
bool file_info(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h = open_attributes(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The file at path_a copied to path_b, for file systems without hard links
// (FAT, some shares): written under "<kept>.part" and moved to path_b once
// whole and flushed, so that path_b never names a part of it.
bool copy_aside(Folder dir, const char* kept, int* error) {
    HANDLE from = CreateFileW(path_a, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (from == INVALID_HANDLE_VALUE) return fail(error);
    char part[temp_name_max + 8];
    snprintf(part, sizeof part, "%s.part", kept);
    static wchar_t part_path[path_max];
    // A part left by a stopped copy, or put there by someone else (a link
    // to a file elsewhere, say), goes first: the copy is only ever written
    // into a file it has just made.
    bool free = join(dir, part, part_path, error) &&
                (DeleteFileW(part_path) || GetLastError() == ERROR_FILE_NOT_FOUND);
    HANDLE to = free ? CreateFileW(part_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)
                     : INVALID_HANDLE_VALUE;
    bool ok = to != INVALID_HANDLE_VALUE || fail(error);
    char buf[16 * 1024];
    while (ok) {
        DWORD n = 0;
        if (!ReadFile(from, buf, sizeof buf, &n, nullptr)) ok = fail(error);
        else if (n == 0) break;
        else if (!write_all(to, buf, n)) ok = fail(error);
    }
    if (ok && !FlushFileBuffers(to)) ok = fail(error);
    if (to != INVALID_HANDLE_VALUE && !CloseHandle(to) && ok) ok = fail(error);
    CloseHandle(from);
    if (ok && !MoveFileExW(part_path, path_b, MOVEFILE_WRITE_THROUGH)) ok = fail(error);
    if (!ok && to != INVALID_HANDLE_VALUE) DeleteFileW(part_path);
    return ok;
}

// Hard links are refused by the file system itself, not by the file.
bool links_refused(DWORD e) {
    return e == ERROR_INVALID_FUNCTION || e == ERROR_NOT_SUPPORTED || e == ERROR_TOO_MANY_LINKS;
}

}  // namespace

bool entry_type(Folder dir, const char* name, EntryType* type, int* error) {
    if (!join(dir, name, path_a, error)) return false;
    DWORD attributes = GetFileAttributesW(path_a);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND) {
            *error = errno_of(e);
            return false;
        }
        *type = entry_type_none;
        return true;
    }
    // A link to a folder is a folder here: Windows moves nothing over it.
    *type = attributes & FILE_ATTRIBUTE_DIRECTORY       ? entry_type_folder
            : attributes & FILE_ATTRIBUTE_REPARSE_POINT ? entry_type_other
                                                        : entry_type_file;
    return true;
}

// Windows has no sticky bit: who may remove a file is said by the access
// lists of the file and its folder, which cannot be asked on behalf of
// another user (the journal's owner) without that user's token. The rule
// that needs owners is Unix's alone (docs/guarantees.md says what is left).
bool folder_owners_only(Folder, bool* only, Owner* owner, int*) {
    *only = false;
    *owner = 0;
    return true;
}

bool entry_owner(Folder dir, const char* name, EntryType* type, Owner* owner, int* error) {
    *owner = 0;
    return entry_type(dir, name, type, error);
}

bool owner_privileged(Owner) { return false; }

bool entry_id(Folder dir, const char* name, EntryId* id, int* error) {
    if (!join(dir, name, path_a, error)) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!file_info(path_a, &info)) return fail(error);
    *id = {info.dwVolumeSerialNumber, static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return true;
}

// MoveFileEx rather than ReplaceFile: a rename with replace leaves the name
// holding the old file or the new one at every moment, where ReplaceFile
// moves the old file away first and has failures that leave neither; and
// the new file gets the attributes of a plain create, as on Unix.
bool entry_rename(Folder dir, const char* from, const char* to, int* error) {
    if (!join(dir, from, path_a, error) || !join(dir, to, path_b, error)) return false;
    DWORD attributes = GetFileAttributesW(path_b);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            *error = EISDIR;
            return false;
        }
        // Windows does not replace a read-only file (Wine does): refused
        // alike everywhere.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            *error = EACCES;
            return false;
        }
        // Two links of one file: a rename does nothing, as on Unix, rather
        // than take one of its names away.
        BY_HANDLE_FILE_INFORMATION a, b;
        if (file_info(path_a, &a) && file_info(path_b, &b) && same_file(a, b)) return true;
    }
    return MoveFileExW(path_a, path_b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
           fail(error);
}

// A read-only file is refused before it gets a second name: the name it
// would be kept for cannot be replaced, and the second link, sharing the
// mark, could not be removed again.
bool entry_keep(Folder dir, const char* name, const char* kept, int* error) {
    if (!join(dir, name, path_a, error) || !join(dir, kept, path_b, error)) return false;
    DWORD attributes = GetFileAttributesW(path_a);
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(error);
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        *error = EACCES;
        return false;
    }
    if (CreateHardLinkW(path_b, path_a, nullptr)) return true;
    DWORD e = GetLastError();
    if (!links_refused(e)) {
        *error = errno_of(e);
        return false;
    }
    return copy_aside(dir, kept, error);
}

// As on Unix, a read-only mark does not keep a file from being removed from
// its folder: the mark is taken off a file that has no other name first.
bool entry_remove(Folder dir, const char* name, int* error) {
    if (!join(dir, name, path_a, error)) return false;
    if (DeleteFileW(path_a)) return true;
    DWORD e = GetLastError();
    DWORD attributes = GetFileAttributesW(path_a);
    BY_HANDLE_FILE_INFORMATION info;
    if (e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        file_info(path_a, &info) && info.nNumberOfLinks == 1 &&
        SetFileAttributesW(path_a, attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (DeleteFileW(path_a)) return true;
        e = GetLastError();
        SetFileAttributesW(path_a, attributes);
    }
    *error = errno_of(e);
    return false;
}

bool file_read(Folder dir, const char* name, char* buf, size_t cap, size_t* len, Owner* owner,
               int* error) {
    *len = 0;
    *owner = 0;
    if (!join(dir, name, path_a, error)) return false;
    HANDLE h = CreateFileW(path_a, GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error);
    // The link itself was opened, not what it leads to: refused as on Unix,
    // and so is anything that is not a file on a disk.
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        *error = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? ELOOP : EINVAL;
        CloseHandle(h);
        return false;
    }
    size_t got = 0;
    bool ok = true;
    for (;;) {
        // One byte past the room tells a file that does not fit.
        char extra;
        size_t room = cap - got;
        DWORD want = got < cap ? (room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room)) : 1;
        DWORD n = 0;
        if (!ReadFile(h, got < cap ? buf + got : &extra, want, &n, nullptr)) {
            ok = fail(error);
            break;
        }
        if (n == 0) break;
        if (got == cap) {
            *error = EFBIG;
            ok = false;
            break;
        }
        got += n;
    }
    CloseHandle(h);
    *len = got;
    return ok;
}

// Win32 has no flush of a folder's entries that any user may ask for. NTFS
// logs every change of a name in order, and the transaction's renames are
// written through (MOVEFILE_WRITE_THROUGH) and its files flushed: each
// returns once its log record, and so every earlier one, is on the disk.
bool folder_sync(Folder, int*) { return true; }

namespace {

HANDLE handle_of(const TempFile* t) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(t->handle));
}

// Closes the temporary's handle if it is open; false with *error set when
// the close fails.
bool close_temp(TempFile* t, int* error) {
    if (t->handle == -1) return true;
    bool ok = CloseHandle(handle_of(t)) != 0;
    if (!ok && error) *error = last_errno();
    t->handle = -1;
    t->state = temp_closed;
    return ok;
}

}  // namespace

// Win32 has no file without a name: this one is made at `hidden` at once.
// Win32 has no way to start the writing out either: the flush does it all.
bool temp_create(Folder dir, const char* hidden, const char* data, size_t len, TempFile* t,
                 int* error) {
    t->handle = -1;
    t->state = temp_closed;
    if (!join(dir, hidden, path_a, error)) return false;
    HANDLE h = CreateFileW(path_a, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(error);
    if (!write_all(h, data, len)) {
        fail(error);
        CloseHandle(h);
        DeleteFileW(path_a);
        return false;
    }
    t->handle = static_cast<long long>(reinterpret_cast<intptr_t>(h));
    t->state = temp_open;
    return true;
}

bool temp_append(TempFile* t, const char* data, size_t len, int* error) {
    return write_all(handle_of(t), data, len) || fail(error);
}

// Closed once flushed: MoveFileEx cannot move a file that is open unshared.
bool temp_flush(TempFile* t, int* error) {
    bool ok = FlushFileBuffers(handle_of(t)) != 0;
    if (!ok) *error = last_errno();
    return close_temp(t, ok ? error : nullptr) && ok;
}

// Named from the start, and closed by its flush.
bool temp_name(Folder, TempFile* t, const char*, int* error) { return close_temp(t, error); }

void temp_close(TempFile* t) { close_temp(t, nullptr); }

namespace {

// Held while a temporary file has a name: a Ctrl-C, Ctrl-Break or a closed
// console window waits for it in the handler's own thread, so that the run
// is never cut off with a temporary left behind.
CRITICAL_SECTION holding;
volatile LONG stop_requested;

// Ends the process as Windows's default handler does, with the status that
// says a console stop ended it (Wine's default says 0: success). Whichever
// thread gets here first ends the process.
void end_as_stopped() { ExitProcess(STATUS_CONTROL_C_EXIT); }

BOOL WINAPI on_console_stop(DWORD) {
    InterlockedExchange(&stop_requested, 1);
    // Never left: the run must not start another temporary meanwhile.
    EnterCriticalSection(&holding);
    end_as_stopped();
    return TRUE;
}

}  // namespace

namespace {

// Holds nest; the section is the thread's own however deep, and a stop
// takes effect at the outermost release only.
int hold_depth;

}  // namespace

void stop_signals_hold() {
    EnterCriticalSection(&holding);
    ++hold_depth;
}

// A stop that came while held ends the run here, before the run can report
// anything as success.
void stop_signals_release() {
    if (hold_depth == 0) return;
    bool outermost = --hold_depth == 0;
    LeaveCriticalSection(&holding);
    if (outermost && InterlockedCompareExchange(&stop_requested, 0, 0)) end_as_stopped();
}

namespace {

void write_handle(DWORD which, const char* data, size_t len) {
    HANDLE h = GetStdHandle(which);
    if (h && h != INVALID_HANDLE_VALUE) write_all(h, data, len);
}

// The C library's own texts differ from Linux's for some codes; these are
// the ones this layer gives, worded as on Linux.
struct ErrorText {
    int error;
    const char* text;
};
const ErrorText error_texts[] = {
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EEXIST, "File exists"},
    {ENOSPC, "No space left on device"},
    {EFBIG, "File too large"},
    {ENOMEM, "Cannot allocate memory"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {ENAMETOOLONG, "File name too long"},
    {EMFILE, "Too many open files"},
    {EXDEV, "Invalid cross-device link"},
    {ENOTEMPTY, "Directory not empty"},
    {EINVAL, "Invalid argument"},
    {EIO, "Input/output error"},
};

}  // namespace

void write_stdout(const char* data, size_t len) { write_handle(STD_OUTPUT_HANDLE, data, len); }

void write_stderr(const char* data, size_t len) { write_handle(STD_ERROR_HANDLE, data, len); }

const char* error_text(int error) {
    for (const ErrorText& e : error_texts)
        if (e.error == error) return e.text;
    return strerror(error);
}

namespace {

// The command line as UTF-8. Windows holds it as UTF-16 of at most 32767
// units; each takes at most three bytes here (a surrogate pair, four for
// two), and each argument a terminating zero.
constexpr size_t command_line_max = 32767;
char argument_bytes[3 * command_line_max + command_line_max / 2 + 2];
char* argument_list[command_line_max / 2 + 2];

}  // namespace

bool utf8_arguments(int argc, wchar_t** wide, char*** argv, const char** bad) {
    size_t used = 0;
    // No more than half as many arguments as units: each but the last is
    // followed by a space.
    for (int i = 0; i < argc; ++i) {
        int room = static_cast<int>(sizeof argument_bytes - used);
        char* at = argument_bytes + used;
        int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, at, room, nullptr,
                                    nullptr);
        if (n <= 0) {
            // Shown as the usual refusal, in its lossy form (U+FFFD where
            // a surrogate stands alone).
            n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, at, room, nullptr, nullptr);
            if (n <= 0) at[0] = '\0';
            *bad = at;
            return false;
        }
        argument_list[i] = at;
        used += static_cast<size_t>(n);
    }
    argument_list[argc] = nullptr;
    *argv = argument_list;
    return true;
}

// The errno code for a Windows error, for wavebank's own system calls
// (wavebank/system/system-win32.cpp), so that its messages read as this layer's.
int windows_errno(unsigned long error) { return errno_of(static_cast<DWORD>(error)); }

void platform_start() {
    // No "insert a disk" box for a drive without its medium: an error.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    InitializeCriticalSection(&holding);
    SetConsoleCtrlHandler(on_console_stop, TRUE);
}
