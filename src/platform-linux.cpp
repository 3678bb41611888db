// The platform layer on Linux: the kernel's own directory read, which hands
// over many entries per call with their types; temporary files without a
// name until they are placed.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // O_TMPFILE, sync_file_range
#endif
#include "platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "listing.h"

bool folder_open(const char* path, Folder* out, int* error) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    *out = fd;
    return true;
}

void folder_close(Folder dir) { close(dir); }

// On the folder's own descriptor: no lock file appears, and a lock dies
// with its process, however that ends.
bool folder_lock(Folder dir, int* error) {
    while (flock(dir, LOCK_EX) != 0) {
        if (errno != EINTR) {
            *error = errno;
            return false;
        }
    }
    return true;
}

namespace {

// A directory entry as the kernel hands it to getdents64.
struct LinuxDirent {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

EntryKind kind_of(unsigned char type) {
    switch (type) {
    case DT_REG: return entry_file;
    case DT_LNK: return entry_link;
    case DT_UNKNOWN: return entry_unknown;
    default: return entry_other;
    }
}

bool leads_to_file(Folder dir, const char* name) {
    struct stat st;
    return fstatat(dir, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

ListStatus folder_list_by(Folder dir, EntryRule rule, ListVisitor visit, void* context, int* error) {
    alignas(8) char entries[64 * 1024];
    if (lseek(dir, 0, SEEK_SET) != 0) {
        *error = errno;
        return list_failed;
    }
    for (;;) {
        long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (n < 0) {
            *error = errno;
            return list_failed;
        }
        if (n == 0) return list_done;
        for (long pos = 0; pos < n;) {
            const LinuxDirent* e = reinterpret_cast<const LinuxDirent*>(entries + pos);
            pos += e->reclen;
            size_t len = strlen(e->name);
            switch (rule(e->name, len, kind_of(e->type))) {
            case entry_skip: continue;
            case entry_ask:
                if (!leads_to_file(dir, e->name)) continue;
                break;
            case entry_take: break;
            }
            if (!visit(context, e->name, len)) return list_stopped;
        }
    }
}

namespace {

enum TempState {
    temp_unnamed,  // open, written, no name yet
    temp_named,    // open, under its hidden name
    temp_closed,   // its handle closed; it stays where it was named
};

bool write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool fail(int* error) {
    *error = errno;
    return false;
}

// A copy of the file at `name` under `kept`, for a file system that refuses
// a second link. Written under a name of its own and renamed once whole and
// flushed, so that `kept` never names a part of it.
bool copy_aside(Folder dir, const char* name, const char* kept, int* error) {
    char part[temp_name_max + 8];
    snprintf(part, sizeof part, "%s.part", kept);
    int from = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0) return fail(error);
    struct stat st;
    int to = fstat(from, &st) == 0
                 ? openat(dir, part, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777)
                 : -1;
    bool ok = to >= 0;
    char buf[16 * 1024];
    while (ok) {
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write_all(to, buf, static_cast<size_t>(n));
    }
    if (ok) ok = fsync(to) == 0;
    *error = errno;
    if (to >= 0 && close(to) != 0 && ok) {
        ok = false;
        *error = errno;
    }
    if (ok && renameat(dir, part, dir, kept) != 0) {
        ok = false;
        *error = errno;
    }
    if (!ok && to >= 0) unlinkat(dir, part, 0);
    close(from);
    return ok;
}

}  // namespace

bool entry_type(Folder dir, const char* name, EntryType* type, int* error) {
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return fail(error);
        *type = entry_type_none;
        return true;
    }
    *type = S_ISREG(st.st_mode) ? entry_type_file
            : S_ISDIR(st.st_mode) ? entry_type_folder
                                  : entry_type_other;
    return true;
}

bool entry_rename(Folder dir, const char* from, const char* to, int* error) {
    return renameat(dir, from, dir, to) == 0 || fail(error);
}

bool entry_keep(Folder dir, const char* name, const char* kept, int* error) {
    if (linkat(dir, name, dir, kept, 0) == 0) return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        return fail(error);
    return copy_aside(dir, name, kept, error);
}

bool entry_remove(Folder dir, const char* name, int* error) {
    return unlinkat(dir, name, 0) == 0 || fail(error);
}

bool file_read(Folder dir, const char* name, char* buf, size_t cap, size_t* len, int* error) {
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return fail(error);
    size_t got = 0;
    bool ok = true;
    for (;;) {
        // One byte past the room tells a file that does not fit.
        char extra;
        ssize_t n = got < cap ? read(fd, buf + got, cap - got) : read(fd, &extra, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = fail(error);
            break;
        }
        if (n == 0) break;
        if (got == cap) {
            *error = EFBIG;
            ok = false;
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    *len = got;
    return ok;
}

bool folder_sync(Folder dir, int* error) { return fsync(dir) == 0 || fail(error); }

bool temp_create(Folder dir, const char* hidden, const char* data, size_t len, TempFile* t,
                 int* error) {
    int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    t->state = temp_unnamed;
    if (fd < 0) {
        // Where unnamed files are refused, a named one; its errors are the
        // ones a user can act on.
        fd = openat(dir, hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        t->state = temp_named;
    }
    bool ok = fd >= 0 && write_all(fd, data, len);
    *error = errno;
    // Start the writing out now, so that the flush of the first file finds
    // every file's blocks already taken and commits them all at once.
    if (ok) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!ok && fd >= 0) {
        close(fd);
        if (t->state == temp_named) unlinkat(dir, hidden, 0);
        fd = -1;
    }
    t->handle = fd;
    return ok;
}

bool temp_flush(TempFile* t, int* error) {
    int fd = static_cast<int>(t->handle);
    if (fsync(fd) != 0) return fail(error);
    if (t->state != temp_named) return true;
    // Named, it needs no descriptor to be placed by.
    t->handle = -1;
    t->state = temp_closed;
    return close(fd) == 0 || fail(error);
}

// Through /proc, which any process may, or where /proc is missing, through
// the descriptor itself, which needs a privilege.
bool temp_name(Folder dir, TempFile* t, const char* hidden, int* error) {
    int fd = static_cast<int>(t->handle);
    bool ok = true;
    if (t->state == temp_unnamed) {
        char proc_path[64];
        snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
        ok = linkat(AT_FDCWD, proc_path, dir, hidden, AT_SYMLINK_FOLLOW) == 0 ||
             (errno == ENOENT && linkat(fd, "", dir, hidden, AT_EMPTY_PATH) == 0);
        if (!ok) *error = errno;
    }
    // Its data was flushed already: a failed close loses nothing.
    if (fd >= 0) close(fd);
    t->handle = -1;
    t->state = temp_closed;
    return ok;
}

void temp_close(TempFile* t) {
    if (t->handle >= 0) close(static_cast<int>(t->handle));
    t->handle = -1;
}

namespace {

sigset_t held_from;
int hold_depth;

}  // namespace

void stop_signals_hold() {
    if (hold_depth++ > 0) return;
    // Every signal but those that cannot be held, those a bug raises (its
    // report must not wait), and job control.
    static const int not_held[] = {SIGKILL, SIGSTOP, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
                                   SIGSYS,  SIGABRT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
    sigset_t stop;
    sigfillset(&stop);
    for (int s : not_held) sigdelset(&stop, s);
    sigprocmask(SIG_BLOCK, &stop, &held_from);
}

void stop_signals_release() {
    if (hold_depth == 0 || --hold_depth > 0) return;
    sigprocmask(SIG_SETMASK, &held_from, nullptr);
}

void write_stdout(const char* data, size_t len) { write_all(1, data, len); }

void write_stderr(const char* data, size_t len) { write_all(2, data, len); }

const char* error_text(int error) { return strerror(error); }

void platform_start() {
    // A reader of standard output that has gone, or a file-size limit, must
    // show as a failed write that the run can handle, not end the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}
