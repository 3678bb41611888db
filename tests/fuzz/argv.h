// A fuzz input as a command line: the bytes split at NUL into arguments,
// each a string of its own on the heap, so that a read past the end of one
// is seen. argv[0] is the program's name and argv[argc] is null, as exec
// gives them.
#ifndef WAVETAB_FUZZ_ARGV_H
#define WAVETAB_FUZZ_ARGV_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

struct FuzzArgv {
    std::vector<char*> argv;

    FuzzArgv(const char* program, const uint8_t* data, size_t size) {
        argv.push_back(copy(program, strlen(program)));
        const char* p = reinterpret_cast<const char*>(data);
        size_t start = 0;
        // A trailing NUL ends the last argument rather than starting one.
        for (size_t i = 0; i < size; ++i) {
            if (p[i] == '\0') {
                argv.push_back(copy(p + start, i - start));
                start = i + 1;
            }
        }
        if (start < size) argv.push_back(copy(p + start, size - start));
        argv.push_back(nullptr);
    }
    ~FuzzArgv() {
        for (char* a : argv) free(a);
    }
    FuzzArgv(const FuzzArgv&) = delete;
    FuzzArgv& operator=(const FuzzArgv&) = delete;

    int argc() const { return static_cast<int>(argv.size()) - 1; }
    char** data() { return argv.data(); }

    static char* copy(const char* s, size_t n) {
        char* c = static_cast<char*>(malloc(n + 1));
        memcpy(c, s, n);
        c[n] = '\0';
        return c;
    }
};

#endif
