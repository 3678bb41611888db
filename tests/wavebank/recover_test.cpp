// A bank that a killed import left half written is mended by the next run
// of either program, and the names the transaction uses leave room for any
// legal wave name.
#include <math.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bank_run.h"
#include "helpers.h"

namespace {

// A 16-bit cycle of a sine's harmonic.
void write_cycle(const std::string& path, int length, double amplitude, int harmonic) {
    std::vector<short> values;
    for (int i = 0; i < length; ++i)
        values.push_back(static_cast<short>(lround(amplitude * sin(2 * M_PI * harmonic * i / length))));
    write_cycle_wav(path, values);
}

using Files = std::map<std::string, std::string>;

// The files of a folder, those of the transaction apart.
Files visible(const std::string& dir, std::vector<std::string>* ours = nullptr) {
    Files f;
    for (const std::string& name : list_dir(dir)) {
        if (name.rfind(".wavetab-", 0) == 0) {
            if (ours) ours->push_back(name);
            continue;
        }
        f[name] = read_file(dir + "/" + name);
    }
    return f;
}

void copy_folder(const std::string& from, const std::string& to) {
    for (const std::string& name : list_dir(from)) write_file(to + "/" + name, read_file(from + "/" + name));
}

std::vector<std::string> inputs(const ScopedTempDir& dir, int n, int harmonic) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        std::string name = "w" + std::to_string(10 + i) + ".wav";
        write_cycle(dir / name, 64, 8000 + 1000 * i, harmonic);
        names.push_back(name);
    }
    return names;
}

// A table of `frames` cycles of 64 values in one file with a 'clm ' chunk,
// each cycle its own harmonic of the given amplitude.
void write_table(const std::string& path, int frames, double amplitude) {
    WavText wav;
    for (int k = 0; k < frames; ++k)
        for (int i = 0; i < 64; ++i)
            wav.pcm.push_back(static_cast<short>(lround(amplitude * sin(2 * M_PI * (k + 1) * i / 64))));
    wav.clm = "<!>64";
    std::string bytes, reason;
    ASSERT_TRUE(wav_bytes(wav, &bytes, &reason)) << reason;
    write_file(path, bytes);
}

// SIGKILL at each call of each step an import takes on the disk, in turn,
// over an earlier bank that the same command made of other inputs:
// write_inputs(src, 1) writes those, write_inputs(src, 2) the ones the
// killed runs import. Where the journal stands, check refuses the bank. A
// wavetab run that lists the bank and writes elsewhere then finds the whole
// earlier bank, or the whole new one where the import was marked done, and
// nothing of ours beside. The new bank's wave files are `new_files`.
void kill_import_at_every_step(const std::function<std::vector<std::string>(const ScopedTempDir&, int)>& write_inputs,
                               const std::vector<std::string>& new_files, int least_kills) {
    ScopedTempDir src, first, second;
    std::vector<std::string> waves = write_inputs(src, 1);
    std::vector<std::string> args = {"import", "-q", "-o", first.path()};
    args.insert(args.end(), waves.begin(), waves.end());
    ASSERT_EQ(run_wavebank(src.path(), args).status, 0);
    const Files old_bank = visible(first.path());
    ASSERT_FALSE(old_bank.empty());
    write_inputs(src, 2);
    args[3] = second.path();
    copy_folder(first.path(), second.path());
    ASSERT_EQ(run_wavebank(src.path(), args).status, 0);
    const Files new_bank = visible(second.path());
    ASSERT_NE(new_bank, old_bank);
    std::vector<std::string> names;
    for (const auto& file : new_bank) names.push_back(file.first);
    ASSERT_EQ(names, new_files);

    int kills = 0;
    for (const char* call : {"linkat", "renameat", "unlinkat", "fsync"}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(call) + " " + std::to_string(k));
            ScopedTempDir bank, elsewhere;
            copy_folder(first.path(), bank.path());
            std::vector<std::string> traced = {"-qq", "-o", "/dev/null", "-e",
                                               std::string("inject=") + call +
                                                   ":signal=KILL:when=" + std::to_string(k),
                                               WAVEBANK_BINARY};
            traced.insert(traced.end(), args.begin(), args.end());
            traced[traced.size() - waves.size() - 1] = bank.path();
            BankRun r = run_program(src.path(), "strace", traced);
            if (r.status == 0) {
                EXPECT_EQ(visible(bank.path()), new_bank);
                EXPECT_EQ(list_dir(bank.path()).size(), new_bank.size());
                break;
            }
            ++kills;
            std::vector<std::string> left;
            visible(bank.path(), &left);
            bool done = std::find(left.begin(), left.end(), ".wavetab-done") != left.end();
            bool journal = std::find(left.begin(), left.end(), ".wavetab-journal") != left.end();
            // check, which never writes, says so rather than certify the bank.
            if (journal) {
                BankRun c = run_wavebank(bank.path(), {"check"});
                EXPECT_EQ(c.status, 1);
                EXPECT_NE((c.out + c.err).find("a stopped run left an unfinished change here"),
                          std::string::npos)
                    << c.out << c.err;
            }
            BankRun mend = run_program(bank.path(), WAVETAB_BINARY, {"-o", elsewhere.path()});
            EXPECT_EQ(mend.status, 0) << mend.err;
            std::vector<std::string> ours;
            Files after = visible(bank.path(), &ours);
            EXPECT_EQ(ours, std::vector<std::string>{});
            if (done)
                EXPECT_EQ(after, new_bank);
            else
                EXPECT_EQ(after, old_bank);
            ASSERT_LT(k, 200) << "the import never ran to its end";
        }
    }
    testing::Test::RecordProperty("kills", kills);
    EXPECT_GT(kills, least_kills);
}

