// A folder someone else filled: a journal, a done file or a link planted at a
// name of ours must never make either program act outside that folder, nor
// hold it, nor let it report success over what it did not do.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bank_run.h"
#include "helpers.h"
#include "journal_writer.h"

namespace {

std::map<std::string, std::string> outside_of(const std::string& root, const std::string& folder) {
    std::map<std::string, std::string> all;
    tree_snapshot(root, "", &all);
    std::map<std::string, std::string> rest;
    for (const auto& kv : all)
        if (kv.first.compare(0, folder.size() + 2, "/" + folder + "/") != 0) rest.insert(kv);
    return rest;
}

// What is planted at the names of ours in the folder a run reads or writes.
struct Plant {
    const char* what;
    // Given the scratch root and the planted folder, makes the files.
    void (*make)(const std::string& root, const std::string& dir);
};

void put(const std::string& dir, const std::string& name, const std::string& bytes) {
    write_file(dir + "/" + name, bytes);
}

const Plant plants[] = {
    {"a journal creating a name two folders up",
     [](const std::string&, const std::string& dir) {
         put(dir, ".wavetab-journal", whole_journal({{'C', "../../victim.txt"}}));
     }},
    {"a journal replacing a file two folders up from a planted kept file",
     [](const std::string&, const std::string& dir) {
         put(dir, ".wavetab-journal", whole_journal({{'R', "../../victim.txt"}}));
         put(dir, ".wavetab-0.old", "planted\n");
     }},
    {"a journal naming an absolute path",
     [](const std::string& root, const std::string& dir) {
         put(dir, ".wavetab-journal", whole_journal({{'C', root + "/victim.txt"}}));
     }},
    {"a journal reaching through a linked subfolder",
     [](const std::string& root, const std::string& dir) {
         ASSERT_EQ(symlink((root + "/outside").c_str(), (dir + "/sub").c_str()), 0);
         put(dir, ".wavetab-journal", whole_journal({{'D', "sub/kept.txt"}}));
         put(dir, ".wavetab-0.old", "planted\n");
     }},
    {"a journal naming the folder itself and its parent",
     [](const std::string&, const std::string& dir) {
         put(dir, ".wavetab-journal", whole_journal({{'C', "."}, {'R', ".."}}));
     }},
    {"a journal naming a file of ours",
     [](const std::string&, const std::string& dir) {
         put(dir, ".wavetab-journal", whole_journal({{'R', ".wavetab-done"}}));
         put(dir, ".wavetab-0.old", "planted\n");
     }},
    {"a journal of thousands of entries",
     [](const std::string&, const std::string& dir) {
         std::vector<JournalEntry> many;
         for (int k = 0; k < 3000; ++k) many.push_back({'C', "wave" + std::to_string(k) + ".h"});
         put(dir, ".wavetab-journal", whole_journal(many));
     }},
    {"a done file naming a file two folders up",
     [](const std::string&, const std::string& dir) {
         put(dir, ".wavetab-done", whole_journal({{'R', "../../victim.txt"}}));
     }},
    {"a FIFO at the journal's name",
     [](const std::string&, const std::string& dir) {
         ASSERT_EQ(mkfifo((dir + "/.wavetab-journal").c_str(), 0666), 0);
     }},
    {"a FIFO at the done file's name",
     [](const std::string&, const std::string& dir) {
         ASSERT_EQ(mkfifo((dir + "/.wavetab-done").c_str(), 0666), 0);
     }},
    {"a folder at the journal's name",
     [](const std::string&, const std::string& dir) {
         ASSERT_EQ(mkdir((dir + "/.wavetab-journal").c_str(), 0777), 0);
     }},
    {"a link at the journal's name to a journal outside",
     [](const std::string& root, const std::string& dir) {
         put(root + "/outside", "journal", whole_journal({{'C', "saw.h"}}));
         ASSERT_EQ(symlink((root + "/outside/journal").c_str(), (dir + "/.wavetab-journal").c_str()), 0);
     }},
    {"a link at the done file's name to an endless device",
     [](const std::string&, const std::string& dir) {
         ASSERT_EQ(symlink("/dev/zero", (dir + "/.wavetab-done").c_str()), 0);
     }},
    // What undoing would move into place, or clear, is no file a run of
    // ours kept: the journal beside it cannot be undone.
    {"a folder at a kept file's name beside a journal",
     [](const std::string&, const std::string& dir) {
         put(dir, ".wavetab-journal", whole_journal({{'R', "waves.cpp"}}));
         ASSERT_EQ(mkdir((dir + "/.wavetab-0.old").c_str(), 0777), 0);
     }},
    {"a folder at a new file's name beside a journal",
     [](const std::string&, const std::string& dir) {
         put(dir, ".wavetab-journal", whole_journal({{'C', "waves.cpp"}}));
         ASSERT_EQ(mkdir((dir + "/.wavetab-0").c_str(), 0777), 0);
     }},
    {"a link at a kept file's name beside a journal",
     [](const std::string& root, const std::string& dir) {
         put(dir, ".wavetab-journal", whole_journal({{'R', "waves.cpp"}}));
         ASSERT_EQ(symlink((root + "/victim.txt").c_str(), (dir + "/.wavetab-0.old").c_str()), 0);
     }},
    {"a FIFO at a kept file's name beside a done file",
     [](const std::string&, const std::string& dir) {
         put(dir, ".wavetab-done", whole_journal({{'R', "waves.cpp"}}));
         ASSERT_EQ(mkfifo((dir + "/.wavetab-0.old").c_str(), 0666), 0);
     }},
};

// A run of one of the programs, and which folder of the scratch tree it
// reads or writes (where the plant goes).
struct Verb {
    const char* what;
    const char* folder;  // "bank" or "out", under proj/
    const char* program;
    std::vector<std::string> args;  // run from the scratch root
};

const std::vector<Verb>& verbs() {
    static const std::vector<Verb> v = {
        {"wavetab lists", "bank", WAVETAB_BINARY, {"-C", "proj/bank", "-o", "proj/out"}},
        {"wavetab writes", "out", WAVETAB_BINARY, {"-C", "proj/bank", "-o", "proj/out"}},
        {"wavetab lists and writes", "bank", WAVETAB_BINARY, {"-C", "proj/bank"}},
        {"import", "bank", WAVEBANK_BINARY, {"import", "-q", "--replace", "-n", "64", "-o", "proj/bank", "audio"}},
        {"header writes", "out", WAVEBANK_BINARY, {"header", "proj/bank", "-o", "proj/out/bank.hpp"}},
        {"header reads", "bank", WAVEBANK_BINARY, {"header", "proj/bank", "-o", "proj/out/bank.hpp"}},
        {"render", "out", WAVEBANK_BINARY, {"render", "proj/bank", "-o", "proj/out/n.wav", "--note", "69", "--seconds", "0.01", "saw"}},
        {"export", "out", WAVEBANK_BINARY, {"export", "proj/bank", "-o", "proj/out/bank.wav"}},
        {"plot", "out", WAVEBANK_BINARY, {"plot", "proj/bank", "-o", "proj/out/bank.svg"}},
        {"check", "bank", WAVEBANK_BINARY, {"check", "proj/bank"}},
    };
    return v;
}

void make_tree(const ScopedTempDir& root) {
    write_file(root / "victim.txt", "precious\n");
    ASSERT_EQ(mkdir((root / "outside").c_str(), 0777), 0);
    write_file(root / "outside/kept.txt", "kept\n");
    ASSERT_EQ(mkdir((root / "proj").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root / "proj/bank").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root / "proj/out").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root / "audio").c_str(), 0777), 0);
    std::vector<short> saw(64);
    std::string text;
    for (int i = 0; i < 64; ++i) {
        saw[static_cast<size_t>(i)] = static_cast<short>(-32000 + i * 1000);
        text += std::to_string(saw[static_cast<size_t>(i)]) + ",\n";
    }
    write_file(root / "proj/bank/saw.h", text);
    write_file(root / "proj/bank/sine.h", text);
    write_cycle_wav(root / "audio/saw.wav", saw);
}

}  // namespace

