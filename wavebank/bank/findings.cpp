/*
 * Puts a bank into words for the verbs: finding_text places a finding at its folder, its wave's
 * file and its line; bank_contents_text counts a table's frames as one table; refusal_line gives
 * the bank's first finding and how many follow it.
 */
#include "bank/findings.h"

#include <string.h>

#include <algorithm>

#include "cli/shown.h"
#include "paths.h"

std::string finding_text(const char* dir, const Bank& bank, const BankFinding& finding) {
    const char* folder = path_folder(dir);
    if (finding.wave < 0) return shown(folder, strlen(folder)) + ": " + finding.reason;
    std::string where = shown_path(dir, bank.waves[static_cast<size_t>(finding.wave)].file);
    if (finding.line > 0) where += ":" + std::to_string(finding.line);
    return where + ": " + finding.reason;
}

std::string bank_contents_text(const Bank& bank) {
    size_t frames = 0;
    for (const BankWave& w : bank.waves)
        if (w.table >= 0) ++frames;
    // Frames are the waves that find_tables marked with a table; every other wave counts as a
    // plain wave.
    size_t waves = bank.waves.size() - frames;
    std::string text;
    if (!bank.tables.empty()) {
        int low = bank.tables[0].frames, high = low;
        for (const BankTable& t : bank.tables) {
            low = std::min(low, t.frames);
            high = std::max(high, t.frames);
        }
        size_t n = bank.tables.size();
        text = std::to_string(n) + (n == 1 ? " table of " : " tables of ") + std::to_string(low) +
               (low == high ? "" : " to " + std::to_string(high)) + " frames";
    }
    // A bank with no table and no wave still says "0 waves"; tables of 8 and 16 frames beside 3
    // waves give "2 tables of 8 to 16 frames and 3 waves".
    if (waves > 0 || bank.tables.empty()) {
        if (!text.empty()) text += " and ";
        text += std::to_string(waves) + (waves == 1 ? " wave" : " waves");
    }
    return text;
}

std::string refusal_line(const char* dir, const Bank& bank) {
    if (bank.findings.empty()) return "";
    std::string line = finding_text(dir, bank, bank.findings[0]);
    size_t more = bank.findings.size() - 1;
    if (more > 0) line += " (and " + std::to_string(more) + " more: see wavebank check)";
    return line;
}
