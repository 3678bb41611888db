/*
 * Turns the measured levels of each input's converted samples into warnings appended to the run's
 * notes. warn_loudness walks the waves in order and hands each run of adjacent waves sharing one
 * source to warn_file, which measures every wave's samples through measure_loudness. A file of one
 * cycle gets its own line per warning, worded by loudness_notes. A file of several cycles gets one
 * line that counts the cycles showing each problem and gives the worst value seen.
 */
#include "import/loudness_warnings.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "bank/loudness.h"

namespace {

std::string decibels(double db) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", db);
    return text;
}

// A scaling that one decimal shows as 0.0 dB is no change anyone hears, and
// a warning of it would read as nonsense.
bool scaled_heard(const Wave& w) { return w.scaled_down && decibels(w.scaled_db) != "0.0"; }

// Behind a DC warning: what takes the offset out, which band-limiting and
// the oscillator keep otherwise.
const std::string remove_dc_advice = "--remove-dc takes it out";

// The level warnings of the waves of one input: one line per warning for a
// file of one cycle; for a file of several, one line for all its cycles.
void warn_file(const std::string& file, const Wave* first, size_t count, std::string* notes) {
    // measure_loudness takes ints, so each wave's 16-bit samples are copied into this buffer,
    // which is reused across the file's cycles.
    std::vector<int> ints;
    int dc = 0, low = 0, silent = 0, loop = 0, scaled = 0;
    double worst_dc = 0, lowest_peak = 0, most_db = 0;
    for (size_t i = 0; i < count; ++i) {
        const Wave& w = first[i];
        bool heard = scaled_heard(w);
        ints.assign(w.samples.begin(), w.samples.end());
        WaveLoudness levels = measure_loudness(ints.data(), ints.size());
        if (count == 1) {
            if (heard)
                say_later(notes, file, "warning: scaled down by " + decibels(w.scaled_db) + " dB to avoid clipping");
            // One line per warning.
            for (int which = 0; which < 3; ++which) {
                // Each pass clears all but one flag in a copy, so loudness_notes words only that
                // warning; which 1 keeps low_peak alone.
                WaveLoudness one = levels;
                one.dc_offset = which == 0 && levels.dc_offset;
                one.low_peak = which == 1 && levels.low_peak;
                one.loop_jump = which == 2 && levels.loop_jump;
                std::string note = loudness_notes(one);
                if (one.dc_offset) note += " (" + remove_dc_advice + ")";
                if (!note.empty()) say_later(notes, file, "warning: " + note);
            }
            return;
        }
        if (levels.dc_offset) {
            ++dc;
            worst_dc = std::max(worst_dc, fabs(levels.dc));
        }
        int peak = std::max(levels.max, -levels.min);
        // A silent cycle is counted apart, so a zero peak never reaches the log10 below.
        if (peak == 0) {
            ++silent;
        } else if (levels.low_peak) {
            // For example, a peak of 1000 gives 20 * log10(1000 / 32767), about -30.3 dBFS.
            double db = 20 * log10(peak / full_scale);
            // The first low cycle seeds the minimum, and later ones can only lower it.
            lowest_peak = low++ ? std::min(lowest_peak, db) : db;
        }
        if (levels.loop_jump) ++loop;
        if (heard) {
            ++scaled;
            most_db = std::max(most_db, w.scaled_db);
        }
    }
    std::vector<std::string> parts;
    char text[128];
    if (dc) {
        snprintf(text, sizeof text, "%d %s a DC offset above 1%% of full scale (up to %.1f%%", dc,
                 dc == 1 ? "has" : "have", 100 * worst_dc / full_scale);
        parts.push_back(text + ("; " + remove_dc_advice + ")"));
    }
    if (low) {
        snprintf(text, sizeof text, "%d %s below -20 dBFS (down to %.1f dBFS)", low, low == 1 ? "peaks" : "peak",
                 lowest_peak);
        parts.push_back(text);
    }
    if (silent) parts.push_back(std::to_string(silent) + (silent == 1 ? " is" : " are") + " silent");
    if (loop) parts.push_back(std::to_string(loop) + (loop == 1 ? " does" : " do") + " not loop cleanly");
    if (scaled)
        parts.push_back(std::to_string(scaled) + (scaled == 1 ? " was" : " were") + " scaled down by up to " +
                        decibels(most_db) + " dB to avoid clipping");
    // A file whose cycles raised no warning adds nothing to the notes.
    if (parts.empty()) return;
    std::string line = "warning: of its " + std::to_string(count) + " cycles, ";
    for (size_t k = 0; k < parts.size(); ++k)
        line += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    say_later(notes, file, line);
}

}  // namespace

void warn_loudness(const std::vector<std::string>& files, const std::vector<Wave>& waves, std::string* notes) {
    size_t first = 0;
    while (first < waves.size()) {
        size_t end = first;
        while (end < waves.size() && waves[end].source == waves[first].source) ++end;
        warn_file(files[waves[first].source], &waves[first], end - first, notes);
        first = end;
    }
}
