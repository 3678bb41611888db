// Audio as wavebank holds it once read, whichever reader read it (a file
// libsndfile decodes, a .wt file): what its header says, and one channel
// cut into cycles.
#ifndef WAVEBANK_AUDIO_H
#define WAVEBANK_AUDIO_H

#include <string>
#include <vector>

enum ChannelPick { channel_mix, channel_left, channel_right, channel_number };

struct ChannelChoice {
    ChannelPick pick = channel_mix;
    int number = 0;  // counted from 1, with channel_number
};

// The most frames a single cycle may have, and the most samples of a wave.
constexpr long long cycle_frames_max = 65536;

// What the header tells before any sample is read.
struct AudioHeader {
    int channels = 0;
    int rate = 0;  // frames a second; 0 where the format has none (.wt)
    // The frames the file declares and holds: for the block codecs
    // (IMA and MS ADPCM, GSM 6.10), whose last block is padded, the count of
    // their 'fact' chunk.
    long long frames = 0;
    bool has_clm = false;  // a 'clm ' chunk is present
    // Its N when its text reads "<!>N" with N from 2 to 65536; 0 otherwise.
    long long clm_frame_size = 0;
    std::string clm_text;  // the front of its text, as it is
    // Where no 'clm ' chunk is: the frame size another record of the file
    // gives (a .wt header, the chunks of wav_hints.h), 0 for none; what
    // gives it, for messages ("its 'srge' chunk"); and a record that is
    // damaged or lies, as a reason, "" for none. Import cuts by the frame
    // size, or refuses the file for the fault, unless told a frame size.
    long long hinted_frame_size = 0;
    std::string hint_from;
    std::string hint_fault;
};

struct Audio {
    AudioHeader header;
    // The chosen channel (or the mix of all), cut into cycles, in the file's
    // own scale: times `scale` each value is on the 16-bit scale (integer
    // samples keep their 16-bit value, a 24-bit one divided by 256; float
    // samples have 1.0 at 32767). The product is left to the caller, where
    // a huge but finite float value would overflow it.
    std::vector<std::vector<double>> cycles;
    double scale = 1;
    bool within_one = false;  // integer samples: every value within +-1.0
};

// Whether values[0..n), the frames from `frame` on, are all finite; false
// with *reason naming the first that is not.
bool finite_values(const double* values, long long n, long long frame, std::string* reason);

#endif
