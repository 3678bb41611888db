// The .wt wavetable file of Surge XT and Bitwig: a 12-byte header, "vawt",
// then little-endian a u32 frame size (a power of two from 2 to 4096), a u16
// frame count (1 to 512) and u16 flags; then the frames, int16 or float32.
// Read as the audio reader reads a WAV, its frames a table's, and written
// from a bank. A header that does not hold to the format, or data that is
// not what it declares, is refused before any sample takes memory.
#ifndef WAVEBANK_WT_FILE_H
#define WAVEBANK_WT_FILE_H

#include <stddef.h>

#include <string>

#include "sound/audio.h"

constexpr size_t wt_header_len = 12;
constexpr long long wt_frame_size_max = 4096;
constexpr long long wt_frames_max = 512;

// The flags the format defines.
constexpr unsigned wt_sample = 0x1;     // a sample, not a wavetable
constexpr unsigned wt_looped = 0x2;     // a looped sample
constexpr unsigned wt_int16 = 0x4;      // int16 data, else float32
constexpr unsigned wt_full16 = 0x8;     // int16 of the full range, else peaking at 2^14
constexpr unsigned wt_metadata = 0x10;  // a metadata block follows the frames

struct WtHeader {
    long long frame_size = 0;
    long long frames = 0;
    unsigned flags = 0;
};

// Whether bytes[0..n) begin as a .wt file does.
bool wt_magic(const unsigned char* bytes, size_t n);

// The header of a .wt file of `file_size` bytes whose front is
// bytes[0..n), into *h. False with *reason when the file is shorter than a
// header, or the header gives a frame size or count the format does not
// take, or flags it does not define, or when the file holds fewer bytes of
// frames than the header declares, or more without a metadata flag.
bool wt_header(const unsigned char* bytes, size_t n, unsigned long long file_size, WtHeader* h,
               std::string* reason);

// The header of the .wt file open at `fd` into *w, and as the audio
// reader tells a file's header into *h: one channel, its frames, and the
// frame size it records (or, for a sample, why it records none). False
// with *reason as wt_header's, or when the file cannot be read.
bool wt_audio_header(int fd, WtHeader* w, AudioHeader* h, std::string* reason);

// The frames of the .wt file open at `fd`, whose header is `w`, cut into
// cycles of `cycle` values in out->cycles, with out->scale and
// out->within_one as read_audio sets them: int16 of the full range at
// 1/32768, of 15 bits at 1/16384 (its 2^14 full scale), float32 as stored.
// False with *reason when a value is not finite or the file ends early.
bool wt_cycles(int fd, const WtHeader& w, long long cycle, Audio* out, std::string* reason);

// The bytes of a .wt file of `frames` frames of `frame_size` values: int16
// of the full range, or float32 with 32767 at 1.0 (as export writes a float
// WAV, so that every 16-bit value comes back). False with *reason when the
// frame size or count is one the format does not take.
bool wt_bytes(const short* values, long long frame_size, long long frames, bool is_float, std::string* out,
              std::string* reason);

#endif
