// Audio files through libsndfile: one channel of a file cut into cycles, and
// what its header says of it, read only as far as it is used. Nothing is
// taken on a header's word: a file whose data falls short of what its
// header declares, or whose samples have no 16-bit value, is refused, and
// memory follows the samples actually decoded.
#ifndef WAVEBANK_AUDIO_READER_H
#define WAVEBANK_AUDIO_READER_H

#include <stddef.h>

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

// Called once the header is read. Sets *cycle_frames to the frames of each
// cycle (a divisor of header.frames), or returns false with *reason set to
// refuse the file before its samples take memory.
typedef bool (*CyclePlan)(void* context, const AudioHeader& header, long long* cycle_frames,
                          std::string* reason);

// Reads the file at `path` ("-" is a file of that name), a WAV or any file
// libsndfile reads, or a .wt file (sound/wt_file.h) by its first bytes.
// Returns false with
// *reason set when the file cannot be opened, is not audio, holds no frames,
// holds less than its header declares, has more than two channels where no
// channel number was chosen, has a sample that is not a finite number, or
// when `plan` refuses it.
bool read_audio(const char* path, const ChannelChoice& channel, CyclePlan plan, void* plan_context,
                Audio* out, std::string* reason);

// Whether values[0..n), the frames from `frame` on, are all finite; false
// with *reason naming the first that is not.
bool finite_values(const double* values, long long n, long long frame, std::string* reason);

// Whether a file so named is one the library reads, or a .wt file, by its
// extension (any letter case): what a folder given as an input contributes.
bool audio_file_name(const char* name);

// The N of a 'clm ' chunk's text "<!>N ...", N from 2 to 65536; 0 when the
// text is not of that form.
long long clm_frame_size(const char* data, size_t len);

#endif