TEST(Recover, ImportKilledAtEveryStep) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    kill_import_at_every_step([](const ScopedTempDir& src, int generation) {
        return inputs(src, 5, generation == 1 ? 1 : 3);
    }, {"w10.h", "w11.h", "w12.h", "w13.h", "w14.h"}, 20);
}

// A table of 12 frames (morph_00 ...) replaced by one of 8 (morph_0 ...):
// every old frame goes in the transaction that writes the new ones, so a
// kill leaves the whole old table or the whole new one, never frames of both.
TEST(Recover, TableReplacedByAShorterOneKilledAtEveryStep) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    kill_import_at_every_step([](const ScopedTempDir& src, int generation) {
        write_table(src / "morph.wav", generation == 1 ? 12 : 8, 8000 + 1000 * generation);
        return std::vector<std::string>{"morph.wav"};
    }, {"morph_0.h", "morph_1.h", "morph_2.h", "morph_3.h", "morph_4.h", "morph_5.h", "morph_6.h", "morph_7.h"}, 40);
}

// SIGKILL at each call of each step an import into a missing folder takes
// (two levels of it missing): no folder is ever left at the name given,
// only at most the hidden one it is made under, which nothing lists as a
// bank; the next import into the folder clears it and makes the bank.
TEST(Recover, ImportIntoANewFolderKilledAtEveryStep) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    ScopedTempDir src;
    std::vector<std::string> waves = inputs(src, 3, 1);
    int kills = 0;
    for (const char* call : {"mkdir", "mkdirat", "openat", "linkat", "renameat", "fsync", "rename", "unlinkat"}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(call) + " " + std::to_string(k));
            ScopedTempDir parent;
            std::vector<std::string> traced = {"-f", "-qq", "-o", "/dev/null", "-e",
                                               std::string("inject=") + call + ":signal=KILL:when=" +
                                                   std::to_string(k),
                                               WAVEBANK_BINARY, "import", "-q", "-o", parent / "new/bank"};
            traced.insert(traced.end(), waves.begin(), waves.end());
            BankRun r = run_program(src.path(), "strace", traced);
            if (r.status == 0) {
                EXPECT_EQ(list_dir(parent.path()), std::vector<std::string>{"new"});
                EXPECT_EQ(visible(parent / "new/bank").size(), waves.size());
                break;
            }
            ++kills;
            // Killed after the rename, the folder stands whole.
            std::vector<std::string> left = list_dir(parent.path());
            bool whole = left == std::vector<std::string>{"new"};
            if (whole) {
                std::vector<std::string> ours;
                EXPECT_EQ(visible(parent / "new/bank", &ours).size(), waves.size());
                EXPECT_EQ(ours, std::vector<std::string>{});
            } else {
                EXPECT_TRUE(left.empty() || left == std::vector<std::string>{".new.wavebank-new"}) << left[0];
            }
            BankRun again = run_wavebank(src.path(), {"import", "-q", "-o", parent / "new/bank", waves[0]});
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(list_dir(parent.path()), std::vector<std::string>{"new"});
            EXPECT_EQ(list_dir(parent / "new/bank").size(), whole ? waves.size() : 1u);
            ASSERT_LT(k, 200) << "the import never ran to its end";
        }
    }
    testing::Test::RecordProperty("kills", kills);
    EXPECT_GT(kills, 10);
}

