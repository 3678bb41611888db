// What wavebank asks of the operating system through system.h, seen from
// outside: a bank of 500 waves under macOS's default soft limit of 256 open
// files, which the transaction (every new file open until all are written)
// must raise.
#include <math.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "bank_run.h"

namespace {

// One mono 16-bit WAV file of `cycles` cycles of 64 frames each.
void write_cycles(const std::string& path, int cycles) {
    SF_INFO info = {};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<short> frames;
    for (int c = 0; c < cycles; ++c)
        for (int i = 0; i < 64; ++i)
            frames.push_back(static_cast<short>(lround((1000 + c * 50) * sin(2 * M_PI * i / 64))));
    EXPECT_EQ(sf_write_short(f, frames.data(), static_cast<sf_count_t>(frames.size())),
              static_cast<sf_count_t>(frames.size()));
    sf_close(f);
}

size_t wave_files_in(const std::string& dir) {
    size_t n = 0;
    for (const std::string& name : list_dir(dir))
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0) ++n;
    return n;
}

TEST(System, FiveHundredWavesUnderASoftLimitOf256OpenFiles) {
    struct Case {
        const char* title;
        const char* limits;  // set in the shell that starts wavebank
        int status;
        const char* error_end;  // how standard error ends; "" for nothing said
        size_t waves;           // wave files in the bank afterwards
    } cases[] = {
        {"a soft limit it may raise", "ulimit -Sn 256", 0, "", 500},
        {"a hard limit that keeps it from raising it", "ulimit -n 256", 1,
         ": Too many open files\n", 0},
    };
    ScopedTempDir dir;
    write_cycles(dir / "pad.wav", 500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string out = dir / (std::string("bank-") + c.title[2]);
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        BankRun r = run_program(dir.path(), "sh",
                                {"-c", std::string(c.limits) + " && exec \"$0\" \"$@\"", WAVEBANK_BINARY,
                                 "import", "-q", "--frame-size", "64", "-o", out, "pad.wav"});
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string end = c.error_end;
        EXPECT_TRUE(r.err.size() >= end.size() && r.err.compare(r.err.size() - end.size(), end.size(), end) == 0)
            << r.err;
        if (end.empty()) EXPECT_EQ(r.err, "");
        EXPECT_EQ(wave_files_in(out), c.waves);
    }
}

}  // namespace
