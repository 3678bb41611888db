// Real faults: each failing run must exit 255, say what and why in one line,
// and leave the folder exactly as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"
#include "journal_writer.h"

#ifndef WAVETAB_LAYER
#error "the build defines WAVETAB_LAYER, the platform layer of the wavetab under test"
#endif

namespace {

// The cases count system calls, and the layers make different ones: the
// Linux layer writes each file unnamed (O_TMPFILE, which a case may refuse)
// and names it with a linkat before it is placed, where the portable layer
// names it from the start, so that its first linkat keeps a previous file.
const bool unnamed_files = std::string(WAVETAB_LAYER) == "linux";
const char* const keep_first = unnamed_files ? "3" : "1";
const char* const every_keep = unnamed_files ? "3+2" : "1+";

const std::string previous_waves = "short waves[] = {\r\n#include \"OLD.H\"\r\n0 };";
const std::string previous_names = "static char *wavenames[] = {\r\n\"old\",\r\n\"noise\" };";

using Folder = std::map<std::string, std::string>;  // file name -> bytes

Folder snapshot(const std::string& dir) {
    Folder f;
    for (const std::string& name : list_dir(dir)) {
        struct stat st;
        lstat((dir + "/" + name).c_str(), &st);
        f[name] = S_ISREG(st.st_mode) ? read_file(dir + "/" + name) : "<not a file>";
    }
    return f;
}

void wave_files(const ScopedTempDir& dir, int n) {
    for (int i = 0; i < n; ++i) write_file(dir / ("wave" + std::to_string(1000 + i) + ".h"), "");
}

// The folder and all in it made over to the unprivileged user, with the
// folder's own mode set last.
void for_nobody(const ScopedTempDir& dir, mode_t folder_mode) {
    for (const std::string& name : list_dir(dir.path())) give_to_nobody(dir / name);
    give_to_nobody(dir.path());
    chmod(dir.path().c_str(), folder_mode);
}

std::vector<std::string> strace(const std::string& inject) {
    return {"strace", "-qq", "-o", "/dev/null", "-e", "inject=" + inject};
}

std::vector<std::string> strace2(const std::string& inject, const std::string& also) {
    std::vector<std::string> v = strace(inject);
    v.insert(v.end(), {"-e", "inject=" + also});
    return v;
}

std::vector<std::string> strace3(const std::string& a, const std::string& b, const std::string& c) {
    std::vector<std::string> v = strace2(a, b);
    v.insert(v.end(), {"-e", "inject=" + c});
    return v;
}

// The number of the first call of `syscall` that concerns `path_part`,
// counted as strace's `when=` counts, taken from a traced run of the setup.
int call_number(const std::function<void(const ScopedTempDir&)>& setup,
                const std::string& syscall, const std::string& path_part,
                const std::vector<std::string>& also = {}) {
    ScopedTempDir dir, log;
    setup(dir);
    RunOptions o;
    o.prefix = {"strace", "-qq", "-y", "-o", log / "trace", "-e", "trace=" + syscall};
    o.prefix.insert(o.prefix.end(), also.begin(), also.end());
    run_wavetab(dir.path(), o);
    std::string trace = read_file(log / "trace");
    int n = 0;
    for (size_t pos = 0; pos < trace.size();) {
        size_t end = trace.find('\n', pos);
        if (end == std::string::npos) end = trace.size();
        if (trace.compare(pos, syscall.size() + 1, syscall + "(") == 0) {
            ++n;
            if (trace.substr(pos, end - pos).find(path_part) != std::string::npos) return n;
        }
        pos = end + 1;
    }
    return -1;
}

struct FailureCase {
    std::string title;
    std::function<void(const ScopedTempDir&)> setup;  // after the previous outputs are made
    RunOptions options;
    std::string message;  // all of standard error
    bool previous_outputs = true;
    bool unnamed_only = false;  // about the naming of unnamed files
};

void check_failure(const FailureCase& c) {
    SCOPED_TRACE(c.title);
    if (c.unnamed_only && !unnamed_files) return;
    if (!c.options.prefix.empty() && c.options.prefix[0] == "strace" && !have_tool("strace"))
        GTEST_SKIP() << c.title << ": needs strace (apt-get install strace)";
    if (c.options.as_nobody)
        if (std::string why = nobody_cannot_run(); !why.empty()) GTEST_SKIP() << c.title << ": " << why;
    ScopedTempDir dir;
    if (c.previous_outputs) {
        write_file(dir / "waves.cpp", previous_waves);
        write_file(dir / "wavename.inc", previous_names);
    }
    c.setup(dir);
    // The folder's own mode may be what the case is about: the snapshot
    // opens it for a moment, as a user who is not root must.
    struct stat st;
    stat(dir.path().c_str(), &st);
    chmod(dir.path().c_str(), 0755);
    Folder before = snapshot(dir.path());
    chmod(dir.path().c_str(), st.st_mode & 07777);
    RunResult r = run_wavetab(dir.path(), c.options);
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(snapshot(dir.path()), before) << "the folder changed";
}

RunOptions with(std::vector<std::string> prefix) {
    RunOptions o;
    o.prefix = std::move(prefix);
    return o;
}

RunOptions nobody() {
    RunOptions o;
    o.as_nobody = true;
    return o;
}

RunOptions file_size_limit(long bytes) {
    RunOptions o;
    o.file_size_limit = bytes;
    return o;
}

TEST(Failure, RefusedFolders) {
    const std::string bad_name_reason =
        ": name cannot be written into C++ source (it holds a double quote, backslash or "
        "control character)\n";
    const FailureCase cases[] = {
        {"501 wave files", [](const ScopedTempDir& d) { wave_files(d, 501); }, {},
         "wavetab: .: more than 500 wave files\n"},
        {"a double quote", [](const ScopedTempDir& d) { write_file(d / "a\"b.h", ""); }, {},
         "wavetab: a\"b.h" + bad_name_reason},
        {"a backslash", [](const ScopedTempDir& d) { write_file(d / "a\\b.h", ""); }, {},
         "wavetab: a\\\\b.h" + bad_name_reason},
        {"a line break that would inject source",
         [](const ScopedTempDir& d) { write_file(d / "x.h\"\nint injected;\n#include \"y.h", ""); },
         {}, "wavetab: x.h\"\\x0aint injected;\\x0a#include \"y.h" + bad_name_reason},
        {"a delete byte among good names",
         [](const ScopedTempDir& d) {
             wave_files(d, 3);
             write_file(d / "del\x7f.H", "");
         },
         {}, "wavetab: del\\x7f.H" + bad_name_reason},
        {"a trigraph, which older compilers replace",
         [](const ScopedTempDir& d) { write_file(d / "a?\?=b.h", ""); }, {},
         "wavetab: a?\?=b.h: name cannot be written into C++ source (it holds a trigraph, which "
         "older compilers replace)\n"},
        {"two files of one wave name",
         [](const ScopedTempDir& d) {
             write_file(d / "Saw.h", "");
             write_file(d / "bell.h", "");
             write_file(d / "saw.v2.h", "");
         },
         {}, "wavetab: saw.v2.h: same wave name as Saw.h\n"},
        {"a wave file named like the last entry",
         [](const ScopedTempDir& d) {
             wave_files(d, 2);
             write_file(d / "NOISE.H", "");
         },
         {}, "wavetab: NOISE.H: the wave name \"noise\" is the table's last entry, which has no wave file\n"},
        {"a folder that cannot be listed", [](const ScopedTempDir& d) { for_nobody(d, 0300); },
         nobody(), "wavetab: .: Permission denied\n"},
        {"a listing that fails midway",
         [](const ScopedTempDir& d) { wave_files(d, 3); },
         with(strace("getdents64:error=EIO:when=2")), "wavetab: .: Input/output error\n"},
    };
    for (const FailureCase& c : cases) check_failure(c);
}

TEST(Failure, OutputsThatCannotBeWrittenOrPutInPlace) {
    auto three_waves = [](const ScopedTempDir& d) { wave_files(d, 3); };
    const FailureCase cases[] = {
        {"a read-only folder", [](const ScopedTempDir& d) { wave_files(d, 2); for_nobody(d, 0555); },
         nobody(), "wavetab: waves.cpp: Permission denied\n"},
        {"a file-size limit that only waves.cpp passes", three_waves, file_size_limit(70),
         "wavetab: waves.cpp: File too large\n"},
        {"a file-size limit that both pass", three_waves, file_size_limit(10),
         "wavetab: waves.cpp: File too large\n"},
        {"a file-size limit that the journal does not pass (no wave file)",
         [](const ScopedTempDir&) {}, file_size_limit(30),
         "wavetab: waves.cpp: File too large\n"},
        {"a full disk for the journal", three_waves, with(strace("write:error=ENOSPC:when=1")),
         "wavetab: waves.cpp: No space left on device\n"},
        {"a full disk for waves.cpp", three_waves, with(strace("write:error=ENOSPC:when=2")),
         "wavetab: waves.cpp: No space left on device\n"},
        {"a full disk for wavename.inc", three_waves, with(strace("write:error=ENOSPC:when=3")),
         "wavetab: wavename.inc: No space left on device\n"},
        {"a directory at waves.cpp",
         [](const ScopedTempDir& d) {
             mkdir((d / "waves.cpp").c_str(), 0755);
             write_file(d / "waves.cpp/keep", "x");
             wave_files(d, 1);
         },
         {}, "wavetab: waves.cpp: Is a directory\n", false},
        {"a directory at wavename.inc: waves.cpp is put back",
         [](const ScopedTempDir& d) {
             unlink((d / "wavename.inc").c_str());
             mkdir((d / "wavename.inc").c_str(), 0755);
             wave_files(d, 1);
         },
         {}, "wavetab: wavename.inc: Is a directory\n"},
        {"a directory at wavename.inc and no earlier waves.cpp",
         [](const ScopedTempDir& d) {
             mkdir((d / "wavename.inc").c_str(), 0755);
             wave_files(d, 1);
         },
         {}, "wavetab: wavename.inc: Is a directory\n", false},
        {"the disk cannot flush the journal", three_waves, with(strace("fsync:error=EIO:when=1")),
         "wavetab: waves.cpp: Input/output error\n"},
        {"the disk cannot flush waves.cpp", three_waves, with(strace("fsync:error=EIO:when=2")),
         "wavetab: waves.cpp: Input/output error\n"},
        {"the disk cannot flush wavename.inc", three_waves, with(strace("fsync:error=EIO:when=3")),
         "wavetab: wavename.inc: Input/output error\n"},
        {"the disk cannot flush the folder before the placing", three_waves,
         with(strace("fsync:error=EIO:when=4")), "wavetab: .: Input/output error\n"},
        {"the disk cannot flush the folder once the pair is placed: put back", three_waves,
         with(strace("fsync:error=EIO:when=5")), "wavetab: .: Input/output error\n"},
        {"no unnamed files, and a full disk for wavename.inc", three_waves,
         with(strace2("openat:error=EOPNOTSUPP:when=4+2", "write:error=ENOSPC:when=3")),
         "wavetab: wavename.inc: No space left on device\n", true, true},
        {"the journal cannot be given a name", three_waves,
         with(strace("linkat:error=EMLINK:when=1")),
         "wavetab: waves.cpp: Too many links\n", true, true},
        {"the unnamed file cannot be given a name", three_waves,
         with(strace("linkat:error=EMLINK:when=2")),
         "wavetab: waves.cpp: Too many links\n", true, true},
        {"the previous waves.cpp cannot be kept", three_waves,
         with(strace(std::string("linkat:error=ENOSPC:when=") + keep_first)),
         "wavetab: waves.cpp: No space left on device\n"},
        {"the first rename fails", three_waves, with(strace("renameat:error=EIO:when=1")),
         "wavetab: waves.cpp: Input/output error\n"},
        {"the second rename fails: waves.cpp is put back", three_waves,
         with(strace("renameat:error=EIO:when=2")),
         "wavetab: wavename.inc: Input/output error\n"},
        {"the journal cannot be marked done: both put back", three_waves,
         with(strace("renameat:error=EIO:when=3")),
         "wavetab: waves.cpp: Input/output error\n"},
        {"the second rename fails with no earlier outputs", three_waves,
         with(strace("renameat:error=EPERM:when=2")),
         "wavetab: wavename.inc: Operation not permitted\n", false},
        {"no second links: copies kept, waves.cpp put back", three_waves,
         with(strace2(std::string("linkat:error=EPERM:when=") + every_keep, "renameat:error=EIO:when=4")),
         "wavetab: wavename.inc: Input/output error\n"},
    };
    for (const FailureCase& c : cases) check_failure(c);
}

// File systems that refuse a second link to a file (some network and FAT
// ones) keep each previous output as a copy instead.
TEST(Failure, LinksRefusedStillReplace) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    ScopedTempDir dir;
    write_file(dir / "waves.cpp", previous_waves);
    write_file(dir / "wavename.inc", previous_names);
    write_file(dir / "B.H", "");
    RunResult r = run_wavetab(dir.path(), with(strace(std::string("linkat:error=EPERM:when=") + every_keep)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "waves.cpp"), "short waves[] = {\r\n#include \"B.H\"\r\n0 };");
    EXPECT_EQ(read_file(dir / "wavename.inc"), "static char *wavenames[] = {\r\n\"b\",\r\n\"noise\" };");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"B.H", "wavename.inc", "waves.cpp"}));
}

