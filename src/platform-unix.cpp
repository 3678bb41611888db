// The part of the platform layer that every Unix shares: POSIX.1-2008 calls
// and flock, which Linux, macOS and the BSDs all have.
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

EntryKind unix_entry_kind(unsigned char type) {
    switch (type) {
    case DT_REG: return entry_file;
    case DT_LNK: return entry_link;
    case DT_UNKNOWN: return entry_unknown;
    default: return entry_other;
    }
}

bool unix_leads_to_file(Folder dir, const char* name) {
    struct stat st;
    return fstatat(dir, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool unix_is_wave(Folder dir, const char* name, size_t len, EntryKind kind) {
    switch (wave_entry(name, len, kind)) {
    case entry_skip: return false;
    case entry_ask: return unix_leads_to_file(dir, name);
    case entry_take: break;
    }
    return true;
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

namespace {

// ".<name>.<pid>.<attempt>[.old]": hidden, and never ending in ".h", so that
// a temporary can neither be listed as a wave file nor be mistaken for one.
// False when it would not fit (a name longer than NAME_MAX can allow, as
// where names are counted in characters rather than bytes).
bool hidden_name(char* out, const char* name, unsigned attempt, bool old) {
    int n = snprintf(out, temp_name_max, ".%s.%ld.%u%s", name, static_cast<long>(getpid()),
                     attempt, old ? ".old" : "");
    return n > 0 && static_cast<size_t>(n) < temp_name_max;
}

// Keeps the file at `name` under a second name where links are refused: a
// copy, flushed like the outputs themselves.
bool copy_aside(Folder dir, const char* name, char* kept) {
    int from = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    struct stat st;
    int to = fstat(from, &st) == 0 ? unix_create_hidden(dir, name, kept, true, st.st_mode & 07777)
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
    if (ok) ok = unix_flush_file(to);
    int saved = errno;
    if (to >= 0 && close(to) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok && to >= 0) {
        unlinkat(dir, kept, 0);
        kept[0] = '\0';
    }
    close(from);
    errno = saved;
    return ok;
}

}  // namespace

int unix_create_hidden(Folder dir, const char* name, char* hidden, bool old, mode_t mode) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (!hidden_name(hidden, name, attempt, old)) {
            errno = ENAMETOOLONG;
            break;
        }
        int fd = openat(dir, hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    hidden[0] = '\0';
    return -1;
}

bool unix_keep_aside(Folder dir, const char* name, char* kept) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (!hidden_name(kept, name, attempt, true)) {
            kept[0] = '\0';
            errno = ENAMETOOLONG;
            return false;
        }
        if (linkat(dir, name, dir, kept, 0) == 0) return true;
        if (errno != EEXIST) break;
    }
    kept[0] = '\0';
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return false;
    return copy_aside(dir, name, kept);
}

void unix_temp_discard(Folder dir, TempFile* t, bool keep_previous) {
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

void write_stdout(const char* data, size_t len) { unix_write_all(1, data, len); }

void write_stderr(const char* data, size_t len) { unix_write_all(2, data, len); }

const char* error_text(int error) { return strerror(error); }

void platform_start() {
    // A reader of standard output that has gone, or a file-size limit, must
    // show as a failed write that the run can handle, not end the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}
