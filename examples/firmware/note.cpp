// A note as a synth's voice plays it: a wave of a bank through its
// band-limited levels, made at build time, and the oscillator header, which
// picks the level from the pitch. Any bank: its first wave and its last,
// through the header's wave_count and wave_levels. Then one sweep: the
// bank's waves as the frames of one wavetable, from the first to the last,
// as a position knob read once a block moves it. What it
// prints is the same on the board and on this machine: a hash of every
// sample's exact value (a float's bits, or the fixed-point path's integer),
// and a stretch of the 16-bit samples as
// wavebank render writes them.
#include <stdint.h>
#include <string.h>

#include <wavetab/oscillator.h>

#include "levelled.hpp"
#include "report.h"
#include "wavename.inc"

namespace {

constexpr double sample_rate = 48000;
constexpr int note_samples = 4800;  // a tenth of a second
// A stretch past the fade that wavebank render puts at a note's start.
constexpr int shown_from = 1000;
constexpr int shown_count = 32;

const char* hex(uint32_t v, char (&room)[24]) {
    char* p = room;
    *p++ = '0';
    *p++ = 'x';
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[(v >> shift) & 15];
    *p = '\0';
    return room;
}

// The oscillators the notes play through: float, or, with NOTE_OSCILLATOR
// FIXED (CMakeLists.txt), the fixed-point classes, which a chip without an
// FPU plays in integers alone. Both have the same setters; next() gives a
// float or an integer on the 16-bit scale, which the two functions below
// take either way.
#ifdef NOTE_FIXED
using Voice = wavetab::FixedOscillator;
using Sweep = wavetab::FixedTableOscillator;
#else
using Voice = wavetab::Oscillator;
using Sweep = wavetab::TableOscillator;
#endif

// A sample's bits: a float's exact bit pattern, an integer's value. Each
// path uses one of each pair.
[[maybe_unused]] uint32_t sample_bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}
template <class Integer>
uint32_t sample_bits(Integer v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// A sample as the 16-bit sample wavebank render writes of it.
[[maybe_unused]] short shown_sample(float v) { return wavetab::to_sample(v); }
template <class Integer>
short shown_sample(Integer v) {
    return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// FNV-1a over the bytes of each sample's bits, low byte first.
template <class Sample>
uint32_t hash_sample(uint32_t h, Sample v) {
    const uint32_t bits = sample_bits(v);
    for (int k = 0; k < 4; ++k) {
        h ^= (bits >> (8 * k)) & 0xff;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

#ifdef NOTE_SHARES_TABLE
// The program's own table (report.cpp's), which the notes' bank is: one
// table in flash, not two alike (CMakeLists.txt).
extern NOTE_TABLE_CONST short waves[];
#endif

namespace levelled {
namespace {

#ifndef NOTE_WITHOUT_LEVELS
// The levels each wave has, and the one place that hands a wave to the
// oscillator: wave w (wave::<name>, or 0 to wave_count - 1) through the
// levels made at build time (wave_levels, declared by the header).
int level_count() { return static_cast<int>(wave_levels.count); }
void set_voice(Voice& osc, int w) { osc.set_wave(wave_levels, w); }
// The top harmonic of the level that osc plays.
long level_top(const Voice& osc) { return static_cast<long>(wave_levels.top[osc.level()]); }
// Every wave of the bank as the frames of one table: the waves of a bank
// share its plan of levels, as a table's frames do.
bool set_sweep(Sweep& osc) { return osc.set_table(wave_levels, 0, wave_count); }
#else
// NOTE_LEVELS NONE: the wave itself, whose top harmonic is half its length.
int level_count() { return 1; }
#ifdef NOTE_SHARES_TABLE
const short* const values = ::waves;
#else
const short* const values = waves;
#endif
void set_voice(Voice& osc, int w) { osc.set_wave(values + static_cast<long>(w) * wave_length, wave_length); }
long level_top(const Voice&) { return wave_length / 2; }
// A table is played through levels only.
bool set_sweep(Sweep&) { return false; }
#endif

}  // namespace
}  // namespace levelled

namespace {

void report_samples(void (*put)(const char*), uint32_t h, const short (&shown)[shown_count]);

void play(void (*put)(const char*), int w, int midi_note, double frequency) {
    using levelled::wavenames;
    char room[24];
    Voice osc;
    levelled::set_voice(osc, w);
    osc.set_frequency(frequency, sample_rate);

    put("note ");
    put(decimal(midi_note, room));
    put(": ");
    put(wavenames[w]);
    put(" at ");
    put(decimal(static_cast<long>(frequency), room));
    put(" Hz from level ");
    put(decimal(osc.level(), room));
    put(" of ");
    put(decimal(levelled::level_count(), room));
    put(" (harmonics 1 to ");
    put(decimal(levelled::level_top(osc), room));
    put(")\n");

    short shown[shown_count];
    uint32_t h = 2166136261u;
    for (int i = 0; i < note_samples; ++i) {
        const auto v = osc.next();
        h = hash_sample(h, v);
        if (i >= shown_from && i < shown_from + shown_count) shown[i - shown_from] = shown_sample(v);
    }
    report_samples(put, h, shown);
}

// The first wave to the last at 440 Hz over a note's samples: the position
// knob read every 48 samples (a millisecond), the oscillator gliding to
// each reading over the block, one step a sample.
void sweep(void (*put)(const char*)) {
    using levelled::wavenames;
    char room[24];
    Sweep osc;
    if (!levelled::set_sweep(osc)) return;
    osc.set_frequency(440, sample_rate);
    const int last = osc.frames() - 1;

    put("sweep: ");
    put(wavenames[0]);
    put(" to ");
    put(wavenames[last]);
    put(" at 440 Hz, position 0 to ");
    put(decimal(last, room));
    put(" of ");
    put(decimal(osc.frames(), room));
    put(" frames, level ");
    put(decimal(osc.level(), room));
    put("\n");

    constexpr int block = 48;
    short shown[shown_count];
    uint32_t h = 2166136261u;
    for (int i = 0; i < note_samples; i += block) {
        osc.glide_position(static_cast<float>(last) * static_cast<float>(i + block) / note_samples, block);
        for (int k = i; k < i + block; ++k) {
            const auto v = osc.next();
            h = hash_sample(h, v);
            if (k >= shown_from && k < shown_from + shown_count) shown[k - shown_from] = shown_sample(v);
        }
    }
    report_samples(put, h, shown);
    put("  position at the end: ");
    put(decimal(static_cast<long>(osc.position()), room));
    put("\n");
}

// A played stretch's count, rate and hash, and the samples shown.
void report_samples(void (*put)(const char*), uint32_t h, const short (&shown)[shown_count]) {
    char room[24];
    put("  ");
    put(decimal(note_samples, room));
    put(" samples at ");
    put(decimal(static_cast<long>(sample_rate), room));
    put(" Hz, hash ");
    put(hex(h, room));
    put("\n  samples ");
    put(decimal(shown_from, room));
    put(" to ");
    put(decimal(shown_from + shown_count - 1, room));
    put(":");
    for (short s : shown) {
        put(" ");
        put(decimal(s, room));
    }
    put("\n");
}

}  // namespace

void play_notes(void (*put)(const char*)) {
    // A4, and three octaves up, where a saw's upper levels take over; the
    // first wave, then the last.
    const int last = levelled::wave_count - 1;
    for (int w = 0;; w = last) {
        play(put, w, 69, 440);
        play(put, w, 105, 3520);
        if (w == last) break;
    }
    sweep(put);
}
