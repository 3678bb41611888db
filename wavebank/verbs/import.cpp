// wavebank import: audio files into wave files. Everything is read and
// converted in memory first; only a run that found no fault writes, and then
// all wave files at once through wavetab's replace transaction.
#include "bank/import.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sound/audio_reader.h"
#include "bank/findings.h"
#include "bank/tables.h"
#include "bank/wave_text.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "sound/loudness.h"
#include "names.h"
#include "out/place_files.h"
#include "platform.h"
#include "replace.h"
#include "sound/resample.h"
#include "system/system.h"
#include "wave_table.h"
#include "bank/wave_writer.h"
#include "windows_names.h"

namespace {

constexpr double full_scale = 32767.0;
constexpr long long length_min = 2;
constexpr long long length_max = 65536;

std::string shown(const std::string& s) { return ::shown(s.data(), s.size()); }

// Notes and warnings wait for the run's end: a run that fails says one line.
std::string deferred;

void say_later(const std::string& what, const std::string& text) {
    deferred += "wavebank: " + shown(what) + ": " + text + "\n";
}

int print_stdout(const std::string& text) {
    write_stdout(text.data(), text.size());
    return 0;
}

enum Normalize { normalize_off, normalize_wave, normalize_bank };

struct Options {
    std::string out_dir = ".";
    long long length = 0;  // 0: the length the inputs share
    ChannelChoice channel;
    long long frame_size = 0;
    Normalize normalize = normalize_off;
    bool remove_dc = false;
    bool quiet = false;
    bool replace = false;  // the folder holds the new waves only
    std::vector<std::string> inputs;
};

bool parse_count(const std::string& text, long long lo, long long hi, long long* out) {
    double n = 0;
    if (!option_number(text, static_cast<double>(lo), static_cast<double>(hi), true, &n)) return false;
    *out = static_cast<long long>(n);
    return true;
}

enum {
    opt_output, opt_length, opt_channel, opt_frame_size, opt_normalize,
    opt_remove_dc, opt_replace, opt_levels, opt_quiet,
};

const OptionRule import_options[] = {
    {opt_output, "-o", "--output", "a folder", false},
    {opt_length, "-n", nullptr, "a length", false},
    {opt_channel, nullptr, "--channel", "a channel", false},
    {opt_frame_size, nullptr, "--frame-size", "a frame count", false},
    {opt_normalize, nullptr, "--normalize", "off, wave or bank", false},
    {opt_remove_dc, nullptr, "--remove-dc", nullptr, false},
    {opt_replace, nullptr, "--replace", nullptr, false},
    {opt_levels, nullptr, "--levels", nullptr, false},
    {opt_quiet, "-q", nullptr, nullptr, false},
};

}  // namespace

const VerbRules import_rules = {
    "import",
    "usage: wavebank import [-q] [-o DIR] [-n LENGTH] [--channel mix|left|right|N]\n"
    "                       [--frame-size N] [--normalize off|wave|bank] [--remove-dc]\n"
    "                       [--replace] INPUT...\n",
    import_options, sizeof import_options / sizeof import_options[0]};

namespace {

// Returns -1 to go on, or the exit status.
int parse_options(int argc, char** argv, Options* o) {
    CommandLine args;
    int status = parse_command_line(import_rules, argc, argv, &args);
    if (status >= 0) return status;
    for (const GivenOption& g : args.options) {
        const std::string& name = g.name;
        const std::string& value = g.value;
        if (g.id == opt_output) {
            o->out_dir = value;
        } else if (g.id == opt_length) {
            if (!parse_count(value, length_min, length_max, &o->length))
                return usage_error(import_rules, name + ": " + shown(value) + ": not a length from 2 to 65536");
        } else if (g.id == opt_frame_size) {
            if (!parse_count(value, length_min, length_max, &o->frame_size))
                return usage_error(import_rules,
                                   name + ": " + shown(value) + ": not a frame count from 2 to 65536");
        } else if (g.id == opt_channel) {
            long long n = 0;
            if (value == "mix") {
                o->channel.pick = channel_mix;
            } else if (value == "left") {
                o->channel.pick = channel_left;
            } else if (value == "right") {
                o->channel.pick = channel_right;
            } else if (parse_count(value, 1, 1024, &n)) {
                o->channel.pick = channel_number;
                o->channel.number = static_cast<int>(n);
            } else {
                return usage_error(import_rules, name + ": " + shown(value) +
                                                    ": not mix, left, right or a channel number from 1");
            }
        } else if (g.id == opt_normalize) {
            if (value == "off") o->normalize = normalize_off;
            else if (value == "wave") o->normalize = normalize_wave;
            else if (value == "bank") o->normalize = normalize_bank;
            else return usage_error(import_rules, name + ": " + shown(value) + ": not off, wave or bank");
        } else if (g.id == opt_remove_dc) {
            o->remove_dc = true;
        } else if (g.id == opt_replace) {
            o->replace = true;
        } else if (g.id == opt_levels) {
            // Kept as a word the program knows, to say where levels went.
            return usage_error(import_rules, name + ": levels are no longer wave files of the bank: import "
                                                    "without it, and make them at build time (wavebank levels, "
                                                    "or LEVELS in wavetab_generate)");
        } else if (g.id == opt_quiet) {
            o->quiet = true;
        }
    }
    o->inputs = args.operands;
    if (o->inputs.empty()) return usage_error(import_rules, "no input given");
    return -1;
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty() || path_separator(dir.back())) return dir + name;
    return dir + "/" + name;
}

// The identity of a file, whatever path names it.
struct FileId {
    unsigned long long device, inode;
    bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};

// Whether `path` is a folder or an ordinary file (a link followed), and
// which file it is.
bool look_at(const std::string& path, bool* folder, FileId* id, int* error) {
    PathId at;
    if (!path_look(path.c_str(), folder, &at, error)) return false;
    *id = {at.device, at.file};
    return true;
}

