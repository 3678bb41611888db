// What only the Windows build can show: entries kept out by their marks, its
// own way of putting outputs in place, its folder lock. Run under Wine
// (WAVETAB_RUNNER).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"
#include "journal_writer.h"

namespace {

// What Windows gives a process that a console stop ended (0xC000013A).
constexpr unsigned long STATUS_CONTROL_C_EXIT = 0xC000013Aul;

bool under_wine() { return *wavetab_runner != '\0'; }

// Sets DOS marks with Wine's own attrib, in the folder.
void attrib(const ScopedTempDir& dir, const std::string& flags, const std::string& name) {
    std::string command = "cd '" + dir.path() + "' && '" + wavetab_runner + "' attrib " + flags +
                          " '" + name + "' >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

TEST(Windows, MarksDecideWhatIsAnOrdinaryFile) {
    if (!under_wine()) GTEST_SKIP() << "needs the Windows build under Wine";
    ScopedTempDir dir;
    for (const char* n : {"plain.h", "HIDDEN.H", "system.h", "readonly.h", "archive.h"})
        write_file(dir / n, "");
    attrib(dir, "+h", "HIDDEN.H");
    attrib(dir, "+s", "system.h");
    attrib(dir, "+r", "readonly.h");
    attrib(dir, "+a", "archive.h");
    RunResult r = run_wavetab(dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "waves.cpp"),
              "short waves[] = {\r\n#include \"archive.h\"\r\n#include \"plain.h\"\r\n"
              "#include \"readonly.h\"\r\n0 };");
    EXPECT_EQ(read_file(dir / "wavename.inc"),
              "static char *wavenames[] = {\r\n\"archive\",\r\n\"plain\",\r\n\"readonly\",\r\n"
              "\"noise\" };");
}

TEST(Windows, FailuresLeaveTheFolderAsItWas) {
    if (!under_wine()) GTEST_SKIP() << "needs the Windows build under Wine";
    const std::string old_waves = "old waves", old_names = "old names";
    struct Case {
        const char* title;
        int waves;
        const char* directory_at;  // an output name taken by a directory
        const char* read_only_at;  // an output marked read-only, which Windows will not replace
        std::string message;
    } cases[] = {
        {"501 wave files", 501, nullptr, nullptr, "wavetab: .: more than 500 wave files\n"},
        {"a directory at waves.cpp", 2, "waves.cpp", nullptr,
         "wavetab: waves.cpp: Is a directory\n"},
        {"a directory at wavename.inc: waves.cpp is put back", 2, "wavename.inc", nullptr,
         "wavetab: wavename.inc: Is a directory\n"},
        {"a read-only waves.cpp", 2, nullptr, "waves.cpp",
         "wavetab: waves.cpp: Permission denied\n"},
        {"a read-only wavename.inc: waves.cpp is put back from where it was kept", 2, nullptr,
         "wavename.inc", "wavetab: wavename.inc: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        for (int i = 0; i < c.waves; ++i) write_file(dir / ("w" + std::to_string(1000 + i) + ".h"), "");
        for (const char* f : {"waves.cpp", "wavename.inc"}) {
            if (c.directory_at && std::string(f) == c.directory_at)
                mkdir((dir / f).c_str(), 0755);
            else
                write_file(dir / f, f[4] == 's' ? old_waves : old_names);
        }
        if (c.read_only_at) attrib(dir, "+r", c.read_only_at);
        std::vector<std::string> before = list_dir(dir.path());
        RunResult r = run_wavetab(dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(list_dir(dir.path()), before) << "a stray or missing file";
        if (!c.directory_at || std::string(c.directory_at) != "waves.cpp")
            EXPECT_EQ(read_file(dir / "waves.cpp"), old_waves);
        if (!c.directory_at || std::string(c.directory_at) != "wavename.inc")
            EXPECT_EQ(read_file(dir / "wavename.inc"), old_names);
    }
}

// A journal naming what Windows reads as another folder, a drive or a
// device is not ours: refused whole, the folder and the file outside it as
// they were.
TEST(Windows, JournalNamingAnythingButAPlainNameIsRefused) {
    if (!under_wine()) GTEST_SKIP() << "needs the Windows build under Wine";
    for (const char* entry : {"..\\victim.txt", "sub\\..\\..\\victim.txt", "C:victim.txt", "CON", "nul.txt",
                              "com1", "CONIN$", "conout$.txt", "CLOCK$", "COM\xc2\xb9", "lpt\xc2\xb3.h",
                              "victim.txt.", "victim.txt "}) {
        SCOPED_TRACE(entry);
        ScopedTempDir root;
        std::string dir = root / "bank";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        write_file(root / "victim.txt", "precious\n");
        write_file(dir + "/saw.h", "1,\n");
        write_file(dir + "/.wavetab-journal", whole_journal({{'R', entry}}));
        write_file(dir + "/.wavetab-0.old", "planted\n");
        std::vector<std::string> before = list_dir(dir);
        RunResult r = run_wavetab(dir);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("wavetab: .wavetab-journal: names "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("look at it, then remove it by hand"), std::string::npos) << r.err;
        EXPECT_EQ(list_dir(dir), before);
        EXPECT_EQ(read_file(root / "victim.txt"), "precious\n");
    }
}

// A Ctrl-C (Wine turns SIGINT into one) that comes while the outputs are
// being written, their first flush slowed: the console handler waits until
// they are in place, and the run then ends as stopped, not as a success,
// leaving a whole pair and no temporary file.
TEST(Windows, CtrlCWhileWritingWaitsForTheOutputs) {
    if (!under_wine()) GTEST_SKIP() << "needs the Windows build under Wine";
    ScopedTempDir dir;
    write_file(dir / "waves.cpp", "old waves");
    write_file(dir / "wavename.inc", "old names");
    write_file(dir / "saw.h", "");
    RunOptions o;
    // Wine flushes a file from the process itself; -f for its threads.
    o.prefix = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                "-e", "inject=fsync:delay_enter=3000000:when=1"};
    o.send_signal = SIGINT;
    o.signal_after_us = 1500000;  // a run starts in a fifth of that
    RunResult r = run_wavetab(dir.path(), o);
    EXPECT_TRUE(r.signaled_child) << "the signal never reached wavetab";
    const int stopped_by_console = STATUS_CONTROL_C_EXIT & 0xff;
    EXPECT_EQ(r.status, stopped_by_console) << r.err;
    EXPECT_EQ(r.out, "");
    // The new pair, or the old one if the run had not started writing yet.
    std::string waves = read_file(dir / "waves.cpp"), names = read_file(dir / "wavename.inc");
    bool old_pair = waves == "old waves" && names == "old names";
    bool new_pair = waves == "short waves[] = {\r\n#include \"saw.h\"\r\n0 };" &&
                    names == "static char *wavenames[] = {\r\n\"saw\",\r\n\"noise\" };";
    EXPECT_TRUE(old_pair || new_pair) << waves << "\n" << names;
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"saw.h", "wavename.inc", "waves.cpp"}));
}

