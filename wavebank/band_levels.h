// Band-limited levels: for each wave, copies one octave apart, so that an
// oscillator can play every note from a copy whose harmonics all stay below
// the Nyquist frequency. Level 0 is the wave itself; level j keeps
// harmonics 1 to (LENGTH/2) >> j, the last level the fundamental alone
// (wavetab::level_count gives how many there are).
//
// A level is an ordinary wave file of the bank's length, named
// "~NN<file>": "~", the level as two digits (01 to 15), and the full name
// of the level-0 file, so that "saw.h" has "~01saw.h" to "~10saw.h". In
// wavetab's byte order every level file sorts after every wave name that
// starts below "~", and the files of one level sort as their level-0
// files do, so the table holds all full-band waves first, then all first
// levels in the same order, and so on: level j of full-band wave w is
// entry w + j * W, W the number of full-band waves.
#ifndef WAVEBANK_BAND_LEVELS_H
#define WAVEBANK_BAND_LEVELS_H

#include <stddef.h>

#include <string>
#include <vector>

#include "bank_reader.h"

// The file name of level `level` (1 to 15) of the wave file `file`.
std::string level_file_name(int level, const std::string& file);

// The level of a file so named (1 to 15), with the level-0 file's name in
// *base; 0 for a file that is no level.
int level_of_file(const std::string& file, std::string* base);

// Whether a wave file so named sorts before every level file, as a
// full-band wave of a levelled bank must.
bool sorts_before_levels(const std::string& file);

// Levels 1 to level_count(n) - 1 of the wave values[0..n), quantised like
// an import, one vector each in *levels. Band-limiting a wave raises its
// peak (the Gibbs overshoot of a square is 9%, its fundamental alone 27%);
// where a level would go past full scale, all levels from 1 share the one
// gain that fits them, in *gain (1 when none needs it), so that every
// note of the wave keeps the same loudness. Returns false only when the
// transform cannot be allocated.
bool make_band_levels(const short* values, size_t n, std::vector<std::vector<short>>* levels, double* gain);

// For wavebank import --levels: the level waves of the wave named
// `wave_name` (its file without ".h") holding `values`, each named by
// level_file_name, in *levels. Sets *note, for a note to the user, when the
// levels were scaled down to fit. Returns false with *reason when the wave
// cannot have levels (its name sorts among them, or is too long for them)
// or memory runs out.
struct LevelWave {
    std::string name;  // without ".h"
    std::vector<short> values;
};
bool band_level_waves(const std::string& wave_name, const std::vector<short>& values,
                      std::vector<LevelWave>* levels, std::string* note, std::string* reason);

// How a bank holds its levels.
struct LevelLayout {
    bool levelled = false;  // it has a level file
    int levels = 1;         // levels per wave (1 without levels)
    int waves = 0;          // full-band waves, "noise" aside; level j of wave w is entry w + j * waves
};

LevelLayout band_level_layout(const Bank& bank);

// The lines that wavebank header adds for a bank's levels, C++17:
// "constexpr int wave_levels = N;" and, inside namespace wave, a constexpr
// level_index(w, j) giving the table entry of level j of wave w.
std::string level_header_text(const LevelLayout& layout);

// What check finds wrong with a levelled bank: a full-band wave without
// all its levels, a level of no wave or beyond the levels of the bank's
// length, a wave that sorts among the level files. Adds them to
// bank->findings, kept in table order. A bank without levels has none.
void add_band_level_findings(Bank* bank);

// For a verb that plays or writes a bank whole: the bank of `dir` and its
// values (read_bank_table). False, with *line the message to say after
// "wavebank: ", when the folder cannot be read or check would refuse it.
bool read_whole_bank(const char* dir, Bank* bank, std::vector<short>* table, std::string* line);

#endif
