// wavebank's system calls on Linux and any POSIX system.
#include "system/system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// A Folder is a descriptor on every Unix (platform-unix.cpp).
void folder_unmake(Folder parent, const char* name) { unlinkat(parent, name, AT_REMOVEDIR); }

// Linux gives 1024 by default, macOS 256: a bank of 500 waves needs more.
void open_files_allow(size_t n) {
    struct rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return;
    rlim_t want = static_cast<rlim_t>(n) + 64;
    if (r.rlim_cur != RLIM_INFINITY && r.rlim_cur < want) {
        r.rlim_cur = r.rlim_max == RLIM_INFINITY || r.rlim_max > want ? want : r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

namespace {

constexpr size_t huge_page = 2 << 20;

}  // namespace

char* text_block_alloc(size_t size) {
    size_t room = size == 0 ? huge_page : (size + huge_page - 1) / huge_page * huge_page;
    void* block = nullptr;
    if (posix_memalign(&block, huge_page, room) != 0) return nullptr;
    // A hint of Linux's alone; elsewhere the block has the usual pages.
#ifdef MADV_HUGEPAGE
    madvise(block, room, MADV_HUGEPAGE);
#endif
    return static_cast<char*>(block);
}

void text_block_free(char* block) { free(block); }

void system_start() {}

bool stdout_is_terminal() { return isatty(1) == 1; }

int input_open(const char* path, bool no_wait, int* error) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | (no_wait ? O_NONBLOCK : 0));
    if (fd < 0) *error = errno;
    return fd;
}

int input_open_in(Folder dir, const char* name, bool no_wait, int* error) {
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | (no_wait ? O_NONBLOCK : 0));
    if (fd < 0) *error = errno;
    return fd;
}

long long input_read(int fd, void* buffer, size_t n) { return read(fd, buffer, n); }

long long input_read_at(int fd, void* buffer, size_t n, long long offset) {
    return pread(fd, buffer, n, static_cast<off_t>(offset));
}

bool input_size(int fd, unsigned long long* size, int* error) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = errno;
        return false;
    }
    *size = static_cast<unsigned long long>(st.st_size);
    return true;
}

bool input_close(int fd, int* error) {
    if (close(fd) == 0) return true;
    *error = errno;
    return false;
}

bool path_look(const char* path, bool* folder, EntryId* id, int* error) {
    struct stat st;
    if (stat(path, &st) != 0) {
        *error = errno;
        return false;
    }
    *folder = S_ISDIR(st.st_mode);
    *id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

bool path_absent(const char* path) {
    struct stat st;
    return lstat(path, &st) != 0 && errno == ENOENT;
}

bool folder_rename_in(Folder parent, const char* from, const char* to, int* error) {
    if (renameat(parent, from, parent, to) == 0) return true;
    *error = errno;
    return false;
}

namespace {

// The tree at `at` in `parent` (a descriptor), each level opened from the
// one above without following a link, and only where the running user owns
// it: a folder of someone else's, moved into the tree, is not emptied on
// their behalf.
bool remove_tree(int parent, const char* at, int* error) {
    int fd = openat(parent, at, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        if (*error == ELOOP || *error == EMLINK) *error = ENOTDIR;
        return *error == ENOENT;
    }
    struct stat st;
    bool ours = fstat(fd, &st) == 0 && (st.st_uid == geteuid() || (errno = EPERM, false));
    if (!ours) {
        *error = errno;
        close(fd);
        return false;
    }
    DIR* d = fdopendir(fd);
    if (!d) {
        *error = errno;
        close(fd);
        return false;
    }
    bool ok = true;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            *error = errno;
            ok = false;
        } else if (S_ISDIR(st.st_mode) ? !remove_tree(fd, e->d_name, error)
                                        : unlinkat(fd, e->d_name, 0) != 0 && (*error = errno, true)) {
            ok = false;
        }
        if (!ok) break;
    }
    closedir(d);
    if (ok && unlinkat(parent, at, AT_REMOVEDIR) != 0) {
        *error = errno;
        ok = false;
    }
    return ok;
}

}  // namespace

bool tree_remove(Folder parent, const char* name, int* error) { return remove_tree(parent, name, error); }
