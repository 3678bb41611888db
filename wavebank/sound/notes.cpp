#include "sound/notes.h"

#include <math.h>

#include "cli/options.h"

namespace {

// The highest frequency a list may give: above any rate's Nyquist
// frequency, so that the rate's own check says what is wrong.
constexpr double hz_most = 1e7;

// Each comma-separated item of `text` through `take`; false at the first
// it refuses, or at an empty item.
template <typename Take>
bool each_item(const char* text, Take take) {
    std::string all = text;
    size_t start = 0;
    for (;;) {
        size_t comma = all.find(',', start);
        if (!take(all.substr(start, comma - start))) return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

double midi_note_frequency(double note) { return 440.0 * pow(2.0, (note - 69) / 12.0); }

Note midi_note(int note) {
    Note n;
    n.hz = midi_note_frequency(note);
    n.given = std::to_string(note);
    return n;
}

std::string note_name(const Note& n) { return n.in_hz ? n.given + " Hz" : n.given; }

bool parse_notes(const char* text, std::vector<Note>* notes) {
    return each_item(text, [notes](const std::string& item) {
        double value = 0;
        if (!option_number(item, 0, 127, false, &value)) return false;
        // A whole note is named as a number, whatever zeros led it.
        Note n = value == floor(value) ? midi_note(static_cast<int>(value)) : Note{midi_note_frequency(value), item, false};
        notes->push_back(n);
        return true;
    });
}

bool parse_frequencies(const char* text, std::vector<Note>* notes) {
    return each_item(text, [notes](const std::string& item) {
        double hz = 0;
        if (!option_number(item, 0, hz_most, false, &hz) || !(hz > 0)) return false;
        notes->push_back(Note{hz, item, true});
        return true;
    });
}