// A link planted where the copy is made is never written through: the copy
// goes into a file of its own, as root and as the user who owns the folder.
TEST(Failure, LinkPlantedWhereACopyGoesIsNotWrittenThrough) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    for (bool as_nobody : {false, true}) {
        if (as_nobody && !running_as_root()) continue;
        if (as_nobody)
            if (std::string why = nobody_cannot_run(); !why.empty()) GTEST_SKIP() << why;
        SCOPED_TRACE(as_nobody ? "as nobody" : "as this user");
        ScopedTempDir root;
        std::string dir = root / "bank";
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        write_file(root / "victim.txt", "precious\n");
        write_file(dir + "/waves.cpp", previous_waves);
        write_file(dir + "/wavename.inc", previous_names);
        write_file(dir + "/B.H", "");
        for (const char* part : {"/.wavetab-0.old.part", "/.wavetab-1.old.part"})
            ASSERT_EQ(symlink("../victim.txt", (dir + part).c_str()), 0);
        if (as_nobody) {
            for (const std::string& name : list_dir(root.path())) give_to_nobody(root / name);
            for (const std::string& name : list_dir(dir)) give_to_nobody(dir + "/" + name);
        }
        RunOptions o = with(strace(std::string("linkat:error=EPERM:when=") + every_keep));
        o.as_nobody = as_nobody;
        RunResult r = run_wavetab(dir, o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(root / "victim.txt"), "precious\n");
        EXPECT_EQ(read_file(dir + "/waves.cpp"), "short waves[] = {\r\n#include \"B.H\"\r\n0 };");
        EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"B.H", "wavename.inc", "waves.cpp"}));
    }
}

