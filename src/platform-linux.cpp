// The platform layer on Linux: the kernel's own directory read, which hands
// over many entries per call with their types; temporary files without a
// name until they are placed; the exchange of two names.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // renameat2, O_TMPFILE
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

ListStatus folder_list(Folder dir, ListVisitor visit, void* context, int* error) {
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
            switch (wave_entry(e->name, len, kind_of(e->type))) {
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
    temp_open,       // written, no name yet
    temp_named,      // under t->name, not in place
    temp_fresh,      // in place; no file stood there
    temp_exchanged,  // in place; the previous file is at t->kept
    temp_backed_up,  // in place; a link to (or copy of) the previous file is at t->kept
    temp_gone,       // nothing of it is left to remove
};

// ".<name>.<pid>.<attempt>[.old]": hidden, and never ending in ".h", so that
// a temporary can neither be listed as a wave file nor be mistaken for one.
void make_hidden_name(char* out, const char* name, unsigned attempt, bool old) {
    snprintf(out, temp_name_max, ".%s.%ld.%u%s", name, static_cast<long>(getpid()), attempt,
             old ? ".old" : "");
}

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

// A new file under a fresh hidden name made from `name`.
int create_named(Folder dir, const char* name, char* hidden, bool old, mode_t mode) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        make_hidden_name(hidden, name, attempt, old);
        int fd = openat(dir, hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the unnamed file a hidden name: through /proc, which any process
// may, or where /proc is missing, through the descriptor itself, which
// needs a privilege.
bool link_open_file(Folder dir, TempFile* t, const char* name) {
    int fd = static_cast<int>(t->handle);
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        make_hidden_name(t->name, name, attempt, false);
        if (linkat(AT_FDCWD, proc_path, dir, t->name, AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == ENOENT && linkat(fd, "", dir, t->name, AT_EMPTY_PATH) == 0) return true;
        if (errno != EEXIST) break;
    }
    t->name[0] = '\0';
    return false;
}

// Keeps the file at `name` under a second name where links are refused: a
// copy, flushed like the outputs themselves.
bool copy_aside(Folder dir, const char* name, char* kept) {
    int from = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    struct stat st;
    int to = fstat(from, &st) == 0 ? create_named(dir, name, kept, true, st.st_mode & 07777) : -1;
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
    int saved = errno;
    if (ok) ok = fsync(to) == 0;
    if (to >= 0 && close(to) != 0) ok = false;
    if (!ok && to >= 0) {
        saved = errno;
        unlinkat(dir, kept, 0);
        kept[0] = '\0';
    }
    close(from);
    errno = saved;
    return ok;
}

// The file at `name` kept under a hidden name for a file system that cannot
// exchange two names: a second link, or a copy where links are refused too.
bool keep_aside(Folder dir, const char* name, char* kept) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        make_hidden_name(kept, name, attempt, true);
        if (linkat(dir, name, dir, kept, 0) == 0) return true;
        if (errno != EEXIST) break;
    }
    kept[0] = '\0';
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return false;
    return copy_aside(dir, name, kept);
}

bool exchange_refused(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

}  // namespace

bool temp_create(Folder dir, const char* name, const char* data, size_t len, TempFile* t,
                 int* error) {
    t->name[0] = t->kept[0] = '\0';
    int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    t->state = temp_open;
    if (fd < 0) {
        // Where unnamed files are refused, a named one; its errors are the
        // ones a user can act on.
        fd = create_named(dir, name, t->name, false, 0666);
        t->state = temp_named;
    }
    bool ok = fd >= 0 && write_all(fd, data, len);
    *error = errno;
    // Start the writing out now, so that the flush of the first file finds
    // every file's blocks already taken and commits them all at once.
    if (ok) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!ok) {
        if (fd >= 0) close(fd);
        if (t->name[0]) unlinkat(dir, t->name, 0);
        t->name[0] = '\0';
        t->state = temp_gone;
        fd = -1;
    }
    t->handle = fd;
    return ok;
}

