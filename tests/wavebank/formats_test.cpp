// The wavetable files other synthesizers and editors exchange, in and out
// exactly: .wt (Surge XT, Bitwig), WaveEdit's 64 x 256 bank, and the frame
// sizes other tools record in a WAV ('srge', 'cue ', 'smpl'). The files are
// laid out here byte by byte from the formats' descriptions, not by the
// writers under test.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bank_run.h"
#include "helpers.h"
#include "sound/audio_reader.h"

namespace {

std::string u16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }

std::string u32(unsigned long long v) { return u16(static_cast<unsigned>(v & 0xffff)) + u16(static_cast<unsigned>(v >> 16)); }

std::string int16_data(const std::vector<short>& v) {
    std::string s;
    for (short x : v) s += u16(static_cast<unsigned short>(x));
    return s;
}

std::string float_data(const std::vector<float>& v) {
    std::string s;
    for (float f : v) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        s += u32(bits);
    }
    return s;
}

std::string wt_file(unsigned long long frame_size, unsigned frames, unsigned flags, const std::string& data) {
    return "vawt" + u32(frame_size) + u16(frames) + u16(flags) + data;
}

std::vector<short> random_values(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<short> v(n);
    for (short& x : v) x = static_cast<short>(value(rng));
    // The extremes, which a scale off by one would lose.
    if (n >= 2) v[0] = -32768, v[1] = 32767;
    return v;
}

struct Chunk {
    std::string id;
    std::string data;
};

std::string chunks_bytes(const std::vector<Chunk>& chunks) {
    std::string s;
    for (const Chunk& c : chunks) s += c.id + u32(c.data.size()) + c.data + (c.data.size() % 2 ? "\0" : "");
    return s;
}

// A mono 16-bit WAV at `rate`: 'fmt ', the chunks, 'data', then the chunks
// `after` it.
std::string riff_wav(const std::vector<Chunk>& chunks, const std::vector<short>& samples, unsigned rate = 48000,
                     const std::vector<Chunk>& after = {}) {
    std::string body = "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(2 * rate) + u16(2) + u16(16);
    body += chunks_bytes(chunks) + "data" + u32(2 * samples.size()) + int16_data(samples) + chunks_bytes(after);
    return "RIFF" + u32(body.size()) + body;
}

Chunk srge(unsigned frame_size) { return {"srge", u32(1) + u32(frame_size)}; }

// u-he's chunk as its files show it: 0, the waves, their values, a text.
Chunk uhwt(unsigned waves, unsigned values) {
    return {"uhWT", u32(0) + u32(waves) + u32(values) + u32(0) + std::string(254, ' ') + u16(0)};
}

// Cue points at these sample offsets, in the 'data' chunk.
Chunk cue(const std::vector<unsigned>& at) {
    std::string d = u32(at.size());
    for (size_t i = 0; i < at.size(); ++i) d += u32(i + 1) + u32(at[i]) + "data" + u32(0) + u32(0) + u32(at[i]);
    return {"cue ", d};
}

// One loop from `start` to `end`.
Chunk smpl(unsigned start, unsigned end) {
    std::string d = u32(0) + u32(0) + u32(22676) + u32(60) + u32(0) + u32(0) + u32(0) + u32(1) + u32(0);
    d += u32(1) + u32(0) + u32(start) + u32(end) + u32(0) + u32(0);
    return {"smpl", d};
}

// Takes the frame size the file records, else the whole file as one.
bool by_hint(void*, const AudioHeader& h, long long* cycle, std::string*) {
    *cycle = h.hinted_frame_size ? h.hinted_frame_size : h.frames;
    return true;
}

}  // namespace

