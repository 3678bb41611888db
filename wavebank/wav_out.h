// WAV files that wavebank writes (render, export): made whole in memory
// through libsndfile, then put in place by wavetab's replace transaction,
// so that a failed run leaves no file and no previous file changed.
#ifndef WAVEBANK_WAV_OUT_H
#define WAVEBANK_WAV_OUT_H

#include <stddef.h>

#include <string>
#include <vector>

#include "replace.h"

struct WavText {
    std::vector<short> pcm;   // the samples, when 16-bit
    std::vector<float> real;  // the samples, when 32-bit float (1.0 is full scale)
    bool is_float = false;
    int rate = 48000;
    std::string clm;  // the text of a 'clm ' chunk; none when empty
};

// The bytes of a mono WAV file of `wav`. Returns false with *reason when
// libsndfile refuses.
bool wav_bytes(const WavText& wav, std::string* out, std::string* reason);

#endif