// The names of a folder's entries that may be audio files: those of an
// extension the library reads, not hidden (macOS leaves "._x.wav" beside
// each file it copies: resource data, not audio), in byte order.
// The listing asks the file system only of the links and of entries whose
// kind it does not give.
EntryVerdict audio_entry(const char* name, size_t, EntryKind kind) {
    if (kind == entry_other || name[0] == '.' || !audio_file_name(name)) return entry_skip;
    return kind == entry_file ? entry_take : entry_ask;
}

bool collect_name(void* names, const char* name, size_t len) {
    static_cast<std::vector<std::string>*>(names)->emplace_back(name, len);
    return true;
}

int audio_names_in(const std::string& folder, std::vector<std::string>* names) {
    Folder dir;
    int error = 0;
    if (!folder_open(folder.c_str(), &dir, &error)) return fail(folder, error_text(error));
    std::vector<std::string> listed;
    ListStatus status = folder_list_by(dir, audio_entry, collect_name, &listed, &error);
    folder_close(dir);
    if (status == list_failed) return fail(folder, error_text(error));
    for (const std::string& name : listed) names->push_back(join_path(folder, name));
    // std::string compares as unsigned bytes, never by locale.
    std::sort(names->begin(), names->end());
    return -1;
}

// The audio files named by the inputs: a file as it is, a folder as the
// audio files in it, in byte order. A file that two inputs reach is refused
// here: it would only meet itself again as a wave name. (The names of one
// folder are all different, so one input needs no look at each file.)
int expand_inputs(const std::vector<std::string>& inputs, std::vector<std::string>* files) {
    const bool several = inputs.size() > 1;
    std::vector<FileId> ids;
    auto add = [&](const std::string& path, const FileId& id) {
        for (size_t k = 0; several && k < ids.size(); ++k)
            if (ids[k] == id)
                return fail(path, (*files)[k] == path ? "given twice"
                                                      : "the same file as " + shown((*files)[k]));
        ids.push_back(id);
        files->push_back(path);
        return -1;
    };
    for (const std::string& input : inputs) {
        bool folder = false;
        FileId id;
        int error = 0;
        if (!look_at(input, &folder, &id, &error)) {
            if (input == "-" && error == ENOENT)
                return fail(input, "no such file (standard input is not read: name an audio file)");
            return fail(input, error_text(error));
        }
        if (!folder) {
            int status = add(input, id);
            if (status >= 0) return status;
            continue;
        }
        std::vector<std::string> names;
        int status = audio_names_in(input, &names);
        if (status >= 0) return status;
        if (names.empty()) return fail(input, "holds no audio file");
        for (const std::string& path : names) {
            if (several && !look_at(path, &folder, &id, &error)) return fail(path, error_text(error));
            status = add(path, id);
            if (status >= 0) return status;
        }
    }
    return -1;
}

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
std::string cycle_prefix(const Wave& w) {
    return w.several ? "cycle " + std::to_string(w.cycle_index) + ": " : "";
}

std::string base_name(const std::string& path) {
    size_t at = path.size();
    while (at > 0 && !path_separator(path[at - 1])) --at;
    return path.substr(at);
}

struct ReadPlan {
    const Options* options;
    size_t waves;  // read so far
};

// Decided from the header alone: the frames of a cycle, and whether the file
// fits the bank. A file of one cycle holds at most the longest cycle; one of
// several, no more cycles than the bank has room for; either is refused
// before its samples take memory.
bool plan_cycles(void* context, const AudioHeader& h, long long* cycle_frames, std::string* reason) {
    const ReadPlan& r = *static_cast<ReadPlan*>(context);
    const Options& o = *r.options;
    const long long room = table_slots - static_cast<long long>(r.waves);
    const std::string past = "brings the bank past " + std::to_string(table_slots) + " waves, the most a table holds";
    if (room <= 0) {
        *reason = past;
        return false;
    }
    long long size = o.frame_size;
    if (!size && h.has_clm) {
        if (!h.clm_frame_size) {
            *reason = "its 'clm ' chunk " + h.clm_text + " is not \"<!>N\" with N frames from 2 to 65536 "
                      "(give --frame-size to read the file anyway)";
            return false;
        }
        size = h.clm_frame_size;
    }
    if (!size) {
        if (h.frames > cycle_frames_max) {
            *reason = std::to_string(h.frames) + " frames, more than the " + std::to_string(cycle_frames_max) +
                      " of a cycle: give --frame-size for a file of several cycles";
            return false;
        }
        *cycle_frames = h.frames;
        return true;
    }
    if (h.frames % size != 0) {
        *reason = std::to_string(h.frames) + " frames, not a multiple of the frame size " + std::to_string(size) +
                  (o.frame_size ? "" : " that its 'clm ' chunk gives");
        return false;
    }
    if (h.frames / size > room) {
        *reason = past;
        return false;
    }
    *cycle_frames = size;
    return true;
}

// How far the samples stand from those `lag` later: the energy of their
// difference over the energy of both, 0 where they repeat, about 1 where
// they have nothing to do with each other, 2 where they are inverted.
double lag_difference(const std::vector<double>& x, size_t lag) {
    double diff = 0, both = 0;
    for (size_t i = 0; i + lag < x.size(); ++i) {
        double d = x[i + lag] - x[i];
        diff += d * d;
        both += x[i] * x[i] + x[i + lag] * x[i + lag];
    }
    return both > 0 ? diff / both : 1;
}