// Every plant against every run that reads or writes the planted folder,
// as root and as a user who owns the tree: nothing outside that folder
// changes, nothing in it changes, no run waits, and each says what stands
// there and what to do.
TEST(Hostile, PlantedFilesOfOursNeverReachOutside) {
    std::vector<bool> users = {false};
    if (running_as_root() && have_tool("setpriv")) users.push_back(true);
    // That user runs the programs where it can reach them, or copies.
    std::map<std::string, std::string> nobody_program;
    std::string why;  // why the runs as that user are left out
    if (users.size() > 1)
        for (const Verb& verb : verbs())
            if (why.empty() && nobody_program[verb.program].empty())
                nobody_program[verb.program] = program_for_nobody(verb.program, &why);
    if (!why.empty()) users.pop_back();
    for (bool as_nobody : users) {
        for (const Plant& plant : plants) {
            for (const Verb& verb : verbs()) {
                SCOPED_TRACE(std::string(plant.what) + ", " + verb.what + (as_nobody ? ", as nobody" : ""));
                ScopedTempDir root;
                make_tree(root);
                std::string planted = std::string("proj/") + verb.folder;
                plant.make(root.path(), root / planted);
                if (HasFatalFailure()) return;
                if (as_nobody) give_to_nobody(root.path());
                std::map<std::string, std::string> before_all;
                tree_snapshot(root.path(), "", &before_all);

                std::string command;
                if (as_nobody)
                    for (const std::string& word : as_nobody_prefix()) command += word + " ";
                // A run that waits on a FIFO is stopped, and fails the case.
                command += "timeout -s KILL 20 " +
                           shell_quoted(as_nobody ? nobody_program[verb.program] : std::string(verb.program));
                for (const std::string& a : verb.args) command += " " + shell_quoted(a);
                BankRun r = run_program(root.path(), "sh", {"-c", command});

                EXPECT_NE(r.status, 0) << r.out << r.err;
                EXPECT_NE(r.status, 137) << "the run waited until it was killed";
                EXPECT_NE((r.out + r.err).find("look at it, then remove it by hand"), std::string::npos)
                    << r.out << r.err;
                std::map<std::string, std::string> after_all;
                tree_snapshot(root.path(), "", &after_all);
                EXPECT_EQ(after_all, before_all) << "a refused run changed the tree";
                EXPECT_EQ(read_file(root / "victim.txt"), "precious\n");
            }
        }
    }
    if (!why.empty()) GTEST_SKIP() << "as this user only: " << why;
}

