#include "sound/audio_reader.h"

#include <errno.h>
#include <math.h>
#include <string.h>
#include <strings.h>

#include <sndfile.h>

#include <algorithm>

#include "cli/shown.h"
#include "platform.h"
#include "sound/wav_hints.h"
#include "sound/wt_file.h"
#include "system/system.h"

namespace {

// Whether libsndfile gives this subformat's samples as floats already
// scaled to +-1.0, rather than as integers.
bool float_samples(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    // Decoded MPEG audio comes as floats too, and may overshoot full scale.
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

// Bytes per sample of the uncompressed encodings, whose data chunk's size
// says how many frames it holds; 0 for the others.
int sample_bytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// Codecs of whole blocks, whose last block is padded out: the padding is
// not audio, and only the 'fact' chunk tells where the audio ends.
bool block_codec(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
        return true;
    default:
        return false;
    }
}

// The declared size of the chunk `id` and up to `room` bytes of its front;
// false when the file has no such chunk. Only the front is read, whatever
// size the chunk claims.
bool chunk_front(SNDFILE* file, const char* id, char* front, size_t room, unsigned* size, size_t* got) {
    SF_CHUNK_INFO info;
    memset(&info, 0, sizeof info);
    memcpy(info.id, id, 4);
    info.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &info);
    if (!it || sf_get_chunk_size(it, &info) != SF_ERR_NO_ERROR) return false;
    *size = info.datalen;
    *got = info.datalen < room ? info.datalen : room;
    if (*got == 0) return true;
    info.datalen = static_cast<unsigned>(*got);
    info.data = front;
    return sf_get_chunk_data(it, &info) == SF_ERR_NO_ERROR;
}

unsigned le32(const unsigned char* p) {
    return p[0] | static_cast<unsigned>(p[1]) << 8 | static_cast<unsigned>(p[2]) << 16 |
           static_cast<unsigned>(p[3]) << 24;
}

unsigned be32(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) << 24 | static_cast<unsigned>(p[1]) << 16 |
           static_cast<unsigned>(p[2]) << 8 | p[3];
}

// The frames that the header declares, where its data chunk's size tells
// them: WAV's 'data' and AIFF's 'SSND' (after its offset and block size)
// of uncompressed samples. -1 where it does not tell.
long long declared_frames(SNDFILE* file, const SF_INFO& info) {
    int bytes = sample_bytes(info.format);
    int major = info.format & SF_FORMAT_TYPEMASK;
    if (bytes == 0 || info.channels <= 0) return -1;
    char front[4];
    unsigned size = 0;
    size_t got = 0;
    long long data_bytes;
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) {
        if (!chunk_front(file, "data", front, 0, &size, &got)) return -1;
        // A writer that streams leaves the size open.
        if (size == 0 || size == 0xffffffffu) return -1;
        data_bytes = size;
    } else if (major == SF_FORMAT_AIFF) {
        if (!chunk_front(file, "SSND", front, 0, &size, &got) || size < 8) return -1;
        data_bytes = static_cast<long long>(size) - 8;
    } else {
        return -1;
    }
    return data_bytes / (static_cast<long long>(bytes) * info.channels);
}

// The frame count of a WAV file's 'fact' chunk; -1 without one.
long long fact_frames(SNDFILE* file) {
    unsigned char front[4];
    unsigned size = 0;
    size_t got = 0;
    if (!chunk_front(file, "fact", reinterpret_cast<char*>(front), sizeof front, &size, &got) || got < 4)
        return -1;
    return le32(front);
}

