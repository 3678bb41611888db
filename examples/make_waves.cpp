// Writes the bundled single-cycle waveforms into a folder, one wave file
// each, in the layout wavebank import writes.
//   make_waves <folder>
#include <math.h>
#include <stdio.h>

#include <string>

#include "bank/wave_writer.h"

#include "wave_length.h"

namespace {

constexpr double pi = 3.14159265358979323846;
// Full scale for a shape's range of -1 to 1, so samples stay within -32767 to 32767.
constexpr double peak = 32767.0;

double sine(double phase) { return sin(2 * pi * phase); }
// At phase 0 it is -1, at 0.25 it is 0, at 0.5 it is +1, and at 0.75 it is back to 0.
double triangle(double phase) { return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; }
double square(double phase) { return phase < 0.5 ? 1 : -1; }
double saw(double phase) { return 2 * phase - 1; }
double pulse(double phase) { return phase < 0.25 ? 1 : -1; }
// A drawbar organ: fundamental, octave and twelfth.
double organ(double phase) {
    // Dividing by 1.75, the sum of the three amplitudes, keeps the result within -1 to 1.
    return (sine(phase) + 0.5 * sine(2 * phase) + 0.25 * sine(3 * phase)) / 1.75;
}

struct Wave {
    const char* file;
    double (*shape)(double);
} const waves[] = {
    {"SINE.H", sine},   {"TRIANGLE.H", triangle}, {"square.h", square},
    {"saw.h", saw},     {"PULSE_25.H", pulse},    {"organ.h", organ},
};

// Sample i is taken at phase i / wave_length; with 64 samples, sample 16 falls at phase 0.25.
// Returns false when the open, the write or the close fails.
bool write_wave(const std::string& path, double (*shape)(double)) {
    short values[wave_length];
    for (int i = 0; i < wave_length; ++i)
        values[i] = static_cast<short>(lround(peak * shape(static_cast<double>(i) / wave_length)));
    std::string text;
    append_wave_text(values, wave_length, &text);
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close is checked too, since buffered text is only flushed there.
    return fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_waves <folder>\n");
        return 2;
    }
    for (const Wave& w : waves) {
        std::string path = std::string(argv[1]) + "/" + w.file;
        // The first failure stops the run, and files already written are left in place.
        if (!write_wave(path, w.shape)) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