namespace {

// `program args...` run in `cwd` as user `uid` (root as itself), stopped
// should it wait.
BankRun run_as(unsigned uid, const std::string& cwd, const std::string& program,
               const std::vector<std::string>& args, const std::string& groups = "") {
    std::string command;
    // Another user runs our programs from where that user can reach them,
    // named directly or handed to strace.
    auto reachable = [&](const std::string& path, std::string* out) {
        *out = path;
        if (uid == 0 || (path != WAVETAB_BINARY && path != WAVEBANK_BINARY)) return true;
        std::string why;
        *out = program_for_nobody(path, &why);
        return !out->empty();
    };
    if (uid != 0) {
        std::string id = std::to_string(uid);
        command = "setpriv --reuid=" + id + " --regid=" + id +
                  (groups.empty() ? std::string(" --clear-groups ") : " --groups=" + groups + " ");
    }
    std::string word;
    BankRun unreachable;
    unreachable.err = "cannot reach " + program + " as uid " + std::to_string(uid);
    if (!reachable(program, &word)) return unreachable;
    command += "timeout -s KILL 20 " + shell_quoted(word);
    for (const std::string& a : args) {
        if (!reachable(a, &word)) return unreachable;
        command += " " + shell_quoted(word);
    }
    return run_program(cwd, "sh", {"-c", command});
}

void own(const std::string& path, unsigned uid, unsigned gid) {
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
}

}  // namespace