// Where unnamed files are refused, each output is written under a name and
// closed before it is placed: that close is checked too.
TEST(Failure, CloseFailsOnEitherOutput) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    std::vector<std::string> no_unnamed = {"-e", "trace=close,openat"};
    if (unnamed_files) no_unnamed.insert(no_unnamed.end(), {"-e", "inject=openat:error=EOPNOTSUPP:when=2+2"});
    const char* const hidden[] = {".wavetab-0>", ".wavetab-1>"};
    for (const char* file : {"waves.cpp", "wavename.inc"}) {
        auto setup = [](const ScopedTempDir& d) { wave_files(d, 2); };
        int n = call_number(setup, "close", hidden[file[4] == 'n'], no_unnamed);
        ASSERT_GT(n, 0) << "no close of the temporary file for " << file;
        RunOptions o = with(strace("close:error=EIO:when=" + std::to_string(n)));
        o.prefix.insert(o.prefix.end(), no_unnamed.begin(), no_unnamed.end());
        check_failure({std::string("close fails for ") + file, setup, o,
                       std::string("wavetab: ") + file + ": Input/output error\n"});
    }
}

TEST(Failure, StandardStreamsDoNotConcernTheFiles) {
    struct Case {
        const char* title;
        Stream out, err;
    } cases[] = {
        {"standard output closed", Stream::closed, Stream::captured},
        {"standard output full", Stream::dev_full, Stream::captured},
        {"standard output a pipe nobody reads", Stream::broken_pipe, Stream::captured},
        {"both closed", Stream::closed, Stream::closed},
        {"standard error closed", Stream::captured, Stream::closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        write_file(dir / "SINE.H", "");
        write_file(dir / "bell.h", "");
        RunOptions o;
        o.out = c.out;
        o.err = c.err;
        RunResult r = run_wavetab(dir.path(), o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(read_file(dir / "waves.cpp"),
                  "short waves[] = {\r\n#include \"SINE.H\"\r\n#include \"bell.h\"\r\n0 };");
        EXPECT_EQ(read_file(dir / "wavename.inc"),
                  "static char *wavenames[] = {\r\n\"sine\",\r\n\"bell\",\r\n\"noise\" };");
        EXPECT_EQ(list_dir(dir.path()),
                  (std::vector<std::string>{"SINE.H", "bell.h", "wavename.inc", "waves.cpp"}));
    }
}

TEST(Failure, ClosedStandardErrorStillFailsCleanly) {
    ScopedTempDir dir;
    write_file(dir / "waves.cpp", previous_waves);
    wave_files(dir, 1);
    write_file(dir / "q\".h", "");
    Folder before = snapshot(dir.path());
    for (Stream out : {Stream::captured, Stream::closed}) {
        RunOptions o;
        o.out = out;
        o.err = Stream::closed;
        EXPECT_EQ(run_wavetab(dir.path(), o).status, 255);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A signal that would end the process arrives while the outputs are being
// placed, the previous waves.cpp kept aside: the run goes on to place both,
// then ends by the signal without reporting success; the pair stays whole
// and no temporary file is left.
TEST(Failure, InterruptedWhileWriting) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPWR}) {
        SCOPED_TRACE(strsignal(sig));
        ScopedTempDir dir;
        write_file(dir / "waves.cpp", previous_waves);
        write_file(dir / "wavename.inc", previous_names);
        wave_files(dir, 2);
        RunOptions o;
        o.prefix = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=linkat",
                    "-e", "inject=linkat:delay_enter=400000:when=2"};
        o.send_signal = sig;
        o.signal_after_us = 150000;
        RunResult r = run_wavetab(dir.path(), o);
        EXPECT_TRUE(r.signaled_child) << "the signal never reached wavetab";
        std::string waves = read_file(dir / "waves.cpp"), names = read_file(dir / "wavename.inc");
        bool old_pair = waves == previous_waves && names == previous_names;
        bool new_pair = waves.find("wave1000.h") != std::string::npos &&
                        names.find("\"wave1001\",") != std::string::npos;
        EXPECT_TRUE(new_pair && !old_pair) << waves << "\n" << names;
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(r.out, "") << "a run ended by a signal reports no success";
        EXPECT_EQ(list_dir(dir.path()),
                  (std::vector<std::string>{"wave1000.h", "wave1001.h", "wavename.inc", "waves.cpp"}));
    }
}

