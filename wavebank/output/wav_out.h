// WAV files that wavebank writes (render, export), put in place by
// wavetab's replace transaction, so that a failed run leaves no file and no
// previous file changed. export's are made whole in memory; render's 16-bit
// mono files, which may be far larger, are written in parts behind a header
// whose sizes are known before the first sample. Both are laid out by hand,
// so that every reader takes them without a word (see wav_bytes).
#ifndef WAVEBANK_WAV_OUT_H
#define WAVEBANK_WAV_OUT_H

#include <stddef.h>

#include <string>
#include <vector>

#include "output/place_files.h"
#include "replace.h"

struct WavText {
    std::vector<short> pcm;   // the samples, when 16-bit
    std::vector<float> real;  // the samples, when 32-bit float (1.0 is full scale)
    bool is_float = false;
    int rate = 48000;
    std::string clm;  // the text of a 'clm ' chunk; none when empty
};

// The bytes of a mono WAV file of `wav`: RIFF, 'fmt ', then for float a
// 'fact' chunk, the 'clm ' chunk when there is one (its text padded with NUL
// bytes to a multiple of four), and 'data'. A 16-bit file has a 16-byte
// 'fmt ' chunk (PCM), byte for byte what libsndfile writes for one; a float
// file an 18-byte one (IEEE float, cbSize 0) and the 'fact' chunk with its
// sample count, which sox and Windows readers look for. Returns false with
// *reason when the file would pass 4 GiB, which no WAV can say.
bool wav_bytes(const WavText& wav, std::string* out, std::string* reason);

// The header of a 16-bit mono PCM WAV: RIFF, 'fmt ' and 'data', the same
// 44 bytes libsndfile writes for one.
constexpr size_t wav16_header_len = 44;

// The size in bytes of a 16-bit mono WAV of `samples` samples. False when
// its RIFF size (the file less 8 bytes) would not fit in 32 bits: a file
// past 4 GiB, which no WAV can say.
bool wav16_size(unsigned long long samples, unsigned long long* bytes);

// The header of a 16-bit mono WAV at `rate` holding `samples` samples, for
// which wav16_size holds, into out[0..wav16_header_len).
void wav16_header(int rate, unsigned long long samples, char* out);

// samples[0..n) as the file holds them, little-endian, into out[0..2n).
void wav16_samples(const short* samples, size_t n, char* out);

// A 16-bit mono WAV written through `append` as it is made: its header
// first, then its samples a part at a time, so that what is held follows
// the largest part, never the file.
class Wav16Stream {
  public:
    explicit Wav16Stream(const AppendBytes& append) : append_(append) {}
    // The header of a file at `rate` that will hold `samples` samples, for
    // which wav16_size holds. False when the append failed.
    bool start(int rate, unsigned long long samples);
    // samples[0..n), after those added before. False when the append failed.
    bool add(const short* samples, size_t n);

  private:
    const AppendBytes& append_;
    std::vector<char> bytes_;  // a part's bytes, kept for the next part
};

#endif
