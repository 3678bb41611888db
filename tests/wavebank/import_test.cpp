// wavebank import: the reader, the resampler, rounding and names on their
// own, then the real binary on audio files that the tests make with
// libsndfile (no audio is committed).
#include <ctype.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wavetab/oscillator.h>
#include <sndfile.h>

#include "sound/audio_reader.h"
#include "helpers.h"
#include "import/wave_names.h"
#include "sound/resample.h"

namespace {

// π to double precision; every sine, cosine and phase in the generators and reference sums below
// is built from it.
constexpr double pi = 3.14159265358979323846;

// Writes an audio file. `ints` are written through libsndfile's 32-bit
// integer interface (a 16-bit value v as v << 16), `floats` through its
// double one; interleaved either way. A 'clm ' chunk is added when given.
void write_audio(const std::string& path, int format, int channels, const std::vector<int>& ints,
                 const std::vector<double>& floats = {}, const std::string& clm = "", int rate = 44100) {
    SF_INFO info;
    // Zeroed so the fields not set below (frames, sections, seekable) hold 0 rather than leftover
    // stack bytes when sf_open reads the struct.
    memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // An ASSERT in a void helper returns from the helper only; the calling test goes on, so a
    // failed open surfaces again when the file is read. sf_strerror(nullptr) reports the last
    // open's error.
    ASSERT_TRUE(f) << path << ": " << sf_strerror(nullptr);
    // An empty `clm` writes no chunk at all; that is how the reader cases mark a file whose header
    // must report has_clm false. When given, the chunk is set after the open and before any frame
    // is written.
    if (!clm.empty()) {
        SF_CHUNK_INFO chunk;
        memset(&chunk, 0, sizeof chunk);
        // The id is four bytes with its trailing space; id_size tells libsndfile that all four
        // count.
        memcpy(chunk.id, "clm ", 4);
        chunk.id_size = 4;
        // A local copy gives the chunk a writable buffer that lives until sf_set_chunk returns.
        std::string data = clm;
        chunk.datalen = static_cast<unsigned>(data.size());
        chunk.data = &data[0];
        ASSERT_EQ(sf_set_chunk(f, &chunk), SF_ERR_NO_ERROR) << sf_strerror(f);
    }
    // Frames are the value count divided by channels; a count that is not a multiple of channels
    // loses its last partial frame.
    sf_count_t frames;
    // Float values take priority: the double path writes them as given, so NaN and infinities
    // reach a float file, and `ints` is ignored.
    if (!floats.empty())
        frames = sf_writef_double(f, floats.data(), static_cast<sf_count_t>(floats.size()) / channels);
    else
        frames = sf_writef_int(f, ints.data(), static_cast<sf_count_t>(ints.size()) / channels);
    // `want` uses the same division, so the check compares whole frames written with whole frames
    // given.
    sf_count_t want = static_cast<sf_count_t>(floats.empty() ? ints.size() : floats.size()) / channels;
    EXPECT_EQ(frames, want);
    // A nonzero close stops the helper before any caller reads a file that may be incomplete.
    ASSERT_EQ(sf_close(f), 0);
}

// A mono 16-bit WAV of these values.
void write_wav16(const std::string& path, const std::vector<int>& values, const std::string& clm = "",
                 int rate = 44100) {
    std::vector<int> ints;
    // Each 16-bit value goes into the top 16 of 32 bits: 1 becomes 65536 and -32768 becomes -2^31.
    // A PCM_16 file then stores exactly the value given.
    for (int v : values) ints.push_back(v * 65536);
    write_audio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, ints, {}, clm, rate);
}

// n samples holding `harmonic` whole sine periods, plus a constant `offset` (a DC offset), each
// rounded by lround. Example: sine16(4, 100) gives 0, 100, 0, -100.
std::vector<int> sine16(int n, double amplitude, int harmonic = 1, double offset = 0) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<int>(lround(offset + amplitude * sin(2 * pi * harmonic * i / n))));
    return v;
}

// A mono float WAV of these values, as they are: NaN and infinities too.
void write_float_wav(const std::string& path, const std::vector<double>& values, int channels = 1,
                     int subformat = SF_FORMAT_FLOAT) {
    // No ints are passed, so write_audio takes its double path. With `channels` above 1 the values
    // are interleaved, so index 7 of a stereo list is frame 3, right.
    write_audio(path, SF_FORMAT_WAV | subformat, channels, {}, values);
}

// One period over n samples. A float file's 1.0 reads as 32767 on the 16-bit scale (see the reader
// cases), so amplitude 0.5 is half of full scale.
std::vector<double> sine(int n, double amplitude) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(amplitude * sin(2 * pi * i / n));
    return v;
}

// Overwrites four bytes of a file, little-endian, `skip` bytes after the
// first chunk header of that id (its size field is at skip -4).
void patch_u32(const std::string& path, const std::string& id, size_t skip, unsigned value) {
    // The whole file is read, patched in memory and written back. `id` is matched at its first
    // occurrence anywhere in the bytes.
    std::string bytes = read_file(path);
    size_t at = bytes.find(id);
    ASSERT_NE(at, std::string::npos) << id << " in " << path;
    // `at + 8` steps over the four-byte id and the four-byte size. Example: patch_u32(path, "fmt
    // ", 4, 0) zeroes the field at body offset 4 of the format chunk, which the refusal below
    // reports as a sample rate of 0. With "fact" and skip 0 it rewrites the frame count that chunk
    // declares.
    for (int k = 0; k < 4; ++k) bytes[at + 8 + skip + k] = static_cast<char>(value >> (8 * k) & 0xff);
    write_file(path, bytes);
}

// Reads a wave file's values back. The text is split at commas and each item is parsed as an int
// after any leading whitespace; items that do not parse, such as the newline after the last comma,
// are dropped. Example: "1, -2,\n3,\n" gives 1, -2, 3.
std::vector<int> parse_wave_file(const std::string& text) {
    std::vector<int> values;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::istringstream one(item);
        int v;
        if (one >> v) values.push_back(v);
    }
    return values;
}