// SIGKILL at each call of each step a render takes on the disk, in turn,
// over an earlier render of the same name, while it writes its samples in
// parts and while it puts them in place. At every kill the name holds the
// whole earlier file or the whole new one; the next run writing into the
// folder leaves the earlier one where the journal was not marked done, the
// new one where it was, and nothing of ours.
TEST(Recover, RenderKilledAtEveryStep) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    ScopedTempDir src, made;
    ASSERT_EQ(mkdir((src / "bank").c_str(), 0777), 0);
    for (const char* wave : {"saw.h", "square.h"})
        write_file(src / ("bank/" + std::string(wave)), read_file(std::string(WAVETAB_SOURCE_DIR "/examples/waves/") + wave));
    // Two parts of samples and a part of one.
    auto render = [&](const std::string& out, const char* note) {
        return std::vector<std::string>{"render", src / "bank", "-o", out, "--seconds", "0.7", "--note", note, "saw"};
    };
    ASSERT_EQ(run_wavebank(made.path(), render("n.wav", "60")).status, 0);
    const std::string old_wav = read_file(made / "n.wav");
    ASSERT_EQ(run_wavebank(made.path(), render("new.wav", "72")).status, 0);
    const std::string new_wav = read_file(made / "new.wav");
    ASSERT_NE(old_wav, new_wav);

    int kills = 0;
    for (const char* call : {"openat", "write", "fsync", "linkat", "renameat", "unlinkat"}) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(call) + " " + std::to_string(k));
            ScopedTempDir out;
            write_file(out / "n.wav", old_wav);
            std::vector<std::string> traced = {"-qq", "-o", "/dev/null", "-e",
                                               std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(k),
                                               WAVEBANK_BINARY};
            for (const std::string& a : render("n.wav", "72")) traced.push_back(a);
            BankRun r = run_program(out.path(), "strace", traced);
            std::vector<std::string> left;
            Files now = visible(out.path(), &left);
            if (r.status == 0) {
                EXPECT_EQ(now, (Files{{"n.wav", new_wav}}));
                EXPECT_EQ(left, std::vector<std::string>{});
                break;
            }
            ++kills;
            ASSERT_EQ(now.size(), 1u);
            EXPECT_TRUE(now["n.wav"] == old_wav || now["n.wav"] == new_wav) << now["n.wav"].size() << " bytes";
            bool done = std::find(left.begin(), left.end(), ".wavetab-done") != left.end();
            bool journal = std::find(left.begin(), left.end(), ".wavetab-journal") != left.end();
            BankRun mend = run_wavebank(out.path(), render("other.wav", "60"));
            EXPECT_EQ(mend.status, 0) << mend.err;
            std::vector<std::string> ours;
            Files after = visible(out.path(), &ours);
            EXPECT_EQ(ours, std::vector<std::string>{});
            EXPECT_EQ(after.size(), 2u);
            if (done)
                EXPECT_EQ(after["n.wav"], new_wav);
            else if (journal)
                EXPECT_EQ(after["n.wav"], old_wav);
            else
                EXPECT_EQ(after["n.wav"], now["n.wav"]);
            ASSERT_LT(k, 300) << "the render never ran to its end";
        }
    }
    testing::Test::RecordProperty("kills", kills);
    EXPECT_GT(kills, 20);
}

