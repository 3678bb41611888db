#include "import/cycles.h"

#include <math.h>

#include <algorithm>

#include <wavetab/oscillator.h>

#include "cli/shown.h"
#include "import/recording.h"
#include "sound/resample.h"
#include "wave_table.h"

namespace {

std::string shown(const std::string& s) { return ::shown(s.data(), s.size()); }

struct ReadPlan {
    const ImportRequest* options;
    size_t waves;  // read so far
};

// Decided from the header alone: the frames of a cycle, and whether the file
// fits the bank. A file of one cycle holds at most the longest cycle; one of
// several, no more cycles than the bank has room for; either is refused
// before its samples take memory.
bool plan_cycles(void* context, const AudioHeader& h, long long* cycle_frames, std::string* reason) {
    const ReadPlan& r = *static_cast<ReadPlan*>(context);
    const ImportRequest& o = *r.options;
    const long long room = table_slots - static_cast<long long>(r.waves);
    const std::string past = "brings the bank past " + std::to_string(table_slots) + " waves, the most a table holds";
    if (room <= 0) {
        *reason = past;
        return false;
    }
    if (o.note_at >= 0 || o.note_frames > 0) {
        if (h.frames > recording_frames_max) {
            *reason = std::to_string(h.frames) + " frames, more than the " + std::to_string(recording_frames_max) +
                      " of a recording taken apart";
            return false;
        }
        if (o.note_frames > room) {
            *reason = past;
            return false;
        }
        *cycle_frames = h.frames;
        return true;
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
    if (!size && !h.hint_fault.empty()) {
        *reason = h.hint_fault + " (give --frame-size to read the file anyway)";
        return false;
    }
    if (!size) size = h.hinted_frame_size;
    if (!size) {
        if (h.frames > cycle_frames_max) {
            *reason = std::to_string(h.frames) + " frames, more than the " + std::to_string(cycle_frames_max) +
                      " of a cycle: give --frame-size for a file of several cycles, --frames N or --note-at SECONDS "
                      "for a recorded note";
            return false;
        }
        *cycle_frames = h.frames;
        return true;
    }
    if (h.frames % size != 0) {
        const std::string from = h.has_clm ? "its 'clm ' chunk" : h.hint_from;
        *reason = std::to_string(h.frames) + " frames, not a multiple of the frame size " + std::to_string(size) +
                  (o.frame_size ? "" : " that " + from + " gives");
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

// A note's cycles in place of the file read whole, when the request asks;
// else whether a file read as one cycle is one: frames of a table are
// named in *notes, a file that repeats well within it is refused.
bool take_apart(const ImportRequest& o, const std::string& file, Audio* audio, std::string* notes,
                std::string* reason) {
    if (o.note_at >= 0 || o.note_frames > 0) {
        Extraction e;
        e.at_seconds = o.note_at;
        e.frames = o.note_frames;
        int rate = audio->header.rate;
        if (rate <= 0) {
            *reason = "its header gives no sample rate";
            return false;
        }
        std::vector<std::vector<double>> cycles;
        if (!extract_cycles(audio->cycles[0], rate, e, &cycles, reason)) return false;
        audio->cycles = std::move(cycles);
        return true;
    }
    if (audio->cycles.size() != 1 || o.frame_size || audio->header.has_clm || audio->header.hinted_frame_size)
        return true;
    std::string hint = frames_hint(audio->cycles[0]);
    if (!hint.empty()) {
        if (!o.quiet) say_later(notes, file, hint);
        return true;
    }
    return !repeats_within(audio->cycles[0], audio->header.rate, reason);
}

}  // namespace

bool read_waves(const ImportRequest& o, const std::vector<std::string>& files, std::vector<Wave>* waves,
                std::string* notes, Failure* failure) {
    for (size_t s = 0; s < files.size(); ++s) {
        Audio audio;
        std::string reason;
        ReadPlan plan = {&o, waves->size()};
        if (!read_audio(files[s].c_str(), o.channel, plan_cycles, &plan, &audio, &reason))
            return failed(failure, files[s], reason);
        if (!take_apart(o, files[s], &audio, notes, &reason)) return failed(failure, files[s], reason);
        size_t count = audio.cycles.size();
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
    return true;
}

bool bank_length(const ImportRequest& o, const std::vector<std::string>& files, const std::vector<Wave>& waves,
                 long long* length, Failure* failure) {
    *length = o.length;
    if (*length != 0) return true;
    *length = static_cast<long long>(waves[0].cycle.size());
    for (const Wave& w : waves)
        if (static_cast<long long>(w.cycle.size()) != *length)
            return failed(failure, files[w.source],
                          std::to_string(w.cycle.size()) + " samples per cycle where " +
                              shown(files[waves[0].source]) + " has " + std::to_string(*length) +
                              ": choose the length with -n");
    if (*length < length_min)
        return failed(failure, files[waves[0].source], "a cycle of 1 sample: choose the length with -n");
    return true;
}

namespace {

// Quantises values at the wave's gain into w->samples.
void quantize(const std::vector<double>& values, Wave* w) {
    w->samples.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) w->samples[i] = wavetab::to_sample(values[i] * w->gain);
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

}  // namespace

bool convert_waves(const ImportRequest& o, const std::vector<std::string>& files, long long length,
                   std::vector<Wave>* waves, Failure* failure) {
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
            return failed(failure, files[w.source], "out of memory for the transform");
        std::vector<double>().swap(w.cycle);
        for (double v : values) w.peak = std::max(w.peak, fabs(v));
        bank_log2 = std::max(bank_log2, peak_log2(w));
        // A peak that rounds to 0 leaves nothing to scale up.
        if (o.normalize != normalize_off && peak_log2(w) < -1)
            return failed(failure, files[w.source],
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
    return true;
}