// When a placed output cannot be put back either, its previous file is the
// only copy: it stays under its hidden name, the message says where, and the
// journal stays with it, so that the next run puts it back before it lists.
TEST(Failure, PreviousFileKeptWhenItCannotBePutBack) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    ScopedTempDir dir;
    write_file(dir / "waves.cpp", previous_waves);
    write_file(dir / "wavename.inc", previous_names);
    write_file(dir / "B.H", "");
    RunResult r = run_wavetab(dir.path(), with(strace("renameat:error=EIO:when=2+")));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "wavetab: waves.cpp: Input/output error; the previous file is kept as "
                     ".wavetab-0.old until the next run puts it back\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{".wavetab-0.old", ".wavetab-journal", "B.H",
                                                              "wavename.inc", "waves.cpp"}));
    EXPECT_EQ(read_file(dir / ".wavetab-0.old"), previous_waves);
    EXPECT_EQ(read_file(dir / "wavename.inc"), previous_names);

    // Listed by a run that writes elsewhere, the folder is first put back.
    ScopedTempDir elsewhere;
    RunResult next = run_wavetab(dir.path(), [&] {
        RunOptions o;
        o.args = {"-o", elsewhere.path()};
        return o;
    }());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"B.H", "wavename.inc", "waves.cpp"}));
    EXPECT_EQ(read_file(dir / "waves.cpp"), previous_waves);
    EXPECT_EQ(read_file(dir / "wavename.inc"), previous_names);
}

