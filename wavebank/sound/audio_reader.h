// Audio files through libsndfile: one channel of a file cut into cycles, and
// what its header says of it, read only as far as it is used. Nothing is
// taken on a header's word: a file whose data falls short of what its
// header declares, or whose samples have no 16-bit value, is refused, and
// memory follows the samples actually decoded.
#ifndef WAVEBANK_AUDIO_READER_H
#define WAVEBANK_AUDIO_READER_H

#include <stddef.h>

#include <string>

#include "sound/audio.h"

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

// Whether a file so named is one the library reads, or a .wt file, by its
// extension (any letter case): what a folder given as an input contributes.
bool audio_file_name(const char* name);

// The N of a 'clm ' chunk's text "<!>N ...", N from 2 to 65536; 0 when the
// text is not of that form.
long long clm_frame_size(const char* data, size_t len);

#endif
