// wavebank import: audio files into wave files. Everything is read and
// converted in memory first; only a run that found no fault writes, and then
// all wave files at once through wavetab's replace transaction.
#include "import.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "audio_reader.h"
#include "bank_reader.h"
#include "commands.h"
#include "levels.h"
#include "names.h"
#include "platform.h"
#include "replace.h"
#include "resample.h"
#include "system.h"
#include "wave_table.h"
#include "wave_writer.h"

namespace {

constexpr double full_scale = 32767.0;
constexpr long long length_min = 2;
constexpr long long length_max = 65536;

const char usage_text[] =
    "usage: wavebank import [-q] [-o DIR] [-n LENGTH] [--channel mix|left|right|N]\n"
    "                       [--frame-size N] [--normalize off|wave|bank] [--remove-dc] INPUT...\n";

std::string shown(const std::string& s) { return ::shown(s.data(), s.size()); }

void say(const std::string& what, const std::string& text) {
    std::string line = "wavebank: " + shown(what) + ": " + text + "\n";
    write_stderr(line.data(), line.size());
}

// Notes and warnings wait for the run's end: a run that fails says one line.
std::string deferred;

void say_later(const std::string& what, const std::string& text) {
    deferred += "wavebank: " + shown(what) + ": " + text + "\n";
}

int fail(const std::string& what, const std::string& reason) {
    say(what, reason);
    return 1;
}

int usage_error(const std::string& what, const std::string& reason) {
    say(what, reason);
    write_stderr(usage_text, sizeof usage_text - 1);
    return 2;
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
    std::vector<std::string> inputs;
};

bool parse_count(const std::string& text, long long lo, long long hi, long long* out) {
    if (text.empty() || text.size() > 9) return false;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < lo || n > hi) return false;
    *out = n;
    return true;
}

// Returns -1 to go on, or the exit status.
int parse_options(int argc, char** argv, Options* o) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (options_end || a.size() < 2 || a[0] != '-') {
            o->inputs.push_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        std::string name = a, value;
        bool has_value = false;
        if (a.compare(0, 2, "--") == 0) {
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                has_value = true;
            }
        } else if (a.size() > 2 && (a[1] == 'o' || a[1] == 'n')) {
            name = a.substr(0, 2);
            value = a.substr(2);
            has_value = true;
        }
        bool takes_value = name == "-o" || name == "-n" || name == "--channel" ||
                           name == "--frame-size" || name == "--normalize";
        if (takes_value && !has_value) {
            if (i + 1 >= argc) return usage_error(name, "needs a value");
            value = argv[++i];
        } else if (!takes_value && has_value) {
            return usage_error(a, "takes no value");
        }

        if (name == "-o") {
            if (value.empty()) return usage_error(name, "needs a folder");
            o->out_dir = value;
        } else if (name == "-n") {
            if (!parse_count(value, length_min, length_max, &o->length))
                return usage_error(name, shown(value) + ": not a length from 2 to 65536");
        } else if (name == "--frame-size") {
            if (!parse_count(value, length_min, length_max, &o->frame_size))
                return usage_error(name, shown(value) + ": not a frame count from 2 to 65536");
        } else if (name == "--channel") {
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
                return usage_error(name, shown(value) +
                                             ": not mix, left, right or a channel number from 1");
            }
        } else if (name == "--normalize") {
            if (value == "off") o->normalize = normalize_off;
            else if (value == "wave") o->normalize = normalize_wave;
            else if (value == "bank") o->normalize = normalize_bank;
            else return usage_error(name, shown(value) + ": not off, wave or bank");
        } else if (name == "--remove-dc") {
            o->remove_dc = true;
        } else if (name == "-q") {
            o->quiet = true;
        } else if (name == "-h" || name == "--help") {
            return print_stdout(usage_text);
        } else if (name == "--version") {
            return print_stdout(std::string("wavebank ") + WAVETAB_VERSION + "\n");
        } else {
            return usage_error(a, "unknown option");
        }
    }
    if (o->inputs.empty()) return usage_error("import", "no input given");
    return -1;
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// A folder's entries that are audio files by name and ordinary files (or
// links to them); the listing asks the file system only of those it cannot
// tell by their kind.
EntryVerdict audio_entry(const char* name, size_t, EntryKind kind) {
    if (kind == entry_other || !audio_file_name(name)) return entry_skip;
    return kind == entry_file ? entry_take : entry_ask;
}