// libsndfile refuses a header that gives no channels or a sample rate of 0
// with an internal error's text; the front of the file says which it was.
// "" when it is neither (or the file is no WAV or AIFF).
std::string header_fault(int fd) {
    unsigned char b[4096];
    long long n = input_read_at(fd, b, sizeof b, 0);
    if (n < 12) return "";
    long long channels = -1, rate = -1;
    if ((memcmp(b, "RIFF", 4) == 0 || memcmp(b, "RIFX", 4) == 0) && memcmp(b + 8, "WAVE", 4) == 0) {
        bool big = b[3] == 'X';
        for (long long at = 12; at + 8 <= n;) {
            unsigned size = big ? be32(b + at + 4) : le32(b + at + 4);
            if (memcmp(b + at, "fmt ", 4) == 0 && at + 16 <= n) {
                const unsigned char* f = b + at + 8;
                channels = big ? (f[2] << 8 | f[3]) : (f[2] | f[3] << 8);
                rate = big ? be32(f + 4) : le32(f + 4);
                break;
            }
            at += 8 + static_cast<long long>(size) + (size & 1);
        }
    } else if (memcmp(b, "FORM", 4) == 0 && (memcmp(b + 8, "AIFF", 4) == 0 || memcmp(b + 8, "AIFC", 4) == 0)) {
        for (long long at = 12; at + 8 <= n;) {
            unsigned size = be32(b + at + 4);
            if (memcmp(b + at, "COMM", 4) == 0 && at + 26 <= n) {
                const unsigned char* c = b + at + 8;
                channels = c[0] << 8 | c[1];
                // An 80-bit float whose 64-bit mantissa is 0 is 0.
                rate = 0;
                for (int i = 10; i < 18; ++i) rate |= c[i];
                break;
            }
            at += 8 + static_cast<long long>(size) + (size & 1);
        }
    }
    if (channels == 0) return "its header gives 0 channels";
    if (rate == 0) return "its header gives a sample rate of 0";
    return "";
}

// The file itself opened here, so that its own fault (a permission, a
// folder) is said as it is and "-" is a file, never standard input.
bool open_input(const char* path, int* fd, int* error) {
    *fd = input_open(path, false, error);
    return *fd >= 0;
}

// The front of a chunk's text for a message, quoted; "..." when there is
// more of it than is shown.
std::string front_shown(const char* data, size_t got, size_t size) {
    constexpr size_t shown_max = 32;
    // The text ends at its first NUL, as writers pad the chunk with them.
    const void* nul = memchr(data, '\0', got);
    if (nul) got = size = static_cast<size_t>(static_cast<const char*>(nul) - data);
    size_t n = got < shown_max ? got : shown_max;
    std::string text = "\"" + shown(data, n) + "\"";
    if (size > n) text += "...";
    return text;
}

// The file at `path`, open at `fd`, opened by the library, its format in
// *info; null with *reason set when it is not audio the library reads.
// The library closes the descriptor, even when it fails to open the file.
SNDFILE* open_audio(const char* path, int fd, SF_INFO* info, std::string* reason) {
    int error = 0;
    memset(info, 0, sizeof *info);
    SNDFILE* file = sf_open_fd(fd, SFM_READ, info, SF_TRUE);
    if (!file) {
        // A file it refuses is opened again for a look at its header.
        std::string library = sf_strerror(nullptr);
        std::string fault;
        if (open_input(path, &fd, &error)) {
            fault = header_fault(fd);
            input_close(fd, &error);
        }
        *reason = fault.empty() ? "not an audio file the library reads (" + library + ")" : fault;
    }
    return file;
}

// The channels and frames of an open file into *h: the frames it holds, or
// for a block codec those its 'fact' chunk declares. False with *reason set
// when it holds none, or fewer than its header or 'fact' chunk declares.
bool read_frames(SNDFILE* file, const SF_INFO& info, AudioHeader* h, std::string* reason) {
    h->channels = info.channels;
    h->rate = info.samplerate;
    h->frames = info.frames;
    if (info.frames <= 0) {
        *reason = "holds no audio frames";
        return false;
    }
    long long declared = declared_frames(file, info);
    if (declared > info.frames) {
        *reason = "cut short: it holds " + std::to_string(info.frames) + " of the " + std::to_string(declared) +
                  " frames its header declares";
        return false;
    }
    if (block_codec(info.format)) {
        long long fact = fact_frames(file);
        if (fact > info.frames) {
            *reason = "cut short: it holds " + std::to_string(info.frames) + " of the " + std::to_string(fact) +
                      " frames its 'fact' chunk declares";
            return false;
        }
        if (fact == 0) {
            *reason = "holds no audio frames (its 'fact' chunk says 0)";
            return false;
        }
        if (fact > 0) h->frames = fact;
    }
    return true;
}

