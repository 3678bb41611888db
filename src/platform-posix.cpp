// The platform layer for any Unix that is not Linux (macOS, the BSDs):
// POSIX.1-2008 calls and flock only, so that it builds wherever those are.
// Temporaries have a name from the start; the previous file is kept as a
// second link. On macOS two things are better than POSIX gives: the flush
// reaches the disk itself, and two names can be exchanged; each sits in a
// small function of its own below.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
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

}  // namespace

// Read through a descriptor of its own, opened from the folder's: readdir
// owns the descriptor it reads, and the folder's must stay open after.
ListStatus folder_list(Folder dir, ListVisitor visit, void* context, int* error) {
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
        if (!unix_is_wave(dir, e->d_name, len, listed_kind(e))) continue;
        if (!visit(context, e->d_name, len)) {
            status = list_stopped;
            break;
        }
    }
    closedir(d);
    return status;
}

namespace {

enum TempState {
    temp_named,      // written under t->name, not in place
    temp_fresh,      // in place; no file stood there
    temp_exchanged,  // in place; the previous file is at t->kept
    temp_backed_up,  // in place; a link to (or copy of) the previous file is at t->kept
    temp_gone,       // nothing of it is left to remove
};

// macOS: fsync hands the data to the drive, whose cache may still lose it;
// F_FULLFSYNC asks the drive to write it out. File systems that refuse it
// (some network and FAT ones) get the plain fsync.
#if defined(__APPLE__) && defined(F_FULLFSYNC)
bool flush_to_platter(int fd) {
    if (fcntl(fd, F_FULLFSYNC) != -1) return true;
    return fsync(fd) == 0;
}
#else
bool flush_to_platter(int fd) { return fsync(fd) == 0; }
#endif

// macOS 10.12 and later: the two names exchanged at once, so that the
// previous file is kept without a second link. False with errno ENOTSUP
// where the system or file system cannot.
#if defined(__APPLE__) && defined(RENAME_SWAP)
bool swap_names(Folder dir, const char* a, const char* b) {
    return renameatx_np(dir, a, dir, b, RENAME_SWAP) == 0;
}
#else
bool swap_names(Folder, const char*, const char*) {
    errno = ENOTSUP;
    return false;
}
#endif

bool swap_refused(int e) { return e == ENOTSUP || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

}  // namespace

bool unix_flush_file(int fd) { return flush_to_platter(fd); }

bool temp_create(Folder dir, const char* name, const char* data, size_t len, TempFile* t,
                 int* error) {
    t->name[0] = t->kept[0] = '\0';
    t->state = temp_gone;
    // POSIX has no file without a name: this one is named from the start,
    // and stop signals are held meanwhile (see replace.h).
    int fd = unix_create_hidden(dir, name, t->name, false, 0666);
    bool ok = fd >= 0 && unix_write_all(fd, data, len);
    if (!ok) {
        *error = errno;
        if (fd >= 0) close(fd);
        if (t->name[0]) unlinkat(dir, t->name, 0);
        t->name[0] = '\0';
        t->handle = -1;
        return false;
    }
    t->handle = fd;
    t->state = temp_named;
    return true;
}

bool temp_flush(TempFile* t, int* error) {
    int fd = static_cast<int>(t->handle);
    bool ok = flush_to_platter(fd);
    if (!ok) *error = errno;
    // Named, it needs no descriptor to be placed by.
    if (close(fd) != 0 && ok) {
        ok = false;
        *error = errno;
    }
    t->handle = -1;
    return ok;
}

bool temp_place(Folder dir, TempFile* t, const char* name, bool keep_previous, int* error) {
    if (t->state != temp_named) {
        *error = EINVAL;
        return false;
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
        if (keep_previous && swap_names(dir, t->name, name)) {
            memcpy(t->kept, t->name, sizeof t->kept);
            t->name[0] = '\0';
            t->state = temp_exchanged;
            return true;
        }
        if (keep_previous && (!swap_refused(errno) || !unix_keep_aside(dir, name, t->kept))) {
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
        ok = swap_names(dir, t->kept, name);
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
    unix_temp_discard(dir, t, keep_previous);
}
