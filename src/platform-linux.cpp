// The platform layer on Linux: the kernel's own directory read, which hands
// over many entries per call with their types; temporary files without a
// name until they are placed. What it does as every Unix does is in
// platform-unix.cpp.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // O_TMPFILE, sync_file_range
#endif
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform-unix.h"

namespace {

// A directory entry as the kernel hands it to getdents64.
struct LinuxDirent {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Reads the folder from its start and delivers each entry that `rule`
// takes. The name's length costs one strlen: the kernel ends each name with
// a NUL but leaves the rest of the record's padding as the buffer held it.
template <typename Rule, typename Visitor>
ListStatus list_by(Folder dir, Rule rule, Visitor visit, void* context, int* error) {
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
            if (!rule.name_passes(e->name, len)) continue;
            const EntryKind kind = unix_entry_kind(e->type);
            if (!unix_entry_taken(dir, rule, e->name, len, kind)) continue;
            if (!unix_visit(visit, context, e->name, len, kind)) return list_stopped;
        }
    }
}

}  // namespace

// Every run lists by the wave rule: compiled into the loop, it passes over
// an entry that is not a wave file in a few instructions.
ListStatus folder_list_by(Folder dir, EntryRule rule, ListVisitor visit, void* context, int* error) {
    if (rule == wave_entry) return list_by(dir, WaveRule{}, visit, context, error);
    return list_by(dir, AnyRule{rule}, visit, context, error);
}

ListStatus folder_list_kinds(Folder dir, KindVisitor visit, void* context, int* error) {
    return list_by(dir, EveryRule{}, visit, context, error);
}

bool unix_flush(int fd) { return fsync(fd) == 0; }

bool temp_create(Folder dir, const char* hidden, const char* data, size_t len, TempFile* t,
                 int* error) {
    int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    UnixTempState state = temp_unnamed;
    if (fd < 0) {
        // Where unnamed files are refused, a named one; its errors are the
        // ones a user can act on.
        fd = openat(dir, hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        state = temp_named;
    }
    if (!unix_temp_fill(dir, hidden, fd, state, data, len, t, error)) return false;
    // Start the writing out now, so that the flush of the first file finds
    // every file's blocks already taken and commits them all at once.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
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