// The common export of a wavetable without its 'clm ' chunk is one long
// file of frames of a usual size; read as one cycle it would squash them
// all into one wave. The rate cannot tell such a file from a long single
// cycle (16 frames of 2048 at 44.1 kHz and a cycle of 19200 at 96 kHz are
// both below 20 Hz whole, and their frames of 256 would be 172 and 375 Hz),
// but the samples can: frames of a table follow each other, so the file
// nearly repeats every `size` samples, and far less so half a frame later,
// where a frame's own cycle is half way round. A smooth single cycle moves
// on steadily instead, and stands further from itself `size` samples later
// than half that. Named: the first usual size that the file repeats by so.
std::string frames_hint(const std::vector<double>& samples) {
    static const size_t usual[] = {2048, 4096, 1024, 512, 256};
    const size_t frames = samples.size();
    for (size_t size : usual)
        if (frames == size) return "";
    for (size_t size : usual) {
        if (frames % size != 0 || frames / size < 2) continue;
        double whole = lag_difference(samples, size);
        if (whole <= 0.5 && 2 * whole < lag_difference(samples, size / 2))
            return "warning: read as one cycle of " + std::to_string(frames) + " frames; it could hold " +
                   std::to_string(frames / size) + " frames of " + std::to_string(size) +
                   ": give --frame-size " + std::to_string(size) + " if it does";
    }
    return "";
}

int read_waves(const Options& o, const std::vector<std::string>& files, std::vector<Wave>* waves) {
    for (size_t s = 0; s < files.size(); ++s) {
        Audio audio;
        std::string reason;
        ReadPlan plan = {&o, waves->size()};
        if (!read_audio(files[s].c_str(), o.channel, plan_cycles, &plan, &audio, &reason))
            return fail(files[s], reason);
        size_t count = audio.cycles.size();
        if (count == 1 && !o.frame_size && !audio.header.has_clm && !o.quiet) {
            std::string hint = frames_hint(audio.cycles[0]);
            if (!hint.empty()) say_later(files[s], hint);
        }
        for (size_t k = 0; k < count; ++k) {
            Wave w;
            w.source = static_cast<int>(s);
            w.cycle_index = static_cast<long long>(k);
            w.several = count > 1;
            w.cycle = std::move(audio.cycles[k]);
            w.scale = audio.scale;
            w.within_one = audio.within_one;
            waves->push_back(std::move(w));
        }
    }
    return -1;
}

int name_waves(const Options& o, const std::vector<std::string>& files, std::vector<Wave>* waves) {
    size_t first = 0;
    while (first < waves->size()) {
        const Wave& head = (*waves)[first];
        size_t end = first;
        while (end < waves->size() && (*waves)[end].source == head.source) ++end;
        const std::string& path = files[head.source];
        std::string base = base_name(path);
        std::string stem = wave_stem(base);
        size_t count = end - first;
        int width = static_cast<int>(std::to_string(count - 1).size());
        for (size_t i = first; i < end; ++i) {
            Wave& w = (*waves)[i];
            w.name = stem;
            if (w.several) {
                std::string k = std::to_string(w.cycle_index);
                w.name += "_" + std::string(static_cast<size_t>(width) - k.size(), '0') + k;
            }
            if (w.name.size() + 2 > platform_name_max)
                return fail(path, "name too long for a wave file (" + std::to_string(w.name.size() + 2) +
                                      " bytes, at most " + std::to_string(platform_name_max) + ")");
        }
        // Only the name as it differs from the input's stem is news.
        size_t dot = base.find_last_of('.');
        std::string plain = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
        if (stem != plain && !o.quiet)
            say_later(path, "note: written as " + shown(stem) + (count > 1 ? "_*.h" : ".h"));
        first = end;
    }

    std::vector<size_t> order(waves->size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto wave_cmp = [&](size_t a, size_t b) {
        const std::string& x = (*waves)[a].name;
        const std::string& y = (*waves)[b].name;
        return wave_name_compare(x.data(), x.size(), y.data(), y.size());
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wave_cmp(a, b) < 0; });
    for (size_t i = 0; i < order.size(); ++i) {
        const Wave& w = (*waves)[order[i]];
        std::vector<char> lowered(w.name.size() + 1);
        size_t len = wave_name(w.name.data(), w.name.size(), lowered.data());
        std::string lower(lowered.data(), len);
        if (lower == noise_wave_name)
            return fail(files[w.source], "the wave name \"noise\" is the table's last entry, which has no "
                                         "wave file: rename the file");
        if (i > 0 && wave_cmp(order[i - 1], order[i]) == 0) {
            const Wave& other = (*waves)[order[i - 1]];
            return fail(files[w.source],
                        "same wave name \"" + shown(lower) + "\" as " + shown(files[other.source]));
        }
    }
    // Two wave names may still give wave files that Windows takes for one
    // ("É.h", "é.h"): refused on every system, since banks are copied there.
    for (size_t i = 0; i < order.size(); ++i) {
        const Wave& w = (*waves)[order[i]];
        for (size_t k = 0; k < i; ++k) {
            const Wave& other = (*waves)[order[k]];
            if (names_clash(w.name.data(), w.name.size(), other.name.data(), other.name.size()))
                return fail(files[w.source], "its wave file " + shown(w.name + ".h") + " and " +
                                                 shown(other.name + ".h") + " of " + shown(files[other.source]) +
                                                 " are one file to Windows (rename one)");
        }
    }
    return -1;
}

// Quantises values at the wave's gain into w->samples.
void quantize(const std::vector<double>& values, Wave* w) {
    w->samples.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) w->samples[i] = to_sample(values[i] * w->gain);
}

// Brings a cycle within the range the float transform works in. A cycle
// as read (integers within +-1.0, floats as stored) mostly is; larger
// finite values, which could overflow a float, or a double once on the
// 16-bit scale, are divided by a power of two, which loses nothing, and
// w->exponent says by which.
void prescale(Wave* w) {
    w->exponent = 0;
    if (w->within_one) return;
    double peak = 0;
    for (double v : w->cycle) peak = std::max(peak, fabs(v));
    if (peak <= 0x1p4) return;
    w->exponent = ilogb(peak);
    for (double& v : w->cycle) v = ldexp(v, -w->exponent);
}

