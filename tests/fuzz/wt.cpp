// A .wt file as wavebank import reads it: our own reader of its header and
// frames (sound/wt_file.h), reached through read_audio by the file's first
// bytes. Memory and time must follow what the file holds; what is read must
// be what the header declares, whole frames of finite values; and a file
// that export could have written comes back out byte for byte.
//
// The first input byte chooses how cycles are planned; the rest follows
// "vawt" as the file.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "finding.h"
#include "memory_file.h"
#include "sound/audio_reader.h"
#include "sound/wt_file.h"

namespace {

[[noreturn]] void die(const std::string& what) { fuzz_finding("wt", what); }

const MemoryFile memory = memory_file_made("wt", "wavetab-fuzz.wt");

struct Plan {
    long long fixed;  // as import with --frame-size; 0: the header's
    AudioHeader seen;
};

bool plan_cycles(void* context, const AudioHeader& h, long long* cycle_frames, std::string* reason) {
    Plan& p = *static_cast<Plan*>(context);
    p.seen = h;
    if (h.channels != 1) die("a .wt header of " + std::to_string(h.channels) + " channels");
    const long long size = h.hinted_frame_size;
    if (size < 2 || size > wt_frame_size_max || (size & (size - 1)) != 0)
        die("a frame size the format does not take reached the plan: " + std::to_string(size));
    if (h.frames % size != 0 || h.frames / size < 1 || h.frames / size > wt_frames_max)
        die("a frame count the format does not take reached the plan: " + std::to_string(h.frames));
    if (!p.fixed && !h.hint_fault.empty()) {
        *reason = h.hint_fault;
        return false;
    }
    *cycle_frames = p.fixed && h.frames % p.fixed == 0 ? p.fixed : size;
    return true;
}

// The values on the 16-bit scale, when every one is an integer there.
bool as_shorts(const Audio& audio, std::vector<short>* out) {
    for (const auto& c : audio.cycles)
        for (double v : c) {
            double s = v * audio.scale;
            if (s != nearbyint(s) || s < -32768 || s > 32767) return false;
            out->push_back(static_cast<short>(s));
        }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned char how = data[0];
    std::string file = "vawt" + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    // The header on its own, in a buffer of its exact size, so that a read
    // past its end is seen.
    {
        unsigned char* copy = static_cast<unsigned char*>(malloc(file.size()));
        memcpy(copy, file.data(), file.size());
        WtHeader w;
        std::string reason;
        bool ok = wt_header(copy, file.size(), file.size(), &w, &reason);
        free(copy);
        if (!ok && reason.empty()) die("a header refused without a reason");
    }
    memory_file_fill("wt", memory, file.data(), file.size());

    Plan plan;
    plan.fixed = (how & 1) ? 2LL << ((how >> 1) & 7) : 0;
    Audio audio;
    std::string reason;
    if (!read_audio(memory.path, ChannelChoice(), plan_cycles, &plan, &audio, &reason)) {
        if (reason.empty()) die("a refusal without a reason");
        return 0;
    }
    if (audio.cycles.empty()) die("read without a cycle");
    long long total = 0;
    for (const auto& c : audio.cycles) {
        if (c.size() != audio.cycles[0].size()) die("cycles of different lengths");
        total += static_cast<long long>(c.size());
        for (double v : c) {
            if (!isfinite(v)) die("a value that is not finite was kept");
            if (audio.within_one && fabs(v) > 1.0) die("an int16 value past full scale: " + std::to_string(v));
        }
    }
    if (total != plan.seen.frames) die("read " + std::to_string(total) + " of " + std::to_string(plan.seen.frames));
    // A file as export writes it (int16, full range, nothing after) comes out
    // again as it came in.
    const unsigned flags = static_cast<unsigned char>(file[10]) | static_cast<unsigned char>(file[11]) << 8;
    std::vector<short> values;
    if (flags == (wt_int16 | wt_full16) && as_shorts(audio, &values)) {
        std::string again;
        if (!wt_bytes(values.data(), plan.seen.hinted_frame_size, plan.seen.frames / plan.seen.hinted_frame_size,
                      false, &again, &reason))
            die("a file read cannot be written: " + reason);
        if (again != file) die("written again, the file differs");
    }
    return 0;
}
