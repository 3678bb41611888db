// The words after the program's name on semihosting's command line, for the
// benches that run on QEMU's boards (bench/firmware_cost.cpp,
// bench/fir_cost.cpp): `line` filled, its first word after the name
// returned, or nullptr where the host gives no command line.
#ifndef WAVETAB_BENCH_BOARD_WORDS_H
#define WAVETAB_BENCH_BOARD_WORDS_H

#include "board.h"  // examples/firmware: semihosting()

inline const char* board_words(char* line, int size) {
    constexpr int sys_get_cmdline = 0x15;
    struct {
        char* text;
        int size;
    } request = {line, size - 1};
    if (semihosting(sys_get_cmdline, &request) != 0) return nullptr;
    const char* p = line;
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    return p;
}

#endif