// log2 of the wave's peak on the 16-bit scale, which a double may not hold.
double peak_log2(const Wave& w) { return log2(w.peak) + log2(w.scale) + w.exponent; }

int convert_waves(const Options& o, const std::vector<std::string>& files, long long length,
                  std::vector<Wave>* waves) {
    CycleResampler resampler;
    double bank_log2 = -INFINITY;
    const double full_log2 = log2(full_scale);
    std::vector<double> values(static_cast<size_t>(length));
    for (Wave& w : *waves) {
        prescale(&w);
        if (o.remove_dc) {
            double mean = 0;
            for (double v : w.cycle) mean += v;
            mean /= static_cast<double>(w.cycle.size());
            for (double& v : w.cycle) v -= mean;
        }
        if (!resampler.resample(w.cycle.data(), w.cycle.size(), values.data(), values.size()))
            return fail(files[w.source], "out of memory for the transform");
        std::vector<double>().swap(w.cycle);
        for (double v : values) w.peak = std::max(w.peak, fabs(v));
        bank_log2 = std::max(bank_log2, peak_log2(w));
        // A peak that rounds to 0 leaves nothing to scale up.
        if (o.normalize != normalize_off && peak_log2(w) < -1)
            return fail(files[w.source],
                        cycle_prefix(w) + "silent: --normalize has no peak to bring to full scale");
        switch (o.normalize) {
        case normalize_off:
            // Up to one step beyond full scale is rounding's, and the clamp
            // takes it; more is a peak that band-limiting raised.
            if (peak_log2(w) > log2(full_scale + 1)) {
                w.gain = full_scale / w.peak;  // the peak of the values, as they are
                w.scaled_down = true;
                w.scaled_db = 20 * log10(2.0) * (peak_log2(w) - full_log2);
            } else {
                w.gain = ldexp(w.scale, w.exponent);
            }
            quantize(values, &w);
            break;
        case normalize_wave:
            w.gain = full_scale / w.peak;
            quantize(values, &w);
            break;
        case normalize_bank:
            // The gain waits for the loudest wave.
            w.values = values;
            break;
        }
    }
    if (o.normalize == normalize_bank) {
        for (Wave& w : *waves) {
            // full scale / the bank's peak, on this wave's own scale.
            w.gain = full_scale * exp2(log2(w.scale) + w.exponent - bank_log2);
            quantize(w.values, &w);
            std::vector<double>().swap(w.values);
        }
    }
    return -1;
}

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
void warn_file(const std::string& file, const Wave* first, size_t count) {
    std::vector<int> ints;
    int dc = 0, low = 0, silent = 0, loop = 0, scaled = 0;
    double worst_dc = 0, lowest_peak = 0, most_db = 0;
    for (size_t i = 0; i < count; ++i) {
        const Wave& w = first[i];
        bool heard = scaled_heard(w);
        ints.assign(w.samples.begin(), w.samples.end());
        WaveLevels levels = measure_levels(ints.data(), ints.size());
        if (count == 1) {
            if (heard)
                say_later(file, "warning: scaled down by " + decibels(w.scaled_db) + " dB to avoid clipping");
            // One line per warning.
            for (int which = 0; which < 3; ++which) {
                WaveLevels one = levels;
                one.dc_offset = which == 0 && levels.dc_offset;
                one.low_peak = which == 1 && levels.low_peak;
                one.loop_jump = which == 2 && levels.loop_jump;
                std::string note = level_notes(one);
                if (one.dc_offset) note += " (" + remove_dc_advice + ")";
                if (!note.empty()) say_later(file, "warning: " + note);
            }
            return;
        }
        if (levels.dc_offset) {
            ++dc;
            worst_dc = std::max(worst_dc, fabs(levels.dc));
        }
        int peak = std::max(levels.max, -levels.min);
        if (peak == 0) {
            ++silent;
        } else if (levels.low_peak) {
            double db = 20 * log10(peak / full_scale);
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
    if (parts.empty()) return;
    std::string line = "warning: of its " + std::to_string(count) + " cycles, ";
    for (size_t k = 0; k < parts.size(); ++k)
        line += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    say_later(file, line);
}

void warn_levels(const std::vector<std::string>& files, const std::vector<Wave>& waves) {
    size_t first = 0;
    while (first < waves.size()) {
        size_t end = first;
        while (end < waves.size() && waves[end].source == waves[first].source) ++end;
        warn_file(files[waves[first].source], &waves[first], end - first);
        first = end;
    }
}

// Where a missing output folder is made: under a hidden name beside where
// it belongs, filled there, and only then renamed into place whole, so that
// a run killed on the way (SIGKILL, a power cut, which no hold of stop
// signals stops) leaves no folder at the name the user gave, only the
// hidden one, which the next import into that folder clears first. Every
// folder of it is made and opened from its parent's handle, never by a path
// walked again: someone who may write into the parent and puts a link
// there, or moves the folder away, makes the run fail, never write or
// remove anything where the link leads.
struct NewFolder {
    std::string parent;               // the folder that exists, "." for none
    std::string name;                 // the first missing part of the path, made last
    std::string staged;               // the hidden name in parent it is made under
    std::vector<std::string> below;   // the parts of the output folder below name
};

constexpr char staged_suffix[] = ".wavebank-new";

// The longest name a folder may have on every system a bank moves to
// (NAME_MAX on Unix; NTFS counts as many UTF-16 units, never fewer).
constexpr size_t staged_name_max = 255;

// The hidden name a new folder `name` is made under: ".NAME.wavebank-new",
// or for a name too long to take 14 more bytes, as much of it as leaves room
// (never a character cut in two) and a hash of the whole name, so that two
// long names with one beginning get different ones. Still hidden, still one
// the next import into the folder finds again.
std::string staged_name(const std::string& name) {
    std::string staged = "." + name + staged_suffix;
    if (staged.size() <= staged_name_max) return staged;
    unsigned long long hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char tail[24];
    snprintf(tail, sizeof tail, "~%016llx", hash);
    size_t keep = staged_name_max - 1 - strlen(tail) - (sizeof staged_suffix - 1);
    // Not within a UTF-8 sequence: back to the byte that starts one.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
    return "." + name.substr(0, keep) + tail + staged_suffix;
}

// Fills *f when a part of `dir` is missing; false when the whole path
// exists (or cannot be looked at, which the run then says).
bool missing_folder(const std::string& dir, NewFolder* f) {
    size_t pos = 0;
    while (pos < dir.size()) {
        size_t slash = pos;
        while (slash < dir.size() && !path_separator(dir[slash])) ++slash;
        std::string part = dir.substr(pos, slash - pos);
        std::string prefix = dir.substr(0, slash);
        if (!part.empty() && part != "." && part != ".." && path_absent(prefix.c_str())) {
            f->parent = pos == 0 ? "." : dir.substr(0, pos);
            f->name = part;
            f->staged = staged_name(part);
            for (size_t at = slash; at < dir.size();) {
                size_t end = at;
                while (end < dir.size() && !path_separator(dir[end])) ++end;
                std::string below = dir.substr(at, end - at);
                if (!below.empty() && below != ".") f->below.push_back(below);
                at = end + 1;
            }
            return true;
        }
        pos = slash + 1;
    }
    return false;
}

// The folders of a new output folder as the user would name them.
std::string staged_path(const NewFolder& f) { return join_path(f.parent == "." ? "" : f.parent, f.staged); }
std::string target_path(const NewFolder& f) { return join_path(f.parent == "." ? "" : f.parent, f.name); }

// The parent, open and locked, so that no other import into the same new
// folder clears this one's staged folder while it is filled: one left at
// the hidden name when the lock is taken is a stale one of a stopped run,
// removed if it is the running user's folder, refused as not ours
// otherwise. Then the staged folder and the output folder within it are
// made and opened, each from the one above; *dir is the output folder and
// *made the staged folder's identity.
int make_staged(const NewFolder& f, Folder* parent, Folder* dir, EntryId* made) {
    int error = 0;
    if (!folder_open(f.parent.c_str(), parent, &error)) {
        *parent = -1;
        return fail(f.parent, error_text(error));
    }
    if (!folder_lock(*parent, &error)) return fail(f.parent, error_text(error));
    const std::string staged = staged_path(f);
    if (!tree_remove(*parent, f.staged.c_str(), &error)) {
        if (error == ENOTDIR || error == EPERM)
            return fail(staged, std::string(error == EPERM ? "a folder of another user's"
                                                           : "not a folder") +
                                    " at the name a new folder is made under, so no import of ours "
                                    "left it: look at it, then remove it by hand");
        return fail(staged, error_text(error));
    }
    EntryType there = entry_type_none;
    if (!entry_type(*parent, f.name.c_str(), &there, &error)) return fail(target_path(f), error_text(error));
    if (there != entry_type_none) return fail(target_path(f), error_text(EEXIST));
    if (!folder_make_in(*parent, f.staged.c_str(), dir, &error)) return fail(staged, folder_make_reason(error));
    if (!folder_id(*dir, made, &error)) {
        folder_close(*dir);
        return fail(staged, error_text(error));
    }
    std::string shown_path = staged;
    for (const std::string& part : f.below) {
        Folder next;
        shown_path = join_path(shown_path, part);
        bool ok = part != ".." && folder_make_in(*dir, part.c_str(), &next, &error);
        folder_close(*dir);
        if (part == "..") return fail(shown_path, "\"..\" within a folder that does not exist yet");
        if (!ok) return fail(shown_path, folder_make_reason(error));
        *dir = next;
    }
    return -1;
}

// Renames the filled staged folder to its place, and makes that last: the
// run is done only once its parent folder holds the new name on the disk.
// The rename goes by name, as every system renames: what the hidden name
// holds is looked at before, and what the new name holds after, and each
// must be the folder this run made.
int put_staged(const NewFolder& f, Folder parent, const EntryId& made) {
    const std::string target = target_path(f);
    int error = 0;
    EntryId id;
    EntryType there = entry_type_none;
    if (!entry_id(parent, f.staged.c_str(), &id, &error)) return fail(staged_path(f), error_text(error));
    if (id != made) return fail(staged_path(f), "replaced by another program while the new folder was filled");
    if (!entry_type(parent, f.name.c_str(), &there, &error)) return fail(target, error_text(error));
    if (there != entry_type_none) return fail(target, error_text(EEXIST));
    if (!folder_rename_in(parent, f.staged.c_str(), f.name.c_str(), &error)) {
        if (error == ENOTEMPTY || error == EISDIR) error = EEXIST;
        return fail(target, error_text(error));
    }
    if (!entry_id(parent, f.name.c_str(), &id, &error)) return fail(target, error_text(error));
    if (id != made) return fail(target, "replaced by another program while the new folder was put in place");
    if (!folder_sync(parent, &error)) return fail(f.parent, error_text(error));
    return -1;
}

// What the summary says after its first line: what of the folder's bank
// this run's waves took the place of, a line each.
std::string replaced_text;

// Wave files as the bank model sees them by their names alone, before any
// is written or read: the tables the names make, and what of those is
// not whole. `files` in table order.
struct NamedBank {
    std::vector<BankWave> waves;
    std::vector<BankTable> tables;
    std::vector<BankFinding> findings;
};

NamedBank named_bank(const std::vector<std::string>& files) {
    NamedBank b;
    for (const std::string& f : files) b.waves.push_back(named_wave(f));
    find_tables(&b.waves, &b.tables, &b.findings);
    return b;
}

// What a refusal of the folder's bank says it can do instead.
const char replace_hint[] = ": give --replace to make the folder hold the new waves only";

std::string frames_text(int frames) { return std::to_string(frames) + (frames == 1 ? " frame" : " frames"); }

// A wave or table of this run takes the place of what the folder holds
// under its name, so that a re-import never leaves a stale frame to be
// played as one of the new table's, nor a second table of one name:
//   - a table replaces the folder's table of its name whole: its frames that
//     the run does not write go in the same transaction, whatever their
//     number and digit width;
//   - a wave replaces a table of its name, and a table a wave of its name,
//     unless the folder holds both a wave and a table of it: then each
//     replaces its own kind, as the plain wave always has.
// A file that goes must be spelled as the run spells the name (its letter
// case, ".h"): one of another spelling is refused without --replace, as a
// plain wave of another spelling is. Sets *going to the files that go, and
// says each replacement in replaced_text. The run's own names must make
// whole tables too: two inputs can give frames of one table.
int replaced_by_run(const WaveTable& table, const Options& o, const std::vector<std::string>& files,
                    const std::vector<Wave>& waves, std::vector<std::string>* going) {
    std::vector<std::string> ours;
    std::map<std::string, int> source;  // wave file -> input
    for (const Wave& w : waves) {
        ours.push_back(w.name + ".h");
        source[ours.back()] = w.source;
    }
    std::sort(ours.begin(), ours.end());
    const NamedBank run = named_bank(ours);
    if (!run.findings.empty()) {
        const BankFinding& f = run.findings[0];
        return fail(files[source[run.waves[static_cast<size_t>(f.wave)].file]], f.reason);
    }
    std::vector<std::string> existing;
    for (int k = 0; k < table.count; ++k) existing.emplace_back(table_entry(table, k), table_entry_len(table, k));
    const NamedBank had = named_bank(existing);

    auto had_wave = [&](const std::string& name) {
        for (const BankWave& w : had.waves)
            if (w.table < 0 && w.name == name) return true;
        return false;
    };
    auto run_wave = [&](const std::string& name) {
        for (const BankWave& w : run.waves)
            if (w.table < 0 && w.name == name) return true;
        return false;
    };
    auto run_table = [&](const std::string& name) {
        for (const BankTable& t : run.tables)
            if (t.name == name) return true;
        return false;
    };
    // The folder's files that go for `name`, spelled `spelled` by the run.
    auto take = [&](const std::vector<const BankWave*>& old, const std::string& spelled, int input) {
        for (const BankWave* w : old) {
            if (std::binary_search(ours.begin(), ours.end(), w->file)) continue;
            bool same = w->file.compare(0, spelled.size(), spelled) == 0 &&
                        w->file.compare(w->name.size(), std::string::npos, ".h") == 0;
            if (!same && !o.replace)
                return fail(files[input], "same name as " + shown(join_path(o.out_dir, w->file)) +
                                              ", already in the output folder" + replace_hint);
            going->push_back(w->file);
        }
        return -1;
    };

    for (size_t e = 0; e < run.waves.size(); ++e) {
        const BankWave& nw = run.waves[e];
        const int input = source[nw.file];
        const bool is_table = nw.table >= 0;
        if (is_table && nw.frame != 0) continue;
        const std::string& name = is_table ? run.tables[static_cast<size_t>(nw.table)].name : nw.name;
        const std::string spelled = nw.file.substr(0, name.size());
        const int frames = is_table ? run.tables[static_cast<size_t>(nw.table)].frames : 0;
        std::vector<const BankWave*> old;
        std::string before;  // what they were, as the summary says
        for (size_t t = 0; t < had.tables.size(); ++t) {
            const BankTable& ht = had.tables[t];
            if (ht.name != name) continue;
            before += (before.empty() ? "" : " and ") + std::to_string(ht.frames);
            for (const BankWave& w : had.waves)
                if (w.table == static_cast<int>(t)) old.push_back(&w);
        }
        std::string line;
        if (is_table && !old.empty()) {
            size_t had_going = going->size();
            int status = take(old, spelled, input);
            if (status >= 0) return status;
            // Frames rewritten in place, as many as before, are no news.
            if (going->size() != had_going || before != std::to_string(frames))
                line = "table " + shown(spelled) + ": " + before + " frames replaced by " + std::to_string(frames);
        } else if (is_table && had_wave(name) && !run_wave(name)) {
            old.clear();
            for (const BankWave& w : had.waves)
                if (w.table < 0 && w.name == name) old.push_back(&w);
            int status = take(old, spelled, input);
            if (status >= 0) return status;
            line = "wave " + shown(spelled) + " replaced by table " + shown(spelled) + " of " + frames_text(frames);
        } else if (!is_table && !old.empty() && !had_wave(name) && !run_table(name)) {
            int status = take(old, spelled, input);
            if (status >= 0) return status;
            line = "table " + shown(spelled) + ": " + before + " frames replaced by wave " + shown(spelled);
        }
        if (!line.empty()) replaced_text += line + "\n";
    }
    std::sort(going->begin(), going->end());
    going->erase(std::unique(going->begin(), going->end()), going->end());
    return -1;
}

// The folder's wave files that this run does not write. With --replace they
// go, in the same transaction; without it they stay beside the new waves,
// but for those of a table or wave the run replaces (replaced_by_run), and
// the whole must still be a bank that wavetab takes and a program can
// index: names it accepts, no wave name twice, at most 500 waves, one
// length, whole tables. Every check runs before anything is written.
// *others is left holding the files that go.
int check_with_folder(Folder dir, const Options& o, const std::vector<std::string>& files,
                      const std::vector<Wave>& waves, long long length, std::vector<std::string>* others) {
    static WaveTable table;
    int error = 0;
    const std::string& out_dir = o.out_dir;
    switch (table_fill(&table, dir, &error)) {
    case fill_ok: break;
    case fill_too_many:
        return fail(out_dir, "holds more than " + std::to_string(table_slots) + " wave files already");
    case fill_list_failed: return fail(out_dir, error_text(error));
    }
    std::vector<std::string> ours;
    for (const Wave& w : waves) ours.push_back(w.name + ".h");
    std::sort(ours.begin(), ours.end());
    for (int k = 0; k < table.count; ++k) {
        std::string name(table_entry(table, k), table_entry_len(table, k));
        if (!std::binary_search(ours.begin(), ours.end(), name)) others->push_back(name);
    }
    std::vector<std::string> going;
    int status = replaced_by_run(table, o, files, waves, &going);
    if (status >= 0) return status;
    if (o.replace) return -1;
    others->erase(std::remove_if(others->begin(), others->end(),
                                 [&](const std::string& name) {
                                     return std::binary_search(going.begin(), going.end(), name);
                                 }),
                  others->end());

    const std::string hint = replace_hint;
    // Names first: they cost no reading.
    std::vector<std::pair<std::string, std::string>> wave_names;  // wave name, file
    for (const std::string& name : *others) {
        std::string where = join_path(out_dir, name);
        std::vector<char> lowered(name.size() + 1);
        std::string lower(lowered.data(), wave_name(name.data(), name.size(), lowered.data()));
        if (name_fault(name.data(), name.size()) != name_ok)
            return fail(where, "already in the output folder, a name wavetab refuses (a double quote, "
                               "backslash, control byte or trigraph)" + hint);
        if (lower == noise_wave_name)
            return fail(where, "already in the output folder, the wave name \"noise\" of the table's last "
                               "entry" + hint);
        for (const Wave& w : waves) {
            if (wave_name_compare(name.data(), name.size(), w.name.data(), w.name.size()) == 0)
                return fail(files[w.source], "same wave name as " + shown(where) +
                                                 ", already in the output folder" + hint);
            std::string file = w.name + ".h";
            if (names_clash(name.data(), name.size(), file.data(), file.size()))
                return fail(files[w.source], "its wave file " + shown(file) + " and " + shown(where) +
                                                 ", already in the output folder, are one file to Windows" + hint);
        }
        wave_names.push_back({lower, name});
    }
    std::sort(wave_names.begin(), wave_names.end());
    for (size_t k = 1; k < wave_names.size(); ++k)
        if (wave_names[k].first == wave_names[k - 1].first)
            return fail(join_path(out_dir, wave_names[k].second),
                        "already in the output folder with the same wave name as " +
                            shown(wave_names[k - 1].second) + hint);
    size_t total = waves.size() + others->size();
    if (total > static_cast<size_t>(table_slots))
        return fail(out_dir, "would hold " + std::to_string(total) +
                                 " wave files with those already in it, more than the " +
                                 std::to_string(table_slots) + " a table takes" + hint);
    // The tables of the bank the run leaves must be whole, as check asks.
    std::vector<std::string> after = ours;
    after.insert(after.end(), others->begin(), others->end());
    std::sort(after.begin(), after.end());
    const NamedBank left = named_bank(after);
    if (!left.findings.empty()) {
        const BankFinding& f = left.findings[0];
        return fail(join_path(out_dir, left.waves[static_cast<size_t>(f.wave)].file), f.reason + hint);
    }
    // One buffer for every file; only the pages a file fills are touched.
    std::unique_ptr<char[]> text(others->empty() ? nullptr : new char[wave_file_bytes_max + 1]);
    std::vector<int> values;
    for (const std::string& name : *others) {
        std::string where = join_path(out_dir, name);
        size_t len = 0;
        unsigned long long size = 0;
        switch (read_wave_file(dir, name, text.get(), &len, &size, &error)) {
        case read_done: break;
        case read_too_big: return fail(where, "already in the output folder, larger than a wave file can be" + hint);
        case read_failed: return fail(where, error_text(error));
        }
        values.clear();
        TextFinding finding;
        if (!parse_wave_text(text.get(), len, &values, &finding))
            return fail(where + ":" + std::to_string(finding.line), finding.reason + hint);
        if (static_cast<long long>(values.size()) != length)
            return fail(where, "already in the output folder with " + std::to_string(values.size()) +
                                   " values where the new waves have " + std::to_string(length) + hint);
    }
    *others = going;
    return -1;
}

// Writes the waves, and with `removed` (the folder's other wave files,
// when --replace asks for them to go, or the frames of a table replaced)
// takes those away in the same transaction: the folder holds the old bank
// or the new one.
int write_waves(Folder dir, const std::string& out_dir, const std::vector<Wave>& waves,
                const std::vector<std::string>& removed) {
    std::vector<std::string> names(waves.size());
    // Removals first: where letter case does not tell files apart, a wave
    // file of another spelling goes before the new one takes its place.
    std::vector<ReplaceFile> outputs(removed.size() + waves.size());
    for (size_t i = 0; i < removed.size(); ++i) {
        outputs[i].name = removed[i].c_str();
        outputs[i].data = nullptr;
        outputs[i].len = 0;
    }
    // All texts in one block: the bank's text is most of the memory a run
    // touches, and one fault per 4 KiB page of it cost more than writing
    // it; in huge pages, where the system has them, it takes a few.
    size_t room = 0;
    for (const Wave& w : waves) room += wave_text_max(w.samples.size());
    std::unique_ptr<char[], void (*)(char*)> text(text_block_alloc(room), text_block_free);
    if (!text) throw std::bad_alloc();
    size_t used = 0;
    for (size_t i = 0; i < waves.size(); ++i) {
        ReplaceFile& out = outputs[removed.size() + i];
        names[i] = waves[i].name + ".h";
        out.name = names[i].c_str();
        out.data = text.get() + used;
        const std::vector<short>& samples = waves[i].samples;
        out.len = write_wave_text(samples.data(), samples.size(), text.get() + used);
        used += out.len;
    }
    // The transaction holds every new file open until all are written.
    open_files_allow(outputs.size());
    ReplaceFailure why;
    if (replace_files(dir, outputs.data(), static_cast<int>(outputs.size()), &why)) return -1;
    if (why.refused) {
        std::string what, reason;
        refusal_message(out_dir, why.refusal, &what, &reason);
        return fail(what, reason);
    }
    if (why.stranded >= 0) {
        const ReplaceFile& f = outputs[static_cast<size_t>(why.stranded)];
        char kept[temp_name_max];
        replace_kept_name(why.stranded, kept, sizeof kept);
        return fail(join_path(out_dir, f.name), std::string(error_text(why.stranded_error)) +
                                                    "; the previous file is kept as " +
                                                    shown(join_path(out_dir, kept)) +
                                                    " until the next run puts it back");
    }
    if (why.file == replace_folder) return fail(out_dir, error_text(why.error));
    const char* name = outputs[static_cast<size_t>(why.file)].name;
    return fail(join_path(out_dir, name), error_text(why.error));
}

int place_waves(const Options& o, const std::vector<std::string>& files, const std::vector<Wave>& waves,
                long long length) {
    // Held from before an output folder is made until the run's files are in
    // place or it is taken away again: a stop signal ends the run on either
    // side, never between, so a failed or stopped run leaves no folder it
    // made. Where the folder was there, a stop may still end a wait for its
    // lock.
    NewFolder made;
    bool held = missing_folder(o.out_dir, &made);
    int status = -1;
    Folder parent = -1, dir = -1;
    EntryId made_id = {0, 0};
    int error = 0;
    if (held) {
        stop_signals_hold();
        status = make_staged(made, &parent, &dir, &made_id);
    } else if (!folder_open(o.out_dir.c_str(), &dir, &error)) {
        status = fail(o.out_dir, error_text(error));
    }
    if (status < 0) {
        // Held until the files are in place, so that a wavetab run in the
        // folder sees the old bank or the new one, and what was checked
        // is what is replaced.
        try {
            std::vector<std::string> removed;
            std::string what, reason;
            if (!take_folder(dir, o.out_dir, &what, &reason)) status = fail(what, reason);
            if (status < 0) status = check_with_folder(dir, o, files, waves, length, &removed);
            if (status < 0) status = write_waves(dir, o.out_dir, waves, removed);
        } catch (const std::bad_alloc&) {
            status = fail(o.out_dir, "out of memory");
        }
        // Closed before the rename: Windows renames no folder held open.
        folder_close(dir);
    }
    if (held && status < 0) status = put_staged(made, parent, made_id);
    if (held && status >= 0 && parent != -1) {
        // Only a folder that is still the one this run made: another put at
        // the hidden name meanwhile is left to its owner.
        EntryId id;
        if (made_id.file != 0 && entry_id(parent, made.staged.c_str(), &id, &error) && id == made_id)
            tree_remove(parent, made.staged.c_str(), &error);
    }
    if (parent != -1) folder_close(parent);
    if (held) stop_signals_release();
    return status;
}

}  // namespace

short to_sample(double v) {
    if (!(v < 32767)) return 32767;  // NaN too, which no input gives
    if (v <= -32768) return -32768;
    // Truncation is exact here; adding 0.5 first would not be (0.49999999999999994
    // + 0.5 rounds to 1).
    int t = static_cast<int>(v);
    double rest = v - t;
    if (rest >= 0.5) ++t;
    if (rest <= -0.5) --t;
    return static_cast<short>(t < -32768 ? -32768 : t > 32767 ? 32767 : t);
}

std::string wave_stem(const std::string& file_name) {
    size_t dot = file_name.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
    for (size_t i = 0; i < stem.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(stem[i]);
        if (c == '.' || byte_breaks_source(c)) stem[i] = '_';
        // Left to right, each trigraph loses its second "?", which leaves
        // none behind it.
        if (trigraph_at(stem.data(), stem.size(), i)) stem[i + 1] = '_';
    }
    return stem;
}

namespace {

// What the run wrote, in the words check uses: its tables as the bank
// model finds them by name (the cycles of a file of several are one).
std::string contents_text(const std::vector<Wave>& waves) {
    std::vector<std::string> names;
    for (const Wave& w : waves) names.push_back(w.name + ".h");
    std::sort(names.begin(), names.end());
    NamedBank named = named_bank(names);
    Bank written;
    written.waves = std::move(named.waves);
    written.tables = std::move(named.tables);
    return bank_contents_text(written);
}

int import_run(int argc, char** argv) {
    Options o;
    int status = parse_options(argc, argv, &o);
    if (status >= 0) return status;

    std::vector<std::string> files;
    status = expand_inputs(o.inputs, &files);
    if (status >= 0) return status;
    std::vector<Wave> waves;
    status = read_waves(o, files, &waves);
    if (status >= 0) return status;

    long long length = o.length;
    if (length == 0) {
        length = static_cast<long long>(waves[0].cycle.size());
        for (const Wave& w : waves)
            if (static_cast<long long>(w.cycle.size()) != length)
                return fail(files[w.source],
                            std::to_string(w.cycle.size()) + " samples per cycle where " +
                                shown(files[waves[0].source]) + " has " + std::to_string(length) +
                                ": choose the length with -n");
        if (length < length_min)
            return fail(files[waves[0].source], "a cycle of 1 sample: choose the length with -n");
    }

    status = name_waves(o, files, &waves);
    if (status >= 0) return status;
    status = convert_waves(o, files, length, &waves);
    if (status >= 0) return status;
    if (!o.quiet) warn_levels(files, waves);
    status = place_waves(o, files, waves, length);
    if (status >= 0) return status;
    write_stderr(deferred.data(), deferred.size());

    return print_stdout(contents_text(waves) + " of " + std::to_string(length) + " values in " + shown(o.out_dir) +
                        "\n" + replaced_text);
}

}  // namespace

int import_command(int argc, char** argv) {
    platform_start();
    return import_run(argc, argv);
}