// A folder that a killed run left half changed is listed only once it is
// put back. A user who may not write there cannot: the run refuses, says
// what to do, and leaves both folders as they were. A run killed once its
// set was whole leaves only a done file and the kept previous files: such a
// user lists that set as it stands.
TEST(Failure, UnfinishedFolderThatCannotBePutBack) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    if (std::string why = nobody_cannot_run(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* killed_at;
        const char* left;  // the file of ours the kill leaves
        int status;
        std::string err;
        std::vector<std::string> written;
    } cases[] = {
        {"renameat:signal=KILL:when=2", ".wavetab-journal", 255,
         "wavetab: .: cannot undo the unfinished change of a stopped run (Permission "
         "denied); run wavetab or wavebank import there as a user who may write to it\n",
         {}},
        {"unlinkat:signal=KILL:when=1", ".wavetab-done", 0, "", {"wavename.inc", "waves.cpp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        ScopedTempDir bank, out;
        write_file(bank / "waves.cpp", previous_waves);
        write_file(bank / "wavename.inc", previous_names);
        wave_files(bank, 2);
        RunResult killed = run_wavetab(bank.path(), with(strace(c.killed_at)));
        ASSERT_EQ(killed.signal, SIGKILL);
        std::vector<std::string> ours;
        for (const std::string& name : list_dir(bank.path()))
            if (name == ".wavetab-journal" || name == ".wavetab-done") ours.push_back(name);
        ASSERT_EQ(ours, std::vector<std::string>{c.left});
        Folder before = snapshot(bank.path());
        // Root may write anywhere: it runs as another user, to whom the folder
        // is as read-only as it is to a user who does not own it.
        RunOptions o;
        if (running_as_root()) {
            give_to_nobody(out.path());
            o = nobody();
        } else {
            chmod(bank.path().c_str(), 0555);
        }
        o.args = {"-o", out.path()};
        RunResult r = run_wavetab(bank.path(), o);
        chmod(bank.path().c_str(), 0755);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.status == 0 ? "\r\n2 files\r\n" : "");
        EXPECT_EQ(snapshot(bank.path()), before);
        EXPECT_EQ(list_dir(out.path()), c.written);
    }
}

// A folder that is only listed (-o elsewhere) on a file system that takes
// no lock is listed as it is, as before it could be mended; one that holds
// a journal is not, and a folder written needs its lock.
TEST(Failure, FolderThatTakesNoLock) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    struct Case {
        const char* title;
        bool elsewhere, journal;
        int status;
    } cases[] = {
        {"listed only", true, false, 0},
        {"listed only, with a journal", true, true, 255},
        {"listed and written", false, false, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir bank, out;
        wave_files(bank, 2);
        if (c.journal) write_file(bank / ".wavetab-journal", "");
        RunOptions o = with(strace("flock:error=ENOLCK:when=1"));
        if (c.elsewhere) o.args = {"-o", out.path()};
        RunResult r = run_wavetab(bank.path(), o);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.status == 0 ? "" : "wavetab: .: No locks available\n");
        EXPECT_EQ(exists((c.elsewhere ? out.path() : bank.path()) + "/waves.cpp"), c.status == 0);
    }
}