// In a sticky folder (as /tmp) a user may remove or replace only entries
// they own, unless they own the folder. A journal and kept file one user
// planted there must not make another user's run, which only lists the
// folder, remove or replace that user's files; a journal whose owner could
// have done all it says directly is recovered as any.
TEST(Hostile, StickyFolderJournalDoesNoMoreThanItsPlanter) {
    if (!running_as_root() || !have_tool("setpriv")) GTEST_SKIP() << "needs root and setpriv to act as two users";
    if (!nobody_cannot_run().empty()) GTEST_SKIP() << nobody_cannot_run();
    const struct {
        const char* what;
        unsigned planter;  // owns the journal and the kept file
        unsigned victim;   // owns the files it names
        unsigned folder;   // owns the sticky folder
        unsigned runner;   // runs the programs
        bool refused;
        // A done file rather than a journal, beside a kept file of the
        // victim's that clearing it would remove.
        bool done;
    } cases[] = {
        {"a user's journal against root's files", 65534, 0, 0, 0, true, false},
        {"a user's journal against another user's files", 65533, 65534, 0, 65534, true, false},
        {"the journal of the folder's owner", 65534, 0, 65534, 0, false, false},
        {"root's journal against a user's files", 0, 65534, 0, 0, false, false},
        {"a user's journal against that user's files", 65534, 65534, 0, 0, false, false},
        {"a user's done file against root's kept file", 65534, 0, 0, 0, true, true},
        {"the done file of the folder's owner", 65534, 0, 65534, 0, false, true},
    };
    const std::vector<Verb> runs = {
        {"wavetab lists", "", WAVETAB_BINARY, {"-C", "shared", "-o", "build"}},
        {"check", "", WAVEBANK_BINARY, {"check", "shared"}},
        {"header reads", "", WAVEBANK_BINARY, {"header", "shared", "-o", "build/bank.hpp"}},
    };
    for (const auto& c : cases) {
        for (const Verb& verb : runs) {
            // A journal that is recovered is gone after the first run.
            if (!c.refused && verb.program != std::string(WAVETAB_BINARY)) continue;
            SCOPED_TRACE(std::string(c.what) + ", " + verb.what);
            ScopedTempDir root;
            std::string shared = root / "shared", build = root / "build";
            ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
            ASSERT_EQ(mkdir(build.c_str(), 0755), 0);
            write_file(shared + "/w0.h", "0, 1, 2,\n");
            write_file(shared + "/notes.txt", "notes\n");
            const std::string planted = c.done ? ".wavetab-done" : ".wavetab-journal";
            put(shared, planted, whole_journal({{'R', "notes.txt"}, {'C', "w0.h"}}));
            put(shared, ".wavetab-0.old", "planted\n");
            for (const char* n : {"/w0.h", "/notes.txt"}) own(shared + n, c.victim, c.victim);
            own(shared + "/" + planted, c.planter, c.planter);
            own(shared + "/.wavetab-0.old", c.done ? c.victim : c.planter, c.done ? c.victim : c.planter);
            own(build, c.runner, c.runner);
            own(shared, c.folder, c.folder);
            ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
            if (HasFatalFailure()) return;
            std::map<std::string, std::string> before;
            tree_snapshot(shared, "", &before);

            BankRun r = run_as(c.runner, root.path(), verb.program, verb.args);

            std::map<std::string, std::string> after;
            tree_snapshot(shared, "", &after);
            if (c.refused) {
                EXPECT_NE(r.status, 0) << r.out << r.err;
                EXPECT_NE(r.err.find(planted + ": its owner may not change " +
                                     (c.done ? ".wavetab-0.old" : "notes.txt") +
                                     " in this sticky folder, so no run of ours left it; nothing was changed"),
                          std::string::npos)
                    << r.err;
                EXPECT_EQ(after, before) << "a refused journal changed the folder";
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                // Undone, or for a done file, cleared.
                std::map<std::string, std::string> mended = {{"/notes.txt", "planted\n"}};
                if (c.done) mended = {{"/notes.txt", "notes\n"}, {"/w0.h", "0, 1, 2,\n"}};
                EXPECT_EQ(after, mended);
            }
        }
    }
}