// The channel of `channels` that `channel` takes into *take, -1 for the
// mix of all; false with *reason set when the file has no such channel, or
// more than two where none was chosen.
bool take_channel(int channels, const ChannelChoice& channel, int* take, std::string* reason) {
    if (channels == 1) {
        // One channel is every channel there is, whatever is chosen.
        *take = 0;
    } else if (channel.pick == channel_number) {
        if (channel.number > channels) {
            *reason = "has " + std::to_string(channels) + " channels, no channel " + std::to_string(channel.number);
            return false;
        }
        *take = channel.number - 1;
    } else if (channels > 2) {
        *reason = "has " + std::to_string(channels) + " channels: choose one with --channel N";
        return false;
    } else {
        *take = channel.pick == channel_mix ? -1 : channel.pick == channel_left ? 0 : 1;
    }
    return true;
}

// What the file's 'clm ' chunk says, when it has one, into *h.
void read_clm(SNDFILE* file, AudioHeader* h) {
    char clm[64];
    unsigned clm_size = 0;
    size_t clm_got = 0;
    if (chunk_front(file, "clm ", clm, sizeof clm, &clm_size, &clm_got)) {
        h->has_clm = true;
        h->clm_frame_size = clm_frame_size(clm, clm_got);
        h->clm_text = front_shown(clm, clm_got, clm_size);
    }
}

// n frames of `channels` interleaved at `from`, added to *into as the one
// channel `take` of them, or their mix when it is -1.
void add_channel(const double* from, long long n, int channels, int take, std::vector<double>* into) {
    if (channels == 1) {
        into->insert(into->end(), from, from + n);
    } else if (take >= 0) {
        for (long long i = 0; i < n; ++i) into->push_back(from[i * channels + take]);
    } else {
        // Each part divided first, so that no finite sum overflows.
        for (long long i = 0; i < n; ++i) {
            double v = 0;
            for (int c = 0; c < channels; ++c) v += from[i * channels + c] / channels;
            into->push_back(v);
        }
    }
}

// The h.frames frames of the open file, channel `take` of them (-1 the
// mix), cut into cycles of `cycle` frames in *cycles. False with *reason
// set when a value is not finite, or when the file ends early (and then
// with no cycles).
bool read_cycles(SNDFILE* file, const AudioHeader& h, int take, long long cycle,
                 std::vector<std::vector<double>>* cycles, std::string* reason) {
    const int channels = h.channels;
    // Memory follows what is decoded: a cycle's room is taken when its first
    // frame has come, never on the header's word alone.
    cycles->clear();
    long long in_cycle = 0;  // frames of the last cycle read
    const long long block_frames = std::max<long long>(1, std::min<long long>(h.frames, 65536 / channels));
    std::vector<double> block(static_cast<size_t>(block_frames) * static_cast<size_t>(channels));
    long long done = 0;
    while (done < h.frames) {
        sf_count_t want = h.frames - done < block_frames ? h.frames - done : block_frames;
        sf_count_t got = sf_readf_double(file, block.data(), want);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got;) {
            if (in_cycle == 0) {
                cycles->emplace_back();
                cycles->back().reserve(static_cast<size_t>(cycle));
            }
            std::vector<double>& into = cycles->back();
            const long long n = std::min<long long>(got - f, cycle - in_cycle);
            add_channel(block.data() + f * channels, n, channels, take, &into);
            if (!finite_values(into.data() + in_cycle, n, done + f, reason)) return false;
            in_cycle = (in_cycle + n) % cycle;
            f += n;
        }
        done += got;
    }
    if (done < h.frames) {
        const char* why = sf_error(file) ? sf_strerror(file) : "the file ends early";
        *reason = "cut short: it holds " + std::to_string(done) + " of the " + std::to_string(h.frames) +
                  " frames its header declares (" + why + ")";
        cycles->clear();
        return false;
    }
    return true;
}

}  // namespace