// A power cut before the journal reached the disk leaves it cut short, or
// empty: nothing was placed after it, so the next run only removes the
// files of ours, whatever they hold, and leaves every other file alone.
TEST(Failure, JournalCutShortByAPowerCut) {
    // Empty, its magic line alone, or cut in its sum line before the checksum.
    const std::string whole = whole_journal({{'R', "waves.cpp"}, {'R', "wavename.inc"}});
    const std::string journal = whole.substr(0, whole.size() - 9);
    for (size_t cut : {size_t{0}, size_t{18}, journal.size()}) {
        SCOPED_TRACE(cut);
        ScopedTempDir bank, elsewhere;
        write_file(bank / "waves.cpp", previous_waves);
        write_file(bank / "wavename.inc", previous_names);
        wave_files(bank, 2);
        write_file(bank / ".waves.cpp.123.0", "an older version's leftover, not ours");
        Folder before = snapshot(bank.path());
        write_file(bank / ".wavetab-journal", journal.substr(0, cut));
        write_file(bank / ".wavetab-0", "half a new waves.cpp");
        write_file(bank / ".wavetab-1.old.part", "half a copy");
        RunOptions o;
        o.args = {"-o", elsewhere.path()};
        RunResult r = run_wavetab(bank.path(), o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(snapshot(bank.path()), before);
    }
}

// Every output reaches the disk, and the journal that can undo them with its
// name, before any of them is put in place; the pair is on the disk before
// the journal is marked done: a power cut then leaves the old pair or the
// new one, never an empty file.
TEST(Failure, FlushedBeforePlaced) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    ScopedTempDir dir, log;
    wave_files(dir, 2);
    RunOptions o;
    o.prefix = {"strace", "-qq", "-o", log / "trace", "-e", "trace=write,fsync,renameat,linkat"};
    write_file(dir / "waves.cpp", previous_waves);  // kept by a link, where wavename.inc is new
    ASSERT_EQ(run_wavetab(dir.path(), o).status, 0);
    std::string order;
    std::istringstream trace(read_file(log / "trace"));
    for (std::string line; std::getline(trace, line);)
        if (line.rfind("write(1", 0) != 0) order += line.substr(0, line.find('(')) + " ";
    if (unnamed_files)
        EXPECT_EQ(order,
                  "write write write fsync fsync fsync linkat fsync "  // journal, pair, journal's name
                  "linkat linkat renameat linkat renameat "             // waves.cpp kept, then placed
                  "renameat fsync ");                                   // done, on the disk
    else
        EXPECT_EQ(order,
                  "write write write fsync fsync fsync fsync "  // journal, pair, the names
                  "linkat renameat renameat "                    // waves.cpp kept, then placed
                  "renameat fsync ");                            // done, on the disk
}

