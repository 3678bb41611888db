// The frame size other tools record in a WAV ('srge', 'cue ', 'smpl',
// WaveEdit's form), found by our own walk of the file's RIFF chunks
// (sound/wav_hints.h). Whatever the bytes, the walk ends, reads within the
// file, holds no more than its bounds, and gives a frame size import can
// use, or a fault with its reason, never both.
//
// The first four input bytes give the frame count the samples' reader
// found; the rest is the file.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "finding.h"
#include "memory_file.h"
#include "sound/audio_reader.h"
#include "sound/wav_hints.h"

namespace {

[[noreturn]] void die(const std::string& what) { fuzz_finding("wav_hints", what); }

const MemoryFile memory = memory_file_made("wav_hints", "wavetab-fuzz-hints.wav");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const long long frames = data[0] | data[1] << 8 | static_cast<long long>(data[2]) << 16 |
                             static_cast<long long>(data[3] & 0x7f) << 24;
    memory_file_fill("wav_hints", memory, data + 4, size - 4);
    FrameHint h = wav_frame_hint(memory.fd, frames);
    if (h.frame_size != 0 && (h.frame_size < 2 || h.frame_size > cycle_frames_max))
        die("a frame size out of range: " + std::to_string(h.frame_size));
    if (h.frame_size != 0 && !h.fault.empty()) die("a frame size and a fault at once: " + h.fault);
    if ((h.frame_size != 0 || !h.fault.empty()) && h.from.empty()) die("a hint without its source");
    // Cue points and a loop cut the data itself into frames.
    if (h.frame_size != 0 && (h.from == "its 'cue ' points" || h.from == "its 'smpl' loop") &&
        frames % h.frame_size != 0)
        die(h.from + " gave " + std::to_string(h.frame_size) + ", which does not divide " + std::to_string(frames));
    return 0;
}
