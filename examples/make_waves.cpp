// Writes the bundled single-cycle waveforms into a folder, one wave file
// each: 16-bit sample values as source text, each followed by a comma.
//   make_waves <folder>
#include <math.h>
#include <stdio.h>

#include <string>

#include "wave_length.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double peak = 32767.0;

double sine(double phase) { return sin(2 * pi * phase); }
double triangle(double phase) { return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase; }
double square(double phase) { return phase < 0.5 ? 1 : -1; }
double saw(double phase) { return 2 * phase - 1; }
double pulse(double phase) { return phase < 0.25 ? 1 : -1; }
// A drawbar organ: fundamental, octave and twelfth.
double organ(double phase) {
    return (sine(phase) + 0.5 * sine(2 * phase) + 0.25 * sine(3 * phase)) / 1.75;
}

struct Wave {
    const char* file;
    double (*shape)(double);
} const waves[] = {
    {"SINE.H", sine},   {"TRIANGLE.H", triangle}, {"square.h", square},
    {"saw.h", saw},     {"PULSE_25.H", pulse},    {"organ.h", organ},
};

bool write_wave(const std::string& path, double (*shape)(double)) {
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    for (int i = 0; i < wave_length; ++i) {
        long v = lround(peak * shape(static_cast<double>(i) / wave_length));
        fprintf(f, "%ld,%s", v, i % 8 == 7 ? "\n" : " ");
    }
    bool written = !ferror(f);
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
        if (!write_wave(path, w.shape)) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