// Two runs in one folder while a wave file goes: the slower one is held up
// between its two placements. Each must leave a pair made from one listing.
TEST(Failure, OverlappingRunsLeaveAMatchingPair) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    ScopedTempDir dir;
    for (const char* n : {"a.h", "b.h", "c.h"}) write_file(dir / n, "");
    RunResult slow;
    std::thread first([&] {
        slow = run_wavetab(dir.path(), with(strace("renameat:delay_enter=800000:when=2")));
    });
    usleep(300000);
    unlink((dir / "b.h").c_str());
    RunResult fast = run_wavetab(dir.path());
    first.join();
    EXPECT_EQ(slow.status, 0) << slow.err;
    EXPECT_EQ(fast.status, 0) << fast.err;
    EXPECT_EQ(read_file(dir / "waves.cpp"),
              "short waves[] = {\r\n#include \"a.h\"\r\n#include \"c.h\"\r\n0 };");
    EXPECT_EQ(read_file(dir / "wavename.inc"),
              "static char *wavenames[] = {\r\n\"a\",\r\n\"c\",\r\n\"noise\" };");
}

// What one folder holds, our hidden files left out, and those apart.
struct Seen {
    Folder visible;
    std::vector<std::string> ours;
};

Seen look(const std::string& dir) {
    Seen seen;
    for (auto& [name, bytes] : snapshot(dir)) {
        if (name.rfind(".wavetab-", 0) == 0)
            seen.ours.push_back(name);
        else
            seen.visible[name] = bytes;
    }
    return seen;
}