// When a verb's file is placed but the previous one can be neither kept
// nor put back, the message says where it is kept, each name shown as a
// message shows names (a control byte as \x01), and the next run of the
// verb puts it back and frees what this one left. Import names the folder
// as given, "." too; the others name a file of the current folder alone.
TEST(Recover, PreviousFileKeptWhereAVerbCannotPutItBack) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    const std::string odd = "d\x01", odd_shown = "d\\x01";
    struct Case {
        std::vector<std::string> args;
        std::string folder;  // where the file is, "" for the current folder
        std::string file, where, kept;
    };
    const Case cases[] = {
        {{"import", "-q", "w10.wav"}, "", "w10.h", "./w10.h", "./.wavetab-0.old"},
        {{"import", "-q", "-o", odd, "w10.wav"}, odd, "w10.h", odd_shown + "/w10.h", odd_shown + "/.wavetab-0.old"},
        {{"plot", "bank", "-o", "p.svg"}, "", "p.svg", "p.svg", ".wavetab-0.old"},
        {{"plot", "bank", "-o", odd + "/p.svg"}, odd, "p.svg", odd_shown + "/p.svg", odd_shown + "/.wavetab-0.old"},
        {{"export", "bank", "-o", odd + "/t.wav"}, odd, "t.wav", odd_shown + "/t.wav", odd_shown + "/.wavetab-0.old"},
        {{"render", "bank", "-o", odd + "/n.wav", "--seconds", "0.1", "--note", "72", "w11"},
         odd, "n.wav", odd_shown + "/n.wav", odd_shown + "/.wavetab-0.old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ScopedTempDir cwd;
        ASSERT_EQ(mkdir((cwd / odd).c_str(), 0777), 0);
        ASSERT_EQ(mkdir((cwd / "bank").c_str(), 0777), 0);
        std::vector<std::string> import = {"import", "-q", "-o", "bank"};
        for (const std::string& name : inputs(cwd, 2, 1)) import.push_back(name);
        ASSERT_EQ(run_wavebank(cwd.path(), import).status, 0);
        ASSERT_EQ(run_wavebank(cwd.path(), c.args).status, 0);
        const std::string folder = c.folder.empty() ? cwd.path() : cwd / c.folder;
        const std::string previous = read_file(folder + "/" + c.file);
        inputs(cwd, 2, 3);  // so that the import's file changes

        std::vector<std::string> traced = {"-qq", "-o", "/dev/null", "-e", "inject=renameat:error=EIO:when=2+",
                                           WAVEBANK_BINARY};
        traced.insert(traced.end(), c.args.begin(), c.args.end());
        BankRun r = run_program(cwd.path(), "strace", traced);
        EXPECT_EQ(r.status, 1);
        const std::string line = "wavebank: " + c.where + ": Input/output error; the previous file is kept as " +
                                 c.kept + " until the next run puts it back\n";
        ASSERT_GE(r.err.size(), line.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
        EXPECT_EQ(read_file(folder + "/.wavetab-0.old"), previous);

        BankRun again = run_wavebank(cwd.path(), c.args);
        EXPECT_EQ(again.status, 0) << again.err;
        std::vector<std::string> ours;
        visible(folder, &ours);
        EXPECT_EQ(ours, std::vector<std::string>{});
    }
}

// The transaction's own names are short, whatever the names of the waves:
// a wave file's name of the longest a file system takes still imports.
TEST(Recover, LongestWaveNamesImport) {
    ScopedTempDir src, bank;
    std::string stem(251, 'w');  // the input's name, with ".wav", is 255 bytes
    write_cycle(src / (stem + ".wav"), 64, 10000, 1);
    BankRun r = run_wavebank(src.path(), {"import", "-q", "-o", bank.path(), stem + ".wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list_dir(bank.path()), std::vector<std::string>{stem + ".h"});
    // Replaced, the previous file is kept under a short name too.
    write_cycle(src / (stem + ".wav"), 64, 12000, 1);
    r = run_wavebank(src.path(), {"import", "-q", "-o", bank.path(), stem + ".wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list_dir(bank.path()), std::vector<std::string>{stem + ".h"});
}

}  // namespace
