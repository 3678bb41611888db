#include "sound/render.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <wavetab/oscillator.h>

#include "cli/shown.h"
#include "names.h"
#include "sound/notes.h"

namespace {

// A note starts and ends with a raised-cosine fade this long, so that it
// does not click, or a quarter of the note when that is shorter.
constexpr double fade_seconds = 0.005;

// A table plays from the levels of all its frames at once, as a firmware
// holds them in flash; render holds at most this much of them, so that its
// peak stays under 128 MiB whatever the bank (a table of 256 frames of 2048
// values takes 18 MiB of full levels; of 65536-value frames, 9 fit).
constexpr size_t table_levels_most = 20u * 1024 * 1024;

// Samples are made and handed on this many at a time: render's memory does
// not grow with what it plays.
constexpr size_t chunk_samples = 16 * 1024;

// The oscillators that play, kept from note to note and name to name, and
// the chunk of samples handed on each time it fills.
struct Player {
    Player(const Rendering& rendering, const TakeSamples& taker, size_t fade_len)
        : r(rendering), take(taker), fade(fade_len) {}

    const Rendering& r;
    const TakeSamples& take;
    size_t fade;
    wavetab::Oscillator osc;
    wavetab::TableOscillator tosc;
    std::vector<short> chunk = std::vector<short>(chunk_samples);
    size_t filled = 0;

    bool flush() {
        bool ok = take(chunk.data(), filled);
        filled = 0;
        return ok;
    }

    // One note from the table oscillator when `is_table`, else from the
    // wave one, faded in and out.
    bool play_note(bool is_table) {
        const size_t note_len = r.note_len;
        for (size_t i = 0; i < note_len; ++i) {
            double v = is_table ? tosc.next() : osc.next();
            size_t edge = i < note_len - 1 - i ? i : note_len - 1 - i;
            if (edge < fade) v *= 0.5 - 0.5 * cos(3.14159265358979323846 * (edge + 0.5) / fade);
            chunk[filled++] = wavetab::to_sample(v);
            if (filled == chunk_samples && !flush()) return false;
        }
        return true;
    }

    // Every note of one name, whose levels (a table's `frames` when
    // `is_table`) are `view`.
    bool play_notes(const wavetab::Levels& view, bool is_table, int frames) {
        if (is_table)
            tosc.set_table(view, 0, frames);
        else
            osc.set_wave(view, 0);
        for (const Note& n : r.notes) {
            if (is_table) {
                // One glide over the note, set once: the first sample
                // plays FROM and the last TO. A synth that reads its
                // knob once a block glides block by block along the
                // same line, to within a millionth of a frame.
                tosc.set_phase(0);
                tosc.set_frequency(n.hz, r.rate);
                tosc.set_position(static_cast<float>(r.from));
                tosc.glide_position(static_cast<float>(r.to), static_cast<uint32_t>(r.note_len - 1));
            } else {
                osc.set_phase(0);
                osc.set_frequency(n.hz, r.rate);
            }
            if (!play_note(is_table)) return false;
        }
        return true;
    }
};

}  // namespace

bool find_played(const Bank& bank, const char* name, bool positioned, Played* out) {
    std::string want(strlen(name) + 1, '\0');
    want.resize(wave_name(name, strlen(name), &want[0]));
    Played p;
    for (size_t w = 0; w < bank.waves.size(); ++w)
        if (bank.waves[w].name == want) p.wave = static_cast<int>(w);
    for (size_t t = 0; t < bank.tables.size(); ++t)
        if (bank.tables[t].name == want && (p.wave < 0 || positioned)) p.table = static_cast<int>(t);
    if (p.table >= 0) p.wave = -1;
    *out = p;
    return p.wave >= 0 || p.table >= 0;
}

std::string playable_text(const Bank& bank) {
    constexpr size_t shown_most = 5;
    std::string tables, waves;
    size_t wave_count = 0;
    for (size_t t = 0; t < bank.tables.size(); ++t) {
        if (t == shown_most) {
            tables += ", ...";
            break;
        }
        const BankTable& table = bank.tables[t];
        tables += (t ? ", " : "") + shown(table.name.data(), table.name.size()) + " (" +
                  std::to_string(table.frames) + " frames)";
    }
    if (bank.tables.size() > shown_most) tables += " (" + std::to_string(bank.tables.size()) + " in all)";
    for (const BankWave& w : bank.waves) {
        if (w.table >= 0) continue;
        if (wave_count < shown_most) waves += (wave_count ? ", " : "") + shown(w.name.data(), w.name.size());
        if (wave_count == shown_most) waves += ", ...";
        ++wave_count;
    }
    if (wave_count > shown_most) waves += " (" + std::to_string(wave_count) + " in all)";
    std::string text;
    if (!bank.tables.empty()) text = (bank.tables.size() == 1 ? "table " : "tables ") + tables;
    if (wave_count > 0)
        text += (text.empty() ? "" : " and ") + std::string(wave_count == 1 ? "wave " : "waves ") + waves;
    return text;
}

std::string table_levels_refusal(int frames, const LevelPlan& plan) {
    size_t frame_bytes = sizeof(short) * plan.stride;
    if (static_cast<size_t>(frames) * frame_bytes <= table_levels_most) return "";
    char mib[40];
    snprintf(mib, sizeof mib, "%.1f", static_cast<double>(frames) * frame_bytes / (1024.0 * 1024));
    return "its " + std::to_string(frames) + " frames' levels would take " + mib + " MiB, more than the " +
           std::to_string(table_levels_most >> 20) + " MiB render holds for a table (it holds " +
           std::to_string(table_levels_most / frame_bytes) + " frames of this length)";
}

bool render_notes(const Bank& bank, const std::vector<short>& wave_values, const Rendering& r,
                  const TakeSamples& take, bool* transformed) {
    size_t fade = static_cast<size_t>(fade_seconds * r.rate);
    if (fade > r.note_len / 4) fade = r.note_len / 4;
    Player player(r, take, fade);
    BankLevels levels;
    levels.plan = r.plan;
    for (const Played& p : r.played) {
        // A wave is a table of one frame here: its levels are made alike.
        int first = p.wave, frames = 1;
        if (p.table >= 0) {
            first = bank.tables[static_cast<size_t>(p.table)].first;
            frames = bank.tables[static_cast<size_t>(p.table)].frames;
        }
        if (!make_levels(wave_values.data() + static_cast<size_t>(first) * bank.length, static_cast<uint32_t>(frames),
                         &levels)) {
            *transformed = false;
            return false;
        }
        const wavetab::Levels view = levels.view();
        if (!player.play_notes(view, p.table >= 0, frames)) return false;
    }
    return player.filled == 0 || player.flush();
}