// SIGKILL, which no program can hold off, at every step a run takes on the
// disk: each call of each of these, in turn. The next run that
// lists the folder, even one that writes elsewhere, leaves exactly one of
// the two pairs and nothing of ours.
TEST(Failure, KilledAtEveryStep) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    auto prepare = [](const ScopedTempDir& d) {
        write_file(d / "waves.cpp", previous_waves);
        write_file(d / "wavename.inc", previous_names);
        wave_files(d, 3);
    };
    Folder old_set, new_set;
    {
        ScopedTempDir d;
        prepare(d);
        old_set = snapshot(d.path());
        ASSERT_EQ(run_wavetab(d.path()).status, 0);
        new_set = snapshot(d.path());
    }
    // Also where a second link is refused and each previous file is kept
    // as a copy, which a kill can cut short.
    struct Setting {
        const char* title;
        std::vector<std::string> calls;
        std::vector<std::string> also;
    } settings[] = {
        {"", {"openat", "write", "fsync", "linkat", "renameat", "unlinkat"}, {}},
        {"copies: ", {"openat", "write", "fsync", "renameat"}, {"-e", std::string("inject=linkat:error=EPERM:when=") + every_keep}},
    };
    int kills = 0;
    for (const Setting& setting : settings)
    for (const std::string& call : setting.calls) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(setting.title + call + " " + std::to_string(k));
            ScopedTempDir dir, elsewhere;
            prepare(dir);
            RunOptions killing = with(strace(call + ":signal=KILL:when=" + std::to_string(k)));
            killing.prefix.insert(killing.prefix.end(), setting.also.begin(), setting.also.end());
            RunResult r = run_wavetab(dir.path(), killing);
            if (r.signal != SIGKILL) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(snapshot(dir.path()), new_set);
                break;
            }
            ++kills;
            // Between two placements the folder is mixed, and the journal
            // that mends it stands beside.
            Seen after_kill = look(dir.path());
            if (after_kill.visible != old_set && after_kill.visible != new_set)
                EXPECT_NE(std::find(after_kill.ours.begin(), after_kill.ours.end(), ".wavetab-journal"),
                          after_kill.ours.end());
            RunOptions o;
            o.args = {"-o", elsewhere.path()};
            RunResult next = run_wavetab(dir.path(), o);
            EXPECT_EQ(next.status, 0) << next.err;
            Seen recovered = look(dir.path());
            EXPECT_EQ(recovered.ours, std::vector<std::string>{});
            EXPECT_TRUE(recovered.visible == old_set || recovered.visible == new_set);
            // A run stopped before its pair was marked done is undone.
            if (!after_kill.ours.empty() && std::find(after_kill.ours.begin(), after_kill.ours.end(),
                                                      ".wavetab-done") == after_kill.ours.end())
                EXPECT_EQ(recovered.visible, old_set);
        }
    }
    RecordProperty("kills", kills);
    EXPECT_GT(kills, 20);
}

// Killed at random moments, also while the folder is being listed and the
// tables made, a run leaves at worst files of ours, which the next run
// clears; any pair whose halves come from two runs is mended by it.
TEST(Failure, KilledAtRandomMoments) {
    ScopedTempDir dir;
    wave_files(dir, 400);
    ASSERT_EQ(run_wavetab(dir.path()).status, 0);
    const std::string whole_waves = read_file(dir / "waves.cpp");
    const std::string whole_names = read_file(dir / "wavename.inc");
    std::mt19937 rng(1213);
    int killed = 0;
    for (int round = 0; round < 60; ++round) {
        RunOptions o;
        o.send_signal = SIGKILL;
        o.signal_after_us = static_cast<int>(rng() % 4000);
        RunResult r = run_wavetab(dir.path(), o);
        killed += r.signal == SIGKILL;
        EXPECT_EQ(read_file(dir / "waves.cpp"), whole_waves);
        EXPECT_EQ(read_file(dir / "wavename.inc"), whole_names);
    }
    EXPECT_GT(killed, 10) << "too few runs were cut off for the loop to mean much";
    RunResult r = run_wavetab(dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "waves.cpp"), whole_waves);
    EXPECT_NE(read_file(dir / "wavename.inc").find("\"wave1399\""), std::string::npos);
    EXPECT_EQ(list_dir(dir.path()).size(), 402u);
}

}  // namespace
