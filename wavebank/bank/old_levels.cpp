/*
 * Recognises the level files that older imports left in a bank, and says what to do with them.
 */
#include "bank/old_levels.h"

const char* const old_levels_advice =
    "banks hold no level files now: delete the ~NN files (rm <bank>/~[0-9][0-9]*) and make the levels at "
    "build time (wavebank levels, or LEVELS in wavetab_generate)";

int old_level_file(const std::string& file, std::string* base) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "~05saw" gives level 5 with base "saw"; needing four bytes leaves a base of at least one
    // byte.
    if (file.size() < 4 || file[0] != '~' || !digit(file[1]) || !digit(file[2])) return 0;
    int level = (file[1] - '0') * 10 + (file[2] - '0');
    if (level < 1 || level > 15) return 0;
    *base = file.substr(3);
    return level;
}
