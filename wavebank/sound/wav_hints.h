// The frame size that other tools record in a WAV file where no 'clm '
// chunk gives one, found by a walk of the file's own RIFF chunks (the
// library that decodes the samples does not show them all): in this order,
// the first that is there decides,
//   a 'srge' chunk (Surge): u32 version, u32 frame size;
//   a 'uhWT' chunk (u-he): u32 0, u32 waves, u32 values a wave, as its
//     files show it (no layout is published), taken only where waves times
//     values are the data's frames;
//   'cue ' points that, with the data's start and end, cut it into frames
//     of one size (each point's sample offset);
//   an 'smpl' chunk's first loop, when its length (end counted in, as the
//     format has it, or out, as some writers count it) divides the data
//     and the loop starts on a multiple of it: a loop that is one frame;
//   WaveEdit's bank: the exact form that editor writes, a 44-byte header of
//     RIFF, a 16-byte 'fmt ' (PCM, mono, 16-bit, 44100 Hz) and 'data', and
//     16,384 samples: 64 frames of 256.
// The walk is bounded (chunks, bytes read); a chunk that is damaged or
// lies, or 'cue ' points unevenly spaced, is a fault said as a reason.
#ifndef WAVEBANK_WAV_HINTS_H
#define WAVEBANK_WAV_HINTS_H

#include <stddef.h>

#include <string>

// The most cue points read, and the most chunks walked past.
constexpr long long cue_points_max = 65536;
constexpr int riff_chunks_max = 1024;

struct FrameHint {
    long long frame_size = 0;  // 0: no record of one
    std::string from;          // what records it, for messages: "its 'srge' chunk"
    std::string fault;         // a record damaged or lying, as a reason; "" when none
};

// The hint of the WAV file open at `fd`, read at offsets (its position is
// left as it is), whose data holds `frames` mono or interleaved frames.
// No hint when the file is no RIFF WAVE or cannot be read there.
FrameHint wav_frame_hint(int fd, long long frames);

#endif
