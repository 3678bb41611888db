// A bank's levels on disk (import --levels, check), and the bank going out
// again: export as a wavetable WAV and back through import, and the plot's
// spectra.
#include <math.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "bank/wave_text.h"
#include "bank_run.h"
#include "helpers.h"
#include "output/wav_out.h"
#include "bank/wave_writer.h"

namespace {

std::string wave_text(const std::vector<short>& v) {
    std::string text;
    append_wave_text(v.data(), v.size(), &text);
    return text;
}

// A bank of `count` waves of `length` random values, named w000, w001...
// Returns the values in table order.
std::vector<std::vector<short>> random_bank(const std::string& dir, int count, size_t length, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<std::vector<short>> waves;
    for (int k = 0; k < count; ++k) {
        std::vector<short> v(length);
        for (short& x : v) x = static_cast<short>(value(rng));
        // The extremes, which a scale off by one would lose.
        if (k == 0) v[0] = -32768, v[1] = 32767;
        char name[16];
        snprintf(name, sizeof name, "w%03d.h", k);
        write_file(dir + "/" + name, wave_text(v));
        waves.push_back(v);
    }
    return waves;
}

std::vector<short> read_values(const std::string& file) {
    std::string text = read_file(file);
    std::vector<int> ints;
    TextFinding finding;
    EXPECT_TRUE(parse_wave_text(text.data(), text.size(), &ints, &finding)) << file;
    return std::vector<short>(ints.begin(), ints.end());
}

// The 'clm ' chunk of a WAV as libsndfile reads it; "" when none.
std::string clm_chunk(const std::string& path) {
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return "(unreadable)";
    SF_CHUNK_INFO chunk;
    memset(&chunk, 0, sizeof chunk);
    memcpy(chunk.id, "clm ", 4);
    chunk.id_size = 4;
    std::string text;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(f, &chunk);
    if (it && sf_get_chunk_size(it, &chunk) == SF_ERR_NO_ERROR && chunk.datalen > 0) {
        text.resize(chunk.datalen);
        chunk.data = &text[0];
        if (sf_get_chunk_data(it, &chunk) != SF_ERR_NO_ERROR) text = "(unreadable chunk)";
    }
    sf_close(f);
    // libsndfile pads a chunk with NUL bytes to a multiple of four.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

TEST(Export, RoundTripThroughImportKeepsEverySampleAndTheOrder) {
    for (int count : {1, 64, 500}) {
        for (bool is_float : {false, true}) {
            ScopedTempDir dir;
            std::vector<std::vector<short>> waves = random_bank(dir / "", count, count == 500 ? 64 : 256, count);
            std::vector<std::string> args = {"export", ".", "-o", "out/table.wav"};
            if (is_float) args.push_back("--float");
            ASSERT_EQ(mkdir((dir / "out").c_str(), 0777), 0);
            BankRun r = run_wavebank(dir.path(), args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, std::to_string(count) + (count == 1 ? " wave" : " waves") + " exported to out/table.wav\n");
            EXPECT_EQ(clm_chunk(dir / "out/table.wav"), "<!>" + std::to_string(waves[0].size()));

            r = run_wavebank(dir.path(), {"import", "-q", "-o", "back", "out/table.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            std::vector<std::string> files = list_dir(dir / "back");
            ASSERT_EQ(files.size(), static_cast<size_t>(count));
            for (int k = 0; k < count; ++k)
                ASSERT_EQ(read_values(dir / ("back/" + files[static_cast<size_t>(k)])), waves[static_cast<size_t>(k)])
                    << count << " waves, float " << is_float << ", wave " << k;
        }
    }
}

TEST(Export, SoxReadsTheTable) {
    if (!have_tool("sox")) GTEST_SKIP() << "needs sox (apt-get install sox)";
    ScopedTempDir dir;
    std::vector<std::vector<short>> waves = random_bank(dir.path(), 3, 128, 7);
    ASSERT_EQ(run_wavebank(dir.path(), {"export", "-o", "t.wav"}).status, 0);
    BankRun r = run_program(dir.path(), "sox", {"t.wav", "-t", "raw", "-e", "signed", "-b", "16", "-L", "t.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string raw = read_file(dir / "t.raw");
    ASSERT_EQ(raw.size(), 3u * 128 * 2);
    for (size_t i = 0; i < 3 * 128; ++i) {
        short v = static_cast<short>(static_cast<unsigned char>(raw[2 * i]) | static_cast<unsigned char>(raw[2 * i + 1]) << 8);
        ASSERT_EQ(v, waves[i / 128][i % 128]) << i;
    }
}

TEST(Export, EachWaveByItsName) {
    ScopedTempDir dir;
    std::vector<short> a(64), b(64);
    for (size_t i = 0; i < 64; ++i) {
        a[i] = static_cast<short>(lround(20000 * sin(2 * M_PI * i / 64)));
        b[i] = static_cast<short>(i < 32 ? 12000 : -12000);
    }
    ASSERT_EQ(mkdir((dir / "in").c_str(), 0777), 0);
    write_file(dir / "in/Sine.h", wave_text(a));
    write_file(dir / "in/pulse wide.x.h", wave_text(b));
    ASSERT_EQ(run_wavebank(dir.path(), {"export", "in", "--each", "each"}).status, 0);
    ASSERT_EQ(run_wavebank(dir.path(), {"import", "-q", "-o", "bank", "each"}).status, 0);
    BankRun r = run_wavebank(dir.path(), {"export", "bank", "--each", "again"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 waves exported to again/\n");
    EXPECT_EQ(list_dir(dir / "again"), (std::vector<std::string>{"Sine.wav", "pulse wide.wav"}));
    ASSERT_EQ(run_wavebank(dir.path(), {"import", "-q", "-o", "back", "again"}).status, 0);
    EXPECT_EQ(list_dir(dir / "back"), (std::vector<std::string>{"Sine.h", "pulse wide.h"}));
    EXPECT_EQ(read_values(dir / "back/Sine.h"), a);
    EXPECT_EQ(read_values(dir / "back/pulse wide.h"), b);
}

// A multi-frame input imports as a table; export --each writes each table
// back as one file of its frames, named after the table, with the 'clm '
// chunk that gives the frame length, and each wave as one file; import of
// those gives back the same wave files, byte for byte. -o writes the whole
// bank, a table's frames where they stand among the waves.
TEST(Export, TablesGoOutAsOneFileEachAndComeBackTheSame) {
    struct Input {
        std::string file;
        int frames;  // 0 for a plain single-cycle WAV
    };
    struct Case {
        const char* title;
        std::vector<Input> inputs;
        bool is_float;
        std::vector<std::string> exported;  // the files --each writes
        std::string said;                   // what is counted on standard output
    } cases[] = {
        {"16-bit", {{"morph.wav", 16}, {"Pad.wav", 3}, {"saw.wav", 0}}, false,
         {"Pad.wav", "morph.wav", "saw.wav"}, "2 tables of 3 to 16 frames and 1 wave"},
        {"float", {{"morph.wav", 16}, {"Pad.wav", 3}, {"saw.wav", 0}}, true,
         {"Pad.wav", "morph.wav", "saw.wav"}, "2 tables of 3 to 16 frames and 1 wave"},
        // Frames numbered with one digit and with two, beside a wave whose
        // name looks like a frame's but has no frame 0.
        {"digits", {{"ten.wav", 10}, {"eleven.wav", 11}, {"pulse_1.wav", 0}, {"pulse_2.wav", 0}}, false,
         {"eleven.wav", "pulse_1.wav", "pulse_2.wav", "ten.wav"}, "2 tables of 10 to 11 frames and 2 waves"},
    };
    const size_t length = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "in").c_str(), 0777), 0);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> value(-32768, 32767);
        std::vector<std::string> in_args = {"import", "-q", "-o", "bank"};
        for (const Input& input : c.inputs) {
            WavText wav;
            wav.pcm.resize(length * static_cast<size_t>(input.frames ? input.frames : 1));
            for (short& v : wav.pcm) v = static_cast<short>(value(rng));
            if (input.frames) wav.clm = "<!>" + std::to_string(length);
            std::string bytes, reason;
            ASSERT_TRUE(wav_bytes(wav, &bytes, &reason)) << reason;
            write_file(dir / ("in/" + input.file), bytes);
            in_args.push_back("in/" + input.file);
        }
        BankRun r = run_wavebank(dir.path(), in_args);
        ASSERT_EQ(r.status, 0) << r.err;

        std::vector<std::string> args = {"export", "bank", "--each", "out"};
        if (c.is_float) args.push_back("--float");
        r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.said + " exported to out/\n");
        EXPECT_EQ(list_dir(dir / "out"), c.exported);
        for (const Input& input : c.inputs)
            if (input.frames) EXPECT_EQ(clm_chunk(dir / ("out/" + input.file)), "<!>" + std::to_string(length)) << input.file;

        r = run_wavebank(dir.path(), {"import", "-q", "-o", "back", "out"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> files = list_dir(dir / "bank");
        ASSERT_EQ(list_dir(dir / "back"), files);
        for (const std::string& f : files) EXPECT_EQ(read_file(dir / ("back/" + f)), read_file(dir / ("bank/" + f))) << f;

        // The whole bank in one file: every entry, frames included, in
        // table order (the files' names by their bytes, as list_dir has them).
        args = {"export", "bank", "-o", "all.wav"};
        if (c.is_float) args.push_back("--float");
        r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.said + " exported to all.wav\n");
        r = run_wavebank(dir.path(), {"import", "-q", "-o", "whole", "all.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> whole = list_dir(dir / "whole");
        ASSERT_EQ(whole.size(), files.size());
        for (size_t k = 0; k < files.size(); ++k)
            EXPECT_EQ(read_values(dir / ("whole/" + whole[k])), read_values(dir / ("bank/" + files[k]))) << files[k];
    }
}

// A table and a wave of one name would be exported to one file, and two
// names that Windows takes for one to one file there: refused on every
// system, and nothing written.
TEST(Export, EachRefusesATableAndAWaveOfOneName) {
    struct Case {
        std::vector<std::string> files;
        std::string file;   // the second to that name, in table order
        std::string other;  // the first, where it is spelt otherwise
    } cases[] = {
        {{"morph_0.h", "morph_1.h", "morph.h"}, "morph.wav", ""},
        {{"morph_0.h", "morph_1.h", "Morph.h"}, "morph.wav", "Morph.wav"},
        {{"Zed_0.h", "Zed_1.h", "zed.x.h"}, "zed.wav", "Zed.wav"},
        {{"\xc3\x89.h", "\xc3\xa9.h"}, "\xc3\xa9.wav", "\xc3\x89.wav"},
        {{"s.h", "\xc5\xbf_0.h", "\xc5\xbf_1.h"}, "\xc5\xbf.wav", "s.wav"},
        {{"\xd0\x96\xd0\xb0\xd1\x80_0.h", "\xd0\x96\xd0\xb0\xd1\x80_1.h", "\xd0\xb6\xd0\xb0\xd1\x80.h"},
         "\xd0\xb6\xd0\xb0\xd1\x80.wav", "\xd0\x96\xd0\xb0\xd1\x80.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.back());
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "bank").c_str(), 0777), 0);
        for (const std::string& f : c.files) write_file(dir / ("bank/" + f), "1, 2, 3, 4,\n");
        ASSERT_EQ(run_wavebank(dir.path(), {"check", "bank"}).status, 0);
        BankRun r = run_wavebank(dir.path(), {"export", "bank", "--each", "out"});
        EXPECT_EQ(r.status, 1);
        std::string also = c.other.empty() ? "" : " and " + c.other + ", which Windows takes for one";
        EXPECT_EQ(r.err, "wavebank: out/" + c.file + ": two of the bank's tables and waves would be exported to this name" +
                             also + " (rename one)\n");
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"bank"});
    }
}

// The header of an exported WAV, as the bytes say: a float file has an
// 18-byte 'fmt ' chunk (its cbSize 0) and a 'fact' chunk with its sample
// count, which readers that go by the letter of the format look for; a
// 16-bit one stays the plain 16-byte PCM header. libsndfile and sox read
// both without a warning.
TEST(Export, WavHeadersThatEveryReaderTakesWithoutAWarning) {
    auto u16 = [](const std::string& b, size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
    };
    auto u32 = [&](const std::string& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; };
    struct Case {
        int waves;
        size_t length;
        bool is_float;
        unsigned fmt_len, tag, bits;
        std::string clm;  // as the file holds it, padded
    } cases[] = {
        {2, 4, true, 18, 3, 32, std::string("<!>4", 4)},
        {1, 16, true, 18, 3, 32, std::string("<!>16\0\0\0", 8)},
        {3, 2048, true, 18, 3, 32, std::string("<!>2048\0", 8)},
        {2, 4, false, 16, 1, 16, std::string("<!>4", 4)},
        {1, 16, false, 16, 1, 16, std::string("<!>16\0\0\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.is_float ? " float" : " 16-bit"));
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "bank").c_str(), 0777), 0);
        // Within +-32767: -32768 as a float lies just past full scale,
        // which sox's stat reports as a clipped sample.
        for (int k = 0; k < c.waves; ++k) {
            std::vector<short> v(c.length);
            for (size_t i = 0; i < c.length; ++i) v[i] = static_cast<short>(lround(30000 * sin(2 * M_PI * (i + k) / c.length)));
            write_file(dir / ("bank/w" + std::to_string(k) + ".h"), wave_text(v));
        }
        std::vector<std::string> args = {"export", "bank", "-o", "t.wav"};
        if (c.is_float) args.push_back("--float");
        BankRun r = run_wavebank(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string b = read_file(dir / "t.wav");
        const unsigned samples = static_cast<unsigned>(c.waves) * static_cast<unsigned>(c.length);
        const unsigned bytes = c.bits / 8;
        ASSERT_GT(b.size(), 64u);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(u32(b, 4), b.size() - 8);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(b, 16), c.fmt_len);
        EXPECT_EQ(u16(b, 20), c.tag);
        EXPECT_EQ(u16(b, 22), 1u);
        EXPECT_EQ(u32(b, 24), 48000u);
        EXPECT_EQ(u32(b, 28), 48000u * bytes);
        EXPECT_EQ(u16(b, 32), bytes);
        EXPECT_EQ(u16(b, 34), c.bits);
        size_t at = 36;
        if (c.is_float) {
            EXPECT_EQ(u16(b, 36), 0u);  // cbSize
            EXPECT_EQ(b.substr(38, 8), std::string("fact\4\0\0\0", 8));
            EXPECT_EQ(u32(b, 46), samples);
            at = 50;
        }
        EXPECT_EQ(b.substr(at, 4), "clm ");
        EXPECT_EQ(u32(b, at + 4), c.clm.size());
        EXPECT_EQ(b.substr(at + 8, c.clm.size()), c.clm);
        at += 8 + c.clm.size();
        EXPECT_EQ(b.substr(at, 4), "data");
        EXPECT_EQ(u32(b, at + 4), samples * bytes);
        EXPECT_EQ(b.size(), at + 8 + samples * bytes);

        // libsndfile says what it found, and marks what it frowns on "***".
        SF_INFO info;
        memset(&info, 0, sizeof info);
        SNDFILE* f = sf_open((dir / "t.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        char log[4096] = "";
        sf_command(f, SFC_GET_LOG_INFO, log, sizeof log);
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(samples));
        sf_close(f);
        EXPECT_EQ(std::string(log).find("***"), std::string::npos) << log;

        if (!have_tool("sox")) continue;
        for (const std::vector<std::string>& sox_args :
             {std::vector<std::string>{"--i", "t.wav"}, std::vector<std::string>{"t.wav", "-n", "stat"}}) {
            r = run_program(dir.path(), "sox", sox_args);
            EXPECT_EQ(r.status, 0) << r.err;
            // stat writes its figures on standard error; a warning there
            // says "WARN".
            EXPECT_EQ(r.err.find("WARN"), std::string::npos) << r.err;
        }
    }
    if (!have_tool("sox")) GTEST_SKIP() << "sox's part needs sox (apt-get install sox)";
}

TEST(Export, Refusals) {
    ScopedTempDir dir;
    random_bank(dir.path(), 2, 16, 1);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {{"export"}, 2, "wavebank: export: one of -o FILE.wav and --each DIR is required"},
        {{"export", "-o", "a.wav", "--each", "e"}, 2, "wavebank: export: one of -o"},
        {{"export", "-o", "a.wav", "--loud"}, 2, "wavebank: export: --loud: unknown option"},
        {{"export", "nowhere", "-o", "a.wav"}, 1, "wavebank: nowhere: "},
        {{"export", "-o", "missing/a.wav"}, 1, "wavebank: missing/: "},
    };
    for (const Case& c : cases) {
        BankRun r = run_wavebank(dir.path(), c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    }
    // A bank check refuses is not exported, and nothing is written.
    write_file(dir / "w001.h", "1, 2,\n");
    BankRun r = run_wavebank(dir.path(), {"export", "-o", "a.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"w000.h", "w001.h"}));
}

// A bank that import --levels wrote holds level files "~NNwave.h" beside
// its waves. Levels are build products now: every verb that reads the bank
// refuses such a file, saying how to migrate, and check never passes it,
// least of all one whose wave was imported again without its levels.
TEST(Levels, OldLevelFilesAreFindingsThatSayHowToMigrate) {
    ScopedTempDir dir;
    std::vector<short> v(64), other(64);
    for (size_t i = 0; i < 64; ++i) {
        v[i] = static_cast<short>(i * 500 - 16000);
        other[i] = static_cast<short>(lround(9000 * sin(2 * M_PI * i / 64)));
    }
    ASSERT_EQ(mkdir((dir / "bank").c_str(), 0777), 0);
    write_file(dir / "bank/saw.h", wave_text(other));  // imported again since
    for (const char* level : {"~01saw.h", "~02saw.h", "~15saw.h"}) write_file(dir / (std::string("bank/") + level), wave_text(v));
    // A name that only starts with '~' is a wave like any other.
    write_file(dir / "bank/~x.h", wave_text(v));
    const std::string advice =
        "banks hold no level files now: delete the ~NN files (rm <bank>/~[0-9][0-9]*) and make the levels at "
        "build time (wavebank levels, or LEVELS in wavetab_generate)";
    BankRun r = run_wavebank(dir.path(), {"check", "bank"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavebank: bank/~01saw.h: a level file of import --levels (level 1 of saw.h): " + advice + "\n" +
                         "wavebank: bank/~02saw.h: a level file of import --levels (level 2 of saw.h): " + advice + "\n" +
                         "wavebank: bank/~15saw.h: a level file of import --levels (level 15 of saw.h): " + advice + "\n");
    const std::string first = "wavebank: bank/~01saw.h: a level file of import --levels (level 1 of saw.h): " + advice +
                              " (and 2 more: see wavebank check)\n";
    const std::vector<std::vector<std::string>> verbs = {
        {"levels", "bank", "-o", "l.cpp"},
        {"header", "bank", "-o", "b.hpp"},
        {"render", "bank", "-o", "n.wav", "--note", "60", "saw"},
        {"export", "bank", "-o", "t.wav"},
    };
    for (const std::vector<std::string>& args : verbs) {
        r = run_wavebank(dir.path(), args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, first) << args[0];
    }
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"bank"});
    for (const char* level : {"~01saw.h", "~02saw.h", "~15saw.h"}) unlink((dir / (std::string("bank/") + level)).c_str());
    r = run_wavebank(dir.path(), {"check", "bank"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run_wavebank(dir.path(), {"levels", "bank", "-o", "l.cpp"}).status, 0);
}

// wavebank levels: its usage errors and refused outputs write nothing; a
// run writes the source and a dependency rule naming the folder and every
// wave file, and the same bank gives the same bytes.
TEST(Levels, VerbWritesTheSourceAndItsRuleAndRefusesWhatItMust) {
    ScopedTempDir dir;
    std::vector<short> v(32);
    for (size_t i = 0; i < 32; ++i) v[i] = static_cast<short>(i * 1000 - 16000);
    ASSERT_EQ(mkdir((dir / "bank").c_str(), 0777), 0);
    write_file(dir / "bank/saw.h", wave_text(v));
    write_file(dir / "bank/ramp.h", wave_text(v));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    } cases[] = {
        {{"levels", "bank"}, 2, "wavebank: levels: -o FILE is required"},
        {{"levels", "bank", "other", "-o", "l.cpp"}, 2, "wavebank: levels: one folder at most"},
        {{"levels", "bank", "-o", "l.cpp", "--depfile", "./l.cpp"}, 2, "wavebank: levels: -o and --depfile name one file"},
        {{"levels", "bank", "-o", "l.cpp", "--namespace", "std"}, 2, "wavebank: levels: --namespace std: not a C++ namespace name"},
        {{"levels", "bank", "-o", "l.cpp", "--loud"}, 2, "wavebank: levels: --loud: unknown option"},
        {{"levels", "bank", "-o", "bank/l.h"}, 1, "wavebank: bank/l.h: would be a wave file of the bank it is made from"},
        {{"levels", "bank", "-o", ".wavetab-journal"}, 1, "wavebank: .wavetab-journal: a name wavetab keeps"},
        {{"levels", "nowhere", "-o", "l.cpp"}, 1, "wavebank: nowhere: "},
        {{"levels", "bank", "-o", "l.cpp", "--budget", "64K"}, 2, "wavebank: levels: --budget 64K: not a whole number of bytes"},
        {{"levels", "bank", "-o", "l.cpp", "--budget", "0"}, 2, "wavebank: levels: --budget 0: not a whole number of bytes"},
        {{"levels", "bank", "-o", "l.cpp", "--budget", "-5"}, 2, "wavebank: levels: --budget -5: not a whole number of bytes"},
        {{"levels", "bank", "-o", "l.cpp", "--compact", "--budget", "4096"}, 2, "wavebank: levels: --compact and --budget: give one"},
        // Two waves of 32 values: 128 bytes of their own.
        {{"levels", "bank", "-o", "l.cpp", "--budget", "127"}, 1,
         "wavebank: --budget: 127 bytes: the levels of 2 waves of 32 values need at least 128\n"},
    };
    for (const Case& c : cases) {
        BankRun r = run_wavebank(dir.path(), c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << r.err;
        EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"bank"});
    }
    BankRun r = run_wavebank(dir.path(), {"levels", "bank", "-o", "l.cpp", "--depfile", "l.d"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // 16 harmonics: up to note 84 (1046.5 Hz) the 17th still lies below 18 kHz.
    EXPECT_EQ(r.err, "wavebank: bank: warning: notes 21 to 84 are dull: a wave of 32 values holds 16 harmonics, short "
                     "of 18000 Hz there (a longer wave holds more) (at 48 kHz)\n");
    EXPECT_EQ(read_file(dir / "l.d"), "l.cpp: \\\n  bank \\\n  bank/ramp.h \\\n  bank/saw.h\n");
    std::string first = read_file(dir / "l.cpp");
    EXPECT_EQ(first.substr(0, 58), "// Generated by wavebank levels from \"bank\"; do not edit.\n");
    EXPECT_NE(first.find("const ::wavetab::Levels wave_levels = {level_values, 2u, "), std::string::npos);
    ASSERT_EQ(run_wavebank(dir.path(), {"levels", "bank", "-o", "l.cpp"}).status, 0);
    EXPECT_EQ(read_file(dir / "l.cpp"), first);
}

// import --levels is gone: it says where levels went and writes nothing.
TEST(Levels, ImportLevelsSaysWhereLevelsWent) {
    ScopedTempDir dir;
    WavText wav;
    wav.pcm = std::vector<short>(32, 100);
    wav.pcm[0] = 9000;
    std::string bytes, reason;
    ASSERT_TRUE(wav_bytes(wav, &bytes, &reason)) << reason;
    write_file(dir / "~wide.wav", bytes);
    BankRun r = run_wavebank(dir.path(), {"import", "-q", "--levels", "-o", "bank", "~wide.wav"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "wavebank: import: --levels: levels are no longer wave files of the bank: import without it, and make "
              "them at build time (wavebank levels, or LEVELS in wavetab_generate)\n");
    EXPECT_FALSE(exists(dir / "bank"));
    r = run_wavebank(dir.path(), {"import", "-q", "-o", "bank", "~wide.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list_dir(dir / "bank"), std::vector<std::string>{"~wide.h"});
}

// The spectra beside the panels: one per wave, a DC stick where the wave
// has a DC offset, and a picture the renderer takes without a word.
TEST(PlotSpectrum, OnePerWaveOnOneScale) {
    ScopedTempDir dir;
    std::vector<short> centred(64), offset(64);
    for (size_t i = 0; i < 64; ++i) {
        centred[i] = static_cast<short>(lround(16000 * sin(2 * M_PI * i / 64)));
        offset[i] = static_cast<short>(centred[i] / 2 + 4000);
    }
    write_file(dir / "a.h", wave_text(centred));
    write_file(dir / "b.h", wave_text(offset));
    BankRun r = run_wavebank(dir.path(), {"plot", "--spectrum", "-o", "s.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string svg = read_file(dir / "s.svg");
    std::vector<std::string> paths;
    for (size_t at = svg.find("<path class=\"spectrum\" d=\""); at != std::string::npos;
         at = svg.find("<path class=\"spectrum\" d=\"", at + 1)) {
        size_t from = at + strlen("<path class=\"spectrum\" d=\"");
        paths.push_back(svg.substr(from, svg.find('"', from) - from));
    }
    ASSERT_EQ(paths.size(), 2u);
    // The spectrum's box starts at x 276 (a 232-wide wave panel and the
    // 44-unit margin of its dB ticks): the DC stick stands at 278, the
    // fundamental's at 282.
    EXPECT_EQ(paths[0].find("M278 "), std::string::npos) << paths[0];
    EXPECT_EQ(paths[0].substr(0, 5), "M282 ") << paths[0];
    EXPECT_EQ(paths[1].substr(0, 5), "M278 ") << paths[1];
    // A sine of 16000 is -6.2 dB of full scale: 0.95 of the 68-unit box from
    // 0 to -120 dB, which ends at y 90; half of it with the offset, -12.2 dB.
    EXPECT_NE(paths[0].find("M282 90v-64.5"), std::string::npos) << paths[0];
    EXPECT_NE(paths[1].find("M282 90v-61.1"), std::string::npos) << paths[1];

    if (!have_tool("rsvg-convert")) GTEST_SKIP() << "needs rsvg-convert (apt-get install librsvg2-bin)";
    r = run_program(dir.path(), "rsvg-convert", {"-o", "s.png", "s.svg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace

namespace {

// Every verb that writes refuses an output at a name of the transaction's
// own, which the transaction would take for one a stopped run left and
// remove, or at a wave file of the bank it reads, which would join the next
// table; each with one line, exit 1, and nothing changed. header, plot and
// export say so before the bank is read; render at its writing.
TEST(Outputs, NamesOfOursAndWaveFilesOfTheBankAreRefused) {
    const std::string ours = "a name wavetab keeps for its own files (.wavetab-...): choose another name";
    const std::string wave_file = "would be a wave file of the bank it is made from (name it ";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"header", "bank", "-o", ".wavetab-journal"}, ".wavetab-journal: " + ours},
        {{"header", "bank", "-o", "out/.wavetab-done"}, "out/.wavetab-done: " + ours},
        {{"header", "bank", "-o", "out/x.hpp", "--depfile", "out/.wavetab-0.old"}, "out/.wavetab-0.old: " + ours},
        {{"plot", "bank", "-o", ".wavetab-journal"}, ".wavetab-journal: " + ours},
        {{"plot", "bank", "-o", "bank/.wavetab-done"}, "bank/.wavetab-done: " + ours},
        {{"export", "bank", "-o", "out/.wavetab-7"}, "out/.wavetab-7: " + ours},
        {{"export", "bank", "--each", "out/.wavetab-journal/"}, "out/.wavetab-journal/: " + ours},
        {{"render", "bank", "-o", "out/.wavetab-done", "--note", "60", "a"}, "out/.wavetab-done: " + ours},
        {{"plot", "bank", "-o", "bank/c.h"}, "bank/c.h: " + wave_file + ".svg, or write it into another folder)"},
        {{"plot", "bank", "-o", "out/../bank/C.H"},
         "out/../bank/C.H: " + wave_file + ".svg, or write it into another folder)"},
        {{"export", "bank", "-o", "bank/c.h"}, "bank/c.h: " + wave_file + ".wav, or write it into another folder)"},
    };
    for (const Case& c : cases) {
        std::string shown_args;
        for (const std::string& a : c.args) shown_args += " " + a;
        SCOPED_TRACE(shown_args);
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "bank").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
        write_file(dir / "bank/a.h", "1, 2, 3, 4,\n");
        write_file(dir / "bank/b.h", "4, 3, 2, 1,\n");
        BankRun r = run_wavebank(dir.path(), c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "wavebank: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"bank", "out"}));
        EXPECT_EQ(list_dir(dir / "bank"), (std::vector<std::string>{"a.h", "b.h"}));
        EXPECT_EQ(list_dir(dir / "out"), std::vector<std::string>{});
    }
}

}  // namespace