// A Windows program running beside the test, with a pipe to its standard
// input and one from its standard output; its standard error goes to `err`.
struct Started {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
};

Started start(const std::string& dir, std::vector<std::string> args, const std::string& err) {
    int in[2], out[2];
    // Close-on-exec: a pipe end that leaked into another program would keep
    // a standard input from ever ending.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
    args.insert(args.begin(), wavetab_runner);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(dir.c_str()) != 0 || e < 0) _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(e, 2);
        for (int fd : {in[0], in[1], out[0], out[1], e}) close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    Started s;
    s.pid = pid;
    s.in = in[1];
    s.out = out[0];
    return s;
}

// Waits up to `ms` for the program to end: its exit status, -2 while it
// still runs, -1 when a signal ended it.
int wait_for(pid_t pid, int ms) {
    for (int waited = 0;; waited += 10) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 || waited >= ms) return -2;
        usleep(10000);
    }
}

// Reads from the program's standard output until `line` or its end.
std::string read_until(int fd, const std::string& line, int ms) {
    std::string got;
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return got;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return got;
        got.append(buf, static_cast<size_t>(n));
        if (got.find(line) != std::string::npos) return got;
    }
}

// A folder as Windows sees it under Wine (drive Z: is the Unix root), in
// other letters: the lock must not depend on how the folder is written.
std::string windows_path_in_capitals(const std::string& unix_path) {
    std::string p = "Z:" + unix_path;
    for (char& c : p) c = c == '/' ? '\\' : static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return p;
}