bool collect_name(void* names, const char* name, size_t len) {
    static_cast<std::vector<std::string>*>(names)->emplace_back(name, len);
    return true;
}

// The paths of the audio files in `folder`, in the order it lists them.
bool audio_files_in(const std::string& folder, std::vector<std::string>* paths, int* error) {
    Folder dir;
    if (!folder_open(folder.c_str(), &dir, error)) return false;
    std::vector<std::string> names;
    ListStatus status = folder_list_by(dir, audio_entry, collect_name, &names, error);
    folder_close(dir);
    for (const std::string& name : names) paths->push_back(join_path(folder, name));
    return status != list_failed;
}

// The audio files named by the inputs: a file as it is, a folder as the
// audio files in it, in byte order.
int expand_inputs(const std::vector<std::string>& inputs, std::vector<std::string>* files) {
    for (const std::string& input : inputs) {
        struct stat st;
        if (stat(input.c_str(), &st) != 0) return fail(input, error_text(errno));
        if (!S_ISDIR(st.st_mode)) {
            files->push_back(input);
            continue;
        }
        std::vector<std::string> names;
        int error = 0;
        if (!audio_files_in(input, &names, &error)) return fail(input, error_text(error));
        if (names.empty()) return fail(input, "holds no audio file");
        // std::string compares as unsigned bytes, never by locale.
        std::sort(names.begin(), names.end());
        files->insert(files->end(), names.begin(), names.end());
    }
    return -1;
}

struct Wave {
    int source;               // index of the input file
    long long cycle_index;    // within its file
    bool several;             // its file holds more than one cycle
    std::string name;         // the wave file's name without ".h"
    std::vector<double> cycle;
    std::vector<double> values;  // at the bank's length, on the 16-bit scale
    double peak = 0;
    bool scaled_down = false;
    double gain = 1;
    std::vector<short> samples;
};

