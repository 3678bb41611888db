// The part of the platform layer that every Unix shares: POSIX.1-2008 calls
// and flock.
#include "platform-unix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool unix_fail(int* error) {
    *error = errno;
    return false;
}

bool unix_write_all(int fd, const char* data, size_t len) {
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

bool folder_open(const char* path, Folder* out, int* error) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return unix_fail(error);
    *out = fd;
    return true;
}

void folder_close(Folder dir) { close(dir); }

bool folder_open_in(Folder parent, const char* name, Folder* out, int* error) {
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return unix_fail(error);
    *out = fd;
    return true;
}

namespace {

EntryVerdict any_entry(const char* name, size_t len, EntryKind) {
    bool dots = (len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.');
    return dots ? entry_skip : entry_take;
}

bool found_one(void*, const char*, size_t) { return false; }

// Whether the open folder is one this process made a moment ago: a folder,
// of the user the run is, with nothing in it. Anyone who could put another
// there (a folder of theirs, or one of the running user's moved in) makes
// it fail one of the three.
bool made_by_us(Folder dir, int* error) {
    struct stat st;
    if (fstat(dir, &st) != 0) return unix_fail(error);
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        *error = EEXIST;
        return false;
    }
    ListStatus listed = folder_list_by(dir, any_entry, found_one, nullptr, error);
    if (listed == list_failed) return false;
    if (listed == list_stopped) *error = EEXIST;
    return listed == list_done;
}

}  // namespace

// A name made is opened again by name, as POSIX makes a folder and hands
// back nothing of it: the open refuses a link, and what it reaches must be
// the new folder, or the run stops.
bool folder_make_in(Folder parent, const char* name, Folder* out, int* error) {
    if (mkdirat(parent, name, 0777) != 0) return unix_fail(error);
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // What stands there now is not what was made: a link (ELOOP, or
        // EMLINK on FreeBSD), something else, or nothing.
        *error = errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EMLINK ? EEXIST : errno;
        return false;
    }
    if (!made_by_us(fd, error)) {
        close(fd);
        return false;
    }
    *out = fd;
    return true;
}

