// A file in memory that a target fills with each input, for readers that
// open a path or take a descriptor: a memfd, named through /proc.
#ifndef WAVETAB_FUZZ_MEMORY_FILE_H
#define WAVETAB_FUZZ_MEMORY_FILE_H

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "finding.h"

struct MemoryFile {
    int fd = -1;
    char path[64] = "";
};

// Made once, at the target's start; the run cannot go on without it.
inline MemoryFile memory_file_made(const char* target, const char* name) {
    MemoryFile m;
    m.fd = memfd_create(name, MFD_CLOEXEC);
    if (m.fd < 0) fuzz_finding(target, std::string("memfd_create: ") + strerror(errno));
    snprintf(m.path, sizeof m.path, "/proc/self/fd/%d", m.fd);
    return m;
}

// The file's bytes become data[0..size).
inline void memory_file_fill(const char* target, const MemoryFile& m, const void* data, size_t size) {
    if (ftruncate(m.fd, 0) != 0 || pwrite(m.fd, data, size, 0) != static_cast<ssize_t>(size))
        fuzz_finding(target, std::string("cannot fill the memory file: ") + strerror(errno));
}

#endif
