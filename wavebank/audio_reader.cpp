/*
 * Reads one channel of any file libsndfile opens, or the mean of a stereo pair, into doubles on
 * the 16-bit scale, and takes a frame size from the text of a 'clm ' chunk. read_audio opens the
 * file and settles which channel to take. It then fills in the frame count and the chunk frame
 * size and asks the caller's limit whether to go on, and only then reads samples in blocks.
 * chunk_frame_size hands the chunk's bytes to clm_frame_size, which parses them, and
 * audio_file_name decides from the extension alone whether a folder entry is worth opening.
 */
#include "audio_reader.h"

#include <string.h>
#include <strings.h>

#include <sndfile.h>

namespace {

// Whether libsndfile gives this subformat's samples as floats already
// scaled to +-1.0, rather than as integers.
bool float_samples(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return true;
    default:
        return false;
    }
}

// Returns 0 when the file has no 'clm ' chunk, when its size or data cannot be read, or when it is
// empty; otherwise it returns whatever clm_frame_size makes of the whole chunk.
long long chunk_frame_size(SNDFILE* file) {
    SF_CHUNK_INFO info;
    memset(&info, 0, sizeof info);
    memcpy(info.id, "clm ", 4);
    info.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &info);
    if (!it) return 0;
    if (sf_get_chunk_size(it, &info) != SF_ERR_NO_ERROR || info.datalen == 0) return 0;
    // Only the front matters: "<!>" and up to six digits.
    std::vector<char> data(info.datalen);
    info.data = data.data();
    if (sf_get_chunk_data(it, &info) != SF_ERR_NO_ERROR) return 0;
    return clm_frame_size(data.data(), data.size());
}

}  // namespace

long long clm_frame_size(const char* data, size_t len) {
    // The text must hold "<!>" and at least one more byte. Digits are added as they come, and the
    // parse gives up with 0 as soon as the value passes cycle_frames_max, so it cannot overflow:
    // "<!>2048 ..." gives 2048, "<!>70000" gives 0 at its fifth digit, and "<!>x" gives 0 because
    // no digit followed.
    if (len < 4 || memcmp(data, "<!>", 3) != 0) return 0;
    long long n = 0;
    size_t i = 3;
    for (; i < len && data[i] >= '0' && data[i] <= '9'; ++i) {
        n = n * 10 + (data[i] - '0');
        if (n > cycle_frames_max) return 0;
    }
    return i > 3 ? n : 0;
}

ReadStatus read_audio(const char* path, const ChannelChoice& channel, FrameLimit limit,
                      void* limit_context, Audio* out, std::string* reason) {
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        *reason = std::string("not an audio file the library reads (") + sf_strerror(nullptr) + ")";
        return read_failed;
    }
    // Closes the file on every return below, failures included.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};

    if (info.frames <= 0) {
        *reason = "holds no audio frames";
        return read_failed;
    }
    int channels = info.channels;
    int take = 0;  // the channel taken, or -1 for the mix
    // A chosen number is checked only against the channel count. Without one, a mono file keeps
    // channel 0, a stereo file takes left, right or the mix, and a file with more channels is
    // refused.
    if (channel.pick == channel_number) {
        if (channel.number > channels) {
            *reason = "has " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") +
                      ", no channel " + std::to_string(channel.number);
            return read_failed;
        }
        take = channel.number - 1;
    } else if (channels > 2) {
        *reason = "has " + std::to_string(channels) + " channels: choose one with --channel N";
        return read_failed;
    } else if (channels == 2) {
        take = channel.pick == channel_mix ? -1 : channel.pick == channel_left ? 0 : 1;
    }

    // Set before the limit check so that read_too_long still reports the file's length and chunk
    // frame size; the limit is also given the chunk frame size.
    out->channels = channels;
    out->frames = info.frames;
    out->chunk_frame_size = chunk_frame_size(file);
    long long frames_max = limit(limit_context, out->chunk_frame_size);
    if (frames_max > 0 && info.frames > frames_max) return read_too_long;

    // Integers come normalised by their full range, the 16-bit scale times
    // 32768; floats as they are stored.
    const double scale = float_samples(info.format) ? 32767.0 : 32768.0;
    std::vector<double>& samples = out->samples;
    samples.assign(static_cast<size_t>(info.frames), 0.0);
    // Reads at most 4096 interleaved frames at a time, so the buffer stays small however long the
    // file is; a shorter file needs only one block of its own size.
    const sf_count_t block_frames = info.frames < 4096 ? info.frames : 4096;
    std::vector<double> block(static_cast<size_t>(block_frames) * static_cast<size_t>(channels));
    sf_count_t done = 0;
    while (done < info.frames) {
        sf_count_t want = info.frames - done < block_frames ? info.frames - done : block_frames;
        sf_count_t got = sf_readf_double(file, block.data(), want);
        // A zero or negative count ends the loop, and the check after the loop tells a read error
        // apart from a file shorter than its header said.
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f) {
            const double* frame = block.data() + f * channels;
            double v;
            if (take >= 0) {
                v = frame[take];
            } else {
                v = 0;
                for (int c = 0; c < channels; ++c) v += frame[c];
                // The mix is the mean of all channels: a stereo frame of 0.5 and -0.1 gives 0.2
                // before scaling.
                v /= channels;
            }
            samples[static_cast<size_t>(done + f)] = v * scale;
        }
        done += got;
    }
    if (done < info.frames) {
        const char* why = sf_error(file) ? sf_strerror(file) : "the file ends early";
        *reason = "cut short after " + std::to_string(done) + " of " + std::to_string(info.frames) +
                  " frames (" + why + ")";
        return read_failed;
    }
    return read_done;
}

bool audio_file_name(const char* name) {
    const char* dot = strrchr(name, '.');
    // A name with no dot, with only a leading dot, or with a dot at its end has no extension and
    // is not taken.
    if (!dot || dot == name || dot[1] == '\0') return false;
    const char* ext = dot + 1;
    // Names the library's list does not give for formats it reads.
    static const char* const aliases[] = {"aif", "aifc", "ogg", "oga", "opus"};
    for (const char* a : aliases)
        if (strcasecmp(ext, a) == 0) return true;
    int count = 0;
    // The loop index counts through libsndfile's major formats; each call replaces f.format with
    // that format's code, which the raw check then reads.
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO f;
        memset(&f, 0, sizeof f);
        f.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &f, sizeof f) != 0 || !f.extension) continue;
        // Headerless raw data cannot be opened without being told its format.
        if ((f.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) continue;
        if (strcasecmp(ext, f.extension) == 0) return true;
    }
    return false;
}