long long clm_frame_size(const char* data, size_t len) {
    if (len < 4 || memcmp(data, "<!>", 3) != 0) return 0;
    long long n = 0;
    size_t i = 3;
    for (; i < len && data[i] >= '0' && data[i] <= '9'; ++i) {
        n = n * 10 + (data[i] - '0');
        if (n > cycle_frames_max) return 0;
    }
    return i > 3 && n >= 2 ? n : 0;
}

namespace {

// The plan's cycle length for the file, checked against its frames.
bool planned_cycle(CyclePlan plan, void* plan_context, const AudioHeader& h, long long* cycle,
                   std::string* reason) {
    *cycle = 0;
    if (!plan(plan_context, h, cycle, reason)) return false;
    if (*cycle <= 0 || *cycle > h.frames || h.frames % *cycle != 0) {
        *reason = "no cycle length fits its " + std::to_string(h.frames) + " frames";
        return false;
    }
    return true;
}

// The .wt file open at `fd`, which the caller closes.
bool read_wt(int fd, CyclePlan plan, void* plan_context, Audio* out, std::string* reason) {
    WtHeader w;
    long long cycle = 0;
    return wt_audio_header(fd, &w, &out->header, reason) &&
           planned_cycle(plan, plan_context, out->header, &cycle, reason) && wt_cycles(fd, w, cycle, out, reason);
}

}  // namespace

bool read_audio(const char* path, const ChannelChoice& channel, CyclePlan plan, void* plan_context,
                Audio* out, std::string* reason) {
    int fd = -1, error = 0;
    if (!open_input(path, &fd, &error)) {
        *reason = error_text(error);
        return false;
    }
    // Read at an offset, which leaves a pipe's bytes to the library.
    unsigned char magic[4];
    if (wt_magic(magic, static_cast<size_t>(std::max(0LL, input_read_at(fd, magic, sizeof magic, 0))))) {
        bool ok = read_wt(fd, plan, plan_context, out, reason);
        if (!input_close(fd, &error) && ok) {
            *reason = error_text(error);
            return false;
        }
        return ok;
    }
    SF_INFO info;
    SNDFILE* file = open_audio(path, fd, &info, reason);
    if (!file) return false;
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};

    AudioHeader& h = out->header;
    int take = 0;  // the channel taken, or -1 for the mix
    if (!read_frames(file, info, &h, reason) || !take_channel(info.channels, channel, &take, reason)) return false;
    read_clm(file, &h);
    if (!h.has_clm) {
        // The descriptor is the library's until it closes the file; reads at
        // an offset leave its position.
        FrameHint hint = wav_frame_hint(fd, h.frames);
        h.hinted_frame_size = hint.frame_size;
        h.hint_from = hint.from;
        h.hint_fault = hint.fault;
    }

    long long cycle = 0;
    if (!planned_cycle(plan, plan_context, h, &cycle, reason)) return false;

    // Integers come normalised by their full range, the 16-bit scale times
    // 32768; floats as they are stored.
    out->scale = float_samples(info.format) ? 32767.0 : 32768.0;
    out->within_one = !float_samples(info.format);
    return read_cycles(file, h, take, cycle, &out->cycles, reason);
}

bool audio_file_name(const char* name) {
    const char* dot = strrchr(name, '.');
    if (!dot || dot == name || dot[1] == '\0') return false;
    const char* ext = dot + 1;
    // Names the library's list does not give for formats it reads.
    static const char* const aliases[] = {"aif", "aifc", "ogg", "oga", "opus",
                                          "wt"};  // our own reader's, sound/wt_file.h
    for (const char* a : aliases)
        if (strcasecmp(ext, a) == 0) return true;
    int count = 0;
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
