// The level files that banks of older imports hold, and what to do with them.
#ifndef WAVEBANK_OLD_LEVELS_H
#define WAVEBANK_OLD_LEVELS_H

#include <string>

// A level file of the banks that import --levels once made: "~NN<file>",
// NN the level from 01 to 15 and <file> its wave's file. Returns the level,
// with *base that file, or 0. Banks hold no levels now (they are made at
// build time), so read_bank makes each such file a finding: played as a
// wave of its own, or left behind when its wave changed, it would be wrong.
int old_level_file(const std::string& file, std::string* base);

// What to do with a bank that holds such files.
extern const char* const old_levels_advice;

#endif