// Every variant of the format read back to the values it was made of:
// int16 of the full range and of 15 bits bit for bit, float32 to the 16-bit
// value, one frame and the format's 512, with a metadata block after the
// frames and with a loop flag that means nothing to a wavetable.
TEST(WtFile, EveryVariantReadsBackToItsValues) {
    struct Case {
        const char* what;
        unsigned frame_size, frames;
        unsigned flags;
        std::string tail;
    };
    const Case cases[] = {
        {"int16 full, 1 frame of 2", 2, 1, 0xc, ""},
        {"int16 full, 512 frames", 64, 512, 0xc, ""},
        {"int16 full, 1 frame of 4096", 4096, 1, 0xc, ""},
        {"int16 of 15 bits", 256, 4, 0x4, ""},
        {"float32, 1 frame", 256, 1, 0x0, ""},
        {"float32, 512 frames", 32, 512, 0x0, ""},
        {"int16 full with metadata", 128, 3, 0x1c, "<meta>text</meta>"},
        {"float32 looped", 128, 2, 0x2, ""},
    };
    ScopedTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<short> v = random_values(size_t(c.frame_size) * c.frames, c.frame_size + c.frames);
        std::string data;
        if (c.flags & 0x4) {
            if (c.flags & 0x8) {
                data = int16_data(v);
            } else {
                // 15 bits: 2^14 is full scale, each value half its 16-bit one.
                for (short& x : v) x = static_cast<short>(x & ~1);
                std::vector<short> half(v.size());
                for (size_t i = 0; i < v.size(); ++i) half[i] = static_cast<short>(v[i] / 2);
                data = int16_data(half);
            }
        } else {
            std::vector<float> f(v.size());
            for (size_t i = 0; i < v.size(); ++i) f[i] = static_cast<float>(v[i] / 32767.0);
            data = float_data(f);
        }
        write_file(dir / "t.wt", wt_file(c.frame_size, c.frames, c.flags, data + c.tail));
        Audio audio;
        std::string reason;
        ASSERT_TRUE(read_audio((dir / "t.wt").c_str(), ChannelChoice(), by_hint, nullptr, &audio, &reason)) << reason;
        EXPECT_EQ(audio.header.channels, 1);
        EXPECT_EQ(audio.header.hinted_frame_size, c.frame_size);
        ASSERT_EQ(audio.cycles.size(), c.frames);
        for (size_t k = 0; k < c.frames; ++k) {
            ASSERT_EQ(audio.cycles[k].size(), c.frame_size);
            for (size_t i = 0; i < c.frame_size; ++i) {
                const double got = audio.cycles[k][i] * audio.scale;
                const short want = v[k * c.frame_size + i];
                // Integers on the 16-bit scale exactly; floats nearest it.
                if (c.flags & 0x4)
                    ASSERT_EQ(got, want) << "frame " << k << " value " << i;
                else
                    ASSERT_EQ(lround(got), want) << "frame " << k << " value " << i;
            }
        }
    }
}

