// What an import is asked to do and the waves it makes, shared by the rooms
// that read, name, convert, check and write them. A run's notes and
// warnings wait in a text of its own until the run's end: a run that fails
// says one line.
#ifndef WAVEBANK_IMPORT_MODEL_H
#define WAVEBANK_IMPORT_MODEL_H

#include <string>
#include <vector>

#include "sound/audio_reader.h"

constexpr double full_scale = 32767.0;
constexpr long long length_min = 2;
constexpr long long length_max = 65536;

enum Normalize { normalize_off, normalize_wave, normalize_bank };

// The import's command line, as import_command reads it.
struct ImportRequest {
    std::string out_dir = ".";
    long long length = 0;  // 0: the length the inputs share
    ChannelChoice channel;
    long long frame_size = 0;
    Normalize normalize = normalize_off;
    bool remove_dc = false;
    bool quiet = false;
    bool replace = false;  // the folder holds the new waves only
    // A recorded note taken apart: one cycle at note_at seconds, or
    // note_frames of them spread over it.
    double note_at = -1;
    long long note_frames = 0;
    std::vector<std::string> inputs;
};

// One cycle of an input on its way to a wave file.
struct Wave {
    int source;               // index of the input file
    long long cycle_index;    // within its file
    bool several;             // its file holds more than one cycle
    std::string name;         // the wave file's name without ".h"
    // The cycle, and its values at the bank's length: times scale * 2^exponent
    // they are on the 16-bit scale.
    std::vector<double> cycle;
    std::vector<double> values;
    double scale = 1;
    bool within_one = false;  // as integer samples are, which need no prescale
    int exponent = 0;
    double peak = 0;             // of values
    bool scaled_down = false;
    double scaled_db = 0;        // how far, when it was
    double gain = 1;             // from values to samples
    std::vector<short> samples;
};

// Warnings name the input, and the cycle in a file of several.
inline std::string cycle_prefix(const Wave& w) {
    return w.several ? "cycle " + std::to_string(w.cycle_index) + ": " : "";
}

// Adds "wavebank: <what>: <text>" to *notes, `what` shown as names are.
void say_later(std::string* notes, const std::string& what, const std::string& text);

#endif
