// A bank as the compiler will see it: the wave files of a folder, listed by
// wavetab's own rules and in its table order, each read as the text that
// waves.cpp includes. wavebank check reports on it, wavebank plot draws it,
// and wavebank import looks at its output folder with it.
#ifndef WAVEBANK_BANK_H
#define WAVEBANK_BANK_H

#include <stddef.h>

#include <string>
#include <vector>

#include "bank/loudness.h"

struct BankWave {
    std::string file;         // its name in the folder
    std::string name;         // its wave name, as wavename.inc lists it
    bool parsed = false;      // its text is a plain list of at least one value
    size_t count = 0;         // how many values it holds, when parsed
    WaveLoudness loudness = {};   // when parsed
    int table = -1;           // the Bank::tables entry it is a frame of, or -1
    int frame = -1;           // its frame index there
};

// Something that makes the bank unfit for wavetab's table: a wave file whose
// name wavetab refuses, whose text is not a plain list of values, or whose
// length is not the bank's; or a folder without a wave file.
struct BankFinding {
    int wave;  // the table entry it concerns; -1 for the folder as a whole
    int line;  // the line of the wave file; 0 when no one line
    std::string reason;
};

// A wavetable: the frames of one multi-frame input, which import writes as
// waves named <name>_<k>, k the frame's index in decimal from 0, every k of
// one table as many digits long (morph_00 ... morph_15). A bank holds one
// where two or more waves share <name> and that width and one of them is
// frame 0; its frames are then entries first to first + frames - 1, in
// index order, none missing (a finding otherwise). Waves named so without a
// frame 0 (pulse_1, pulse_2) are plain waves.
struct BankTable {
    std::string name;  // <name>, as the wave names spell it
    int first = 0;     // the table entry of frame 0
    int frames = 0;    // its frame count: one more than its highest k
};

struct Bank {
    std::vector<BankWave> waves;        // in table order
    std::vector<BankTable> tables;      // in the table order of their first frames
    size_t length = 0;                  // the length most waves have; 0 when none was read
    std::vector<BankFinding> findings;  // by table order, then line
};

#endif