bool folder_id(Folder dir, EntryId* id, int* error) {
    struct stat st;
    if (fstat(dir, &st) != 0) return unix_fail(error);
    *id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

bool entry_id(Folder dir, const char* name, EntryId* id, int* error) {
    struct stat st;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return unix_fail(error);
    *id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

// On the folder's own descriptor: no lock file appears, and a lock dies
// with its process, however that ends.
bool folder_lock(Folder dir, int* error) {
    while (flock(dir, LOCK_EX) != 0) {
        if (errno != EINTR) return unix_fail(error);
    }
    return true;
}

bool folder_sync(Folder dir, int* error) { return unix_flush(dir) || unix_fail(error); }

bool unix_entry_leads_to_file(Folder dir, const char* name) {
    struct stat st;
    return fstatat(dir, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool entry_reached(Folder dir, const char* name, EntryType* type, EntryId* id, int* error) {
    struct stat st;
    if (fstatat(dir, name, &st, 0) != 0) {
        if (errno != ENOENT) return unix_fail(error);
        *type = entry_type_none;
        return true;
    }
    *type = S_ISREG(st.st_mode) ? entry_type_file : S_ISDIR(st.st_mode) ? entry_type_folder : entry_type_other;
    *id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

namespace {

// A copy of the file at `name` under `kept`, for a file system that refuses
// a second link. Written under a name of its own and renamed once whole and
// flushed, so that `kept` never names a part of it.
bool copy_aside(Folder dir, const char* name, const char* kept, int* error) {
    char part[temp_name_max + 8];
    snprintf(part, sizeof part, "%s.part", kept);
    int from = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0) return unix_fail(error);
    // A part left by a stopped copy, or put there by someone else (a link
    // to a file elsewhere, say), goes first: the copy is only ever written
    // into a file it has just made.
    struct stat st;
    int to = fstat(from, &st) == 0 && (unlinkat(dir, part, 0) == 0 || errno == ENOENT)
                 ? openat(dir, part, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          st.st_mode & 07777)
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
        ok = unix_write_all(to, buf, static_cast<size_t>(n));
    }
    if (ok) ok = unix_flush(to);
    *error = errno;
    if (to >= 0 && close(to) != 0 && ok) ok = unix_fail(error);
    if (ok && renameat(dir, part, dir, kept) != 0) ok = unix_fail(error);
    if (!ok && to >= 0) unlinkat(dir, part, 0);
    close(from);
    return ok;
}

}  // namespace

bool entry_type(Folder dir, const char* name, EntryType* type, int* error) {
    Owner owner;
    return entry_owner(dir, name, type, &owner, error);
}

bool folder_owners_only(Folder dir, bool* only, Owner* owner, int* error) {
    struct stat st;
    if (fstat(dir, &st) != 0) return unix_fail(error);
    *only = (st.st_mode & S_ISVTX) != 0;
    *owner = st.st_uid;
    return true;
}

bool entry_owner(Folder dir, const char* name, EntryType* type, Owner* owner, int* error) {
    struct stat st;
    *owner = 0;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return unix_fail(error);
        *type = entry_type_none;
        return true;
    }
    *type = S_ISREG(st.st_mode) ? entry_type_file
            : S_ISDIR(st.st_mode) ? entry_type_folder
                                  : entry_type_other;
    *owner = st.st_uid;
    return true;
}

bool owner_privileged(Owner owner) { return owner == 0; }

bool entry_rename(Folder dir, const char* from, const char* to, int* error) {
    return renameat(dir, from, dir, to) == 0 || unix_fail(error);
}

bool entry_keep(Folder dir, const char* name, const char* kept, int* error) {
    if (linkat(dir, name, dir, kept, 0) == 0) return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
        return unix_fail(error);
    return copy_aside(dir, name, kept, error);
}

bool entry_remove(Folder dir, const char* name, int* error) {
    return unlinkat(dir, name, 0) == 0 || unix_fail(error);
}

bool file_read(Folder dir, const char* name, char* buf, size_t cap, size_t* len, Owner* owner,
               int* error) {
    *len = 0;
    *owner = 0;
    // Not waiting: a FIFO put at the name must not hold the run (and its
    // lock) until someone writes into it.
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return unix_fail(error);
    struct stat st;
    int not_file = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (not_file != 0) {
        *error = not_file;
        close(fd);
        return false;
    }
    *owner = st.st_uid;
    size_t got = 0;
    bool ok = true;
    for (;;) {
        // One byte past the room tells a file that does not fit.
        char extra;
        ssize_t n = got < cap ? read(fd, buf + got, cap - got) : read(fd, &extra, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = unix_fail(error);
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

bool unix_temp_fill(Folder dir, const char* hidden, int fd, UnixTempState state, const char* data,
                    size_t len, TempFile* t, int* error) {
    t->state = state;
    bool ok = fd >= 0 && unix_write_all(fd, data, len);
    *error = errno;
    if (!ok && fd >= 0) {
        close(fd);
        if (state == temp_named) unlinkat(dir, hidden, 0);
        fd = -1;
    }
    t->handle = fd;
    return ok;
}

bool temp_append(TempFile* t, const char* data, size_t len, int* error) {
    return unix_write_all(static_cast<int>(t->handle), data, len) || unix_fail(error);
}

bool temp_flush(TempFile* t, int* error) {
    int fd = static_cast<int>(t->handle);
    if (!unix_flush(fd)) return unix_fail(error);
    if (t->state != temp_named) return true;
    // Named, it needs no descriptor to be placed by.
    t->handle = -1;
    t->state = temp_closed;
    return close(fd) == 0 || unix_fail(error);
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

void write_stdout(const char* data, size_t len) { unix_write_all(1, data, len); }

void write_stderr(const char* data, size_t len) { unix_write_all(2, data, len); }

const char* error_text(int error) { return strerror(error); }

void platform_start() {
    // A reader of standard output that has gone, or a file-size limit, must
    // show as a failed write that the run can handle, not end the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}
