// A folder that a run makes is the folder it writes into, however someone
// who may write beside it races the run: each run is slowed after every
// call that makes, opens or renames (strace's delay injection) while a
// process of the test, as root or as another user, swaps in a link to a
// folder of the victim's, or plants one where the run is about to make its
// folder. Whatever the run then does, the victim's folder keeps what it
// held, and the run either made its own folder or failed saying one line.
#include <dirent.h>
#include <grp.h>
#include <math.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bank_run.h"
#include "helpers.h"

namespace {

// A wave file of the length the runs import at: a run that wrote into the
// victim's folder would take it as part of the bank, and with --replace
// take it away.
std::string keep_wave() {
    std::string text;
    for (int i = 0; i < 64; ++i) text += std::to_string(i * 100 - 3200) + ",\n";
    return text;
}
const std::string keep_text = keep_wave();

void write_cycle(const std::string& path, int length, double amplitude) {
    std::vector<short> values;
    for (int i = 0; i < length; ++i)
        values.push_back(static_cast<short>(lround(amplitude * sin(2 * M_PI * i / length))));
    write_cycle_wav(path, values);
}

// Every entry under `root`, as tree_snapshot keys it.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> all;
    tree_snapshot(root, "", &all);
    return all;
}

// Whether the attacker got a link into `parent`, so that the case tested
// a run that met one.
bool holds_a_link(const std::string& parent) {
    for (const std::string& name : list_dir(parent)) {
        struct stat st;
        if (lstat((parent + "/" + name).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

bool is_folder_not_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class Attack {
    swap,   // a new folder at a watched name is moved aside, a link to the victim put in its place
    plant,  // a link to the victim is put at the watched name whenever nothing is there
};

// A process, as root or as user 65534, that attacks `parent` until it is
// killed: it watches every hidden entry (`name` empty) or the entry `name`.
class Attacker {
public:
    Attacker(Attack how, const std::string& parent, const std::string& name, const std::string& victim,
             bool as_nobody) {
        pid_ = fork();
        if (pid_ != 0) return;
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        for (unsigned long n = 0;; ++n) {
            std::vector<std::string> names;
            if (how == Attack::plant) {
                names.push_back(name);
            } else if (DIR* d = opendir(parent.c_str())) {
                while (dirent* e = readdir(d)) {
                    std::string at = e->d_name;
                    if (at == "." || at == "..") continue;
                    if (name.empty() ? at[0] == '.' : at == name) names.push_back(at);
                }
                closedir(d);
            }
            for (const std::string& at : names) {
                std::string path = parent + "/" + at;
                struct stat st;
                bool there = lstat(path.c_str(), &st) == 0;
                if (how == Attack::plant) {
                    if (!there) symlink(victim.c_str(), path.c_str());
                } else if (there && S_ISDIR(st.st_mode)) {
                    std::string aside = parent + "/moved-" + std::to_string(n);
                    if (rename(path.c_str(), aside.c_str()) == 0) symlink(victim.c_str(), path.c_str());
                }
            }
        }
    }
    ~Attacker() { stop(); }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

// strace slowing every call that makes, opens or renames a folder, around
// `program` (setpriv too, for a run as user 65534).
std::vector<std::string> slowed(bool as_nobody, std::vector<std::string> args) {
    std::vector<std::string> traced = {"-f", "-qq", "-o", "/dev/null",
                                       "-e", "inject=mkdir,mkdirat,rename,renameat,renameat2:delay_exit=300000",
                                       "-e", "inject=openat:delay_exit=60000"};
    if (as_nobody)
        for (const char* a : {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}) traced.push_back(a);
    traced.push_back(WAVEBANK_BINARY);
    traced.insert(traced.end(), args.begin(), args.end());
    return traced;
}

bool have_tools(std::string* missing) {
    if (!have_tool("strace")) *missing = "needs strace (apt-get install strace)";
    else if (!running_as_root()) *missing = "needs root, to attack as another user";
    else if (!have_tool("setpriv")) *missing = "needs setpriv (apt-get install util-linux)";
    return missing->empty();
}

// The run either did what it was asked, into a folder of its own, or
// failed saying one line; the victim's folder and the inputs are as they
// were.
void expect_contained(const BankRun& r, const std::map<std::string, std::string>& victim_before,
                      const std::string& victim, const std::string& made, size_t files) {
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
    if (r.status == 1) {
        EXPECT_EQ(r.err.compare(0, 10, "wavebank: "), 0) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
        EXPECT_TRUE(is_folder_not_link(made)) << made;
        EXPECT_EQ(list_dir(made).size(), files);
    }
    EXPECT_EQ(snapshot(victim), victim_before) << "the run reached the victim's folder";
}

// The folders an attack plays in, under `root`: `parent`, where the run
// makes its folder (the attacker's own, or root's with the sticky bit);
// `victim`, root's, holding a wave file that no run may reach; and the
// run's own `inputs`.
struct Arena {
    std::string parent, victim, inputs;
};

void make_arena(const ScopedTempDir& root, const std::string& inputs, bool sticky, Arena* a) {
    a->parent = root / "parent";
    a->victim = root / "victim";
    a->inputs = root / inputs;
    ASSERT_EQ(mkdir(a->parent.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(a->victim.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(a->inputs.c_str(), 0755), 0);
    write_file(a->victim + "/keep.h", keep_text);
    if (sticky) ASSERT_EQ(chmod(a->parent.c_str(), 01777), 0);
    else give_to_nobody(a->parent);
}

}  // namespace

// import -o parent/new[/bank], attacked at every step: the staged folder
// swapped for a link as soon as it appears, or a link planted at its name
// for the run to find there. As the attack of the issue (root importing
// into a folder that user 65534 may write into, the victim root's own),
// with --replace, which would also remove the victim's other wave files,
// the importer as user 65534 against its own kind, and root against root.
TEST(Race, ImportIntoANewFolderIsNeverSwappedForALink) {
    std::string missing;
    if (!have_tools(&missing)) GTEST_SKIP() << missing;
    const struct {
        const char* what;
        Attack how;
        bool import_as_nobody, attack_as_nobody, replace;
        const char* parent_mode;  // "owned": the attacker's own folder; "sticky": 1777, root's
        const char* output;       // below parent
    } cases[] = {
        {"swapped, root importing", Attack::swap, false, true, false, "owned", "new"},
        {"swapped, root importing with --replace", Attack::swap, false, true, true, "owned", "new"},
        {"swapped, two levels made", Attack::swap, false, true, true, "owned", "new/bank"},
        {"swapped, nobody importing", Attack::swap, true, true, true, "owned", "new"},
        {"swapped by root", Attack::swap, false, false, true, "owned", "new"},
        {"planted in a sticky folder", Attack::plant, false, true, true, "sticky", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir root;
        Arena a;
        make_arena(root, "src", std::string(c.parent_mode) == "sticky", &a);
        if (HasFatalFailure()) return;
        for (int i = 0; i < 3; ++i)
            write_cycle(a.inputs + "/src_" + std::to_string(i) + ".wav", 64, 9000 + 1000 * i);
        if (c.import_as_nobody) give_to_nobody(a.victim);
        const std::map<std::string, std::string> victim_before = snapshot(a.victim);
        const std::map<std::string, std::string> src_before = snapshot(a.inputs);

        std::vector<std::string> args = {"import", "-q", "-o", a.parent + "/" + c.output};
        if (c.replace) args.push_back("--replace");
        for (int i = 0; i < 3; ++i) args.push_back(a.inputs + "/src_" + std::to_string(i) + ".wav");
        Attacker attacker(c.how, a.parent, c.how == Attack::plant ? ".new.wavebank-new" : "", a.victim,
                          c.attack_as_nobody);
        BankRun r = run_program(root.path(), "strace", slowed(c.import_as_nobody, args));
        attacker.stop();
        EXPECT_TRUE(holds_a_link(a.parent)) << "the attack never happened";
        expect_contained(r, victim_before, a.victim, a.parent + "/" + c.output, 3);
        EXPECT_EQ(snapshot(a.inputs), src_before);
    }
}

// export --each into a folder that is not there yet, attacked the same way:
// the new folder swapped for a link as soon as it appears. (A link the user
// names, there before the run, is followed as any output folder's path is.)
TEST(Race, ExportEachIntoANewFolderIsNeverSwappedForALink) {
    std::string missing;
    if (!have_tools(&missing)) GTEST_SKIP() << missing;
    const struct {
        const char* what;
        Attack how;
        const char* parent_mode;
    } cases[] = {
        {"swapped by user 65534 in a folder of its own", Attack::swap, "owned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir root;
        Arena a;
        make_arena(root, "bank", std::string(c.parent_mode) == "sticky", &a);
        if (HasFatalFailure()) return;
        write_file(a.inputs + "/saw.h", read_file(std::string(WAVETAB_SOURCE_DIR "/examples/waves/saw.h")));
        write_file(a.inputs + "/square.h", read_file(std::string(WAVETAB_SOURCE_DIR "/examples/waves/square.h")));
        const std::map<std::string, std::string> victim_before = snapshot(a.victim);

        Attacker attacker(c.how, a.parent, "out", a.victim, true);
        BankRun r =
            run_program(root.path(), "strace", slowed(false, {"export", a.inputs, "--each", a.parent + "/out"}));
        attacker.stop();
        EXPECT_TRUE(holds_a_link(a.parent)) << "the attack never happened";
        expect_contained(r, victim_before, a.victim, a.parent + "/out", 2);
    }
}

// What stands at the hidden name a new folder is made under before the run
// starts: a link, a file or another user's folder is refused and left as it
// is, never followed or emptied; a folder of the running user's, such as a
// killed import leaves, is cleared and the import made anew.
TEST(Race, WhatStandsAtTheStagedNameBeforeTheRun) {
    if (!running_as_root()) GTEST_SKIP() << "needs root, to plant as another user";
    const struct {
        const char* what;
        void (*make)(const std::string& at, const std::string& victim);
        bool cleared;
    } cases[] = {
        {"a link to a folder", [](const std::string& at, const std::string& victim) {
             ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
         }, false},
        {"a link to nowhere", [](const std::string& at, const std::string& victim) {
             ASSERT_EQ(symlink((victim + "/gone").c_str(), at.c_str()), 0);
         }, false},
        {"a file", [](const std::string& at, const std::string&) { write_file(at, "not ours\n"); }, false},
        {"another user's folder", [](const std::string& at, const std::string&) {
             ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
             write_file(at + "/theirs.h", keep_text);
             give_to_nobody(at + "/theirs.h");
             give_to_nobody(at);
         }, false},
        {"another user's folder within one of ours", [](const std::string& at, const std::string&) {
             ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
             ASSERT_EQ(mkdir((at + "/sub").c_str(), 0755), 0);
             write_file(at + "/sub/theirs.h", keep_text);
             give_to_nobody(at + "/sub");
         }, false},
        {"a stale one of ours, a link inside", [](const std::string& at, const std::string& victim) {
             ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
             ASSERT_EQ(mkdir((at + "/deeper").c_str(), 0755), 0);
             write_file(at + "/deeper/half.h", keep_text);
             ASSERT_EQ(symlink(victim.c_str(), (at + "/deeper/link").c_str()), 0);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir root;
        const std::string parent = root / "parent", victim = root / "victim", at = parent + "/.new.wavebank-new";
        ASSERT_EQ(mkdir(parent.c_str(), 01777), 0);
        ASSERT_EQ(chmod(parent.c_str(), 01777), 0);
        ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
        write_file(victim + "/keep.h", keep_text);
        write_cycle(root / "a.wav", 64, 10000);
        c.make(at, victim);
        if (HasFatalFailure()) return;
        const auto victim_before = snapshot(victim);
        const auto planted = snapshot(parent);
        BankRun r = run_wavebank(root.path(), {"import", "-q", "--replace", "-o", "parent/new", "a.wav"});
        EXPECT_EQ(snapshot(victim), victim_before);
        if (c.cleared) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(list_dir(parent), std::vector<std::string>{"new"});
            EXPECT_EQ(list_dir(parent + "/new"), std::vector<std::string>{"a.h"});
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.compare(0, 10, "wavebank: "), 0) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find("look at it, then remove it by hand"), std::string::npos) << r.err;
            EXPECT_EQ(snapshot(parent), planted);
        }
    }
}

// A new folder whose name takes nearly all of the 255 bytes a name may have
// is made under a hidden name that still fits, and one a killed run left
// under it is cleared by the next import.
TEST(Race, ALongNewFolderNameIsStaged) {
    std::string e_acute = "\xc3\xa9";
    std::string accents;
    for (int i = 0; i < 125; ++i) accents += e_acute;
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"250 bytes", std::string(250, 'n')},
        {"241 bytes, the first that does not fit whole", std::string(241, 'n')},
        {"255 bytes", std::string(255, 'n')},
        {"125 two-byte characters", accents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        write_cycle(dir / "a.wav", 64, 10000);
        write_cycle(dir / "b.wav", 64, 12000);
        ASSERT_EQ(mkdir((dir / "p").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "q").c_str(), 0755), 0);
        BankRun r = run_wavebank(dir.path(), {"import", "-q", "-o", "p/" + c.name, "a.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(list_dir(dir / "p"), std::vector<std::string>{c.name});
        EXPECT_EQ(list_dir(dir / ("p/" + c.name)), std::vector<std::string>{"a.h"});
        if (!have_tool("strace")) continue;
        // Killed just before its folder is put in place: the staged one
        // stays, hidden, and the next import clears it.
        BankRun killed = run_program(dir.path(), "strace",
                                     {"-f", "-qq", "-o", "/dev/null", "-e", "inject=renameat:signal=KILL:when=3",
                                      WAVEBANK_BINARY, "import", "-q", "-o", "q/" + c.name, "a.wav"});
        EXPECT_NE(killed.status, 0);
        std::vector<std::string> left = list_dir(dir / "q");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0][0], '.');
        EXPECT_LE(left[0].size(), 255u);
        r = run_wavebank(dir.path(), {"import", "-q", "-o", "q/" + c.name, "b.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(list_dir(dir / "q"), std::vector<std::string>{c.name});
        EXPECT_EQ(list_dir(dir / ("q/" + c.name)), std::vector<std::string>{"b.h"});
    }
}

// A bank is read from the folder that was listed: swapped for a link to
// another folder of the same file names once the run has opened it (the
// listing slowed by strace), it is still the first folder's waves that the
// run reads, not a mix of one folder's names and another's contents.
TEST(Race, ABankIsReadFromTheFolderItListed) {
    if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
    ScopedTempDir root;
    const std::string bank = root / "bank", other = root / "other";
    ASSERT_EQ(mkdir(bank.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    std::string longer;
    for (int i = 0; i < 128; ++i) longer += std::to_string(i * 50 - 3200) + ",\n";
    for (const char* name : {"a.h", "b.h"}) {
        write_file(bank + "/" + name, keep_text);
        write_file(other + "/" + name, longer);
    }
    BankRun expected = run_wavebank(root.path(), {"check", "bank"});
    ASSERT_EQ(expected.status, 0) << expected.err;

    // Once the run opens the folder, it is moved aside and a link put at
    // its name.
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, bank.c_str(), IN_OPEN), 0);
    pid_t swapper = fork();
    if (swapper == 0) {
        char event[sizeof(inotify_event) + 256];
        if (read(watch, event, sizeof event) > 0 && rename(bank.c_str(), (root / "moved").c_str()) == 0)
            symlink(other.c_str(), bank.c_str());
        _exit(0);
    }
    close(watch);
    BankRun r = run_program(root.path(), "strace", {"-f", "-qq", "-o", "/dev/null", "-e",
                                                    "inject=getdents64,getdents:delay_exit=500000",
                                                    WAVEBANK_BINARY, "check", "bank"});
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    struct stat st;
    ASSERT_EQ(lstat(bank.c_str(), &st), 0);
    ASSERT_TRUE(S_ISLNK(st.st_mode)) << "the folder was not swapped during the run";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
}
