// Band-limited levels: for each wave, copies that keep fewer and fewer of
// its harmonics, so that an oscillator plays every note from one whose
// harmonics stay clear of aliasing and still reach 18 kHz. They are build
// products, made from the bank's waves as its header is (wavebank levels,
// wavetab_generate LEVELS) or by render itself; the bank holds the waves
// alone.
//
// The plan of a wave of n values (level_plan) is the same for every wave of
// a bank; making one wave's levels (make_wave_levels) is a function of its
// values alone, so that any single-cycle frame can have them.
#ifndef WAVEBANK_BAND_LEVELS_H
#define WAVEBANK_BAND_LEVELS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "sound/notes.h"

#include <wavetab/oscillator.h>

#include "bank/bank.h"

enum class LevelSetting {
    full,     // every note bright to 18 kHz and clean, at 48 kHz
    compact,  // at most twice the wave's own values: low notes keep fewer harmonics
};

// Harmonics up to this fraction of the sample rate may sound: above Nyquist
// they fold back above 5/12 of the rate (20 kHz at 48 kHz), out of hearing.
constexpr double level_alias_limit = 7.0 / 12.0;
// Every harmonic up to this fraction of the rate is kept (18 kHz at 48 kHz).
constexpr double level_bright_limit = 3.0 / 8.0;

// The levels of a wave of n values: each level's top harmonic, length,
// highest increment (top 32 bits) and first value within the wave's run of
// levels, which takes `stride` values.
struct LevelPlan {
    std::vector<uint32_t> top, length, limit, start;
    uint32_t stride = 0;
    uint32_t wave_length = 0;  // n
    uint32_t wave_top = 0;     // the harmonics a wave of n values holds: n / 2
};

LevelPlan level_plan(size_t n, LevelSetting setting);

// The plan whose first level keeps harmonics 1 to `top` (held within the
// wave's n / 2), the levels after it as the full plan has them, each as
// many values as the B-spline needs to be clean: with a margin (the full
// plan's lengths), or `lean`, 12 values a period of a level's top harmonic
// above 16 harmonics, 16 below (-88.4 dB at the worst, docs/sound.md).
LevelPlan plan_from_top(size_t n, uint32_t top, bool lean);

// The flash the levels of `waves` waves laid out as `plan` takes: their
// values and the plan's four tables.
uint64_t plan_bytes(const LevelPlan& plan, uint32_t waves);

// Levels within a byte budget (wavebank levels --budget): the least budget
// for `waves` waves of n values is their own bytes.
uint64_t least_budget(size_t n, uint32_t waves);

// Into *out the brightest plan for `waves` waves of n values whose levels
// take at most `bytes` (plan_bytes): the first level keeps the most
// harmonics that fit, every level as long as the B-spline needs to be
// clean, with the full plan's margin where it fits, so that every note
// from some pitch up is bright and every note is clean. False for a budget
// below least_budget.
bool budget_plan(size_t n, uint32_t waves, uint64_t bytes, LevelPlan* out);

// Whether the level that plays frequency f at `rate` keeps every harmonic
// the wave holds up to 3/8 of the rate.
bool note_bright(const LevelPlan& plan, double f, double rate);

// One line per octave from A0 to A8 at `rate` (each A to the G# above):
// the highest harmonic below the Nyquist frequency that the levels keep
// of the wave at the octave's A, at
// what frequency, and whether its notes are bright (note_bright): every
// one, from which, or none ("dull").
std::string octave_report(const LevelPlan& plan, double rate);

// Levels of the wave values[0..n), laid out as `plan` (made for n) says,
// into out[0..plan.stride): each the wave's harmonics up to its top, taken
// from the wave's spectrum, with the interpolator's low-pass taken out.
// Where a level would pass full scale (a square's Gibbs overshoot), every
// level of the wave shares the one gain that fits, in *gain (1 when none
// needs it), so that every note of the wave is as loud. Returns false only
// when the transforms cannot be allocated.
bool make_wave_levels(const short* values, size_t n, const LevelPlan& plan, short* out, double* gain);

// The levels of waves of one length, laid out wave after wave as a
// firmware holds them in flash: a bank's, or a table's frames.
struct BankLevels {
    LevelPlan plan;
    uint32_t waves = 0;
    std::vector<short> values;  // waves * plan.stride
    std::vector<double> gain;   // per wave
    // A view the oscillator plays; valid while this object lives unchanged.
    wavetab::Levels view() const;
};

// The levels of `waves` waves of plan.wave_length values each, wave after
// wave from `values`, into *out, whose plan is set: its waves, values and
// gains. Returns false only when the transforms cannot be allocated.
bool make_levels(const short* values, uint32_t waves, BankLevels* out);

// What to say of the `notes` at `rate` that cannot be bright to 3/8
// of the rate: those whose level stops below a harmonic a wave of the plan
// holds (the compact setting), else those for which the wave itself holds
// too few (a short wave); "" when every note is bright. One line, naming
// the lowest and the highest such note.
std::string dull_notes_warning(const LevelPlan& plan, LevelSetting setting, const std::vector<Note>& notes,
                               double rate);

#endif
