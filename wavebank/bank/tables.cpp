#include "bank/tables.h"

#include <algorithm>
#include <map>
#include <utility>

#include "cli/shown.h"
#include "names.h"

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A wave name as a frame's: <name>_<k>, <name> not empty, k 1 to 9 digits.
bool frame_name(const std::string& wave_name, std::string* name, int* width, long* index) {
    size_t underscore = wave_name.rfind('_');
    if (underscore == std::string::npos || underscore == 0) return false;
    size_t digits = wave_name.size() - underscore - 1;
    if (digits < 1 || digits > 9) return false;
    long k = 0;
    for (size_t i = underscore + 1; i < wave_name.size(); ++i) {
        if (!is_digit(static_cast<unsigned char>(wave_name[i]))) return false;
        k = k * 10 + (wave_name[i] - '0');
    }
    name->assign(wave_name, 0, underscore);
    *width = static_cast<int>(digits);
    *index = k;
    return true;
}

std::string shown_text(const std::string& s) { return shown(s.data(), s.size()); }

std::string frame_text(const std::string& name, int width, long k) {
    std::string digits = std::to_string(k);
    if (digits.size() < static_cast<size_t>(width)) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return name + "_" + digits;
}

// A table that the waves' names make, with what its findings need.
struct Found {
    BankTable table;
    int width;
    std::vector<std::pair<long, int>> frames;  // by k, then entry
};

// The tables that the frame names of `waves` make, whole or not, in the
// table order of their first frames.
std::vector<Found> found_tables(const std::vector<BankWave>& waves) {
    // (name, width) -> (k, entry), entries rising.
    std::map<std::pair<std::string, int>, std::vector<std::pair<long, int>>> groups;
    for (size_t e = 0; e < waves.size(); ++e) {
        std::string name;
        int width = 0;
        long k = 0;
        if (frame_name(waves[e].name, &name, &width, &k))
            groups[std::make_pair(name, width)].push_back(std::make_pair(k, static_cast<int>(e)));
    }
    std::vector<Found> found;
    for (auto& g : groups) {
        std::vector<std::pair<long, int>>& frames = g.second;
        std::sort(frames.begin(), frames.end());
        if (frames.size() < 2 || frames[0].first != 0) continue;
        Found f;
        f.table.name = g.first.first;
        f.table.first = frames[0].second;
        f.table.frames = static_cast<int>(frames.back().first + 1);
        f.width = g.first.second;
        f.frames = frames;
        found.push_back(f);
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.table.first < b.table.first; });
    return found;
}

// Adds a finding when a frame of table f is missing, `shown_name` its name as
// shown and `whole` the words that close the finding. Returns whether one is.
bool frame_missing(const Found& f, const std::string& shown_name, const std::string& whole,
                   std::vector<BankFinding>* findings) {
    const BankTable& t = f.table;
    // The first k missing, where the sorted k stop counting up.
    long expected = 0;
    for (const auto& frame : f.frames) {
        if (frame.first > expected) {
            findings->push_back(BankFinding{t.first, 0,
                                            "table " + shown_name + " has no frame " +
                                                shown_text(frame_text(t.name, f.width, expected)) + whole});
            return true;
        }
        expected = frame.first + 1;
    }
    return false;
}

// Adds a finding for the first frame of table f, which has none missing, that
// is not entry first + k, as frame_missing words it.
void frame_out_of_place(const Found& f, const std::vector<BankWave>& waves, const std::string& shown_name,
                        const std::string& whole, std::vector<BankFinding>* findings) {
    const BankTable& t = f.table;
    // Frame k must be entry first + k: a wave sorting among the frames,
    // or a frame whose name sorts elsewhere (another letter case), would
    // have an oscillator play it as a frame.
    for (const auto& frame : f.frames) {
        int want = t.first + static_cast<int>(frame.first);
        if (frame.second == want) continue;
        std::string frame_shown = shown_text(frame_text(t.name, f.width, frame.first));
        // Another wave where the frame belongs, or the frame away
        // from where the others are.
        bool other = want < static_cast<int>(waves.size());
        for (const auto& member : f.frames)
            if (member.second == want) other = false;
        if (other)
            findings->push_back(BankFinding{t.first, 0,
                                            shown_text(waves[static_cast<size_t>(want)].name) +
                                                " stands among the frames of table " + shown_name + ", where " +
                                                frame_shown + " belongs" + whole});
        else
            findings->push_back(BankFinding{t.first, 0,
                                            frame_shown + " is entry " + std::to_string(frame.second) + ", not " +
                                                std::to_string(want) + " as its place in table " + shown_name +
                                                " asks" + whole});
        break;
    }
}

}  // namespace

BankWave named_wave(const std::string& file) {
    BankWave wave;
    wave.file = file;
    wave.name.assign(file.size() + 1, '\0');
    wave.name.resize(wave_name(file.data(), file.size(), &wave.name[0]));
    return wave;
}

void find_tables(std::vector<BankWave>* waves, std::vector<BankTable>* tables, std::vector<BankFinding>* findings) {
    tables->clear();
    std::vector<Found> found = found_tables(*waves);
    for (const Found& f : found) {
        const BankTable& t = f.table;
        int index = static_cast<int>(tables->size());
        tables->push_back(t);
        std::string shown_name = shown(t.name.data(), t.name.size());
        for (const Found& other : found) {
            if (&other == &f) break;
            if (other.table.name == t.name)
                findings->push_back(BankFinding{t.first, 0,
                                                "a second table named " + shown_name + ", its frames numbered with " +
                                                    std::to_string(f.width) + (f.width == 1 ? " digit" : " digits") +
                                                    " where the other's have " + std::to_string(other.width)});
        }
        std::string whole = " (frames " + shown_text(frame_text(t.name, f.width, 0)) + " to " +
                            shown_text(frame_text(t.name, f.width, t.frames - 1)) + " make it, each once, in a row)";
        if (!frame_missing(f, shown_name, whole, findings)) frame_out_of_place(f, *waves, shown_name, whole, findings);
        for (const auto& frame : f.frames) {
            BankWave& w = (*waves)[static_cast<size_t>(frame.second)];
            if (w.table >= 0) continue;
            w.table = index;
            w.frame = static_cast<int>(frame.first);
        }
    }
}
