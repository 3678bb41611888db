// wavebank's system calls on Linux and any POSIX system.
#include "system.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

bool folder_make(const char* path, int* error) {
    if (mkdir(path, 0777) == 0) return true;
    *error = errno;
    return false;
}

void folder_unmake(const char* path) { rmdir(path); }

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
