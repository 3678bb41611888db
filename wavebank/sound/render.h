// What wavebank render plays: the waves and tables of a bank at notes,
// through the oscillator header that firmware uses and the levels that
// wavebank levels makes, so that a bank is heard as a program built with its
// levels plays it. A table plays at a frame position, or glides from one to
// another over each note, as a synth's position knob turns.
#ifndef WAVEBANK_RENDER_H
#define WAVEBANK_RENDER_H

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "sound/band_levels.h"
#include "sound/notes.h"

// What a name played stands for: a wave, or a table of frames.
struct Played {
    int wave = -1;
    int table = -1;
};

// The wave or table of `bank` a name stands for (any letter case, as
// wave_name takes it). A name that is both a wave and a table is the table
// when `positioned` (a frame position is given), else the wave, as it
// played before tables were. False when the bank has neither.
bool find_played(const Bank& bank, const char* name, bool positioned, Played* out);

// "table morph (16 frames) and waves saw, square": what a bank holds to be
// played, on one line. Frames are named by their table; a long list shows
// its first names and how many there are.
std::string playable_text(const Bank& bank);

// Why the levels of a table of `frames` frames, laid out as `plan` says,
// are more than render holds while the table plays, for a message after
// its name; "" when they fit.
std::string table_levels_refusal(int frames, const LevelPlan& plan);

// What is played: every one of `played` at each of `notes` in turn, each
// note `note_len` samples at `rate`, from the levels `plan` lays out.
struct Rendering {
    std::vector<Played> played;
    std::vector<Note> notes;  // each below the Nyquist frequency
    double rate = 48000;
    size_t note_len = 0;
    LevelPlan plan;
    // A table's frame position at a note's first sample and at its last.
    double from = 0, to = 0;
};

// Takes samples[0..n) after those it took before; false when they could
// not be written, which stops the rendering.
typedef std::function<bool(const short* samples, size_t n)> TakeSamples;

// Plays `r` from the bank's values (`wave_values`, wave after wave,
// bank.length each), handing the samples to `take` a part at a time, so
// that what is held does not grow with what is played: one name's levels
// at a time (a table's frames all at once, within table_levels_refusal's
// bound). Each note starts at phase 0 and fades in and out, so that it does
// not click. False when `take` failed, or when the levels' transforms
// could not be allocated, which clears *transformed.
bool render_notes(const Bank& bank, const std::vector<short>& wave_values, const Rendering& r,
                  const TakeSamples& take, bool* transformed);

#endif
