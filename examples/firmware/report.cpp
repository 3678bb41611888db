#include "report.h"

#include "bank.hpp"
#include "wavename.inc"

// 24 bytes hold any long of 32 or 64 bits: a sign, up to 20 digits and the
// closing 0.
const char* decimal(long v, char (&room)[24]) {
    char* p = room + sizeof room;
    *--p = '\0';
    unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) *--p = '-';
    return p;
}

namespace {

void show_wave(void (*put)(const char*), int w) {
    char room[24];
    const short* s = waves + w * wave_length;
    long sum = 0;
    for (int i = 0; i < wave_length; ++i) sum += s[i];
    put(wavenames[w]);
    put(": sum ");
    put(decimal(sum, room));
    put(", first");
    for (int i = 0; i < 4 && i < wave_length; ++i) {
        put(" ");
        put(decimal(s[i], room));
    }
    put("\n");
}

}  // namespace

void report(void (*put)(const char*)) {
    char room[24];
    put(decimal(wave_count, room));
    put(" waves of ");
    put(decimal(wave_length, room));
    put(" values\n");
    for (int w = 0; w < wave_count; ++w) show_wave(put, w);
#ifdef FIRMWARE_WAVE
    // As a synth picks its oscillators: by name, with no look-up at run
    // time. A name the bank does not have fails to compile.
    put("by name: ");
    show_wave(put, wave::FIRMWARE_WAVE);
#endif
}
