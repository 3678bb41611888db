// The platform layer on Linux: POSIX calls, and the kernel's own directory
// read, which hands over many entries per call with their types.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // renameat2
#endif
#include "platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool is_wave_name(const char* name, size_t len) {
    return name[0] != '.' && len >= 2 && name[len - 2] == '.' &&
           (name[len - 1] == 'h' || name[len - 1] == 'H');
}

// A directory entry as the kernel hands it to getdents64.
struct LinuxDirent {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};
constexpr size_t name_offset = offsetof(LinuxDirent, name);

// The name is zero-terminated and padded to the next 8 bytes, the padding
// not cleared: the terminator lies in the 8 bytes from `room - 8`, and the
// first zero byte there is it. Finding it a word at a time is most of the cost
// of a directory of many entries. Reads up to 7 bytes past a short record,
// which the slack after WaveSearch::entries allows.
size_t name_length(const LinuxDirent* e) {
    size_t room = e->reclen - name_offset;
    size_t from = room > 8 ? room - 8 : 0;
    unsigned long long w;
    memcpy(&w, e->name + from, 8);
    unsigned long long zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
    return from + static_cast<size_t>(__builtin_ctzll(zero)) / 8;
}

// Only links and file systems that do not report entry types cost a stat.
bool is_regular_file(int dir, const LinuxDirent* e) {
    if (e->type == DT_REG) return true;
    if (e->type != DT_LNK && e->type != DT_UNKNOWN) return false;
    struct stat st;
    return fstatat(dir, e->name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

SearchStatus search_next(WaveSearch* s) {
    if (s->fd < 0) return search_end;
    for (;;) {
        if (s->pos == s->end) {
            long n = syscall(SYS_getdents64, s->fd, s->entries, search_read_size);
            if (n <= 0) {
                s->error = n < 0 ? errno : 0;
                search_close(s);
                return n < 0 ? search_failed : search_end;
            }
            s->pos = 0;
            s->end = static_cast<size_t>(n);
        }
        const LinuxDirent* e = reinterpret_cast<const LinuxDirent*>(s->entries + s->pos);
        s->pos += e->reclen;
        size_t len = name_length(e);
        if (is_wave_name(e->name, len) && is_regular_file(s->fd, e)) {
            s->name = e->name;
            s->name_len = len;
            return search_found;
        }
    }
}

SearchStatus search_first(WaveSearch* s) {
    s->name = nullptr;
    s->name_len = 0;
    s->error = 0;
    s->pos = s->end = 0;
    s->fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s->fd < 0) {
        s->error = errno;
        return search_failed;
    }
    return search_next(s);
}

void search_close(WaveSearch* s) {
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
}

namespace {

// ".<name>.<pid>.<attempt>": hidden, and never ending in ".h", so that a
// temporary file can neither be listed as a wave file nor be mistaken for one.
constexpr size_t temp_name_max = 64;

void put_number(char** out, unsigned long v) {
    char digits[24];
    size_t n = 0;
    do digits[n++] = static_cast<char>('0' + v % 10); while (v /= 10);
    while (n) *(*out)++ = digits[--n];
}

void make_temp_name(char* out, const char* name, unsigned attempt) {
    *out++ = '.';
    for (const char* p = name; *p; ++p) *out++ = *p;
    *out++ = '.';
    put_number(&out, static_cast<unsigned long>(getpid()));
    *out++ = '.';
    put_number(&out, attempt);
    *out = '\0';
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

// Creates a fresh temporary file beside `name` holding `data`, closed.
// Mode 0666 less the umask, as a plain create would give.
bool write_temp(const OutputFile& f, char* temp, int* error) {
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        make_temp_name(temp, f.name, attempt);
        fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = errno;
        temp[0] = '\0';  // nothing of ours to remove
        return false;
    }
    bool ok = write_all(fd, f.data, f.len);
    if (!ok) *error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        *error = errno;
    }
    return ok;
}

// What became of the file that stood at an output's name.
enum Previous { previous_none, previous_kept, previous_replaced };

// Puts `temp` in place of `name`. The previous file, if any, is left under
// the temporary name (previous_kept) so that it can be put back.
bool put_in_place(const char* temp, const char* name, Previous* previous) {
    *previous = previous_none;
    struct stat st;
    if (fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Exchanging would move a directory standing there out of the way.
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (renameat2(AT_FDCWD, temp, AT_FDCWD, name, RENAME_EXCHANGE) == 0) {
            *previous = previous_kept;
            return true;
        }
        // File systems without the exchange can still replace, without a way back.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
        *previous = previous_replaced;
    } else if (errno != ENOENT) {
        return false;
    }
    return rename(temp, name) == 0;
}

void put_back(const char* temp, const char* name, Previous previous) {
    if (previous == previous_kept)
        renameat2(AT_FDCWD, temp, AT_FDCWD, name, RENAME_EXCHANGE);
    else if (previous == previous_none)
        unlink(name);
}


}  // namespace

bool replace_files(const OutputFile* files, int n, int* failed, int* error) {
    if (n > replace_files_max) {
        *failed = 0;
        *error = EINVAL;
        return false;
    }
    char temp[replace_files_max][temp_name_max + platform_name_max];
    Previous previous[replace_files_max] = {};
    for (int i = 0; i < n; ++i) temp[i][0] = '\0';

    // SIGINT, SIGTERM and SIGHUP wait until the temporary files are gone or
    // renamed: a run is never cut off with one of them left behind.
    sigset_t stop, old;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, &old);

    int i = 0;
    bool ok = true;
    for (; ok && i < n; ++i) ok = write_temp(files[i], temp[i], error);
    int placed = 0;
    if (ok) {
        for (i = 0; ok && i < n; ++i) {
            ok = put_in_place(temp[i], files[i].name, &previous[i]);
            if (ok) ++placed;
            else *error = errno;
        }
    }
    if (!ok) {
        *failed = i - 1;
        while (placed > 0) {
            --placed;
            put_back(temp[placed], files[placed].name, previous[placed]);
        }
    }
    // What is left under the temporary names is either a file not put in
    // place or a previous file replaced for good.
    for (int j = 0; j < n; ++j)
        if (temp[j][0] && (!ok || previous[j] == previous_kept)) unlink(temp[j]);

    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ok;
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