// A user's own run killed in a folder shared with a group (setgid and
// sticky, as such folders are made) is recovered by that user's next run,
// and by root's, even when those only list the folder.
TEST(Hostile, OwnRunKilledInAGroupsStickyFolderIsRecovered) {
    if (!running_as_root() || !have_tool("setpriv") || !have_tool("strace"))
        GTEST_SKIP() << "needs root, setpriv and strace to act as a user of a group";
    if (!nobody_cannot_run().empty()) GTEST_SKIP() << nobody_cannot_run();
    const unsigned user = 65534, group = 4242;
    for (unsigned recoverer : {user, 0u}) {
        SCOPED_TRACE("recovered by uid " + std::to_string(recoverer));
        ScopedTempDir root;
        std::string shared = root / "shared", out = root / "out";
        ASSERT_EQ(mkdir(shared.c_str(), 0770), 0);
        ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
        own(shared, 0, group);
        ASSERT_EQ(chmod(shared.c_str(), 03770), 0);
        ASSERT_EQ(chmod(out.c_str(), 0777), 0);
        for (const char* n : {"/a.h", "/b.h"}) {
            write_file(shared + n, "1, 2,\n");
            own(shared + n, user, user);
        }
        BankRun first = run_as(user, root.path(), WAVETAB_BINARY, {"-C", "shared"}, std::to_string(group));
        ASSERT_EQ(first.status, 0) << first.err;
        write_file(shared + "/c.h", "3, 4,\n");
        own(shared + "/c.h", user, user);
        std::map<std::string, std::string> old_set;
        tree_snapshot(shared, "", &old_set);
        // Killed between placing its two files: the folder holds a mixed
        // pair and the journal that mends it.
        BankRun killed = run_as(user, root.path(), "strace",
                                {"-qq", "-o", "/dev/null", "-e", "inject=renameat:signal=KILL:when=2",
                                 WAVETAB_BINARY, "-C", "shared"},
                                std::to_string(group));
        ASSERT_NE(killed.status, 0);
        ASSERT_TRUE(exists(shared + "/.wavetab-journal")) << killed.err;

        BankRun next = run_as(recoverer, root.path(), WAVETAB_BINARY, {"-C", "shared", "-o", "out"},
                              std::to_string(group));
        EXPECT_EQ(next.status, 0) << next.err;
        std::map<std::string, std::string> recovered;
        tree_snapshot(shared, "", &recovered);
        EXPECT_EQ(recovered, old_set);
    }
}

// Anything but a file at a name a writer's set takes (its new file, the
// previous one kept): no run of ours made it, so every writer refuses
// before it changes anything, root too, and says so; so do the verbs that
// read a bank, which check would refuse.
TEST(Hostile, NonFilesAtTheSetsNamesAreRefused) {
    const struct {
        const char* what;
        const char* name;
        int (*make)(const std::string& path, const std::string& root);
    } plants[] = {
        {"a folder", ".wavetab-0", [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0777); }},
        {"a folder", ".wavetab-0.old", [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0777); }},
        {"a FIFO", ".wavetab-0", [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0666); }},
        {"a link", ".wavetab-0.old",
         [](const std::string& p, const std::string& root) { return symlink((root + "/victim.txt").c_str(), p.c_str()); }},
    };
    const std::vector<Verb> writers = {
        {"wavetab writes", "out", WAVETAB_BINARY, {"-C", "proj/bank", "-o", "proj/out"}},
        {"import", "bank", WAVEBANK_BINARY, {"import", "-q", "--replace", "-n", "64", "-o", "proj/bank", "audio"}},
        {"header writes", "out", WAVEBANK_BINARY, {"header", "proj/bank", "-o", "proj/out/bank.hpp"}},
        {"render", "out", WAVEBANK_BINARY, {"render", "proj/bank", "-o", "proj/out/n.wav", "--note", "69", "--seconds", "0.01", "saw"}},
        {"export", "out", WAVEBANK_BINARY, {"export", "proj/bank", "-o", "proj/out/bank.wav"}},
        // What the next writer refuses, a bank's readers refuse with it.
        {"check", "bank", WAVEBANK_BINARY, {"check", "proj/bank"}},
        {"header reads", "bank", WAVEBANK_BINARY, {"header", "proj/bank", "-o", "proj/out/bank.hpp"}},
    };
    for (const auto& plant : plants) {
        for (const Verb& verb : writers) {
            ScopedTempDir root;
            make_tree(root);
            std::string dir = root / (std::string("proj/") + verb.folder);
            ASSERT_EQ(plant.make(dir + "/" + plant.name, root.path()), 0);
            SCOPED_TRACE(std::string(plant.what) + " at " + plant.name + ", " + verb.what);
            std::map<std::string, std::string> before;
            tree_snapshot(root.path(), "", &before);

            BankRun r = run_as(0, root.path(), verb.program, verb.args);

            EXPECT_NE(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.err.find(std::string(plant.name) +
                                 ": not a regular file, so no run of ours made it; nothing was changed"),
                      std::string::npos)
                << r.err;
            std::map<std::string, std::string> after;
            tree_snapshot(root.path(), "", &after);
            EXPECT_EQ(after, before) << "a refused run changed the tree";
        }
    }
}