// What a finished run left behind: its exit status or the signal that ended it, and all it wrote
// to standard output and standard error.
struct BankRun {
    int status = -1;  // exit status; -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// How a run is started beyond its arguments.
struct Launch {
    std::vector<std::string> prefix;  // a program that runs wavebank (strace, setpriv ...)
    long long address_space = 0;      // bytes; RLIMIT_AS of the run when not 0
    std::string program = WAVEBANK_BINARY;  // or a copy another user can reach
};

// Runs the real wavebank with `dir` as its current folder.
BankRun run_wavebank(const std::string& dir, std::vector<std::string> args, const Launch& how = {}) {
    // Output goes to files in a separate temporary folder, not to pipes. The parent reads only
    // after waitpid, so a pipe that filled up would block the child forever.
    ScopedTempDir io;
    std::string out_path = io / "out", err_path = io / "err";
    // The program goes in front of its arguments and any prefix in front of that. With a prefix,
    // argv[0] is the tool, as in strace -f -o log -e ... wavebank import ...
    args.insert(args.begin(), how.program);
    args.insert(args.begin(), how.prefix.begin(), how.prefix.end());
    // argv points into the strings of `args`. That vector is complete here and is not changed
    // again, so the pointers stay valid up to the exec.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // argv and both paths are built before the fork; the child only opens, duplicates, changes
    // folder, sets a limit and execs.
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // The child reports its own setup failures through its exit code: 126 for the output files
        // or the folder, 125 for the limit, 127 when exec fails. A test sees these as
        // BankRun::status.
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        // RLIMIT_AS caps the whole address space, soft and hard alike, and is set before exec. It
        // therefore binds wavebank, or the prefix tool and whatever it runs.
        if (how.address_space) {
            struct rlimit limit = {static_cast<rlim_t>(how.address_space), static_cast<rlim_t>(how.address_space)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        }
        // execvp searches PATH, which is how strace or setpriv are found by name; a path with a
        // slash, such as the binary's, is used as given.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    // Waits for this child only. The files are read after it is gone, so they hold everything it
    // wrote.
    waitpid(pid, &wstatus, 0);
    BankRun r;
    // status keeps its default -1 when the run was killed, and signal stays 0 when it exited.
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

// Every file below a folder with its bytes, to see that a run changed nothing.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    // Maps each name list_dir gives to that file's bytes. Two snapshots compare unequal when a
    // file was added, removed or rewritten.
    std::map<std::string, std::string> files;
    for (const std::string& name : list_dir(dir)) files[name] = read_file(dir + "/" + name);
    return files;
}

// ---------------------------------------------------------------- reader

struct ReaderCase {
    const char* what;
    // A libsndfile major format OR'd with its subformat, as passed to write_audio.
    int format;
    int bits;      // of the values below; 0 for float values
    int channels;
    // Which channel the reader returns: mix, left, right, or a number counted from 1 (channel 2 of
    // a stereo file is its right).
    ChannelChoice channel;
    std::vector<double> values;  // interleaved, in the file's own scale
    std::vector<double> expect;  // the chosen channel on the 16-bit scale
    // Text of a 'clm ' chunk to add; empty for none.
    std::string clm = "";
    // The clm_frame_size the header must report; 0 when the chunk gives no usable count.
    long long chunk_frame_size = 0;
};

// The whole file as one cycle, whatever its header says.
bool whole_file(void*, const AudioHeader& h, long long* cycle_frames, std::string*) {
    *cycle_frames = h.frames;
    // This callback never refuses, so the reason is never filled. Setting the cycle to the file's
    // frame count makes read_audio return exactly one cycle, which samples_of flattens.
    return true;
}

// The chosen channel on the 16-bit scale, all cycles in a row.
std::vector<double> samples_of(const Audio& audio) {
    // audio.scale multiplies each stored value back to the 16-bit scale. Cycles are appended in
    // order, so a file read as one cycle comes out as all of its frames.
    std::vector<double> all;
    for (const std::vector<double>& cycle : audio.cycles)
        for (double v : cycle) all.push_back(v * audio.scale);
    return all;
}

// `n` is used only with channel_number and counts from 1.
ChannelChoice pick(ChannelPick p, int n = 0) {
    ChannelChoice c;
    c.pick = p;
    c.number = n;
    return c;
}

TEST(Reader, FormatsDepthsChannelsAndChunks) {
    // Mix is the default choice; for a mono file it returns the one channel unchanged.
    const ChannelChoice mix = pick(channel_mix);
    // Integer cases are given in the file's own depth, and the expected values are on the 16-bit
    // scale, so depths above 16 give fractions. Examples: 8-bit 127 is 127·256 = 32512; 24-bit 128
    // is 128/256 = 0.5; 32-bit 32768 is 32768/65536 = 0.5. Float values scale by 32767, so -0.5
    // gives -16383.5. The stereo mix averages the channels: (100 + 300)/2 = 200 and (-5 + 6)/2 =
    // 0.5.
    const std::vector<ReaderCase> cases = {
        {"WAV 8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8, 1, mix, {-128, -1, 0, 1, 127}, {-32768, -256, 0, 256, 32512}},
        {"WAV 16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 1, mix, {-32768, -1, 0, 1, 32767}, {-32768, -1, 0, 1, 32767}},
        {"WAV 24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, 1, mix, {-8388608, -1, 128, 8388607}, {-32768, -1.0 / 256, 0.5, 8388607.0 / 256}},
        {"WAV 32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32, 1, mix, {-2147483648.0, 65536, 32768, 2147483647}, {-32768, 1, 0.5, 2147483647.0 / 65536}},
        {"WAV float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, 1, mix, {-1, -0.5, 0, 0.25, 1}, {-32767, -16383.5, 0, 8191.75, 32767}},
        {"WAV double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0, 1, mix, {-1, 0.125, 1}, {-32767, 4095.875, 32767}},
        {"WAVE_FORMAT_EXTENSIBLE 16-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 16, 1, mix, {-32768, 5, 32767}, {-32768, 5, 32767}},
        {"WAVE_FORMAT_EXTENSIBLE 24-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24, 1, mix, {-8388608, 384, 8388607}, {-32768, 1.5, 8388607.0 / 256}},
        {"WAVE_FORMAT_EXTENSIBLE float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 0, 1, mix, {0.5, -0.5}, {16383.5, -16383.5}},
        {"AIFF 16-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16, 1, mix, {-32768, 7, 32767}, {-32768, 7, 32767}},
        {"AIFF 24-bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, 1, mix, {-8388608, 64, 8388607}, {-32768, 0.25, 8388607.0 / 256}},
        {"FLAC 16-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, 1, mix, {-32768, -3, 0, 32767}, {-32768, -3, 0, 32767}},
        {"FLAC 24-bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, 1, mix, {-8388608, 640, 8388607}, {-32768, 2.5, 8388607.0 / 256}},
        {"stereo mixed", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 2, mix, {100, 300, -5, 6, 32767, 32767}, {200, 0.5, 32767}},
        {"stereo left", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 2, pick(channel_left), {100, 300, -5, 6}, {100, -5}},
        {"stereo right", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 2, pick(channel_right), {100, 300, -5, 6}, {300, 6}},
        {"stereo channel 2", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 2, pick(channel_number, 2), {100, 300, -5, 6}, {300, 6}},
        {"mono right", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 1, pick(channel_right), {1, 2, 3}, {1, 2, 3}},
        {"four channels, channel 3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 4, pick(channel_number, 3), {1, 2, 3, 4, 5, 6, 7, 8}, {3, 7}},
        {"'clm ' chunk", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 1, mix, {1, 2, 3, 4}, {1, 2, 3, 4},
         "<!>2    10000000 wavetable (made here)", 2},
        {"'clm ' chunk of another form", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 1, mix, {1, 2, 3, 4}, {1, 2, 3, 4},
         "2048 without its mark", 0},
    };
    // One folder and one file name serve every case; each write truncates, so each case replaces
    // the previous file.
    ScopedTempDir dir;
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "input";
        // bits == 0 marks float values, which go through the double path untouched.
        if (c.bits == 0) {
            write_audio(path, c.format, c.channels, {}, c.values, c.clm);
        } else {
            std::vector<int> ints;
            // ldexp moves each value into the top bits of 32, the form write_audio's ints take: a
            // 24-bit v becomes v·256 and an 8-bit v becomes v·2^24.
            for (double v : c.values) ints.push_back(static_cast<int>(ldexp(v, 32 - c.bits)));
            write_audio(path, c.format, c.channels, ints, {}, c.clm);
        }
        Audio audio;
        std::string reason;
        // whole_file makes the read a single cycle of all frames, so samples_of can be compared
        // with the whole expected list.
        ASSERT_TRUE(read_audio(path.c_str(), c.channel, whole_file, nullptr, &audio, &reason)) << reason;
        // Frames are counted per channel: the four-value stereo cases hold two frames, so their
        // expected lists have two entries.
        EXPECT_EQ(audio.header.frames, static_cast<long long>(c.expect.size()));
        EXPECT_EQ(audio.header.channels, c.channels);
        EXPECT_EQ(samples_of(audio), c.expect);
        // In the 'clm ' cases the header keeps the chunk's own count (2, or 0 for the unmarked
        // text), while whole_file still reads the four frames as one cycle.
        EXPECT_EQ(audio.header.has_clm, !c.clm.empty());
        EXPECT_EQ(audio.header.clm_frame_size, c.chunk_frame_size);
    }
}

TEST(Reader, OggVorbisDecodesToTheSameCycle) {
    ScopedTempDir dir;
    std::vector<double> wave;
    // Eight periods across 4096 samples at half scale, written as doubles so the encoder is given
    // the exact sine.
    for (int i = 0; i < 4096; ++i) wave.push_back(0.5 * sin(2 * pi * 8 * i / 4096));
    write_audio(dir / "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, {}, wave);
    Audio audio;
    std::string reason;
    ASSERT_TRUE(read_audio((dir / "a.ogg").c_str(), ChannelChoice(), whole_file, nullptr, &audio, &reason))
        << reason;
    std::vector<double> samples = samples_of(audio);
    ASSERT_EQ(samples.size(), wave.size());
    // A lossy codec: the same sine at the level of 1.0 = 32767 (the gain
    // that fits best), with a little noise, not equal.
    double along = 0, signal = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        // `along` projects the decoded samples onto the sine at the 32767 scale and `signal` is
        // that sine's energy, so along / signal is the least-squares gain.
        along += samples[i] * 32767 * wave[i];
        signal += pow(32767 * wave[i], 2);
    }
    double gain = along / signal, error = 0;
    // `error` is the residual energy left after that gain. Its ratio to the signal's energy,
    // square-rooted, is the noise's relative RMS, which may be at most 5%.
    for (size_t i = 0; i < wave.size(); ++i) error += pow(samples[i] - gain * 32767 * wave[i], 2);
    EXPECT_NEAR(gain, 1.0, 0.02);
    EXPECT_LT(sqrt(error / signal), 0.05) << "noise relative to the signal";
}

// libsndfile writes the padded length into 'fact'; other writers give the
// true one, which is where the audio ends.
TEST(Reader, BlockCodecsEndWhereTheirFactChunkSays) {
    const struct {
        const char* what;
        int subformat;
    } cases[] = {{"IMA ADPCM", SF_FORMAT_IMA_ADPCM}, {"MS ADPCM", SF_FORMAT_MS_ADPCM}, {"GSM 6.10", SF_FORMAT_GSM610}};
    ScopedTempDir dir;
    // For each codec: 600 frames of a sine at 10000 are written, then patch_u32 writes 600 into
    // the 'fact' count. The reader must report exactly 600 frames and no block padding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "a.wav";
        std::vector<int> ints;
        for (int v : sine16(600, 10000)) ints.push_back(v * 65536);
        write_audio(path, SF_FORMAT_WAV | c.subformat, 1, ints);
        patch_u32(path, "fact", 0, 600);
        Audio audio;
        std::string reason;
        ASSERT_TRUE(read_audio(path.c_str(), ChannelChoice(), whole_file, nullptr, &audio, &reason)) << reason;
        EXPECT_EQ(audio.header.frames, 600);
        std::vector<double> samples = samples_of(audio);
        ASSERT_EQ(samples.size(), 600u);
        // Lossy codecs: the sine, roughly.
        double worst = 0;
        // Each of the 600 samples is compared with the ideal sine. 2500 is a quarter of the
        // amplitude, loose enough for the loss of ADPCM and GSM.
        for (int i = 0; i < 600; ++i) worst = std::max(worst, fabs(samples[i] - 10000 * sin(2 * pi * i / 600)));
        EXPECT_LT(worst, 2500);
    }
}

TEST(Reader, ClmTextForms) {
    const struct {
        const char* text;
        long long n;
    } cases[] = {{"<!>2048 10000000 wavetable", 2048}, {"<!>256", 256},  {"<!>65536 x", 65536},
                 {"<!>2", 2},                         {"<!>65537", 0},   {"<!> 2048", 0},
                 {"<!>", 0},                          {"2048", 0},       {"<?>2048", 0},
                 {"<!>1", 0},                         {"<!>0", 0},       {"<!>-256", 0}};
    // The cases give the rule: "<!>" followed at once by a decimal count from 2 to 65536, with
    // anything after the digits ignored. A space before the digits, a missing or different mark, a
    // sign, 0, 1 or 65537 all give 0. The length is passed, so the text need not be
    // null-terminated.
    for (const auto& c : cases) EXPECT_EQ(clm_frame_size(c.text, strlen(c.text)), c.n) << c.text;
}

TEST(Reader, FolderExtensionsAreTheLibrarysOwn) {
    // Only the last extension counts, and its case is ignored (B.WAV, x.y.w64). A name that is
    // only an extension (.wav), ends in a dot, or has a non-audio last extension (a.wav.bak,
    // a.raw) is refused.
    for (const char* yes : {"a.wav", "B.WAV", "c.flac", "d.aiff", "e.aif", "f.ogg", "g.oga", "x.y.w64"})
        EXPECT_TRUE(audio_file_name(yes)) << yes;
    for (const char* no : {"a.txt", "wav", ".wav", "a.wav.bak", "a.", "a.raw", "a.h"})
        EXPECT_FALSE(audio_file_name(no)) << no;
}

// ---------------------------------------------------------------- resampler

struct Harmonic {
    int k;
    double amplitude;
    double phase;
};

// Sums cosines at a time t given in cycles, 0 to 1; harmonic k makes k periods per cycle at its
// amplitude and phase. The same function builds the input and the ideal output.
double synth(const std::vector<Harmonic>& hs, double t) {
    double v = 0;
    for (const Harmonic& h : hs) v += h.amplitude * cos(2 * pi * h.k * t + h.phase);
    return v;
}

// Worked cut-offs: 600 to 64 keeps k = 31 (62 < 64) and drops k = 32. 1000 to 2 keeps only the DC
// of 1234.5. 7 to 3 keeps k = 0 and k = 1 (2 < 3) and drops k = 2. No case gives a harmonic above
// m/2, so the input itself always holds what it names.
TEST(Resampler, HarmonicsBelowTheNewNyquistSurviveOthersVanish) {
    const struct {
        size_t m, l;
        std::vector<Harmonic> harmonics;  // those with 2k < l survive
    } cases[] = {
        {600, 64, {{1, 12000, 0.3}, {5, 6000, 1.0}, {31, 3000, -0.7}, {32, 4000, 0.2}, {40, 3000, 2.0}, {299, 2000, 0.5}}},
        {600, 2048, {{1, 15000, 0.1}, {7, 8000, 2.1}, {150, 4000, -1.2}, {299, 3000, 0.4}}},
        {601, 2048, {{1, 15000, 0.1}, {300, 6000, 1.1}}},
        {2048, 600, {{3, 10000, 0.0}, {299, 9000, 0.9}, {300, 7000, 0.0}, {1000, 5000, 1.3}}},
        {2048, 601, {{300, 9000, 0.9}, {301, 7000, 0.0}}},
        {64, 65536, {{1, 20000, 0.0}, {31, 10000, 0.5}}},
        // Prime lengths, and even ones of a large prime half: Bluestein's way.
        {65521, 2048, {{1, 15000, 0.3}, {1000, 8000, 1.7}, {1023, 4000, 0.1}, {1024, 4000, 0.0}, {30000, 2000, 0.9}}},
        {600, 65521, {{1, 15000, 0.3}, {299, 8000, 1.7}}},
        {65498, 4099, {{2, 12000, 0.5}, {2049, 9000, 0.4}, {2050, 5000, 0.0}}},
        {2, 65498, {{0, 100, 0}, {1, 20000, 0.0}}},
        // A cycle's own Nyquist harmonic is a cosine: it survives as one.
        {64, 256, {{1, 10000, 0.0}, {32, 8000, 0.0}}},
        {1000, 2, {{0, 1234.5, 0.0}, {1, 20000, 0.0}}},
        {7, 3, {{0, -300, 0.0}, {1, 20000, 0.4}, {2, 9000, 0.2}}},
    };
    // One CycleResampler runs every case in turn, so each result also depends on the resampler
    // handling a change of both lengths between calls.
    CycleResampler r;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " to " + std::to_string(c.l));
        std::vector<double> in(c.m), out(c.l);
        // Input sample i sits at time i/m of the cycle and output sample i at i/l. An ideal
        // band-limited resampler therefore returns synth(kept) at the output points.
        for (size_t i = 0; i < c.m; ++i) in[i] = synth(c.harmonics, static_cast<double>(i) / c.m);
        std::vector<Harmonic> kept;
        for (const Harmonic& h : c.harmonics)
            if (2 * static_cast<size_t>(h.k) < c.l) kept.push_back(h);
        ASSERT_TRUE(r.resample(in.data(), c.m, out.data(), c.l));
        double worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < c.l; ++i) {
            double ideal = synth(kept, static_cast<double>(i) / c.l);
            double diff = fabs(out[i] - ideal);
            if (diff > worst) worst = diff, at = i;
            // Rounded to 16 bits, output and ideal may differ by one step at most, and the
            // unrounded error must stay under half a step; `at` records where the worst one lies.
            EXPECT_LE(abs(wavetab::to_sample(out[i]) - wavetab::to_sample(ideal)), 1) << "sample " << i;
        }
        EXPECT_LT(worst, 0.5) << "largest difference from the ideal, at sample " << at;
    }
}

// Each way of transforming, against a plain sum in double.
TEST(Resampler, TransformsOfEveryLength) {
    // The lengths cover 1, 2, a power of two, composites of 2, 3 and 5 (600), and the primes 7,
    // 601, 1009, 4099 and 6007, which cannot be split into smaller factors.
    for (size_t n : {1, 2, 7, 64, 600, 601, 1009, 4099, 6007}) {
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (inverse ? " inverse" : " forward"));
            // kiss_fft_cpx holds float parts, so the transform runs in single precision while the
            // reference below sums in double.
            std::vector<kiss_fft_cpx> in(n), out(n);
            // Seeded with n, so each length gets the same inputs on every run.
            std::mt19937 random(static_cast<unsigned>(n));
            std::uniform_real_distribution<float> value(-1, 1);
            for (kiss_fft_cpx& c : in) c = {value(random), value(random)};
            ComplexDft dft;
            ASSERT_TRUE(dft.init(n, inverse));
            dft.run(in.data(), out.data());
            double worst = 0;
            // Every (1 + n/50)-th bin is checked, about 50 per length: for n = 6007 the step is
            // 121, and for n = 7 it is 1.
            for (size_t k = 0; k < n; k += 1 + n / 50) {
                double re = 0, im = 0;
                for (size_t j = 0; j < n; ++j) {
                    // j·k is reduced modulo n before the angle is formed, so the angle stays below
                    // 2π and the double reference keeps its precision. The forward sign is
                    // negative and the inverse positive. Neither result is divided by n, so the
                    // inverse is expected unscaled.
                    double a = (inverse ? 2 : -2) * pi * static_cast<double>(j * k % n) / static_cast<double>(n);
                    re += in[j].r * cos(a) - in[j].i * sin(a);
                    im += in[j].r * sin(a) + in[j].i * cos(a);
                }
                worst = std::max(worst, hypot(out[k].r - re, out[k].i - im));
            }
            // Float arithmetic: about 1e-6 of the sum of the inputs.
            EXPECT_LT(worst, 1e-5 * static_cast<double>(n)) << "largest difference";
        }
    }
}

TEST(Resampler, SameLengthIsTheIdentity) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(-32768, 32767);
    // Random 16-bit values, including the shortest length 2 and the odd length 3. With equal
    // lengths the output must equal the input exactly, not just to within rounding.
    for (size_t n : {2, 3, 600, 2048}) {
        std::vector<double> in(n), out(n);
        for (double& v : in) v = value(random);
        CycleResampler r;
        ASSERT_TRUE(r.resample(in.data(), n, out.data(), n));
        EXPECT_EQ(out, in) << n;
    }
}

// ---------------------------------------------------------------- samples

TEST(Samples, RoundHalfAwayFromZeroAndClamp) {
    const struct {
        double in;
        int out;
    } cases[] = {
        {0, 0},          {-0.0, 0},       {0.4999, 0},      {-0.4999, 0},      {0.5, 1},
        {0.49999999999999994, 0}, {-0.49999999999999994, 0}, {32766.499999999996, 32766},
        {-0.5, -1},      {1.5, 2},        {2.5, 3},         {-2.5, -3},        {-1.5, -2},
        {100.49, 100},   {-100.51, -101}, {32766.5, 32767}, {32767.4, 32767},  {32767.5, 32767},
        {40000, 32767},  {-32767.5, -32768}, {-32768.4, -32768}, {-32768.5, -32768}, {-1e9, -32768},
    };
    // Halves go away from zero (2.5 gives 3, -2.5 gives -3), then the result is clamped to
    // -32768..32767. 32767.5 rounds to 32768 and clamps to 32767; -32768.5 rounds to -32769 and
    // clamps to -32768; -32767.5 rounds to -32768, already in range. 0.49999999999999994, the
    // largest double below 0.5, must give 0, although adding 0.5 and taking the floor in double
    // would give 1.
    for (const auto& c : cases) EXPECT_EQ(wavetab::to_sample(c.in), c.out) << c.in;
}

// ---------------------------------------------------------------- names

TEST(Names, StemsThatWavetabTakes) {
    const struct {
        std::string file, stem;
    } cases[] = {
        {"saw.wav", "saw"},
        {"Saw 2.flac", "Saw 2"},
        {"noext", "noext"},
        {"My.Wave.wav", "My_Wave"},
        {".hidden.wav", "_hidden"},
        {".wav", "_wav"},
        {"a\"b.wav", "a_b"},
        {"a\\b.wav", "a_b"},
        {"tab\there.wav", "tab_here"},
        {std::string("nl\nx\x7f.wav"), "nl_x_"},
        {"what?\?=.wav", "what?_="},
        {"a?\?!?\?(.wav", "a?_!?_("},
        {"a?\?\?=.wav", "a?\?_="},
        {"why?.wav", "why?"},
        {"??.wav", "??"},
        {"\xc3\xa9t\xc3\xa9.wav", "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(wave_stem(c.file), c.stem) << c.file;
}

// ---------------------------------------------------------------- the program

TEST(Import, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;  // a part of the one line on standard error
        // Fills the input folder. It is given in/, whose sibling out/ holds OLD.H, so in +
        // "/../out" reaches the output folder.
        std::function<void(const std::string& in)> make;
    };
    auto wav = [](const std::string& in, const std::string& name, int n) {
        write_wav16(in + "/" + name, sine16(n, 10000));
    };
    std::vector<Case> cases = {
        {"not audio", {"in/a.wav"}, 1, "wavebank: in/a.wav: not an audio file",
         [](const std::string& in) { write_file(in + "/a.wav", "just some text, not audio\n"); }},
        {"header cut short", {"in/a.wav"}, 1, "wavebank: in/a.wav: not an audio file",
         [](const std::string& in) {
             write_wav16(in + "/a.wav", sine16(64, 10000));
             // Only the first 30 bytes are kept, so the file ends inside its header, before any
             // frame.
             write_file(in + "/a.wav", read_file(in + "/a.wav").substr(0, 30));
         }},
        {"header damaged", {"in/a.wav"}, 1, "wavebank: in/a.wav: not an audio file",
         [](const std::string& in) {
             write_wav16(in + "/a.wav", sine16(64, 10000));
             std::string bytes = read_file(in + "/a.wav");
             bytes.replace(12, 4, "junk");  // the format chunk's id
             write_file(in + "/a.wav", bytes);
         }},
        {"no frames", {"in/a.wav"}, 1, "wavebank: in/a.wav: holds no audio frames",
         [](const std::string& in) { write_wav16(in + "/a.wav", {}); }},
        {"silent with --normalize wave", {"--normalize", "wave", "in"}, 1,
         "wavebank: in/b.wav: silent", [](const std::string& in) {
             // a.wav alone would import, and b.wav is all zeros, so it has no peak to normalise
             // to. The refusal names b, and out/ must still be unchanged, so a is not written
             // either.
             write_wav16(in + "/a.wav", sine16(64, 10000));
             write_wav16(in + "/b.wav", std::vector<int>(64, 0));
         }},
        {"silent with --normalize bank", {"--normalize=bank", "in"}, 1, "wavebank: in/b.wav: silent",
         [](const std::string& in) {
             write_wav16(in + "/a.wav", sine16(64, 10000));
             write_wav16(in + "/b.wav", std::vector<int>(64, 0));
         }},
        {"silent once its DC is gone", {"--normalize", "wave", "--remove-dc", "in/a.wav"}, 1,
         "wavebank: in/a.wav: silent",
         [](const std::string& in) { write_wav16(in + "/a.wav", std::vector<int>(64, 5000)); }},
        {"too long for one cycle", {"in/a.wav"}, 1,
         "wavebank: in/a.wav: 65537 frames, more than the 65536 of a cycle: give --frame-size",
         [](const std::string& in) { write_wav16(in + "/a.wav", std::vector<int>(65537, 1)); }},
        {"not a multiple of the frame size", {"--frame-size", "64", "in/a.wav"}, 1,
         "wavebank: in/a.wav: 100 frames, not a multiple of the frame size 64",
         [](const std::string& in) { write_wav16(in + "/a.wav", sine16(100, 1000)); }},
        {"not a multiple of the 'clm ' frame size", {"in/a.wav"}, 1,
         "wavebank: in/a.wav: 100 frames, not a multiple of the frame size 64 that its 'clm ' chunk gives",
         [](const std::string& in) { write_wav16(in + "/a.wav", sine16(100, 1000), "<!>64 0"); }},
        {"three channels", {"in/a.wav"}, 1,
         "wavebank: in/a.wav: has 3 channels: choose one with --channel N",
         [](const std::string& in) {
             // Three channels of constant value and no --channel: the run refuses and asks for
             // one. The next case shows that a two-channel file does have a channel 2.
             write_audio(in + "/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, std::vector<int>(3 * 64, 65536));
         }},
        {"no such channel", {"--channel", "3", "in/a.wav"}, 1, "wavebank: in/a.wav: has 2 channels, no channel 3",
         [](const std::string& in) {
             // Channels count from 1, so a stereo file has channels 1 and 2 only.
             write_audio(in + "/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, std::vector<int>(2 * 64, 65536));
         }},
        {"lengths differ", {"in"}, 1,
         "wavebank: in/b.wav: 600 samples per cycle where in/a.wav has 2048: choose the length with -n",
         [](const std::string& in) {
             // 2048 and 600 values with no -n. The message reports b's 600 against a's 2048 and
             // points to -n as the way to choose a length.
             write_wav16(in + "/a.wav", sine16(2048, 1000));
             write_wav16(in + "/b.wav", sine16(600, 1000));
         }},
        {"same wave name", {"-n", "64", "in"}, 1, "wavebank: in/saw.wav: same wave name \"saw\" as in/SAW.flac",
         [](const std::string& in) {
             // The stems SAW and saw count as one wave name. The refusal names saw.wav, which
             // follows SAW.flac in byte order.
             write_audio(in + "/SAW.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, std::vector<int>(64, 65536));
             write_wav16(in + "/saw.wav", sine16(64, 1000));
         }},
        {"same wave name once renamed", {"in/a.b.wav", "in/a_b.wav"}, 1,
         "wavebank: in/a_b.wav: same wave name \"a_b\" as in/a.b.wav",
         [](const std::string& in) {
             // a.b.wav is renamed a_b, the stem a_b.wav has already, so the clash is found only
             // after renaming.
             write_wav16(in + "/a.b.wav", sine16(64, 1000));
             write_wav16(in + "/a_b.wav", sine16(64, 1000));
         }},
        {"noise", {"in"}, 1, "wavebank: in/Noise.wav: the wave name \"noise\" is the table's last entry",
         [](const std::string& in) { write_wav16(in + "/Noise.wav", sine16(64, 1000)); }},
        {"more than 500 waves", {"--frame-size", "2", "in"}, 1,
         "wavebank: in/b.wav: brings the bank past 500 waves",
         [](const std::string& in) {
             // 400 two-frame cycles make 400 waves; b's 101 would make 501, one past the 500
             // allowed.
             write_wav16(in + "/a.wav", std::vector<int>(2 * 400, 100));
             write_wav16(in + "/b.wav", std::vector<int>(2 * 101, 100));
         }},
        {"a wave name the output folder holds already", {"-o", "out", "in/old.wav"}, 1,
         "wavebank: in/old.wav: same wave name as out/OLD.H, already in the output folder",
         [](const std::string& in) { write_wav16(in + "/old.wav", sine16(64, 1000)); }},
        {"a wave file that cannot be put in place", {"-o", "out", "--replace", "in"}, 1,
         "wavebank: out/b.h: Is a directory",
         [](const std::string& in) {
             // b.h is made a folder inside out/, so placing b's wave fails with the system's
             // message. out/ must still equal its snapshot, so none of a's or c's waves may stay
             // behind either.
             write_wav16(in + "/a.wav", sine16(64, 10000));
             write_wav16(in + "/b.wav", sine16(64, 10000));
             write_wav16(in + "/c.wav", sine16(64, 10000));
             mkdir((in + "/../out/b.h").c_str(), 0755);
         }},
        {"a folder without audio", {"in"}, 1, "wavebank: in: holds no audio file",
         [](const std::string& in) { write_file(in + "/notes.txt", "x"); }},
        {"no such input", {"in/missing.wav"}, 1, "wavebank: in/missing.wav: No such file or directory",
         [](const std::string&) {}},
        {"-n out of range", {"-n", "1", "in"}, 2, "wavebank: import: -n: 1: not a length from 2 to 65536",
         [](const std::string&) {}},
        {"-n not a number", {"-n64x", "in"}, 2, "wavebank: import: -n: 64x: not a length from 2 to 65536",
         [](const std::string&) {}},
        {"frame size out of range", {"--frame-size=70000", "in"}, 2, "wavebank: import: --frame-size: 70000: not a frame count",
         [](const std::string&) {}},
        {"unknown normalisation", {"--normalize", "loud", "in"}, 2, "wavebank: import: --normalize: loud: not off, wave or bank",
         [](const std::string&) {}},
        {"unknown channel", {"--channel", "centre", "in"}, 2, "wavebank: import: --channel: centre: not mix, left, right",
         [](const std::string&) {}},
        {"unknown option", {"--fast", "in"}, 2, "wavebank: import: --fast: unknown option", [](const std::string&) {}},
        {"value missing", {"in", "-o"}, 2, "wavebank: import: -o needs a folder", [](const std::string&) {}},
        {"no input", {"-q"}, 2, "wavebank: import: no input given", [](const std::string&) {}},
        {"an option misspelt", {"--normalise", "wave", "in"}, 2,
         "wavebank: import: --normalise: unknown option (did you mean --normalize?)", [](const std::string&) {}},
        // Samples that no 16-bit value stands for.
        {"NaN", {"in/a.wav"}, 1, "wavebank: in/a.wav: frame 5 holds NaN,",
         [](const std::string& in) {
             // A float sine at half scale with sample 5 set to NaN; frames are numbered from 0.
             std::vector<double> v = sine(128, 0.5);
             v[5] = NAN;
             write_float_wav(in + "/a.wav", v);
         }},
        {"infinity", {"in/a.wav"}, 1, "wavebank: in/a.wav: frame 7 holds an infinite value",
         [](const std::string& in) {
             // The same in a double file, with +infinity at frame 7.
             std::vector<double> v = sine(128, 0.5);
             v[7] = INFINITY;
             write_float_wav(in + "/a.wav", v, 1, SF_FORMAT_DOUBLE);
         }},
        {"infinity in one channel of a mix", {"in/a.wav"}, 1, "wavebank: in/a.wav: frame 3 holds an infinite value",
         [](const std::string& in) {
             // Stereo this time: 128 values make 64 frames, and the mix must still catch the one
             // bad channel.
             std::vector<double> v = sine(128, 0.5);
             v[7] = -INFINITY;  // frame 3, right
             write_float_wav(in + "/a.wav", v, 2);
         }},
        // Data that falls short of its header.
        {"WAV cut short", {"in/a.wav"}, 1, "wavebank: in/a.wav: cut short: it holds 478 of the 4096 frames its header declares",
         [](const std::string& in) {
             // 4096 frames are declared. Cut to 1000 bytes, less the 44-byte header, 956 bytes
             // remain: 478 two-byte frames, the count the message gives.
             write_wav16(in + "/a.wav", sine16(4096, 10000));
             write_file(in + "/a.wav", read_file(in + "/a.wav").substr(0, 1000));
         }},
        {"AIFF cut short", {"in/a.aiff"}, 1, "wavebank: in/a.aiff: cut short: it holds ",
         [](const std::string& in) {
             // A constant AIFF file cut to 1000 bytes. The message is matched only up to "it holds
             // ", so its count is not pinned.
             write_audio(in + "/a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, std::vector<int>(4096, 65536 * 7));
             write_file(in + "/a.aiff", read_file(in + "/a.aiff").substr(0, 1000));
         }},
        {"FLAC cut short", {"in/a.flac"}, 1, "wavebank: in/a.flac: cut short: it holds ",
         [](const std::string& in) {
             std::mt19937 random(5);
             std::vector<int> noise(4096);
             // Seeded noise keeps FLAC from shrinking the data, so cutting the file in half cuts
             // into the frames, not only the header. (random() % 60000) − 30000 gives 16-bit
             // values from -30000 to 29999, shifted into the top 16 bits.
             for (int& v : noise) v = static_cast<int>(random() % 60000) * 65536 - 30000 * 65536;
             write_audio(in + "/a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, noise);
             std::string bytes = read_file(in + "/a.flac");
             write_file(in + "/a.flac", bytes.substr(0, bytes.size() / 2));
         }},
        {"IMA ADPCM whose 'fact' chunk claims more", {"in/a.wav"}, 1,
         "wavebank: in/a.wav: cut short: it holds 4089 of the 100000 frames its 'fact' chunk declares",
         [](const std::string& in) {
             // 600 constant frames in IMA ADPCM, then 'fact' is rewritten to claim 100000. The
             // reader must stop where the encoded blocks end and report the shortfall.
             write_audio(in + "/a.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, std::vector<int>(600, 65536 * 9));
             patch_u32(in + "/a.wav", "fact", 0, 100000);
         }},
        {"a sample rate of 0", {"in/a.wav"}, 1, "wavebank: in/a.wav: its header gives a sample rate of 0",
         [](const std::string& in) {
             // Body offset 4 of 'fmt ' is the field the message reports as the sample rate; it is
             // set to 0 here.
             write_wav16(in + "/a.wav", sine16(64, 1000));
             patch_u32(in + "/a.wav", "fmt ", 4, 0);
         }},
        // Inputs that name no file, or one file twice.
        {"standard input", {"-"}, 1, "wavebank: -: no such file (standard input is not read",
         [](const std::string&) {}},
        {"an input given twice", {"in/a.wav", "in/a.wav"}, 1, "wavebank: in/a.wav: given twice",
         [](const std::string& in) { write_wav16(in + "/a.wav", sine16(64, 1000)); }},
        {"a file given and in a folder given", {"in", "./in/a.wav"}, 1,
         "wavebank: ./in/a.wav: the same file as in/a.wav", [](const std::string& in) {
             // The folder in and the path ./in/a.wav reach one file. The second spelling is the
             // one refused, and the message names the first.
             write_wav16(in + "/a.wav", sine16(64, 1000));
         }},
        // The bank the output folder would hold with its other wave files.
        {"an output folder of waves of another length", {"-o", "out", "in/a.wav"}, 1,
         "wavebank: out/OLD.H: already in the output folder with 3 values where the new waves have 64: give --replace",
         [](const std::string& in) { write_wav16(in + "/a.wav", sine16(64, 1000)); }},
        {"a noise.h in the output folder", {"-o", "out", "-n", "3", "in/a.wav"}, 1,
         "wavebank: out/noise.h: already in the output folder, the wave name \"noise\"",
         [](const std::string& in) {
             // -n 3 matches OLD.H's 3 values, so the length check passes and the refusal reached
             // is the wave name noise already in out/.
             write_wav16(in + "/a.wav", sine16(64, 1000));
             write_file(in + "/../out/noise.h", "1, 2, 3,\n");
         }},
        {"a name wavetab refuses in the output folder", {"-o", "out", "-n", "3", "in/a.wav"}, 1,
         "wavebank: out/q\"x.h: already in the output folder, a name wavetab refuses",
         [](const std::string& in) {
             write_wav16(in + "/a.wav", sine16(64, 1000));
             // The quote in q"x.h is a character no wave name may hold (see
             // StemsThatWavetabTakes); -n 3 again keeps the length check quiet.
             write_file(in + "/../out/q\"x.h", "1, 2, 3,\n");
         }},
        {"two wave files of one wave name in the output folder", {"-o", "out", "-n", "3", "in/a.wav"}, 1,
         "wavebank: out/old.h: already in the output folder with the same wave name as OLD.H",
         [](const std::string& in) {
             // old.h beside OLD.H: two files of one wave name are already in out/, and the run
             // refuses before adding to them.
             write_wav16(in + "/a.wav", sine16(64, 1000));
             write_file(in + "/../out/old.h", "1, 2, 3,\n");
         }},
        // Wave files that Windows takes for one, on any system: a bank is
        // copied there.
        {"two inputs whose wave files are one to Windows", {"-n", "3", "in"}, 1,
         "wavebank: in/\xc3\xa9.wav: its wave file \xc3\xa9.h and \xc3\x89.h of in/\xc3\x89.wav are one file to "
         "Windows (rename one)",
         [](const std::string& in) {
             // The two stems differ only in bytes that, by the expected message, make one file
             // name on Windows. The message names the later file in byte order.
             write_wav16(in + "/\xc3\x89.wav", sine16(64, 1000));
             write_wav16(in + "/\xc3\xa9.wav", sine16(64, 1000));
         }},
        {"a wave file the output folder holds, one to Windows", {"-o", "out", "-n", "3", "in/\xc5\xbf.wav"}, 1,
         "wavebank: in/\xc5\xbf.wav: its wave file \xc5\xbf.h and out/S.h, already in the output folder, are one "
         "file to Windows: give --replace",
         [](const std::string& in) {
             // S.h holds 3 values and -n 3 matches them. The new wave file and S.h are one name on
             // Windows, and without --replace that is refused.
             write_wav16(in + "/\xc5\xbf.wav", sine16(64, 1000));
             write_file(in + "/../out/S.h", "1, 2, 3,\n");
         }},
        {"an output folder's wave file that is no list of values", {"-o", "out", "-n", "3", "in/a.wav"}, 1,
         "wavebank: out/bad.h:2: ", [](const std::string& in) {
             write_wav16(in + "/a.wav", sine16(64, 1000));
             write_file(in + "/../out/bad.h", "1, 2,\nthree,\n");
         }},
        {"500 waves with the output folder's", {"-o", "out", "--frame-size", "3", "in"}, 1,
         "wavebank: out: would hold 501 wave files with those already in it",
         [](const std::string& in) { write_wav16(in + "/a.wav", std::vector<int>(3 * 500, 100)); }},
        // The limit holds before a file's samples are read: b's damage is
        // never reached.
        {"500 waves before the next file is read", {"--frame-size", "2", "in"}, 1,
         "wavebank: in/b.flac: brings the bank past 500 waves",
         [](const std::string& in) {
             // a.wav alone makes 500 waves of 2 frames. b.flac is cut in half, so reading its
             // samples would give a cut-short refusal; getting the count refusal instead shows the
             // limit is checked first.
             write_wav16(in + "/a.wav", std::vector<int>(2 * 500, 100));
             std::mt19937 random(5);
             std::vector<int> noise(4096);
             for (int& v : noise) v = static_cast<int>(random() % 60000) * 65536 - 30000 * 65536;
             write_audio(in + "/b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, noise);
             std::string bytes = read_file(in + "/b.flac");
             write_file(in + "/b.flac", bytes.substr(0, bytes.size() / 2));
         }},
    };
    // A 'clm ' chunk that gives no frame count wavebank can use.
    for (const char* text : {"<!>0", "<!>", "<!>65537", "<!>-256", "<!>1", "2048 without its mark"}) {
        // t is captured by value, so each case's lambda keeps its own text after the loop moves
        // on.
        std::string t = text;
        // Each text is one that ClmTextForms maps to 0. The chunk is present but gives no usable
        // count, so the import must refuse by quoting the text rather than read the file as one
        // cycle.
        cases.push_back({"'clm ' chunk", {"in/a.wav"}, 1,
                         "wavebank: in/a.wav: its 'clm ' chunk \"" + t + "\" is not \"<!>N\"",
                         [t](const std::string& in) { write_wav16(in + "/a.wav", sine16(64, 1000), t); }});
    }
    (void)wav;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        // Every case gets a fresh folder, so no case sees another's files, plus out/OLD.H of 3
        // values: the existing bank that several refusals name.
        ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
        write_file(dir / "out/OLD.H", "1, 2, 3,\n");
        c.make(dir / "in");
        // The snapshot is taken after make, since some cases put files into out/ themselves.
        auto before = snapshot(dir / "out");
        std::vector<std::string> args = {"import"};
        bool has_o = false;
        // A case that gives -o itself targets out/. The rest get -o new/bank, two levels deep,
        // which must not come to exist.
        for (const std::string& a : c.args) has_o = has_o || a == "-o";
        // A missing folder is not made either.
        if (!has_o) args.insert(args.end(), {"-o", "new/bank"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        BankRun r = run_wavebank(dir.path(), args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.compare(0, 10, "wavebank: "), 0) << r.err;
        // Usage errors exit 2 and input refusals exit 1. A refusal is exactly one line, checked by
        // counting newlines, and stdout stays empty in both kinds.
        if (c.status == 1) EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(snapshot(dir / "out"), before);
        EXPECT_FALSE(exists(dir / "new")) << "the output folder was made";
    }
}

TEST(Import, SixteenBitCyclesOfTheLengthComeOutAsTheyAre) {
    ScopedTempDir dir;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int> a(600), b(600);
    for (int& v : a) v = value(random);
    for (int& v : b) v = value(random);
    // Both extremes are forced at the start, so clamping or rounding at either end would show.
    a[0] = -32768, a[1] = 32767;
    write_wav16(dir / "a.wav", a);
    write_audio(dir / "b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, [&] {
        std::vector<int> ints;
        for (int v : b) ints.push_back(v * 65536);
        return ints;
    }());
    // No -n: both files are 600 frames, the length the bank takes, so the values must come out
    // unchanged from WAV and FLAC alike.
    BankRun r = run_wavebank(dir.path(), {"import", "-q", "-o", "bank", "a.wav", "b.flac"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 waves of 600 values in bank\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(parse_wave_file(read_file(dir / "bank/a.h")), a);
    EXPECT_EQ(parse_wave_file(read_file(dir / "bank/b.h")), b);
}

// The layout of the bundled examples: eight values to a line, each followed
// by a comma, the last line ended.
TEST(Import, WaveFileLayout) {
    ScopedTempDir dir;
    write_wav16(dir / "a.wav", {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, -32768});
    // No -o: the wave goes to the current folder, which the summary names ".".
    BankRun r = run_wavebank(dir.path(), {"import", "-q", "a.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 wave of 11 values in .\n");
    // 11 values: eight on the first line and three on the second, each followed by its comma,
    // -32768 included.
    EXPECT_EQ(read_file(dir / "a.h"), "1, -2, 3, -4, 5, -6, 7, -8,\n9, -10, -32768,\n");
}

// Names take a _k suffix padded to the digits of the last index: 11 frames give t_00 to t_10,
// three give t_0 to t_2, and a single frame is t.h with no suffix. --frame-size 32 wins over the
// chunk's 64 and turns the same 192 values into 6 frames.
TEST(Import, CyclesOfAWavetableFileInFrameOrder) {
    const struct {
        const char* what;
        int cycles;
        std::string clm;
        std::vector<std::string> extra;
        int frame;
        std::vector<std::string> names;
        std::string out;  // what it prints: the cycles of one file are one table
    } cases[] = {
        {"'clm ' chunk", 3, "<!>64 10000000 wavetable", {}, 64, {"t_0.h", "t_1.h", "t_2.h"},
         "1 table of 3 frames of 64 values in out\n"},
        {"--frame-size", 3, "", {"--frame-size", "64"}, 64, {"t_0.h", "t_1.h", "t_2.h"},
         "1 table of 3 frames of 64 values in out\n"},
        {"--frame-size over the chunk", 6, "<!>64", {"--frame-size", "32"}, 32,
         {"t_0.h", "t_1.h", "t_2.h", "t_3.h", "t_4.h", "t_5.h"}, "1 table of 6 frames of 32 values in out\n"},
        {"eleven, padded", 11, "<!>16", {}, 16,
         {"t_00.h", "t_01.h", "t_02.h", "t_03.h", "t_04.h", "t_05.h", "t_06.h", "t_07.h", "t_08.h",
          "t_09.h", "t_10.h"},
         "1 table of 11 frames of 16 values in out\n"},
        {"--frame-size of the whole file: one wave", 1, "", {"--frame-size", "192"}, 192, {"t.h"},
         "1 wave of 192 values in out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        // Cycle k is a constant (k + 1) * 100 with a small sine on it, so
        // that each comes out where it belongs.
        std::vector<int> values;
        int per = c.frame;
        for (int k = 0; k < c.cycles; ++k)
            for (int v : sine16(per, 5000, 1, (k + 1) * 100)) values.push_back(v);
        write_wav16(dir / "t.wav", values, c.clm);
        std::vector<std::string> args = {"import", "-q", "-o", "out"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back("t.wav");
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(list_dir(dir / "out"), c.names);
        for (size_t k = 0; k < c.names.size(); ++k) {
            // Frame k is values k·frame up to (k + 1)·frame. With no -n each file must hold its
            // slice exactly.
            std::vector<int> expect(values.begin() + static_cast<long>(k) * c.frame,
                                    values.begin() + static_cast<long>(k + 1) * c.frame);
            EXPECT_EQ(parse_wave_file(read_file(dir / ("out/" + c.names[k]))), expect) << c.names[k];
        }
    }
}

TEST(Import, FoldersGiveTheirAudioFilesInByteOrder) {
    ScopedTempDir dir;
    ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
    // sub.wav is a folder with an audio name, B.WAV.x ends in .x and notes.txt is text. From in/
    // only A.aiff and b.wav are taken, plus x.wav given directly: 3 waves.
    ASSERT_EQ(mkdir((dir / "in/sub.wav").c_str(), 0755), 0);
    write_wav16(dir / "in/b.wav", sine16(64, 100));
    write_wav16(dir / "in/B.WAV.x", sine16(64, 100));
    write_file(dir / "in/notes.txt", "not audio");
    write_audio(dir / "in/A.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, std::vector<int>(64, 65536));
    write_wav16(dir / "x.wav", sine16(64, 100));
    BankRun r = run_wavebank(dir.path(), {"import", "-o", "out", "-q", "in", "x.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 waves of 64 values in out\n");
    // A.h comes before b.h because uppercase sorts before lowercase by byte.
    EXPECT_EQ(list_dir(dir / "out"), (std::vector<std::string>{"A.h", "b.h", "x.h"}));
}

// Each entry of a folder the import does not take is named on standard
// error with why, in byte order, the rest of a big folder counted by
// reason; the waves are the same either way.
TEST(Import, AFolderNamesWhatItSkips) {
    // Writes n one-byte files named by a printf pattern, such as t000.txt to t479.txt.
    auto many = [](const std::string& in, int n, const char* format) {
        for (int k = 0; k < n; ++k) {
            char name[32];
            snprintf(name, sizeof name, format, k);
            write_file(in + "/" + name, "x");
        }
    };
    const struct {
        const char* what;
        std::function<void(const std::string& in)> make;
        std::vector<std::string> options;
        std::string err;  // all of standard error
    } cases[] = {
        {"nothing skipped", [](const std::string&) {}, {}, ""},
        {"every reason",
         [](const std::string& in) {
             // ._a.wav has an audio extension, but it is skipped as hidden before its contents
             // matter.
             write_file(in + "/._a.wav", "AppleDouble resource data, not audio");
             write_file(in + "/notes.txt", "not audio");
             write_file(in + "/README", "no extension");
             mkdir((in + "/sub.wav").c_str(), 0755);
             mkdir((in + "/drums").c_str(), 0755);
             // dead.wav links to nothing and pipe.wav is a FIFO. Both carry an audio extension, so
             // each is skipped for what it is, not for its name.
             symlink("nowhere.wav", (in + "/dead.wav").c_str());
             mkfifo((in + "/pipe.wav").c_str(), 0644);
         },
         {},
         "wavebank: in/._a.wav: note: skipped: hidden\n"
         "wavebank: in/README: note: skipped: not audio by its extension\n"
         "wavebank: in/dead.wav: note: skipped: a link to nothing\n"
         "wavebank: in/drums: note: skipped: a folder (an input's folders are not searched)\n"
         "wavebank: in/notes.txt: note: skipped: not audio by its extension\n"
         "wavebank: in/pipe.wav: note: skipped: not an ordinary file\n"
         "wavebank: in/sub.wav: note: skipped: a folder (an input's folders are not searched)\n"},
        {"a folder of many: the first ten, then a count by reason",
         [&](const std::string& in) {
             // 483 entries are skipped. In byte order the three .hN names come before the t names,
             // so the ten named lines are those three plus t000 to t006; the other 480 − 7 = 473
             // .txt files are counted in one line.
             many(in, 480, "t%03d.txt");
             many(in, 3, ".h%d");
         },
         {},
         "wavebank: in/.h0: note: skipped: hidden\n"
         "wavebank: in/.h1: note: skipped: hidden\n"
         "wavebank: in/.h2: note: skipped: hidden\n"
         "wavebank: in/t000.txt: note: skipped: not audio by its extension\n"
         "wavebank: in/t001.txt: note: skipped: not audio by its extension\n"
         "wavebank: in/t002.txt: note: skipped: not audio by its extension\n"
         "wavebank: in/t003.txt: note: skipped: not audio by its extension\n"
         "wavebank: in/t004.txt: note: skipped: not audio by its extension\n"
         "wavebank: in/t005.txt: note: skipped: not audio by its extension\n"
         "wavebank: in/t006.txt: note: skipped: not audio by its extension\n"
         "wavebank: in: note: 473 more skipped: not audio by its extension\n"},
        {"quiet", [](const std::string& in) { write_file(in + "/notes.txt", "not audio"); }, {"-q"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
        // a.wav is in every case, so the run always succeeds and stdout is the same one wave
        // whatever was skipped.
        write_wav16(dir / "in/a.wav", sine16(64, 10000));
        c.make(dir / "in");
        std::vector<std::string> args = {"import", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("in");
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "1 wave of 64 values in out\n");
        EXPECT_EQ(r.err, c.err);
    }
}

// A folder is read once, each entry sorted as it comes, and an entry whose
// listed kind does not settle it is looked at through the folder's own
// handle, never by a path walked again from the current folder: three
// readings cost a folder of thousands three times, and a name looked up
// again by path may stand for something else by then. The import's lines
// are the same either way (AFolderNamesWhatItSkips); what tells the ways
// apart is what the run asks the system, read from strace's log: the
// getdents64 calls on the folder's descriptor that return 0 (one ends
// each reading), the looks relative to it, and any look by "in/...".
TEST(Import, AFolderIsReadOnceAndItsEntriesLookedAtThroughIt) {
    // Skipped when strace is absent, since the trace is the only evidence these counts rest on.
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    const struct {
        std::vector<std::string> options;
        int looks;  // one an entry whose kind the listing leaves open, where it is asked
    } cases[] = {
        {{}, 4},      // link.wav, dead.wav, sub, pipe.wav
        {{"-q"}, 2},  // no reasons asked: only the links of audio names, which may be taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "notes" : "quiet");
        ScopedTempDir dir, io;
        ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
        write_wav16(dir / "in/a.wav", sine16(64, 10000));
        write_wav16(dir / "in/b.wav", sine16(64, 10000));
        write_file(dir / "in/notes.txt", "not audio");
        ASSERT_EQ(mkdir((dir / "in/sub").c_str(), 0755), 0);
        ASSERT_EQ(symlink("nowhere.wav", (dir / "in/dead.wav").c_str()), 0);
        ASSERT_EQ(symlink("a.wav", (dir / "in/link.wav").c_str()), 0);
        ASSERT_EQ(mkfifo((dir / "in/pipe.wav").c_str(), 0644), 0);
        Launch how;
        // -f follows any child process, and -o puts the log in a file apart from wavebank's own
        // stderr. Only open, close, folder-listing and stat calls are logged.
        how.prefix = {"strace", "-f", "-o", io / "trace", "-e",
                      "trace=open,openat,close,getdents64,stat,lstat,newfstatat,statx"};
        std::vector<std::string> args = {"import", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("in");
        BankRun r = run_wavebank(dir.path(), args, how);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "3 waves of 64 values in out\n");
        std::istringstream trace(read_file(io / "trace"));
        // The folder's descriptors while they are open: its own, and one a
        // layer opens from it (".") to read the listing through.
        std::set<std::string> fds;
        std::string line;
        int readings = 0, looks = 0, by_path = 0;
        // An open of the folder "in" itself, by open or by openat relative to the current folder;
        // group 3 is the descriptor returned.
        const std::regex opened(R"(open(at)?\((AT_FDCWD, )?"in", .* = (\d+)$)");
        // openat(fd, ".") from a tracked descriptor opens the same folder again, so its result is
        // tracked too.
        const std::regex reopened(R"(openat\((\d+), "\.", .* = (\d+)$)");
        // A close forgets the descriptor, so a number reused later for some other file is not
        // counted.
        const std::regex closed(R"(close\((\d+)\))");
        // A getdents64 that returns 0 ends one reading of the listing.
        const std::regex listed(R"(getdents64\((\d+), .* = 0$)");
        // newfstatat or statx relative to a descriptor, with a name that is not empty: a look at
        // one entry. An empty name, a look at the folder itself, does not match.
        const std::regex looked(R"((newfstatat|statx)\((\d+), "[^"])");
        std::smatch m;
        while (std::getline(trace, line)) {
            if (std::regex_search(line, m, opened)) fds.insert(m[3]);
            if (std::regex_search(line, m, reopened) && fds.count(m[1])) fds.insert(m[2]);
            if (std::regex_search(line, m, closed)) fds.erase(m[1]);
            // Any stat-family call with a path starting "in/" is a lookup walked again from the
            // current folder; the test expects none.
            if (line.find("stat") != std::string::npos && line.find("\"in/") != std::string::npos) ++by_path;
            if (std::regex_search(line, m, listed) && fds.count(m[1])) ++readings;
            if (std::regex_search(line, m, looked) && fds.count(m[2])) ++looks;
        }
        // One reading of the folder, the expected number of looks through its descriptor, and none
        // by path.
        EXPECT_EQ(readings, 1);
        EXPECT_EQ(looks, c.looks);
        EXPECT_EQ(by_path, 0);
    }
}

TEST(Import, RenamedInputsGetANote) {
    ScopedTempDir dir;
    // .dot.wav would be skipped as hidden inside a folder, but given by name it is imported as
    // _dot, with a note.
    write_wav16(dir / ".dot.wav", sine16(64, 10000));
    write_wav16(dir / "v1.2.wav", sine16(64, 10000));
    write_wav16(dir / "plain.wav", sine16(64, 10000));
    BankRun r = run_wavebank(dir.path(), {"import", "-o", "out", ".dot.wav", "v1.2.wav", "plain.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "wavebank: .dot.wav: note: written as _dot.h\n"
              "wavebank: v1.2.wav: note: written as v1_2.h\n");
    EXPECT_EQ(list_dir(dir / "out"), (std::vector<std::string>{"_dot.h", "plain.h", "v1_2.h"}));
}

// A ramp of 64 steps of 1024 from -32256 to 32256 (at i = 63: -32256 + 63·1024), symmetric about
// 0.
std::vector<int> saw64() {
    std::vector<int> v;
    for (int i = 0; i < 64; ++i) v.push_back(-32256 + 1024 * i);
    return v;
}

// How far above full scale saw64's harmonics below l/2 peak at l samples,
// by a plain transform in double.
std::string saw_overshoot_db(int l) {
    std::vector<int> saw = saw64();
    double peak = 0;
    // Rebuilds the ramp at l points from its DFT bins k with 2k < l, the ones the resampler keeps.
    // Bin 0 counts once and every other bin twice for its conjugate, all divided by 64.
    for (int j = 0; j < l; ++j) {
        double v = 0;
        for (int k = 0; 2 * k < l; ++k) {
            double re = 0, im = 0;
            for (int i = 0; i < 64; ++i) {
                re += saw[i] * cos(2 * pi * k * i / 64);
                im -= saw[i] * sin(2 * pi * k * i / 64);
            }
            double t = 2 * pi * k * j / l;
            v += (k == 0 ? 1 : 2) * (re * cos(t) - im * sin(t)) / 64;
        }
        peak = std::max(peak, fabs(v));
    }
    char text[16];
    // One decimal, as the warning prints its dB figure. For l = 16, bins 0 to 7 survive, and their
    // peak's excess over 32767 is the scaling the warning must name.
    snprintf(text, sizeof text, "%.1f", 20 * log10(peak / 32767));
    return text;
}

TEST(Import, WarningsOneLineEach) {
    // DC offset: 1000 of 32767 is 3.05%, printed 3.1%. Low peak: 20·log10(3000/32767) = -20.77,
    // printed -20.8 dBFS. The quiet case has both faults and prints neither.
    const struct {
        const char* what;
        std::vector<int> values;
        std::vector<std::string> options;
        std::string warnings;  // all of standard error
    } cases[] = {
        {"clean", sine16(64, 20000), {}, ""},
        {"DC offset", sine16(64, 20000, 1, 1000), {}, "wavebank: a.wav: warning: DC offset of 3.1% of full scale (--remove-dc takes it out)\n"},
        {"DC offset removed", sine16(64, 20000, 1, 1000), {"--remove-dc"}, ""},
        {"low peak", sine16(64, 3000), {}, "wavebank: a.wav: warning: peak at -20.8 dBFS\n"},
        {"low peak normalised", sine16(64, 3000), {"--normalize", "wave"}, ""},
        {"does not loop: a sine cut at 1.3 cycles", [] {
             std::vector<int> v;
             // 1.3 periods in 64 samples, so the wrap from the last sample to the first lands
             // mid-swing. The partial period also has a mean far from 0, and --remove-dc keeps a
             // DC warning from joining the loop one.
             for (int i = 0; i < 64; ++i) v.push_back(static_cast<int>(lround(20000 * sin(2 * pi * 1.3 * i / 64))));
             return v;
         }(), {"--remove-dc"},
         "wavebank: a.wav: warning: does not loop cleanly (the step from last sample to first is more "
         "than twice the largest inside, and the slope bends across it)\n"},
        // A saw's reset at the loop is its shape, not a cut.
        {"a ramp", [] {
             std::vector<int> v;
             // Steps of 400 from -12600 to 12600. The 25200 drop at the wrap is far over twice a
             // step, but the slope is the same on both sides of it, so no warning.
             for (int i = 0; i < 64; ++i) v.push_back(i * 400 - 12600);
             return v;
         }(), {}, ""},
        {"a saw band-limited to 16", saw64(), {"-n", "16"},
         "wavebank: a.wav: warning: scaled down by " + saw_overshoot_db(16) + " dB to avoid clipping\n"},
        {"quiet", sine16(64, 3000, 1, 1000), {"-q"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        write_wav16(dir / "a.wav", c.values);
        std::vector<std::string> args = {"import", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.wav");
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warnings);
        std::vector<int> out = parse_wave_file(read_file(dir / "out/a.h"));
        int peak = 0;
        for (int v : out) peak = std::max(peak, abs(v));
        EXPECT_LE(peak, 32767);
        // The band-limited saw overshoots full scale, so its gain must bring the peak to exactly
        // 32767, not merely below it.
        if (c.what == std::string("a saw band-limited to 16")) {
            EXPECT_EQ(peak, 32767) << "scaled to fit exactly";
        }
    }
}

TEST(Import, NormaliseEachWaveOrTheBank) {
    ScopedTempDir dir;
    write_wav16(dir / "loud.wav", sine16(64, 16000));
    write_wav16(dir / "soft.wav", sine16(64, 4000));
    auto peaks = [&](const std::string& mode) {
        // Each mode writes into a folder named after it, so the three runs do not overwrite one
        // another.
        BankRun r = run_wavebank(dir.path(), {"import", "-q", "-o", mode, "--normalize", mode, "loud.wav", "soft.wav"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<int> out;
        for (const char* f : {"/loud.h", "/soft.h"}) {
            int peak = 0;
            for (int v : parse_wave_file(read_file(dir / mode + f))) peak = std::max(peak, abs(v));
            out.push_back(peak);
        }
        return out;
    };
    EXPECT_EQ(peaks("off"), (std::vector<int>{16000, 4000}));
    EXPECT_EQ(peaks("wave"), (std::vector<int>{32767, 32767}));
    std::vector<int> bank = peaks("bank");
    EXPECT_EQ(bank[0], 32767);
    // bank mode applies the loud wave's gain to both: 4000 · 32767/16000 = 8191.75, within 1 of
    // 32767/4 = 8191 in integer division.
    EXPECT_NEAR(bank[1], 32767 / 4, 1);
}

TEST(Import, ReplacesTheWavesOfAnEarlierRun) {
    ScopedTempDir dir;
    write_wav16(dir / "a.wav", sine16(64, 1000));
    ASSERT_EQ(run_wavebank(dir.path(), {"import", "-q", "-o", "out", "a.wav"}).status, 0);
    // The second run writes over a.h with the louder sine, and the folder still holds a.h alone.
    write_wav16(dir / "a.wav", sine16(64, 2000));
    ASSERT_EQ(run_wavebank(dir.path(), {"import", "-q", "-o", "out", "a.wav"}).status, 0);
    EXPECT_EQ(parse_wave_file(read_file(dir / "out/a.h")), sine16(64, 2000));
    EXPECT_EQ(list_dir(dir / "out"), std::vector<std::string>{"a.h"});
}

// Float files may hold any finite value; the transform works in float, so
// a loud file is brought within its range first, and comes out as a
// full-scale wave of the same shape.
TEST(Import, HugeFiniteSamplesComeOutAtFullScale) {
    // The dB figures follow from 1.0 reading as full scale: 20·log10(1e35) = 700, 20·log10(1e300)
    // = 6000 and 20·log10(1.7e308) = 6164.6. 1e35 still fits in a float file.
    const struct {
        const char* what;
        int subformat;
        double amplitude;
        std::vector<std::string> options;
        std::string warning;
    } cases[] = {
        {"float, resampled", SF_FORMAT_FLOAT, 1e35, {"-n", "64"}, "scaled down by 700.0 dB"},
        {"double, resampled", SF_FORMAT_DOUBLE, 1e300, {"-n", "64"}, "scaled down by 6000.0 dB"},
        {"double near its largest, resampled", SF_FORMAT_DOUBLE, 1.7e308, {"-n", "64"}, "scaled down by 6164.6 dB"},
        {"double near its largest, at its length", SF_FORMAT_DOUBLE, 1.7e308, {}, "scaled down by 6164.6 dB"},
        {"normalised", SF_FORMAT_DOUBLE, 1.7e308, {"-n", "64", "--normalize", "wave"}, ""},
        {"normalised with the bank", SF_FORMAT_DOUBLE, 1.7e308, {"-n", "64", "--normalize", "bank"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        // 600 samples of one period. With -n 64 the transform runs; without it the wave keeps its
        // 600 values.
        write_float_wav(dir / "a.wav", sine(600, c.amplitude), 1, c.subformat);
        std::vector<std::string> args = {"import", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.wav");
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.warning.empty() ? "" : "wavebank: a.wav: warning: " + c.warning + " to avoid clipping\n");
        std::vector<int> out = parse_wave_file(read_file(dir / "out/a.h"));
        const int n = c.options.empty() ? 600 : 64;
        ASSERT_EQ(out.size(), static_cast<size_t>(n));
        // Whatever the amplitude, the output must be the unit sine at 32767, within one step.
        for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], 32767 * sin(2 * pi * i / n), 1) << i;
    }
    // Beside a huge wave, an ordinary one is nothing at the bank's gain.
    ScopedTempDir dir;
    // With --normalize bank the gain is set by huge.wav's peak, about 2e300 times plain's, so
    // plain's 0.5 sine rounds to 0 at every sample.
    write_float_wav(dir / "huge.wav", sine(600, 1e300), 1, SF_FORMAT_DOUBLE);
    write_float_wav(dir / "plain.wav", sine(600, 0.5), 1, SF_FORMAT_DOUBLE);
    BankRun r = run_wavebank(dir.path(),
                             {"import", "-q", "-o", "out", "-n", "64", "--normalize", "bank", "huge.wav", "plain.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parse_wave_file(read_file(dir / "out/plain.h")), std::vector<int>(64, 0));
    std::vector<int> huge = parse_wave_file(read_file(dir / "out/huge.h"));
    EXPECT_EQ(*std::max_element(huge.begin(), huge.end()), 32767);
}

// A file of many frames of a usual size, with no 'clm ' chunk to say so,
// is read as one cycle, as asked; but the warning says what it may be, when
// its samples repeat by that size: a long single cycle gets no warning.
TEST(Import, LongFilesWithoutClmNameTheFramesTheyCouldHold) {
    // A warning is expected when the sine's period is a usual frame size: 16384 frames of 8
    // periods repeat every 2048 and 768 of 3 every 256. One period across the file gives no
    // warning, and neither does -q or a frame given by option or chunk.
    const struct {
        int frames;
        int cycles;  // of a sine, across the file
        std::vector<std::string> options;
        std::string clm;
        std::string warning;  // "" for none
    } cases[] = {
        {16384, 8, {}, "", "read as one cycle of 16384 frames; it could hold 8 frames of 2048: give --frame-size 2048 if it does"},
        {8192, 4, {}, "", "read as one cycle of 8192 frames; it could hold 4 frames of 2048: give --frame-size 2048 if it does"},
        {12288, 6, {}, "", "read as one cycle of 12288 frames; it could hold 6 frames of 2048: give --frame-size 2048 if it does"},
        {1536, 3, {}, "", "read as one cycle of 1536 frames; it could hold 3 frames of 512: give --frame-size 512 if it does"},
        {768, 3, {}, "", "read as one cycle of 768 frames; it could hold 3 frames of 256: give --frame-size 256 if it does"},
        // Repeating by 1024 it repeats by 2048 too; 1024 is the frame.
        {16384, 16, {}, "", "read as one cycle of 16384 frames; it could hold 16 frames of 1024: give --frame-size 1024 if it does"},
        {2048, 1, {}, "", ""},
        {4096, 1, {}, "", ""},
        {600, 1, {}, "", ""},
        // Single cycles of many frames: 75 frames of 256, 8 of 2048 they are not.
        {19200, 1, {}, "", ""},
        {16384, 1, {}, "", ""},
        {16384, 8, {"-q"}, "", ""},
        {16384, 8, {"--frame-size", "16384"}, "", ""},
        {16384, 8, {}, "<!>16384", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " " + std::to_string(c.cycles) + " " + c.clm);
        ScopedTempDir dir;
        // At 48 kHz: at 44.1 kHz a plain file of 16,384 samples is
        // WaveEdit's bank, whose form says its frames.
        write_wav16(dir / "a.wav", sine16(c.frames, 20000, c.cycles), c.clm, 48000);
        // -n 256 in every case, so stdout is one 256-value wave whether or not a warning appears.
        std::vector<std::string> args = {"import", "-o", "out", "-n", "256"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.wav");
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "1 wave of 256 values in out\n");
        EXPECT_EQ(r.err, c.warning.empty() ? "" : "wavebank: a.wav: warning: " + c.warning + "\n");
    }
}

// Wave files as the bank sees them: names ending .h or .H, longer than the suffix alone and not
// starting with a dot, so notes.txt and .hidden.h are left out.
std::vector<std::string> wave_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& n : list_dir(dir))
        if (n.size() > 2 && n[0] != '.' && (n.compare(n.size() - 2, 2, ".h") == 0 || n.compare(n.size() - 2, 2, ".H") == 0))
            names.push_back(n);
    return names;
}

// Without --replace the folder's other waves stay, and must make one bank
// with the new ones (the refusals are in RefusalsWriteNothing); with it, the
// folder holds exactly the new waves and its other files as they were.
TEST(Import, TheOutputFolderHoldsOneBank) {
    const struct {
        const char* what;
        std::vector<std::string> before;  // wave files of 3 values already there
        std::vector<std::string> options;
        std::vector<std::string> after;   // the folder's wave files after the run
    } cases[] = {
        {"others of the same length stay", {"kept.h"}, {"-n", "3"}, {"a.h", "b.h", "kept.h"}},
        {"an earlier import's waves are replaced", {"a.h", "b.h"}, {"-n", "3"}, {"a.h", "b.h"}},
        {"--replace removes the others", {"kept.h", "z.H"}, {"-n", "3", "--replace"}, {"a.h", "b.h"}},
        {"--replace removes waves of another length", {"old1.h", "old2.h"}, {"-n", "64", "--replace"}, {"a.h", "b.h"}},
        {"--replace removes what wavetab refuses", {"noise.h", "q\"x.h", "b.H"}, {"-n", "3", "--replace"}, {"a.h", "b.h"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
        // Each earlier wave file holds 3 values. notes.txt and .hidden.h are not waves and must
        // survive every run byte for byte.
        for (const std::string& name : c.before) write_file(dir / ("out/" + name), "1, 2, 3,\n");
        write_file(dir / "out/notes.txt", "not a wave\n");
        write_file(dir / "out/.hidden.h", "not listed\n");
        write_wav16(dir / "a.wav", sine16(64, 10000));
        write_wav16(dir / "b.wav", sine16(64, 10000));
        std::vector<std::string> args = {"import", "-q", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"a.wav", "b.wav"});
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(wave_files(dir / "out"), c.after);
        EXPECT_EQ(read_file(dir / "out/notes.txt"), "not a wave\n");
        EXPECT_EQ(read_file(dir / "out/.hidden.h"), "not listed\n");
        // options[1] is the -n value each case gives first, so a.h must hold that many values.
        EXPECT_EQ(parse_wave_file(read_file(dir / "out/a.h")).size(), static_cast<size_t>(std::stoi(c.options[1])));
    }
}

// A table or wave imported over one of its name takes its place whole: the
// old table's frames the new one lacks go in the same transaction, whatever
// their count and digit width; a wave replaces a table and a table a wave,
// unless the folder holds both kinds of the name. What would leave a table
// that is not whole, or replace files spelled another way, is refused with
// nothing changed. check passes after every run that exits 0, and the
// header's frame count is the new table's.
TEST(Import, ATableIsReplacedWhole) {
    struct Input {
        std::string path;  // in the test's folder; its stem is the name
        int frames;        // 1: a single cycle, no 'clm ' chunk
    };
    // Frame names pad the index to the width of the last one: 16 frames end at 15, so two digits;
    // 8 frames end at 7, so one digit.
    const std::vector<std::string> morph16 = {"morph_00.h", "morph_01.h", "morph_02.h", "morph_03.h",
                                              "morph_04.h", "morph_05.h", "morph_06.h", "morph_07.h",
                                              "morph_08.h", "morph_09.h", "morph_10.h", "morph_11.h",
                                              "morph_12.h", "morph_13.h", "morph_14.h", "morph_15.h"};
    const std::vector<std::string> morph12(morph16.begin(), morph16.begin() + 12);
    const std::vector<std::string> morph8 = {"morph_0.h", "morph_1.h", "morph_2.h", "morph_3.h",
                                             "morph_4.h", "morph_5.h", "morph_6.h", "morph_7.h"};
    // Appends and sorts, so an `after` list can be written in any order and still compare with
    // wave_files.
    auto with = [](std::vector<std::string> names, const std::vector<std::string>& more) {
        names.insert(names.end(), more.begin(), more.end());
        std::sort(names.begin(), names.end());
        return names;
    };
    // The line every refusal below ends with when --replace would have let the run through.
    const std::string hint = ": give --replace to make the folder hold the new waves only\n";
    const struct {
        const char* what;
        std::vector<Input> before;  // imported into the bank first, with saw.wav
        std::vector<Input> inputs;
        std::vector<std::string> options;
        std::string out;                  // exit 0: what it prints
        std::vector<std::string> after;   // and the bank's wave files then
        std::string frames;               // and the header's frames::morph, "" for none
        std::string err;                  // exit 1: the one line, the bank unchanged
    } cases[] = {
        {"fewer frames", {{"a/morph.wav", 16}}, {{"a/morph.wav", 12}}, {},
         "1 table of 12 frames of 64 values in bank\ntable morph: 16 frames replaced by 12\n",
         with(morph12, {"saw.h"}), "12", ""},
        {"more frames", {{"a/morph.wav", 12}}, {{"a/morph.wav", 16}}, {},
         "1 table of 16 frames of 64 values in bank\ntable morph: 12 frames replaced by 16\n",
         with(morph16, {"saw.h"}), "16", ""},
        {"fewer digits", {{"a/morph.wav", 16}}, {{"a/morph.wav", 8}}, {},
         "1 table of 8 frames of 64 values in bank\ntable morph: 16 frames replaced by 8\n",
         with(morph8, {"saw.h"}), "8", ""},
        {"more digits", {{"a/morph.wav", 8}}, {{"a/morph.wav", 16}}, {},
         "1 table of 16 frames of 64 values in bank\ntable morph: 8 frames replaced by 16\n",
         with(morph16, {"saw.h"}), "16", ""},
        {"the same frames, rewritten in place as a wave is", {{"a/morph.wav", 12}}, {{"a/morph.wav", 12}}, {},
         "1 table of 12 frames of 64 values in bank\n", with(morph12, {"saw.h"}), "12", ""},
        {"a wave over a table", {{"a/morph.wav", 16}}, {{"a/morph.wav", 1}}, {},
         "1 wave of 64 values in bank\ntable morph: 16 frames replaced by wave morph\n",
         {"morph.h", "saw.h"}, "", ""},
        {"a table over a wave", {{"a/morph.wav", 1}}, {{"a/morph.wav", 12}}, {},
         "1 table of 12 frames of 64 values in bank\nwave morph replaced by table morph of 12 frames\n",
         with(morph12, {"saw.h"}), "12", ""},
        {"fewer digits, --replace", {{"a/morph.wav", 16}}, {{"a/morph.wav", 8}}, {"--replace"},
         "1 table of 8 frames of 64 values in bank\ntable morph: 16 frames replaced by 8\n", morph8, "8", ""},
        {"a wave over a table, --replace", {{"a/morph.wav", 16}}, {{"a/morph.wav", 1}}, {"--replace"},
         "1 wave of 64 values in bank\ntable morph: 16 frames replaced by wave morph\n", {"morph.h"}, "", ""},
        {"a table over a wave, --replace", {{"a/morph.wav", 1}}, {{"a/morph.wav", 8}}, {"--replace"},
         "1 table of 8 frames of 64 values in bank\nwave morph replaced by table morph of 8 frames\n", morph8,
         "8", ""},
        // Where the folder holds both kinds of the name, each replaces its own.
        {"a wave where a wave and a table stand", {{"a/morph.wav", 16}, {"b/morph.wav", 1}},
         {{"b/morph.wav", 1}}, {}, "1 wave of 64 values in bank\n", with(morph16, {"morph.h", "saw.h"}), "16", ""},
        {"a table where a wave and a table stand", {{"a/morph.wav", 16}, {"b/morph.wav", 1}},
         {{"a/morph.wav", 8}}, {}, "1 table of 8 frames of 64 values in bank\ntable morph: 16 frames replaced by 8\n",
         with(morph8, {"morph.h", "saw.h"}), "8", ""},
        // Another spelling of the name is another file: refused, as a wave's is.
        {"a table spelled another way", {{"a/morph.wav", 16}}, {{"a/Morph.wav", 8}}, {}, "", {}, "",
         "wavebank: a/Morph.wav: same name as bank/morph_00.h, already in the output folder" + hint},
        {"a wave spelled another way", {{"a/morph.wav", 16}}, {{"a/Morph.wav", 1}}, {}, "", {}, "",
         "wavebank: a/Morph.wav: same name as bank/morph_00.h, already in the output folder" + hint},
        {"a table spelled another way, --replace", {{"a/morph.wav", 16}}, {{"a/Morph.wav", 8}}, {"--replace"},
         "1 table of 8 frames of 64 values in bank\ntable Morph: 16 frames replaced by 8\n",
         {"Morph_0.h", "Morph_1.h", "Morph_2.h", "Morph_3.h", "Morph_4.h", "Morph_5.h", "Morph_6.h", "Morph_7.h"},
         "8", ""},
        // Single cycles whose names make a table are one, as check says.
        {"frames of single cycles", {}, {{"a/morph_0.wav", 1}, {"a/morph_1.wav", 1}}, {},
         "1 table of 2 frames of 64 values in bank\n", {"morph_0.h", "morph_1.h", "saw.h"}, "2", ""},
        // Names that would leave a table that is not whole.
        {"frames of another table among a table's", {{"a/morph.wav", 16}}, {{"a/morph_0.wav", 8}}, {}, "", {}, "",
         "wavebank: bank/morph_00.h: morph_0_0 stands among the frames of table morph, where morph_10 belongs "
         "(frames morph_00 to morph_15 make it, each once, in a row)" + hint},
        {"the inputs' own frames not whole", {}, {{"a/morph_0.wav", 1}, {"a/morph_1.wav", 1}, {"a/morph_3.wav", 1}},
         {"--replace"}, "", {}, "",
         "wavebank: a/morph_0.wav: table morph has no frame morph_2 (frames morph_0 to morph_3 make it, each once, "
         "in a row)\n"},
    };
    // Frame k of the g-th import: a sine on its own offset, so that each
    // file is seen to come from the run and place it should.
    auto frame = [](int generation, int k) { return sine16(64, 5000, 1, 1000 * generation + 100 * k); };
    // Writes `frames` cycles of generation g. More than one gets a "<!>64" chunk and reads as a
    // table; a single one has no chunk and reads as one cycle.
    auto write_input = [&](const std::string& path, int generation, int frames) {
        std::vector<int> values;
        for (int k = 0; k < frames; ++k)
            for (int v : frame(generation, k)) values.push_back(v);
        write_wav16(path, values, frames > 1 ? "<!>64" : "");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
        // saw.wav, generation 0, is in every first bank, so a wave always stands beside the table
        // under test.
        write_input(dir / "saw.wav", 0, 1);
        std::vector<std::string> args = {"import", "-q", "-o", "bank", "saw.wav"};
        for (const Input& in : c.before) {
            write_input(dir / in.path, 1, in.frames);
            args.push_back(in.path);
        }
        BankRun first = run_wavebank(dir.path(), args);
        ASSERT_EQ(first.status, 0) << first.err;
        // The bank after the first run; a refused second run must leave it equal to this.
        const auto old_bank = snapshot(dir / "bank");

        args = {"import", "-q", "-o", "bank"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (const Input& in : c.inputs) {
            write_input(dir / in.path, 2, in.frames);
            args.push_back(in.path);
        }
        BankRun r = run_wavebank(dir.path(), args);
        if (!c.err.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(snapshot(dir / "bank"), old_bank);
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(wave_files(dir / "bank"), c.after);
        // Each wave the run wrote holds its frame of the new input.
        for (const Input& in : c.inputs) {
            // Drops the "a/" or "b/" folder and ".wav": "a/morph.wav", 11 characters, gives
            // substr(2, 5) = "morph".
            std::string stem = in.path.substr(2, in.path.size() - 6);
            for (int k = 0; k < in.frames; ++k) {
                std::string name = stem;
                if (in.frames > 1) {
                    std::string digits = std::to_string(k);
                    // Pads k to the digits of frames − 1: with 12 frames k = 3 gives morph_03, and
                    // with 8 frames it gives morph_3.
                    name += "_" + std::string(std::to_string(in.frames - 1).size() - digits.size(), '0') + digits;
                }
                EXPECT_EQ(parse_wave_file(read_file(dir / ("bank/" + name + ".h"))), frame(2, k)) << name;
            }
        }
        // check must accept every bank a successful run leaves. header must give the frames entry
        // with the new table's count, or no frames namespace when morph is a wave alone.
        BankRun check = run_wavebank(dir.path(), {"check", "bank"});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        BankRun header = run_wavebank(dir.path(), {"header", "bank"});
        EXPECT_EQ(header.status, 0) << header.err;
        if (c.frames.empty())
            EXPECT_EQ(header.out.find("namespace frames"), std::string::npos) << header.out;
        else
            EXPECT_NE(header.out.find("namespace frames {\nconstexpr int morph = " + c.frames + ";\n}"),
                      std::string::npos)
                << header.out;
    }
}

// A stop signal while the output folder is made waits until the run is
// over: it finds the whole bank, or, when the run fails, its line said and
// no folder the run made; never a new, empty one.
TEST(Import, AStopLeavesNoEmptyNewFolder) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    const struct {
        const char* when;  // which mkdir the signal comes at: of "new", of "new/bank"
        bool fails;        // the flush of the wave file fails too
    } cases[] = {{"1", false}, {"2", false}, {"1", true}, {"2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mkdir ") + c.when + (c.fails ? ", the flush failing" : ""));
        ScopedTempDir dir;
        write_wav16(dir / "a.wav", sine16(64, 10000));
        Launch how;
        // strace delivers SIGTERM at the first or second mkdir or mkdirat call: the making of new
        // or of new/bank.
        std::string inject = std::string("inject=mkdir,mkdirat:signal=TERM:when=") + c.when;
        how.prefix = {"strace", "-f", "-o", "/dev/null", "-e", inject};
        // fsync and fdatasync also fail with EIO, so placing a.h fails while the signal is still
        // pending.
        if (c.fails) how.prefix.insert(how.prefix.end(), {"-e", "inject=fsync,fdatasync:error=EIO"});
        BankRun r = run_wavebank(dir.path(), {"import", "-q", "-o", "new/bank", "a.wav"}, how);
        // Success or failure, the run must still end by the signal it was sent.
        EXPECT_EQ(r.signal, SIGTERM) << r.err;
        if (c.fails) {
            // The stop waits for the failure's line too, not only for the clean-up.
            EXPECT_EQ(r.err, "wavebank: new/bank/a.h: Input/output error\n");
            EXPECT_FALSE(exists(dir / "new"));
        } else if (exists(dir / "new")) {
            EXPECT_EQ(list_dir(dir / "new"), std::vector<std::string>{"bank"});
            EXPECT_EQ(wave_files(dir / "new/bank"), std::vector<std::string>{"a.h"});
        }
    }
}

TEST(Import, SmallerFaults) {
    const struct {
        const char* what;
        std::function<void(const std::string& dir)> make;
        std::vector<std::string> args;
        std::string out;  // standard output
        std::string err;  // all of standard error
    } cases[] = {
        {"hidden files of a folder are not read",
         [](const std::string& d) {
             mkdir((d + "/in").c_str(), 0755);
             write_file(d + "/in/._a.wav", "AppleDouble resource data, not audio");
             write_wav16(d + "/in/a.wav", sine16(64, 10000));
         },
         {"in"}, "1 wave of 64 values in out\n", "wavebank: in/._a.wav: note: skipped: hidden\n"},
        {"a file named -", [](const std::string& d) { write_wav16(d + "/-", sine16(64, 10000)); }, {"-"},
         "1 wave of 64 values in out\n", ""},
        {"--channel 2 of a mono file", [](const std::string& d) { write_wav16(d + "/a.wav", sine16(64, 10000)); },
         {"--channel", "2", "a.wav"}, "1 wave of 64 values in out\n", ""},
        // A sine whose peak falls between the samples of 64 and on one of
        // 128: scaled by 0.01 dB, which no one hears and one decimal shows
        // as 0.0.
        {"a scaling too small to hear",
         [](const std::string& d) {
             std::vector<int> v;
             // A 32800 cosine sampled at half-step offsets. At 64 points the highest sample is
             // 32800·cos(π/64) ≈ 32760, under full scale. At 128 points one sample lands on the
             // peak of 32800, and 20·log10(32800/32767) ≈ 0.009 dB prints as 0.0, so no warning.
             for (int i = 0; i < 64; ++i) v.push_back(static_cast<int>(lround(32800 * cos(2 * pi * (i + 0.5) / 64))));
             write_wav16(d + "/a.wav", v);
         },
         {"-n", "128", "a.wav"}, "1 wave of 128 values in out\n", ""},
        {"warnings of a file of many cycles in one line",
         [](const std::string& d) {
             std::vector<int> v;
             // 64 cycles of 16, each on a 500 offset with amplitude 1000 + 10k. The offset is 1.5%
             // of 32767 in every cycle. The peaks run from 1500, where 20·log10(1500/32767) =
             // -26.8 dBFS, to 2130, still below -20.
             for (int k = 0; k < 64; ++k)
                 for (int x : sine16(16, 1000 + 10 * k, 1, 500)) v.push_back(x);
             write_wav16(d + "/t.wav", v, "<!>16");
         },
         {"t.wav"}, "1 table of 64 frames of 16 values in out\n",
         "wavebank: t.wav: warning: of its 64 cycles, 64 have a DC offset above 1% of full scale (up to 1.5%; --remove-dc "
         "takes it out) and 64 "
         "peak below -20 dBFS (down to -26.8 dBFS)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        c.make(dir.path());
        std::vector<std::string> args = {"import", "-o", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        BankRun r = run_wavebank(dir.path(), args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Import, AnUnreadableInputSaysSo) {
    // Root reads any file: it runs as another user.
    if (running_as_root() && !have_tool("setpriv")) GTEST_SKIP() << "needs setpriv (apt-get install util-linux)";
    ScopedTempDir dir;
    write_wav16(dir / "a.wav", sine16(64, 10000));
    // The file gets no permissions and the folder gets all, so a run under another user can still
    // make out/ beside it.
    ASSERT_EQ(chmod((dir / "a.wav").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    Launch how;
    // Root reads the file regardless, so the run goes through the prefix as nobody, using a copy
    // of the binary that user can reach. When no such copy can be made, the test skips with the
    // reason.
    if (running_as_root()) {
        std::string why;
        how.program = program_for_nobody(WAVEBANK_BINARY, &why);
        if (how.program.empty()) GTEST_SKIP() << why;
        how.prefix = as_nobody_prefix();
    }
    BankRun r = run_wavebank(dir.path(), {"import", "-o", "out", "a.wav"}, how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavebank: a.wav: Permission denied\n");
}

// What a header claims costs nothing until samples back it: under a limit
// of address space far below the claims, a run reads what is there.
TEST(Import, HeadersDoNotDecideMemory) {
    // 256 MiB, 268435456 bytes of address space, far below the 4 GB chunk and the 2^27 frames the
    // files claim.
    const long long limit = 256ll << 20;
    const struct {
        const char* what;
        std::function<void(const std::string& path)> make;
        std::vector<std::string> options;
        int status;
        std::string says;  // a part of standard output or error
    } cases[] = {
        {"a 'clm ' chunk after the data claiming 4 GB",
         [](const std::string& path) {
             std::string data;
             // 64 samples as little-endian 16-bit pairs: 128 bytes of data.
             for (int v : sine16(64, 10000)) data += std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff)};
             auto u32 = [](unsigned v) {
                 return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                                    static_cast<char>(v >> 24)};
             };
             std::string fmt = std::string("\x01\x00\x01\x00", 4) + u32(44100) + u32(88200) + std::string("\x02\x00\x10\x00", 4);
             // 'clm ' follows the data and declares 0xffffff00 bytes, yet only its short text
             // follows. The run must use the text it has and cut the 64 samples into 2 frames of
             // 32.
             std::string body = "WAVEfmt " + u32(16) + fmt + "data" + u32(static_cast<unsigned>(data.size())) + data +
                                "clm " + u32(0xffffff00u) + "<!>32 wavetable";
             write_file(path, "RIFF" + u32(static_cast<unsigned>(body.size())) + body);
         },
         {}, 0, "1 table of 2 frames of 32 values"},
        {"a small FLAC claiming 2^27 frames",
         [](const std::string& path) {
             write_audio(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, std::vector<int>(4096, 65536 * 100));
             std::string bytes = read_file(path);
             // STREAMINFO's 36-bit count of samples: the low 4 bits of byte 21, then bytes 22 to 25.
             bytes[21] = static_cast<char>(bytes[21] & 0xf0);
             // The count then reads as the 134217728 of the expected refusal, while the file holds
             // 4096 samples.
             bytes.replace(22, 4, std::string("\x08\x00\x00\x00", 4));
             write_file(path, bytes);
         },
         {}, 1, "134217728 frames, more than the 65536 of a cycle"},
        {"the same cut into frames", nullptr, {"--frame-size", "65536"}, 1, "brings the bank past 500 waves"},
    };
    ScopedTempDir dir;
    std::string path;
    // The last case has no make and reuses the FLAC file. With --frame-size 65536 its claim makes
    // 134217728 / 65536 = 2048 frames, past 500, refused from the header alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.make) {
            // a.flac for the FLAC case and a.wav otherwise.
            path = dir / (std::string(c.what).find("FLAC") != std::string::npos ? "a.flac" : "a.wav");
            c.make(path);
        }
        std::vector<std::string> args = {"import", "-q", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        Launch how;
        how.address_space = limit;
        BankRun r = run_wavebank(dir.path(), args, how);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
}

// From audio files to a program: import, wavetab, the real compiler, and the
// program's samples are the importer's, under the importer's names.
TEST(Import, EndToEndThroughWavetabAndTheCompiler) {
    ScopedTempDir dir;
    ASSERT_EQ(mkdir((dir / "audio").c_str(), 0755), 0);
    std::vector<double> floats;
    for (int i = 0; i < 600; ++i) floats.push_back(0.7 * sin(2 * pi * i / 600) + 0.2 * sin(2 * pi * 3 * i / 600));
    // 1200 samples of a 1e9 sine through the 32-bit interface into a 24-bit FLAC, so the cycle is
    // 1200 frames long.
    write_audio(dir / "audio/Organ.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, [] {
        std::vector<int> v;
        for (int i = 0; i < 1200; ++i) v.push_back(static_cast<int>(lround(1e9 * sin(2 * pi * i / 1200))));
        return v;
    }());
    write_audio(dir / "audio/pad.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, {}, floats);
    std::vector<int> saw;
    // Two 2048-sample ramps from -1024·30 to 1023·30 on the 16-bit scale, with a "<!>2048" chunk:
    // a table of 2 frames.
    for (int i = 0; i < 2048 * 2; ++i) saw.push_back(((i % 2048) - 1024) * 30 * 65536);
    write_audio(dir / "audio/table.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, saw, {}, "<!>2048");

    // -n 256 brings the 1200-, 600- and 2048-frame cycles to one length, so the folder's three
    // files make one bank.
    BankRun r = run_wavebank(dir.path(), {"import", "-q", "-n", "256", "-o", "bank", "audio"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 table of 2 frames and 2 waves of 256 values in bank\n");
    const std::vector<std::string> files = {"Organ.h", "pad.h", "table_0.h", "table_1.h"};
    ASSERT_EQ(list_dir(dir / "bank"), files);

    RunResult t = run_wavetab(dir / "bank");
    ASSERT_EQ(t.status, 0) << t.err;
    std::string program = dir / "dump", source = dir / "dump.cpp";
    // The program prints each name in wavenames except the last, with its 256 samples. It returns
    // 1 unless waves[4·256], just past the four imported waves, is 0.
    write_file(source,
               "#include <stdio.h>\n"
               "extern short waves[];\n"
               "#include \"wavename.inc\"\n"
               "int main() {\n"
               "    for (unsigned w = 0; w + 1 < sizeof wavenames / sizeof *wavenames; ++w) {\n"
               "        printf(\"%s\", wavenames[w]);\n"
               "        for (int i = 0; i < 256; ++i) printf(\" %d\", waves[w * 256 + i]);\n"
               "        printf(\"\\n\");\n"
               "    }\n"
               "    return waves[4 * 256] == 0 ? 0 : 1;\n"
               "}\n");
    // WAVETAB_CXX is the compiler; -I names the bank folder so that wavename.inc is found. Paths
    // are single-quoted for the shell.
    std::string compile = std::string(WAVETAB_CXX) + " -std=c++17 -Wno-write-strings -I'" + dir.path() +
                          "/bank' -o '" + program + "' '" + source + "' '" + dir.path() + "/bank/waves.cpp'";
    ASSERT_EQ(system(compile.c_str()), 0) << compile;
    ASSERT_EQ(system(("'" + program + "' > '" + dir.path() + "/dump.txt'").c_str()), 0);

    std::istringstream lines(read_file(dir / "dump.txt"));
    std::string line;
    size_t w = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(w, files.size());
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        std::string file_name = files[w].substr(0, files[w].size() - 2);
        // Names are compared in lowercase, so Organ.h is expected as organ.
        for (char& c : file_name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(name, file_name);
        std::vector<int> samples;
        int v;
        while (fields >> v) samples.push_back(v);
        EXPECT_EQ(samples, parse_wave_file(read_file(dir / ("bank/" + files[w])))) << files[w];
        ++w;
    }
    EXPECT_EQ(w, files.size());
    // And the samples are the cycles': the 24-bit sine at 1e9 of 2^31 is
    // 15259 on the 16-bit scale, the pad float sines at 0.7 and 0.2.
    std::vector<int> organ = parse_wave_file(read_file(dir / "bank/Organ.h"));
    ASSERT_EQ(organ.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(organ[i], 1e9 / 65536 * sin(2 * pi * i / 256), 1) << i;
    std::vector<int> pad = parse_wave_file(read_file(dir / "bank/pad.h"));
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(pad[i], 32767 * (0.7 * sin(2 * pi * i / 256) + 0.2 * sin(2 * pi * 3 * i / 256)), 1) << i;
}

// A recorded note: one cycle or a table out of it when asked, refused as a
// single cycle when it is not one, and what is one still imports.
TEST(Import, RecordedNotes) {
    // 0.1 s of a band-limited saw at 110 Hz, a period of 400.9 frames.
    std::vector<int> note, noise;
    for (int i = 0; i < 4410; ++i) {
        double v = 0;
        // Harmonics 1 to 150 of 110 Hz, the last at 16500 Hz, below the 22050 Hz Nyquist.
        // 44100/110 = 400.9 frames a period, and 4410 samples last 0.1 s.
        for (int k = 1; k <= 150; ++k) v += sin(2 * pi * k * 110.0 * i / 44100) / k;
        note.push_back(static_cast<int>(lround(8000 * v)));
    }
    std::mt19937 random(5);
    // Uniform noise from -10000 to 10000 with a fixed seed, so the refusal is the same on every
    // run.
    for (int i = 0; i < 4410; ++i) noise.push_back(static_cast<int>(random() % 20001) - 10000);
    // One cycle with a sharp reset, a cycle of 600 holding its 3rd
    // harmonic strongly, and one of its 3rd harmonic alone, which repeats
    // three times exactly.
    std::vector<int> ramp, bright, third = sine16(64, 9000, 3);
    for (int i = 0; i < 600; ++i) {
        // Rises 40000/600 a sample by integer division, from -20000 to just under 20000, then
        // resets: one cycle with a sharp edge.
        ramp.push_back(-20000 + 40000 * i / 600);
        bright.push_back(static_cast<int>(lround(3000 * sin(2 * pi * i / 600) + 12000 * sin(2 * pi * 3 * i / 600))));
    }
    const struct {
        const char* what;
        std::vector<int> samples;
        std::vector<std::string> options;
        int status;
        std::string out, err;
    } cases[] = {
        {"a note as one cycle", note, {}, 1, "",
         "wavebank: a.wav: repeats every 400.9 samples (110.0 Hz at 44100 Hz), so it is a recording, not one cycle: "
         "give --frames N or --note-at SECONDS\n"},
        {"one cycle of it", note, {"--note-at", "0.05"}, 0, "1 wave of 256 values in out\n", ""},
        {"a table of it", note, {"--frames", "4"}, 0, "1 table of 4 frames of 256 values in out\n", ""},
        {"past its end", note, {"--note-at", "0.2"}, 1, "",
         "wavebank: a.wav: --note-at 0.200: past the end of its 0.100 seconds\n"},
        {"noise", noise, {"--frames", "2"}, 1, "",
         "wavebank: a.wav: at 0.025 seconds: no clear pitch: the best period, "},
        {"a saw's one reset", ramp, {}, 0, "1 wave of 256 values in out\n", ""},
        {"a bright cycle", bright, {}, 0, "1 wave of 256 values in out\n", ""},
        {"a third harmonic alone", third, {}, 0, "1 wave of 256 values in out\n", ""},
        {"--frames 0", note, {"--frames", "0"}, 2, "", "wavebank: import: --frames: 0: not a frame count from 1 to 500"},
        {"--note-at -1", note, {"--note-at", "-1"}, 2, "", "wavebank: import: --note-at: -1: not a time in seconds from 0"},
        {"both", note, {"--note-at", "0", "--frames", "2"}, 2, "",
         "wavebank: import: --frames: a note is taken apart once: give --note-at or --frames, once"},
        {"with --frame-size", note, {"--frames", "2", "--frame-size", "441"}, 2, "",
         "wavebank: import: --frame-size cuts a table into frames; a recorded note is taken apart by its pitch: "
         "give one or the other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        write_wav16(dir / "a.wav", c.samples);
        std::vector<std::string> args = {"import", "-o", "out", "-n", "256"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("a.wav");
        BankRun r = run_wavebank(dir.path(), args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        // stderr is compared over the expected prefix only, so the noise case's period figures are
        // not pinned.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        // out/ exists exactly when the run succeeded; a refusal makes no folder.
        EXPECT_EQ(exists(dir / "out"), c.status == 0);
    }
}

}  // namespace