TEST(Windows, OverlappingRunsWaitForTheFolderLock) {
    if (!under_wine()) GTEST_SKIP() << "needs the Windows build under Wine";
    const char* holder = getenv("WAVETAB_LOCK_HOLDER");
    ASSERT_TRUE(holder && *holder) << "WAVETAB_LOCK_HOLDER names lock_holder.exe";
    enum Folder { same, through_link, other };
    struct Case {
        const char* title;
        Folder locked;
        bool killed;  // the holder ends by SIGKILL instead of letting go
    } cases[] = {
        {"held, then let go: the run lists after it", same, false},
        {"held by a process that is killed: the abandoned lock is taken", same, true},
        {"the same folder through a link, written in capitals", through_link, false},
        {"another folder's lock does not hold the run", other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir, elsewhere, logs;
        write_file(dir / "early.h", "");
        std::string locked = ".";
        if (c.locked == other) locked = windows_path_in_capitals(elsewhere.path());
        if (c.locked == through_link) {
            ASSERT_EQ(symlink(dir.path().c_str(), (elsewhere / "to-folder").c_str()), 0);
            locked = windows_path_in_capitals(elsewhere / "to-folder");
        }
        Started h = start(dir.path(), {holder, locked}, logs / "holder.err");
        ASSERT_GT(h.pid, 0);
        ASSERT_EQ(read_until(h.out, "locked\n", 60000), "locked\n") << read_file(logs / "holder.err");

        Started run = start(dir.path(), {wavetab_binary}, logs / "run.err");
        ASSERT_GT(run.pid, 0);
        close(run.in);
        bool waits = c.locked != other;
        // A run takes a fifth of a second under Wine: one that has not ended
        // in ten times that waits.
        int status = wait_for(run.pid, waits ? 2000 : 60000);
        if (waits) {
            EXPECT_EQ(status, -2) << "the run did not wait for the lock";
            EXPECT_FALSE(exists(dir / "waves.cpp"));
            write_file(dir / "late.h", "");
        }
        if (c.killed) {
            kill(h.pid, SIGKILL);
        }
        close(h.in);
        EXPECT_EQ(wait_for(h.pid, 60000), c.killed ? -1 : 0) << read_file(logs / "holder.err");
        close(h.out);
        if (waits) status = wait_for(run.pid, 60000);
        EXPECT_EQ(status, 0) << read_file(logs / "run.err");
        EXPECT_EQ(read_file(dir / "waves.cpp"),
                  waits ? "short waves[] = {\r\n#include \"early.h\"\r\n#include \"late.h\"\r\n0 };"
                        : "short waves[] = {\r\n#include \"early.h\"\r\n0 };");
        close(run.out);
        if (wait_for(run.pid, 0) == -2) kill(run.pid, SIGKILL);
    }
}

// wavebank.exe beside the Linux wavebank: WAVEBANK_WINDOWS names the one,
// WAVEBANK_LINUX the other. Each case runs both on copies of one folder and
// wants the same status, messages and files.
struct BankRun {
    int status = -1;
    std::string out, err;
};

const char* bank_binary(bool windows) {
    const char* v = getenv(windows ? "WAVEBANK_WINDOWS" : "WAVEBANK_LINUX");
    return v ? v : "";
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

BankRun run_bank(const std::string& cwd, bool windows, const std::vector<std::string>& args) {
    ScopedTempDir io;
    std::string command = "cd " + quoted(cwd) + " && ";
    if (windows) command += quoted(wavetab_runner) + " ";
    command += quoted(bank_binary(windows));
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >" + quoted(io / "out") + " 2>" + quoted(io / "err") + " </dev/null";
    int status = system(command.c_str());
    BankRun r;
    if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = read_file(io / "out");
    r.err = read_file(io / "err");
    return r;
}

// Every file under `dir` by its path there, with its bytes; a folder as "/".
void tree(const std::string& dir, const std::string& under, std::map<std::string, std::string>* files) {
    for (const std::string& name : list_dir(dir + "/" + under)) {
        std::string path = under.empty() ? name : under + "/" + name;
        struct stat st;
        ASSERT_EQ(lstat((dir + "/" + path).c_str(), &st), 0) << path;
        if (S_ISDIR(st.st_mode)) {
            (*files)[path + "/"] = "";
            tree(dir, path, files);
        } else {
            (*files)[path] = read_file(dir + "/" + path);
        }
    }
}

std::map<std::string, std::string> tree(const std::string& dir) {
    std::map<std::string, std::string> files;
    tree(dir, "", &files);
    return files;
}

// What is missing for these cases, or "" when they can run.
std::string bank_needs() {
    if (!under_wine()) return "needs the Windows build under Wine";
    if (!*bank_binary(false) || !*bank_binary(true)) return "needs wavebank built for Linux and Windows";
    // Its libraries could not be made here (scripts/build-windows-deps.sh
    // says why); otherwise a missing wavebank.exe is a failure.
    const char* skipped = getenv("WAVEBANK_WINDOWS_SKIPPED");
    if (!exists(bank_binary(true)) && skipped && exists(skipped))
        return "wavebank.exe not built: " + read_file(skipped);
    if (system("command -v sox >/dev/null 2>&1") != 0) return "needs sox (apt-get install sox)";
    return "";
}

// Two folders alike, "linux" and "windows", each holding the audio files in
// a folder whose name is not ASCII: one cycle of a saw (16-bit WAV), a sine
// (24-bit FLAC) and four cycles of a triangle (Ogg Vorbis).
void make_inputs(const ScopedTempDir& dir) {
    const std::string in = dir / "linux/Wellenförmen";
    std::string command = "mkdir -p " + quoted(in) + " && cd " + quoted(in) +
                          " && sox -n -r 48000 -b 16 saw.wav synth 1024s saw 46.875"
                          " && sox -n -r 48000 -b 24 sine.flac synth 1024s sine 46.875 gain -3"
                          " && sox -n -r 48000 tri.ogg synth 4096s triangle 46.875"
                          " && cp -R " + quoted(dir / "linux") + " " + quoted(dir / "windows");
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

// The numbers of a wave file's text.
std::vector<long> values_of(const std::string& text) {
    std::vector<long> v;
    for (size_t i = 0; i < text.size();) {
        char* end = nullptr;
        long n = strtol(text.c_str() + i, &end, 10);
        if (end == text.c_str() + i) {
            ++i;
        } else {
            v.push_back(n);
            i = static_cast<size_t>(end - text.c_str());
        }
    }
    return v;
}

void trees_alike(const ScopedTempDir& dir, const std::string& near_folder);

// Runs `args` in both folders and compares what each build gave. Files
// under `near_folder` (decoded by libvorbis) may hold values 1 apart; see
// docs/windows.md for why.
void both_alike(const ScopedTempDir& dir, const std::vector<std::string>& args, int status,
                const std::string& near_folder = "") {
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    SCOPED_TRACE("wavebank" + shown);
    BankRun l = run_bank(dir / "linux", false, args);
    BankRun w = run_bank(dir / "windows", true, args);
    EXPECT_EQ(l.status, status) << l.err;
    EXPECT_EQ(w.status, l.status) << w.err;
    EXPECT_EQ(w.out, l.out);
    EXPECT_EQ(w.err, l.err);
    trees_alike(dir, near_folder);
    // The next step starts from the same files on both sides, so that a
    // difference shows at the verb that makes it.
    std::string sync = "rm -rf " + quoted(dir / "windows") + " && cp -R " + quoted(dir / "linux") + " " +
                       quoted(dir / "windows");
    ASSERT_EQ(system(sync.c_str()), 0);
}

// What each build left in its folder, "linux" and "windows", must be the
// same files, byte for byte (files under `near_folder` value for value,
// 1 apart at most).
void trees_alike(const ScopedTempDir& dir, const std::string& near_folder) {
    std::map<std::string, std::string> lt = tree(dir / "linux"), wt = tree(dir / "windows");
    for (const auto& f : lt) {
        auto at = wt.find(f.first);
        if (at == wt.end()) {
            ADD_FAILURE() << f.first << ": made by Linux, not by Windows";
        } else if (!near_folder.empty() && f.first.rfind(near_folder + "/", 0) == 0) {
            std::vector<long> a = values_of(f.second), b = values_of(at->second);
            ASSERT_EQ(a.size(), b.size()) << f.first;
            for (size_t i = 0; i < a.size(); ++i)
                EXPECT_LE(labs(a[i] - b[i]), 1) << f.first << ": value " << i;
        } else if (at->second != f.second) {
            size_t i = 0;
            while (i < f.second.size() && i < at->second.size() && f.second[i] == at->second[i]) ++i;
            ADD_FAILURE() << f.first << ": differs from byte " << i << " (" << f.second.size() << " bytes on Linux, "
                          << at->second.size() << " on Windows)";
        }
    }
    for (const auto& f : wt)
        if (!lt.count(f.first)) ADD_FAILURE() << f.first << ": made by Windows, not by Linux";
}

TEST(WindowsBank, EveryVerbGivesTheLinuxBytes) {
    std::string needs = bank_needs();
    if (!needs.empty()) GTEST_SKIP() << needs;
    ScopedTempDir dir;
    make_inputs(dir);
    const std::string bank = "Bänke/Ω";
    // Vorbis is decoded in floating point, through an inverse MDCT whose
    // factors libvorbis computes with cos() and sin(): mingw-w64's cos(pi/2)
    // is not glibc's (x87 fcos), and a handful of values come out 1 apart.
    both_alike(dir, {"import", "-o", "Ogg", "--frame-size", "1024", "Wellenförmen/tri.ogg"}, 0, "Ogg");
    const std::vector<std::vector<std::string>> steps = {
        {"import", "-o", bank, "Wellenförmen/saw.wav", "Wellenförmen/sine.flac"},
        {"import", "-o", "Kurz", "-n", "256", "--normalize", "bank", "--remove-dc", "Wellenförmen/saw.wav",
         "Wellenförmen/sine.flac"},
        {"check", "Ogg"},
        {"check", bank},
        {"plot", bank, "-o", "plot.svg"},
        {"plot", bank, "-o", "spectrum.svg", "--spectrum"},
        {"header", bank, "-o", "wellen.h", "--namespace", "klang", "--depfile", "wellen.d"},
        {"plot", "Ogg", "-o", "ogg.svg", "--spectrum"},
        {"header", "Ogg", "--const"},
        {"header", bank, "-o", "Wellenförmen/wellen.hpp", "--levels", "--namespace", "klang"},
        {"levels", bank, "-o", "Wellenförmen/levels.cpp", "--namespace", "klang", "--depfile", "Wellenförmen/levels.d"},
        {"levels", "Ogg", "-o", "ogg-levels.cpp", "--compact"},
        {"render", bank, "-o", "render.wav", "--seconds", "0.5", "--note", "45,69", "saw", "sine"},
        {"render", bank, "-o", "compact.wav", "--compact", "--seconds", "0.25", "--note", "21,108", "sine"},
        {"render", "Ogg", "-o", "ogg.wav", "--rate", "22050", "--note", "60", "tri_2"},
        {"render", "Ogg", "-o", "ogg-sweep.wav", "--seconds", "0.25", "--note", "48,84", "--position", "0:1.5", "tri"},
        {"export", bank, "-o", "export.wav"},
        {"export", "Kurz", "--each", "Einzeln", "--float"},
        {"export", "Ogg", "-o", "ogg-export.wav", "--float"},
        {"export", "Ogg", "--each", "Ogg-Tabelle"},
    };
    for (const auto& args : steps) both_alike(dir, args, 0);
}

// Refusals and recovery: each leaves the folder as Linux's leaves it.
TEST(WindowsBank, RefusalsAndRecoveryAsOnLinux) {
    std::string needs = bank_needs();
    if (!needs.empty()) GTEST_SKIP() << needs;
    struct Case {
        const char* title;
        std::function<void(const std::string& dir)> before;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"waves of another length are refused without --replace", nullptr,
         {"import", "-o", "Bänk", "-n", "256", "Wellenförmen/sine.flac"}, 1},
        {"a stale staging folder of a killed import is removed",
         [](const std::string& d) {
             ASSERT_EQ(mkdir((d + "/.Neu.wavebank-new").c_str(), 0755), 0);
             ASSERT_EQ(mkdir((d + "/.Neu.wavebank-new/Neu").c_str(), 0755), 0);
             write_file(d + "/.Neu.wavebank-new/Neu/half.h", "1, 2,");
         },
         {"import", "-o", "Neu", "Wellenförmen/saw.wav"}, 0},
        {"a header written into the bank itself, named another way",
         nullptr, {"header", "Bänk", "-o", "./Wellenförmen/../Bänk/waves.h"}, 1},
        {"a missing input", nullptr, {"import", "-o", "Fehlt", "Wellenförmen/fehlt.wav"}, 1},
        {"a folder given as the render's output", nullptr,
         {"render", "Bänk", "-o", "Wellenförmen", "--note", "60", "saw"}, 1},
        {"a bank replaced by --replace", nullptr,
         {"import", "-o", "Bänk", "-n", "256", "--replace", "Wellenförmen/sine.flac"}, 0},
        {"levels written at the journal's name", nullptr, {"levels", "Bänk", "-o", ".wavetab-journal"}, 1},
        {"levels written into the bank it is made from", nullptr, {"levels", "Bänk", "-o", "Bänk/ebenen.h"}, 1},
        {"levels whose dependency file is its source", nullptr,
         {"levels", "Bänk", "-o", "l.cpp", "--depfile", "./l.cpp"}, 2},
        {"a header with levels written at a kept file's name", nullptr,
         {"header", "Bänk", "--levels", "-o", "Wellenförmen/.wavetab-0.old"}, 1},
        {"a compact render written at a new file's name", nullptr,
         {"render", "Bänk", "--compact", "-o", ".wavetab-0", "--note", "60", "saw"}, 1},
        {"a journal in the bank replacing a file outside it from a planted kept file",
         [](const std::string& d) {
             write_file(d + "/victim.txt", "precious\n");
             write_file(d + "/Bänk/.wavetab-journal", whole_journal({{'R', "../victim.txt"}}));
             write_file(d + "/Bänk/.wavetab-0.old", "planted\n");
         },
         {"levels", "Bänk", "-o", "l.cpp"}, 1},
        {"a journal in the output folder naming the folder and its parent",
         [](const std::string& d) {
             ASSERT_EQ(mkdir((d + "/Aus").c_str(), 0755), 0);
             write_file(d + "/Aus/.wavetab-journal", whole_journal({{'C', "."}, {'R', ".."}}));
         },
         {"header", "Bänk", "--levels", "-o", "Aus/b.hpp"}, 1},
        {"a done file in the output folder naming an absolute path",
         [](const std::string& d) {
             ASSERT_EQ(mkdir((d + "/Aus").c_str(), 0755), 0);
             write_file(d + "/Aus/.wavetab-done", whole_journal({{'R', "/victim.txt"}}));
         },
         {"render", "Bänk", "--compact", "-o", "Aus/n.wav", "--note", "60", "--seconds", "0.01", "saw"}, 1},
        {"a journal naming a file of ours",
         [](const std::string& d) {
             write_file(d + "/Bänk/.wavetab-journal", whole_journal({{'R', ".wavetab-done"}}));
             write_file(d + "/Bänk/.wavetab-0.old", "planted\n");
         },
         {"levels", "Bänk", "--compact", "-o", "l.cpp"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        make_inputs(dir);
        both_alike(dir, {"import", "-o", "Bänk", "Wellenförmen/saw.wav"}, 0);
        if (c.before) {
            c.before(dir / "linux");
            c.before(dir / "windows");
        }
        both_alike(dir, c.args, c.status);
    }
}

// Names that only Windows reads as more than a name of the folder, in a
// journal planted in the bank: wavebank.exe refuses it, saying what to do,
// and changes nothing in the folder or beside it. (On Linux they are plain
// names, so there is nothing to compare with.)
TEST(WindowsBank, JournalNamingAWindowsPathIsRefused) {
    std::string needs = bank_needs();
    if (!needs.empty()) GTEST_SKIP() << needs;
    for (const char* name : {"..\\victim.txt", "Bänk\\..\\..\\victim.txt", "C:victim.txt", "CON", "nul.txt",
                             "victim.txt."}) {
        SCOPED_TRACE(name);
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / "windows").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "windows/Bänk").c_str(), 0755), 0);
        write_file(dir / "windows/victim.txt", "precious\n");
        write_file(dir / "windows/Bänk/saw.h", "1, 2, 3, 4,\n");
        write_file(dir / "windows/Bänk/.wavetab-journal", whole_journal({{'R', name}}));
        write_file(dir / "windows/Bänk/.wavetab-0.old", "planted\n");
        std::map<std::string, std::string> before = tree(dir / "windows");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"levels", "Bänk", "-o", "l.cpp"}, {"check", "Bänk"},
              {"header", "Bänk", "--levels", "-o", "b.hpp"}}) {
            BankRun r = run_bank(dir / "windows", true, args);
            EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
            EXPECT_NE(r.err.find("wavebank: Bänk: .wavetab-journal: names "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("look at it, then remove it by hand"), std::string::npos) << r.err;
            EXPECT_EQ(tree(dir / "windows"), before) << args[0];
        }
    }
}

