// Audio files through libsndfile: one channel of a file as sample values on
// the 16-bit scale, and the frame size that a 'clm ' chunk gives.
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

struct Audio {
    // The chosen channel (or the mix), one value per frame: integer samples
    // keep their 16-bit value (a 24-bit sample divided by 256, an 8-bit one
    // multiplied), float samples are scaled so that 1.0 is 32767.
    std::vector<double> samples;
    int channels = 0;
    long long frames = 0;
    // The N of a 'clm ' chunk "<!>N ...", 0 when the file has none.
    long long chunk_frame_size = 0;
};

enum ReadStatus { read_done, read_failed, read_too_long };

// The most frames a file may have to be read, given the frame size of its
// 'clm ' chunk (0 when it has none); 0 for no limit.
typedef long long (*FrameLimit)(void* context, long long chunk_frame_size);

// Reads the file at `path`. Returns read_failed with *reason set when the
// file cannot be read, is not audio, holds no frames, or has more than two
// channels where no channel number was chosen; read_too_long, with
// out->frames and out->chunk_frame_size set and no sample read, when it has
// more frames than `limit` allows.
ReadStatus read_audio(const char* path, const ChannelChoice& channel, FrameLimit limit,
                      void* limit_context, Audio* out, std::string* reason);

// Whether a file so named is one the library reads, by its extension (any
// letter case): what a folder given as an input contributes.
bool audio_file_name(const char* name);

// The N of a 'clm ' chunk's text "<!>N ...", or 0 when it is not of that form.
long long clm_frame_size(const char* data, size_t len);

#endif
