// How clean a played note is, for tests that run a program as a reader
// would (the README's play.cpp): one second of 16-bit mono samples in the
// machine's byte order, as fwrite writes shorts, and the power off the
// harmonics of the note against the power on them, in dB, by wavebank's
// measure of a played note (measure_tone, harmonics.h).
//   measure_tone FILE RATE HZ    prints e.g. "-93.4"
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "sound/harmonics.h"

namespace {

// A whole positive number below `most`, or 0.
int positive(const char* text, long most) {
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    return *text && !*end && v > 0 && v < most ? static_cast<int>(v) : 0;
}

bool fail(const char* what, const char* reason) {
    fprintf(stderr, "measure_tone: %s: %s\n", what, reason);
    return false;
}

// Exactly `rate` samples of `path`: a second, no more and no less.
bool read_second(const char* path, int rate, std::vector<short>* x) {
    FILE* f = fopen(path, "rb");
    if (!f) return fail(path, strerror(errno));
    x->resize(static_cast<size_t>(rate) + 1);
    size_t got = fread(x->data(), sizeof(short), x->size(), f);
    bool error = ferror(f) != 0;
    fclose(f);
    if (error) return fail(path, "cannot read it");
    if (got != static_cast<size_t>(rate)) return fail(path, "not one second of 16-bit samples at that rate");
    x->pop_back();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rate = argc == 4 ? positive(argv[2], 1000000) : 0;
    int hz = argc == 4 ? positive(argv[3], rate / 2 + 1) : 0;
    if (!rate || !hz) {
        fprintf(stderr, "usage: measure_tone FILE RATE HZ\n");
        return 2;
    }
    std::vector<short> x;
    if (!read_second(argv[1], rate, &x)) return 1;
    ToneMeasure m = measure_tone(x.data(), rate, hz);
    if (!(m.harmonic > 0)) {
        fail(argv[1], "silent at the note's harmonics");
        return 1;
    }
    if (printf("%.1f\n", m.off_harmonic_db()) < 0 || fflush(stdout) != 0) {
        fail("stdout", strerror(errno));
        return 1;
    }
    return 0;
}