// Warnings name the input, and the cycle in a file of several.
std::string cycle_prefix(const Wave& w) {
    return w.several ? "cycle " + std::to_string(w.cycle_index) + ": " : "";
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct ReadLimit {
    const Options* options;
    size_t waves;  // read so far
};

// A file of one cycle holds at most the longest cycle; one of several, no
// more cycles than the bank has room for: either is refused before its
// samples take memory.
long long frame_limit(void* context, long long chunk_frame_size) {
    const ReadLimit& r = *static_cast<ReadLimit*>(context);
    long long size = r.options->frame_size ? r.options->frame_size : chunk_frame_size;
    if (size == 0) return cycle_frames_max;
    return size * (table_slots - static_cast<long long>(r.waves));
}

int read_waves(const Options& o, const std::vector<std::string>& files, std::vector<Wave>* waves) {
    for (size_t s = 0; s < files.size(); ++s) {
        Audio audio;
        std::string reason;
        ReadLimit limit = {&o, waves->size()};
        switch (read_audio(files[s].c_str(), o.channel, frame_limit, &limit, &audio, &reason)) {
        case read_done: break;
        case read_failed: return fail(files[s], reason);
        case read_too_long:
            if (!o.frame_size && !audio.chunk_frame_size)
                return fail(files[s], std::to_string(audio.frames) + " frames, more than the " +
                                          std::to_string(cycle_frames_max) +
                                          " of a cycle: give --frame-size for a file of several cycles");
            return fail(files[s], "brings the bank past " + std::to_string(table_slots) +
                                      " waves, the most a table holds");
        }
        long long frames = audio.frames;
        long long size = o.frame_size ? o.frame_size
                         : audio.chunk_frame_size ? audio.chunk_frame_size
                                                  : frames;
        if (frames % size != 0)
            return fail(files[s], std::to_string(frames) + " frames, not a multiple of the frame size " +
                                      std::to_string(size) +
                                      (o.frame_size ? "" : " that its 'clm ' chunk gives"));
        long long count = frames / size;
        if (static_cast<long long>(waves->size()) + count > table_slots)
            return fail(files[s], "brings the bank past " + std::to_string(table_slots) +
                                      " waves, the most a table holds");
        for (long long k = 0; k < count; ++k) {
            Wave w;
            w.source = static_cast<int>(s);
            w.cycle_index = k;
            w.several = count > 1;
            if (count == 1)
                w.cycle = std::move(audio.samples);
            else
                w.cycle.assign(audio.samples.begin() + k * size, audio.samples.begin() + (k + 1) * size);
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
    return -1;
}

// Quantises w.values[0..n) at the wave's gain into w.samples.
void quantize(const std::vector<double>& values, Wave* w) {
    w->samples.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) w->samples[i] = to_sample(values[i] * w->gain);
}

int convert_waves(const Options& o, const std::vector<std::string>& files, long long length,
                  std::vector<Wave>* waves) {
    CycleResampler resampler;
    double bank_peak = 0;
    std::vector<double> values(static_cast<size_t>(length));
    for (Wave& w : *waves) {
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
        bank_peak = std::max(bank_peak, w.peak);
        // A peak that rounds to 0 leaves nothing to scale up.
        if (o.normalize != normalize_off && w.peak < 0.5)
            return fail(files[w.source],
                        cycle_prefix(w) + "silent: --normalize has no peak to bring to full scale");
        switch (o.normalize) {
        case normalize_off:
            // Up to one step beyond full scale is rounding's, and the clamp
            // takes it; more is a peak that band-limiting raised.
            if (w.peak > full_scale + 1) {
                w.gain = full_scale / w.peak;
                w.scaled_down = true;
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
            w.gain = full_scale / bank_peak;
            quantize(w.values, &w);
            std::vector<double>().swap(w.values);
        }
    }
    return -1;
}

void warn_levels(const std::vector<std::string>& files, const std::vector<Wave>& waves) {
    std::vector<int> ints;
    for (const Wave& w : waves) {
        std::string head = "warning: " + cycle_prefix(w);
        if (w.scaled_down) {
            char text[96];
            snprintf(text, sizeof text, "scaled down by %.1f dB to avoid clipping", -20 * log10(w.gain));
            say_later(files[w.source], head + text);
        }
        ints.assign(w.samples.begin(), w.samples.end());
        WaveLevels levels = measure_levels(ints.data(), ints.size());
        // One line per warning.
        for (int which = 0; which < 3; ++which) {
            WaveLevels one = levels;
            one.dc_offset = which == 0 && levels.dc_offset;
            one.low_peak = which == 1 && levels.low_peak;
            one.loop_jump = which == 2 && levels.loop_jump;
            std::string note = level_notes(one);
            if (!note.empty()) say_later(files[w.source], head + note);
        }
    }
}

// Makes the folder and those above it that are missing, oldest first into
// *made, so that a failed run can take them away again.
int make_folders(const std::string& dir, std::vector<std::string>* made) {
    std::string prefix;
    size_t pos = 0;
    while (pos <= dir.size()) {
        size_t slash = dir.find('/', pos);
        if (slash == std::string::npos) slash = dir.size();
        prefix = dir.substr(0, slash);
        pos = slash + 1;
        if (prefix.empty() || prefix == "." || prefix == "..") continue;
        int error = 0;
        if (folder_make(prefix.c_str(), &error)) {
            made->push_back(prefix);
        } else if (error != EEXIST) {
            return fail(prefix, error_text(error));
        }
    }
    return -1;
}

// The folder's wave files that this run does not replace stay in the bank
// beside the new ones: together they must still be a table wavetab takes.
int check_with_folder(Folder dir, const std::string& out_dir, const std::vector<std::string>& files,
                      const std::vector<Wave>& waves, int* others) {
    static WaveTable table;
    int error = 0;
    switch (table_fill(&table, dir, &error)) {
    case fill_ok: break;
    case fill_too_many:
        return fail(out_dir, "holds more than " + std::to_string(table_slots) + " wave files already");
    case fill_list_failed: return fail(out_dir, error_text(error));
    }
    std::vector<std::string> ours;
    for (const Wave& w : waves) ours.push_back(w.name + ".h");
    std::sort(ours.begin(), ours.end());
    int total = static_cast<int>(waves.size());
    for (int k = 0; k < table.count; ++k) {
        std::string name(table_entry(table, k), table_entry_len(table, k));
        if (std::binary_search(ours.begin(), ours.end(), name)) continue;
        ++total;
        for (const Wave& w : waves)
            if (wave_name_compare(name.data(), name.size(), w.name.data(), w.name.size()) == 0)
                return fail(files[w.source], "same wave name as " + shown(join_path(out_dir, name)) +
                                                 ", already in the output folder");
    }
    *others = total - static_cast<int>(waves.size());
    if (total > table_slots)
        return fail(out_dir, "would hold " + std::to_string(total) +
                                 " wave files with those already in it, more than the " +
                                 std::to_string(table_slots) + " a table takes");
    return -1;
}

int write_waves(Folder dir, const std::string& out_dir, const std::vector<Wave>& waves) {
    std::vector<std::string> names(waves.size());
    std::vector<ReplaceFile> outputs(waves.size());
    // All texts in one block: the bank's text is most of the memory a run
    // touches, and one fault per 4 KiB page of it cost more than writing
    // it; in huge pages, where the system has them, it takes a few.
    size_t room = 0;
    for (const Wave& w : waves) room += wave_text_max(w.samples.size());
    std::unique_ptr<char[], void (*)(char*)> text(text_block_alloc(room), text_block_free);
    if (!text) throw std::bad_alloc();
    size_t used = 0;
    for (size_t i = 0; i < waves.size(); ++i) {
        names[i] = waves[i].name + ".h";
        outputs[i].name = names[i].c_str();
        outputs[i].data = text.get() + used;
        const std::vector<short>& samples = waves[i].samples;
        outputs[i].len = write_wave_text(samples.data(), samples.size(), text.get() + used);
        used += outputs[i].len;
    }
    // The transaction holds every new file open until all are written.
    open_files_allow(outputs.size());
    ReplaceFailure why;
    if (replace_files(dir, outputs.data(), static_cast<int>(outputs.size()), &why)) return -1;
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
                int* others) {
    std::vector<std::string> made;
    int status = make_folders(o.out_dir, &made);
    Folder dir;
    int error = 0;
    if (status < 0) {
        if (!folder_open(o.out_dir.c_str(), &dir, &error)) {
            status = fail(o.out_dir, error_text(error));
        } else {
            // Held until the files are in place, so that a wavetab run in the
            // folder sees the old bank or the new one.
            if (!folder_lock(dir, &error) || replace_recover(dir, &error) == recover_failed)
                status = fail(o.out_dir, error_text(error));
            if (status < 0) status = check_with_folder(dir, o.out_dir, files, waves, others);
            if (status < 0) status = write_waves(dir, o.out_dir, waves);
            folder_close(dir);
        }
    }
    if (status >= 0)
        for (size_t i = made.size(); i-- > 0;) folder_unmake(made[i].c_str());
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
    int others = 0;
    status = place_waves(o, files, waves, &others);
    if (status >= 0) return status;
    // The new waves share one length; the folder's other wave files, which
    // this run left as they were, may not.
    std::string lengths;
    if (!o.quiet && others > 0 && !bank_lengths_agree(o.out_dir.c_str(), &lengths))
        say_later(o.out_dir, "warning: " + lengths);
    write_stderr(deferred.data(), deferred.size());

    return print_stdout(std::to_string(waves.size()) + " waves of " + std::to_string(length) +
                        " samples in " + shown(o.out_dir) + "\n");
}

}  // namespace

int import_command(int argc, char** argv) {
    platform_start();
    // A bank takes a few MB; only a cycle file of absurd size or a machine
    // without memory gets here, and still says so in one line.
    try {
        return import_run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("import", "out of memory");
    }
}
