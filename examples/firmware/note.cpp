// A note as a synth's voice plays it: a wave found by name in a bank with
// band-limited levels, through the oscillator header, which picks the level
// from the pitch. What it prints is the same on the board and on this
// machine: a hash of every sample's exact float value, and a stretch of the
// 16-bit samples as wavebank render writes them.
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

// Half away from zero, limited to 16 bits, as wavebank render rounds. In
// double, where v + 0.5 could round but truncation is exact.
short to_sample(float f) {
    double v = f;
    if (!(v < 32767)) return 32767;
    if (v <= -32768) return -32768;
    int t = static_cast<int>(v);
    double rest = v - t;
    if (rest >= 0.5) ++t;
    if (rest <= -0.5) --t;
    return static_cast<short>(t);
}

const char* hex(uint32_t v, char (&room)[24]) {
    char* p = room;
    *p++ = '0';
    *p++ = 'x';
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[(v >> shift) & 15];
    *p = '\0';
    return room;
}

// FNV-1a over the bytes of each sample's bit pattern, low byte first.
uint32_t hash_sample(uint32_t h, float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    for (int k = 0; k < 4; ++k) {
        h ^= (bits >> (8 * k)) & 0xff;
        h *= 16777619u;
    }
    return h;
}

void play(void (*put)(const char*), int w, const char* name, int midi_note, double frequency) {
    using namespace levelled;
    char room[24];
    wavetab::Oscillator osc;
    // Level j of wave w is wave::level_index(w, j): the levels stand a fixed
    // number of values apart.
    const long stride = static_cast<long>(wave::level_index(w, 1) - wave::level_index(w, 0)) * wave_length;
    osc.set_wave(waves + wave::level_index(w, 0) * wave_length, wave_length, wave_levels, stride);
    osc.set_frequency(frequency, sample_rate);

    put("note ");
    put(decimal(midi_note, room));
    put(": ");
    put(name);
    put(" at ");
    put(decimal(static_cast<long>(frequency), room));
    put(" Hz from level ");
    put(decimal(osc.level(), room));
    put(" of ");
    put(decimal(wave_levels, room));
    put(" (");
    put(wavenames[wave::level_index(w, osc.level())]);
    put(")\n");

    short shown[shown_count];
    uint32_t h = 2166136261u;
    for (int i = 0; i < note_samples; ++i) {
        float v = osc.next();
        h = hash_sample(h, v);
        if (i >= shown_from && i < shown_from + shown_count) shown[i - shown_from] = to_sample(v);
    }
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
    // A4, and three octaves up, where the saw's upper levels take over.
    play(put, levelled::wave::saw, "saw", 69, 440);
    play(put, levelled::wave::saw, "saw", 105, 3520);
}
