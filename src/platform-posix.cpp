// The platform layer for any Unix that is not Linux (macOS, the BSDs):
// POSIX.1-2008 calls and flock only, so that it builds wherever those are;
// what it shares with Linux is in platform-unix.cpp. A file being written
// has its hidden name from the start, as POSIX has no file without one. On
// macOS the flush asks more than fsync, in a small function of its own.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "platform-unix.h"

namespace {

// What the listing says of an entry, where the system says anything.
EntryKind listed_kind(const dirent* e) {
#ifdef DT_UNKNOWN
    return unix_entry_kind(e->d_type);
#else
    (void)e;
    return entry_unknown;
#endif
}

// Read through a descriptor of its own, opened from the folder's: readdir
// owns the descriptor it reads, and the folder's must stay open after.
template <typename Rule, typename Visitor>
ListStatus list_by(Folder dir, Rule rule, Visitor visit, void* context, int* error) {
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        *error = errno;
        if (fd >= 0) close(fd);
        return list_failed;
    }
    ListStatus status = list_done;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (!e) {
            if (errno != 0) {
                *error = errno;
                status = list_failed;
            }
            break;
        }
        size_t len = strlen(e->d_name);
        if (!rule.name_passes(e->d_name, len)) continue;
        const EntryKind kind = listed_kind(e);
        if (!unix_entry_taken(dir, rule, e->d_name, len, kind)) continue;
        if (!unix_visit(visit, context, e->d_name, len, kind)) {
            status = list_stopped;
            break;
        }
    }
    closedir(d);
    return status;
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

// macOS: fsync hands the data to the drive, whose cache may still lose it
// at a power cut; F_FULLFSYNC has the drive write it out. File systems that
// refuse it (some network and FAT ones) get the plain fsync.
#if defined(__APPLE__) && defined(F_FULLFSYNC)
bool unix_flush(int fd) { return fcntl(fd, F_FULLFSYNC) != -1 || fsync(fd) == 0; }
#else
bool unix_flush(int fd) { return fsync(fd) == 0; }
#endif

bool temp_create(Folder dir, const char* hidden, const char* data, size_t len, TempFile* t,
                 int* error) {
    int fd = openat(dir, hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return unix_temp_fill(dir, hidden, fd, temp_named, data, len, t, error);
}

// Named from the start and closed by its flush: nothing is left to do but
// what temp_name promises of a file whose flush failed, to close it.
bool temp_name(Folder, TempFile* t, const char*, int*) {
    temp_close(t);
    t->state = temp_closed;
    return true;
}
