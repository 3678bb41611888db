/*
 * Makes band-limited copies of a wave by cutting its spectrum, names and recognises their "~NN"
 * files, and checks that a bank's table holds them where the level layout says. make_band_levels
 * does the transform and the shared scaling, and band_level_waves wraps it for import with the
 * name checks and file names. band_level_layout counts full-band waves and levels from the file
 * names. add_band_level_findings uses that layout to report missing, stray and misplaced levels,
 * and read_whole_bank runs it after reading a bank so that a verb refuses what check would.
 */
#include "band_levels.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <wavetab/oscillator.h>

#include "import.h"
#include "names.h"
#include "platform.h"
#include "resample.h"

namespace {

constexpr char level_mark = '~';
constexpr int level_max = 15;  // a wave of 65536 values has 16 levels

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string level_file_name(int level, const std::string& file) {
    // Two digits follow the mark, so level must be 0 to 99: level 3 of "saw.h" is "~03saw.h".
    char head[4] = {level_mark, static_cast<char>('0' + level / 10), static_cast<char>('0' + level % 10), 0};
    return head + file;
}

int level_of_file(const std::string& file, std::string* base) {
    // Needs the mark, two digits and at least one byte of base: "~03saw.h" gives 3 with "saw.h" in
    // *base, while "~00saw.h", "~16saw.h" and "~03" give 0 and leave *base untouched.
    if (file.size() < 4 || file[0] != level_mark || !is_digit(file[1]) || !is_digit(file[2])) return 0;
    int level = (file[1] - '0') * 10 + (file[2] - '0');
    if (level < 1 || level > level_max) return 0;
    // The level-0 file must itself be a full-band name.
    if (!sorts_before_levels(file.substr(3))) return 0;
    *base = file.substr(3);
    return level;
}

bool sorts_before_levels(const std::string& file) {
    // Bytes are compared as unsigned, so bytes of 0x80 and above, which would be negative as char,
    // count as above the mark.
    return !file.empty() && static_cast<unsigned char>(file[0]) < static_cast<unsigned char>(level_mark);
}

bool make_band_levels(const short* values, size_t n, std::vector<std::vector<short>>* levels, double* gain) {
    levels->clear();
    *gain = 1;
    int count = wavetab::level_count(static_cast<long>(n));
    // A wave too short for a second level gets none, with gain 1, and this is not an error.
    if (count < 2) return true;
    ComplexDft forward, inverse;
    if (!forward.init(n, false) || !inverse.init(n, true)) return false;
    std::vector<kiss_fft_cpx> in(n), spectrum(n), kept(n), out(n);
    for (size_t i = 0; i < n; ++i) in[i] = kiss_fft_cpx{static_cast<float>(values[i]), 0};
    forward.run(in.data(), spectrum.data());

    std::vector<std::vector<double>> exact(static_cast<size_t>(count - 1), std::vector<double>(n));
    double peak = 0;
    for (int j = 1; j < count; ++j) {
        // Each level's top harmonic comes from wavetab's own rule rather than from a formula kept
        // here.
        size_t top = static_cast<size_t>(wavetab::level_top_harmonic(static_cast<long>(n), j));
        // Bins 0..top and their mirrors n-top..n-1; top < n/2 from level 1 on.
        for (size_t k = 0; k < n; ++k) kept[k] = k <= top || k >= n - top ? spectrum[k] : kiss_fft_cpx{0, 0};
        // Keeping each positive bin together with its mirror keeps the spectrum
        // conjugate-symmetric, so the inverse is real and only .r is used, divided by n to bring
        // it back to the input's scale.
        inverse.run(kept.data(), out.data());
        std::vector<double>& v = exact[static_cast<size_t>(j - 1)];
        for (size_t i = 0; i < n; ++i) {
            v[i] = out[i].r / static_cast<double>(n);
            // The peak is taken over every level before any level is quantised, so one gain serves
            // them all.
            peak = std::max(peak, fabs(v[i]));
        }
    }
    // Up to one step beyond full scale is rounding's, as import has it.
    if (peak > 32767.0 + 1) *gain = 32767.0 / peak;
    levels->resize(exact.size());
    // With a peak of 40000 the gain is 32767/40000, about 0.82, and every level is scaled by it; a
    // peak of 32768 or less leaves gain at 1 and the values as the transform gave them.
    for (size_t j = 0; j < exact.size(); ++j) {
        (*levels)[j].resize(n);
        for (size_t i = 0; i < n; ++i) (*levels)[j][i] = to_sample(exact[j][i] * *gain);
    }
    return true;
}

bool band_level_waves(const std::string& wave_name, const std::vector<short>& values,
                      std::vector<LevelWave>* levels, std::string* note, std::string* reason) {
    levels->clear();
    note->clear();
    std::string file = wave_name + ".h";
    // A wave name that sorts at or after the mark would read as a level or fall among the level
    // files, which breaks the table layout.
    if (!sorts_before_levels(file)) {
        *reason = "the wave name " + shown(file.data(), file.size()) +
                  " would sort among its levels: with --levels a name must start with a byte below \"~\"";
        return false;
    }
    // Each level file puts three bytes, "~NN", in front of the wave's file name, so that longer
    // name is the one held to the platform limit.
    if (file.size() + 3 > platform_name_max) {
        *reason = "name too long for its level files (" + std::to_string(file.size() + 3) + " bytes, at most " +
                  std::to_string(platform_name_max) + ")";
        return false;
    }
    std::vector<std::vector<short>> made;
    double gain = 1;
    if (!make_band_levels(values.data(), values.size(), &made, &gain)) {
        *reason = "out of memory for the transform";
        return false;
    }
    if (gain < 1) {
        char text[96];
        // The note gives the cut as a positive figure: a gain of 0.82 reads as 1.7 dB.
        snprintf(text, sizeof text, "levels scaled down by %.1f dB to avoid clipping", -20 * log10(gain));
        *note = text;
    }
    for (size_t j = 0; j < made.size(); ++j) {
        // made[0] is level 1, hence j + 1; the ".h" is dropped again because names here go without
        // it.
        std::string name = level_file_name(static_cast<int>(j + 1), file);
        levels->push_back({name.substr(0, name.size() - 2), std::move(made[j])});
    }
    return true;
}

LevelLayout band_level_layout(const Bank& bank) {
    LevelLayout layout;
    std::string base;
    // Any level file marks the bank as levelled; every other file counts as a full-band wave.
    for (const BankWave& w : bank.waves) {
        if (level_of_file(w.file, &base))
            layout.levelled = true;
        else
            ++layout.waves;
    }
    // Levels come from the bank's length, not from the files present, so a bank with missing level
    // files still gets the full count; without a length the count stays 1.
    if (layout.levelled && bank.length > 0) layout.levels = wavetab::level_count(static_cast<long>(bank.length));
    return layout;
}

std::string level_header_text(const LevelLayout& layout) {
    // With 4 full-band waves and 10 levels, this gives wave_levels = 10 and level_index(w, j) = w
    // + j * 4.
    std::string text = "constexpr int wave_levels = " + std::to_string(layout.levels) + ";\n";
    text += "namespace wave {\n";
    text += "// The table entry of level j (0 to wave_levels - 1) of wave w.\n";
    text += "constexpr int level_index(int w, int j) { return w + j * " + std::to_string(layout.waves) + "; }\n";
    text += "}  // namespace wave\n";
    return text;
}

void add_band_level_findings(Bank* bank) {
    LevelLayout layout = band_level_layout(*bank);
    if (!layout.levelled) return;
    std::vector<BankFinding> found;
    // Full-band waves by file name, with their index among full-band waves.
    std::vector<std::pair<std::string, int>> full;
    // Table index of the first level file; any full-band wave after it lies outside the first
    // block of entries.
    int seen_level = -1;
    for (size_t k = 0; k < bank->waves.size(); ++k) {
        std::string base;
        const std::string& file = bank->waves[k].file;
        if (level_of_file(file, &base)) {
            if (seen_level < 0) seen_level = static_cast<int>(k);
            continue;
        }
        // The second member is the wave's index among full-band waves, which is also where its
        // level 0 sits.
        full.push_back({file, static_cast<int>(full.size())});
        if (seen_level >= 0)
            found.push_back({static_cast<int>(k), 0,
                             "sorts among the level files of a levelled bank: a full-band wave's name must "
                             "start with a byte below \"~\""});
    }
    // Sorted by name for the lookups below; pairs compare by name first.
    std::sort(full.begin(), full.end());
    int waves = layout.waves;
    // A missing or stray level shifts every level after it: only when none
    // is does a level in the wrong entry tell something of its own.
    std::vector<BankFinding> misplaced;
    std::vector<std::vector<bool>> have(full.size(), std::vector<bool>(static_cast<size_t>(layout.levels)));
    for (size_t k = 0; k < bank->waves.size(); ++k) {
        std::string base;
        const std::string& file = bank->waves[k].file;
        int j = level_of_file(file, &base);
        if (!j) continue;
        int at = static_cast<int>(k);
        // Searching with index -1 lands on the entry for base when there is one, since every real
        // index is 0 or more.
        auto it = std::lower_bound(full.begin(), full.end(), std::make_pair(base, -1));
        if (it == full.end() || it->first != base) {
            found.push_back({at, 0, "a level of " + shown(base.data(), base.size()) + ", which is missing"});
        } else if (j >= layout.levels) {
            found.push_back({at, 0, "level " + std::to_string(j) + " of a wave of " + std::to_string(bank->length) +
                                        " values, which has levels 0 to " + std::to_string(layout.levels - 1)});
        } else {
            have[static_cast<size_t>(it - full.begin())][static_cast<size_t>(j)] = true;
            // With W = 3, level 2 of the second full-band wave (index 1) belongs at entry 1 + 2 *
            // 3 = 7.
            int expected = it->second + j * waves;
            if (expected != at)
                misplaced.push_back({at, 0, "table entry " + std::to_string(at) + " where its level needs " +
                                            std::to_string(expected)});
        }
    }
    for (size_t f = 0; f < full.size(); ++f) {
        std::string missing;
        int count = 0;
        for (int j = 1; j < layout.levels; ++j) {
            if (have[f][static_cast<size_t>(j)]) continue;
            // Names at most three missing levels and counts the rest: five missing give three
            // names and "and 2 more".
            if (count++ < 3) {
                std::string name = level_file_name(j, full[f].first);
                missing += (missing.empty() ? "" : ", ") + shown(name.data(), name.size());
            }
        }
        if (count == 0) continue;
        if (count > 3) missing += " and " + std::to_string(count - 3) + " more";
        // The full-band wave's table entry is its index among them while the
        // layout holds; the finding names it either way.
        int at = 0;
        // When several entries share the name, the last one is taken.
        for (size_t k = 0; k < bank->waves.size(); ++k)
            if (bank->waves[k].file == full[f].first) at = static_cast<int>(k);
        found.push_back({at, 0,
                         std::string(count == 1 ? "level" : "levels") + " missing in a levelled bank: " + missing});
    }
    if (found.empty()) found = misplaced;
    bank->findings.insert(bank->findings.end(), found.begin(), found.end());
    // The sort is stable, so findings for the same entry and line keep the order they were added
    // in, with findings from reading the bank before these.
    std::stable_sort(bank->findings.begin(), bank->findings.end(),
                     [](const BankFinding& a, const BankFinding& b) {
                         return a.wave != b.wave ? a.wave < b.wave : a.line < b.line;
                     });
}

bool read_whole_bank(const char* dir, Bank* bank, std::vector<short>* table, std::string* line) {
    std::string reason;
    if (!read_bank_table(dir, bank, &reason, table)) {
        // A null dir means the current folder, shown as ".".
        const char* shown_dir = dir ? dir : ".";
        *line = shown(shown_dir, strlen(shown_dir)) + ": " + reason;
        return false;
    }
    add_band_level_findings(bank);
    *line = refusal_line(dir, *bank);
    // True only when refusal_line has nothing to say about the bank.
    return line->empty();
}
