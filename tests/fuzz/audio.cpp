// An audio file as wavebank import reads it: libsndfile opens it (read_audio
// opens by path, so the bytes go into a memory file named through /proc),
// our code reads its header, its 'clm ' chunk and its samples. Memory and
// time must follow what the file holds, and what is read must be what the
// header said: whole cycles, finite values.
//
// The first input byte chooses the channel and how cycles are planned; the
// rest is the file.
#include <errno.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "sound/audio_reader.h"
#include "finding.h"

namespace {

[[noreturn]] void die(const std::string& what) {
    fuzz_finding("audio", what);
}

int memory_file = -1;
char memory_path[64];

struct Plan {
    bool by_clm;         // as import without --frame-size: a 'clm ' chunk's N, else one cycle
    long long fixed;     // as import with --frame-size
    bool called = false;
    AudioHeader seen;
};

// import's own rule, in small: a file of one cycle holds at most the
// longest cycle; one of several, no more than the bank takes.
bool plan_cycles(void* context, const AudioHeader& h, long long* cycle_frames, std::string* reason) {
    Plan& p = *static_cast<Plan*>(context);
    p.called = true;
    p.seen = h;
    if (h.channels < 1) die("a header of " + std::to_string(h.channels) + " channels reached the plan");
    if (h.frames < 1) die("a header of " + std::to_string(h.frames) + " frames reached the plan");
    if (h.has_clm && h.clm_frame_size != 0 && (h.clm_frame_size < 2 || h.clm_frame_size > cycle_frames_max))
        die("a 'clm ' frame size out of range: " + std::to_string(h.clm_frame_size));
    if (!h.has_clm && (h.clm_frame_size != 0 || !h.clm_text.empty())) die("'clm ' text without a 'clm ' chunk");
    long long size = p.fixed;
    if (!size && p.by_clm && h.has_clm) {
        if (!h.clm_frame_size) {
            *reason = "its 'clm ' chunk is not <!>N";
            return false;
        }
        size = h.clm_frame_size;
    }
    if (!size) size = h.frames;
    if (size > cycle_frames_max || h.frames % size != 0 || h.frames / size > 256) {
        *reason = "does not fit";
        return false;
    }
    *cycle_frames = size;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memory_file = memfd_create("wavetab-fuzz-audio.wav", MFD_CLOEXEC);
    if (memory_file < 0) {
        perror("fuzz audio: memfd_create");
        abort();
    }
    snprintf(memory_path, sizeof memory_path, "/proc/self/fd/%d", memory_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The chunk's text on its own, in a buffer of its exact size, so that a
    // read past its end is seen.
    {
        std::string text(reinterpret_cast<const char*>(data), size);
        char* copy = static_cast<char*>(malloc(size));
        memcpy(copy, data, size);
        long long n = clm_frame_size(copy, size);
        free(copy);
        if (n != 0 && (n < 2 || n > cycle_frames_max || text.compare(0, 3, "<!>") != 0))
            die("a 'clm ' frame size of " + std::to_string(n) + " from a text that does not give one");
    }
    unsigned char how = data[0];
    ++data;
    --size;
    if (ftruncate(memory_file, 0) != 0 || pwrite(memory_file, data, size, 0) != static_cast<ssize_t>(size))
        die(std::string("cannot fill the memory file: ") + strerror(errno));

    ChannelChoice channel;
    switch (how & 3) {
    case 0: channel.pick = channel_mix; break;
    case 1: channel.pick = channel_left; break;
    case 2: channel.pick = channel_right; break;
    default:
        channel.pick = channel_number;
        channel.number = 1 + ((how >> 2) & 3);
        break;
    }
    Plan plan;
    plan.by_clm = (how & 0x10) == 0;
    plan.fixed = (how & 0x20) ? 2 + ((how >> 6) & 3) : 0;
    Audio audio;
    std::string reason;
    bool ok = read_audio(memory_path, channel, plan_cycles, &plan, &audio, &reason);
    if (!ok) {
        if (reason.empty()) die("a refusal without a reason");
        return 0;
    }
    if (!plan.called) die("read without a plan");
    if (audio.cycles.empty()) die("read without a cycle");
    size_t cycle = audio.cycles[0].size();
    long long total = 0;
    for (const auto& c : audio.cycles) {
        if (c.size() != cycle) die("cycles of different lengths");
        total += static_cast<long long>(c.size());
        for (double v : c) {
            if (!isfinite(v)) die("a value that is not finite was kept");
            if (audio.within_one && fabs(v) > 1.0) die("an integer sample past full scale: " + std::to_string(v));
        }
    }
    if (total != plan.seen.frames)
        die("read " + std::to_string(total) + " of " + std::to_string(plan.seen.frames) + " frames as if whole");
    return 0;
}