bool temp_flush(TempFile* t, int* error) {
    int fd = static_cast<int>(t->handle);
    bool ok = fsync(fd) == 0;
    *error = errno;
    if (t->state == temp_named) {
        // Named, it needs no descriptor to be placed by.
        if (close(fd) != 0 && ok) {
            ok = false;
            *error = errno;
        }
        t->handle = -1;
    }
    return ok;
}

bool temp_place(Folder dir, TempFile* t, const char* name, bool keep_previous, int* error) {
    if (t->state == temp_open) {
        bool named = link_open_file(dir, t, name);
        *error = errno;
        // Its data was flushed already: a failed close loses nothing.
        close(static_cast<int>(t->handle));
        t->handle = -1;
        if (!named) {
            t->state = temp_gone;
            return false;
        }
        t->state = temp_named;
    }

    struct stat st;
    bool previous = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!previous && errno != ENOENT) {
        *error = errno;
        return false;
    }
    if (previous) {
        // Exchanging would move a directory standing there out of the way.
        if (S_ISDIR(st.st_mode)) {
            *error = EISDIR;
            return false;
        }
        if (keep_previous && renameat2(dir, t->name, dir, name, RENAME_EXCHANGE) == 0) {
            memcpy(t->kept, t->name, sizeof t->kept);
            t->name[0] = '\0';
            t->state = temp_exchanged;
            return true;
        }
        if (keep_previous && (!exchange_refused(errno) || !keep_aside(dir, name, t->kept))) {
            *error = errno;
            return false;
        }
    }
    if (renameat(dir, t->name, dir, name) != 0) {
        *error = errno;
        if (t->kept[0]) unlinkat(dir, t->kept, 0);  // the previous file is still in place
        t->kept[0] = '\0';
        return false;
    }
    t->name[0] = '\0';
    t->state = !previous ? temp_fresh : keep_previous ? temp_backed_up : temp_gone;
    return true;
}

bool temp_put_back(Folder dir, TempFile* t, const char* name, int* error) {
    bool ok = true;
    switch (t->state) {
    case temp_exchanged:
        ok = renameat2(dir, t->kept, dir, name, RENAME_EXCHANGE) == 0;
        if (ok) {
            // The new file is now at the hidden name, to be removed.
            memcpy(t->name, t->kept, sizeof t->name);
            t->kept[0] = '\0';
            t->state = temp_named;
        }
        break;
    case temp_backed_up:
        ok = renameat(dir, t->kept, dir, name) == 0;
        if (ok) {
            t->kept[0] = '\0';
            t->state = temp_gone;
        }
        break;
    case temp_fresh:
        ok = unlinkat(dir, name, 0) == 0;
        if (ok) t->state = temp_gone;
        break;
    default: break;
    }
    if (!ok) *error = errno;
    return ok;
}

void temp_discard(Folder dir, TempFile* t, bool keep_previous) {
    if (t->handle >= 0) close(static_cast<int>(t->handle));
    t->handle = -1;
    if (t->name[0]) unlinkat(dir, t->name, 0);
    t->name[0] = '\0';
    if (t->kept[0] && !keep_previous) {
        unlinkat(dir, t->kept, 0);
        t->kept[0] = '\0';
    }
}

namespace {

sigset_t held_from;

}  // namespace

void stop_signals_hold() {
    // Every signal but those that cannot be held, those a bug raises (its
    // report must not wait), and job control.
    static const int not_held[] = {SIGKILL, SIGSTOP, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
                                   SIGSYS,  SIGABRT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
    sigset_t stop;
    sigfillset(&stop);
    for (int s : not_held) sigdelset(&stop, s);
    sigprocmask(SIG_BLOCK, &stop, &held_from);
}

void stop_signals_release() { sigprocmask(SIG_SETMASK, &held_from, nullptr); }

void write_stdout(const char* data, size_t len) { write_all(1, data, len); }

void write_stderr(const char* data, size_t len) { write_all(2, data, len); }

const char* error_text(int error) { return strerror(error); }

void platform_start() {
    // A reader of standard output that has gone, or a file-size limit, must
    // show as a failed write that the run can handle, not end the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}