// A table goes out and back in as it was: a .wt file written from the bank
// is byte for byte the one it was imported from (16-bit), a float one
// gives the same 16-bit values back, and a 'clm ' WAV round trips as
// exactly.
TEST(WtFile, RoundTripsThroughABankBitExact) {
    ScopedTempDir dir;
    const std::vector<short> v = random_values(8 * 256, 7);
    const std::string wt = wt_file(256, 8, 0xc, int16_data(v));
    write_file(dir / "t.wt", wt);
    WavText clm;
    clm.pcm = v;
    clm.clm = "<!>256";
    std::string wav, reason;
    ASSERT_TRUE(wav_bytes(clm, &wav, &reason)) << reason;
    write_file(dir / "c.wav", wav);

    BankRun r = run_wavebank(dir.path(), {"import", "t.wt", "-o", "bank"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 table of 8 frames of 256 values in bank\n");
    ASSERT_EQ(run_wavebank(dir.path(), {"export", "bank", "-o", "back.wt"}).status, 0);
    EXPECT_EQ(read_file(dir / "back.wt"), wt);

    r = run_wavebank(dir.path(), {"export", "bank", "-o", "float.wt", "--float"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string f = read_file(dir / "float.wt");
    ASSERT_EQ(f.size(), 12 + 4 * v.size());
    EXPECT_EQ(f.substr(0, 12), wt_file(256, 8, 0, ""));
    ASSERT_EQ(run_wavebank(dir.path(), {"import", "float.wt", "-o", "again"}).status, 0);
    ASSERT_EQ(run_wavebank(dir.path(), {"export", "again", "-o", "again.wt"}).status, 0);
    EXPECT_EQ(read_file(dir / "again.wt"), wt);

    ASSERT_EQ(run_wavebank(dir.path(), {"import", "c.wav", "-o", "cbank"}).status, 0);
    ASSERT_EQ(run_wavebank(dir.path(), {"export", "cbank", "-o", "back.wav"}).status, 0);
    EXPECT_EQ(read_file(dir / "back.wav"), wav);
}

// WaveEdit's bank: the 44-byte header of RIFF, a 16-byte 'fmt ' and
// 'data', then 64 x 256 samples, nothing else. Imported as a table of 64
// frames and exported again byte for byte; sox reads it as what it is.
TEST(WaveEdit, BankInAndOutInTheFormItsEditorReads) {
    ScopedTempDir dir;
    const std::vector<short> v = random_values(64 * 256, 64);
    const std::string file = riff_wav({}, v, 44100);
    ASSERT_EQ(file.size(), 44u + 32768u);
    write_file(dir / "bank.wav", file);
    BankRun r = run_wavebank(dir.path(), {"import", "bank.wav", "-o", "bank"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 table of 64 frames of 256 values in bank\n");
    r = run_wavebank(dir.path(), {"export", "bank", "-o", "out.wav", "--waveedit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = read_file(dir / "out.wav");
    ASSERT_EQ(out.size(), 44u + 32768u);
    EXPECT_EQ(out.substr(36, 8), "data" + u32(32768));
    EXPECT_EQ(out, file);

    if (!have_tool("sox")) GTEST_SKIP() << "sox's part needs sox (apt-get install sox)";
    for (const auto& [option, want] : {std::pair<const char*, const char*>{"-s", "16384"}, {"-c", "1"}, {"-r", "44100"}}) {
        r = run_program(dir.path(), "sox", {"--i", option, "out.wav"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(want) + "\n") << option;
    }
}

// The frame size a file records where no 'clm ' chunk gives one, in the
// stated order ('clm ', then 'srge', 'uhWT', 'cue ', 'smpl', WaveEdit's form), and
// --frame-size over all of them, even over a record that would be refused.
TEST(FrameHints, GiveTheFrameSizeInTheirOrderAndFrameSizeWins) {
    const std::vector<short> v = random_values(1024, 3);
    WavText clm;
    clm.pcm = v;
    clm.clm = "<!>512";
    std::string clm_wav, reason;
    ASSERT_TRUE(wav_bytes(clm, &clm_wav, &reason)) << reason;
    // 'clm ' first, with the srge chunk after it.
    std::string clm_srge = clm_wav;
    {
        const size_t data = clm_srge.find("data");
        const std::string chunk = "srge" + u32(8) + u32(1) + u32(256);
        clm_srge.insert(data, chunk);
        clm_srge.replace(4, 4, u32(clm_srge.size() - 8));
    }
    // And an uneven 'cue ' chunk after the data, which 'clm ' leaves unread.
    std::string clm_cue = clm_wav + "cue " + u32(52) + cue({256, 300}).data;
    clm_cue.replace(4, 4, u32(clm_cue.size() - 8));
    struct Case {
        const char* what;
        std::string file;  // as t.wav, or t.wt
        std::vector<std::string> options;
        const char* said;
    };
    const Case cases[] = {
        {"srge", riff_wav({srge(256)}, v), {}, "1 table of 4 frames of 256 values"},
        {"cue points with the start", riff_wav({cue({0, 256, 512, 768})}, v), {}, "1 table of 4 frames of 256 values"},
        {"cue points without it", riff_wav({cue({768, 256, 512})}, v), {}, "1 table of 4 frames of 256 values"},
        {"cue points with the end", riff_wav({cue({256, 512, 768, 1024})}, v), {}, "1 table of 4 frames of 256 values"},
        {"cue points only at the ends", riff_wav({cue({0, 1024})}, v), {}, "1 wave of 1024 values"},
        {"smpl loop, end counted in", riff_wav({smpl(256, 511)}, v), {}, "1 table of 4 frames of 256 values"},
        {"smpl loop, end counted out", riff_wav({smpl(512, 768)}, v), {}, "1 table of 4 frames of 256 values"},
        {"smpl loop of a sampler", riff_wav({smpl(100, 700)}, v), {}, "1 wave of 1024 values"},
        {"clm over srge", clm_srge, {}, "1 table of 2 frames of 512 values"},
        {"srge over cue", riff_wav({cue({0, 512}), srge(256)}, v), {}, "1 table of 4 frames of 256 values"},
        {"uhWT", riff_wav({uhwt(2, 512)}, v), {}, "1 table of 2 frames of 512 values"},
        {"srge over uhWT", riff_wav({uhwt(2, 512), srge(256)}, v), {}, "1 table of 4 frames of 256 values"},
        {"uhWT over cue", riff_wav({cue({256}), uhwt(2, 512)}, v), {}, "1 table of 2 frames of 512 values"},
        {"cue over smpl", riff_wav({smpl(0, 255), cue({512})}, v), {}, "1 table of 2 frames of 512 values"},
        {"--frame-size over srge", riff_wav({srge(256)}, v), {"--frame-size", "128"}, "1 table of 8 frames of 128 values"},
        {"--frame-size over uneven cue points", riff_wav({cue({256, 300})}, v), {"--frame-size", "512"},
         "1 table of 2 frames of 512 values"},
        {"16384 samples not in WaveEdit's form", riff_wav({}, random_values(16384, 5), 48000), {},
         "1 wave of 16384 values"},
        {".wt with --frame-size", wt_file(256, 4, 0xc, int16_data(v)), {"--frame-size", "512"},
         "1 table of 2 frames of 512 values"},
        {"a .wt sample with --frame-size", wt_file(256, 4, 0xd, int16_data(v)), {"--frame-size", "256"},
         "1 table of 4 frames of 256 values"},
        {"clm over uneven cue points", clm_cue, {}, "1 table of 2 frames of 512 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        const std::string name = c.file.compare(0, 4, "vawt") == 0 ? "t.wt" : "t.wav";
        write_file(dir / name, c.file);
        std::vector<std::string> args = {"import", "-q", name, "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        BankRun r = run_wavebank(dir.path(), args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.said) + " in out\n");
    }
}

// A folder of inputs takes its .wt files as audio.
TEST(WtFile, AFolderImportTakesIt) {
    ScopedTempDir dir;
    ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
    write_file(dir / "in/t.WT", wt_file(256, 2, 0xc, int16_data(random_values(512, 2))));
    BankRun r = run_wavebank(dir.path(), {"import", "in", "-o", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 table of 2 frames of 256 values in out\n");
}

// Every refusal of a damaged or lying file, one line each, and nothing
// written: a .wt header the format does not take, data that is not what it
// declares, a frame size record that cannot be kept to, and a bank that
// WaveEdit cannot take.
TEST(Formats, RefusalsOfDamagedOrLyingFiles) {
    const std::vector<short> v = random_values(1024, 9);
    const std::string frames = int16_data(v);
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> args;  // the file is "t.wt" or "t.wav"
        std::string err;
    };
    const std::string again = " (give --frame-size to read the file anyway)";
    const Case cases[] = {
        {"truncated .wt", "vawt" + u32(256), {}, "cut short: 8 bytes, less than the 12 of a .wt header"},
        {"frame size 0", wt_file(0, 4, 0xc, frames), {},
         "its .wt header gives a frame size of 0; the format takes a power of two from 2 to 4096"},
        {"frame size 3", wt_file(3, 4, 0xc, frames), {},
         "its .wt header gives a frame size of 3; the format takes a power of two from 2 to 4096"},
        {"frame size 8192", wt_file(8192, 1, 0xc, frames), {},
         "its .wt header gives a frame size of 8192; the format takes a power of two from 2 to 4096"},
        {"count 0", wt_file(256, 0, 0xc, frames), {}, "its .wt header gives 0 frames; the format takes 1 to 512"},
        {"count 513", wt_file(2, 513, 0xc, frames), {}, "its .wt header gives 513 frames; the format takes 1 to 512"},
        {"undefined flags", wt_file(256, 4, 0x8c, frames), {},
         "its .wt header sets flags 0x0080, which the format does not define"},
        {"data short of the header", wt_file(256, 4, 0xc, frames.substr(0, 2000)), {},
         "cut short: it holds 2000 of the 2048 bytes of frames its .wt header declares"},
        {"float data short of the header", wt_file(256, 4, 0x0, frames), {},
         "cut short: it holds 2048 of the 4096 bytes of frames its .wt header declares"},
        {"bytes past the frames", wt_file(256, 2, 0xc, frames), {},
         "1024 bytes follow the 2 frames its .wt header declares, which sets no metadata flag"},
        {"a sample", wt_file(256, 4, 0xd, frames), {}, "its .wt header marks it a sample, not a wavetable of cycles" + again},
        {"more frames than a bank", wt_file(2, 512, 0xc, frames), {},
         "brings the bank past 500 waves, the most a table holds"},
        {"cue points unevenly spaced", riff_wav({cue({256, 600, 768})}, v), {},
         "its 'cue ' points (at frames 256, 600, 768) are unevenly spaced" + again},
        {"cue point past the data", riff_wav({cue({512, 2048})}, v), {},
         "its 'cue ' point at frame 2048 lies past its 1024 frames" + again},
        // After the data, where the library that decodes the samples does
        // not stumble on it first.
        {"cue points over their chunk", riff_wav({}, v, 48000, {{"cue ", u32(5) + std::string(24, '\0')}}), {},
         "its 'cue ' chunk declares 5 points in 28 bytes" + again},
        {"cue chunk past the file's end", riff_wav({}, v) + "cue " + u32(1000) + u32(1) + std::string(24, '\0'), {},
         "its 'cue ' chunk claims 1000 bytes, past the end of the file" + again},
        {"srge short", riff_wav({{"srge", u32(1)}}, v), {}, "its 'srge' chunk holds 4 bytes, less than the 8 it must" + again},
        {"srge frame size 1", riff_wav({srge(1)}, v), {},
         "its 'srge' chunk gives a frame size of 1, not one from 2 to 65536" + again},
        {"srge frame size not dividing", riff_wav({srge(300)}, v), {},
         "1024 frames, not a multiple of the frame size 300 that its 'srge' chunk gives"},
        {"uhWT short", riff_wav({{"uhWT", u32(0) + u32(2)}}, v), {},
         "its 'uhWT' chunk holds 8 bytes, less than the 12 it must" + again},
        {"uhWT not the data's frames", riff_wav({uhwt(3, 512)}, v), {},
         "its 'uhWT' chunk gives 3 waves of 512 values, not the 1024 frames of its data" + again},
        {"smpl loop cut off", riff_wav({{"smpl", smpl(0, 255).data.substr(0, 40)}}, v), {},
         "its 'smpl' chunk holds 40 bytes, less than the 60 it must" + again},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        const std::string name = c.file.compare(0, 4, "vawt") == 0 ? "t.wt" : "t.wav";
        write_file(dir / name, c.file);
        BankRun r = run_wavebank(dir.path(), {"import", name, "-o", "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "wavebank: " + name + ": " + c.err + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(dir / "out"));
    }

    // WaveEdit takes 64 waves of 256 values and nothing else.
    ScopedTempDir dir;
    write_file(dir / "t.wav", riff_wav({{"clm ", "<!>600\0\0"}}, random_values(12 * 600, 12)));
    ASSERT_EQ(run_wavebank(dir.path(), {"import", "t.wav", "-o", "bank"}).status, 0);
    BankRun r = run_wavebank(dir.path(), {"export", "bank", "-o", "w.wav", "--waveedit"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavebank: w.wav: the bank has 12 waves of 600 values; WaveEdit takes 64 of 256\n");
    EXPECT_FALSE(exists(dir / "w.wav"));
    r = run_wavebank(dir.path(), {"export", "bank", "-o", "w.wt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavebank: w.wt: a .wt file cannot hold a frame size of 600; the format takes a power of two "
                     "from 2 to 4096\n");
    EXPECT_FALSE(exists(dir / "w.wt"));
}