// Paths written with backslashes, as Windows users and its shell write
// them, part folders as '/' does: the same steps, given with '/' to the
// Linux build and with '\' to wavebank.exe, leave the same files (the
// messages show each path as given). The import makes a missing folder,
// staged beside it.
TEST(WindowsBank, BackslashesPartPathsAsSlashesDo) {
    std::string needs = bank_needs();
    if (!needs.empty()) GTEST_SKIP() << needs;
    ScopedTempDir dir;
    make_inputs(dir);
    struct Step {
        std::vector<std::string> args;  // with '/', which the Windows run gets as '\'
        int status;
    } steps[] = {
        {{"import", "-o", "Neu/Bank", "Wellenförmen/saw.wav", "Wellenförmen/sine.flac"}, 0},
        {{"levels", "Neu/Bank", "-o", "Wellenförmen/l.cpp", "--compact"}, 0},
        {{"header", "Neu/Bank", "-o", "Wellenförmen/b.hpp", "--levels"}, 0},
        {{"render", "Neu/Bank", "-o", "Wellenförmen/n.wav", "--note", "60", "--seconds", "0.01", "saw"}, 0},
        {{"export", "Neu/Bank", "-o", "Wellenförmen/t.wav"}, 0},
        {{"levels", "Neu/Bank", "-o", "Neu/Bank/l.h"}, 1},
        {{"levels", "Neu/Bank", "-o", "Wellenförmen/.wavetab-journal"}, 1},
    };
    for (const Step& s : steps) {
        std::vector<std::string> back = s.args;
        std::string shown;
        for (std::string& a : back) {
            shown += " " + a;
            // The bank as the sources name it stays as given: they show it.
            if (&a != &back[1] || back[0] == "import")
                for (char& c : a)
                    if (c == '/') c = '\\';
        }
        SCOPED_TRACE("wavebank" + shown);
        BankRun l = run_bank(dir / "linux", false, s.args);
        BankRun w = run_bank(dir / "windows", true, back);
        EXPECT_EQ(l.status, s.status) << l.err;
        EXPECT_EQ(w.status, l.status) << w.err;
        trees_alike(dir, "");
    }
}

}  // namespace
