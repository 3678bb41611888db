// The real binary in fresh folders: whole files compared byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"

namespace {

// The two files for wave files already in byte order, written out by hand
// from the format so that the tests do not lean on the generator's code.
std::string waves_for(const std::vector<std::string>& names) {
    // Written by hand as CR LF text. An empty list gives only the opening and "0 };", and there is
    // no line break after the closing.
    std::string s = "short waves[] = {\r\n";
    for (const std::string& n : names) s += "#include \"" + n + "\"\r\n";
    return s + "0 };";
}

std::string names_for(const std::vector<std::string>& wave_names) {
    std::string s = "static char *wavenames[] = {\r\n";
    // Each wave name is quoted and followed by a comma. The fixed "noise" entry ends the array.
    for (const std::string& n : wave_names) s += "\"" + n + "\",\r\n";
    return s + "\"noise\" };";
}

// The console output is a blank line and then the count: count_line(3) is "\r\n3 files\r\n".
std::string count_line(int n) { return "\r\n" + std::to_string(n) + " files\r\n"; }

void expect_tables(const ScopedTempDir& dir, const RunResult& r, const std::string& waves,
                   const std::string& names, int count) {
    // Streaming r.err on a failing status shows the message that said why nothing was written.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, count_line(count));
    EXPECT_EQ(read_file(dir / "waves.cpp"), waves);
    EXPECT_EQ(read_file(dir / "wavename.inc"), names);
}

TEST(Tables, ExactBytesForAFewWaves) {
    struct Case {
        const char* title;
        std::vector<std::string> files;
        std::string waves;
        std::string names;
        int count;
    } cases[] = {
        {"no wave file", {}, "short waves[] = {\r\n0 };",
         "static char *wavenames[] = {\r\n\"noise\" };", 0},
        {"one wave file still says files", {"SINE.H"},
         "short waves[] = {\r\n#include \"SINE.H\"\r\n0 };",
         "static char *wavenames[] = {\r\n\"sine\",\r\n\"noise\" };", 1},
        {"delivered in any order, listed in byte order", {"SINE.H", "BELL.H", "SAW.H"},
         "short waves[] = {\r\n#include \"BELL.H\"\r\n#include \"SAW.H\"\r\n"
         "#include \"SINE.H\"\r\n0 };",
         "static char *wavenames[] = {\r\n\"bell\",\r\n\"saw\",\r\n\"sine\",\r\n\"noise\" };", 3},
    };
    // Each case runs in its own fresh folder, so no case sees an earlier case's files or outputs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        // Only the names matter here; the content is never read into the tables.
        for (const std::string& f : c.files) write_file(dir / f, "1,2,\r\n");
        expect_tables(dir, run_wavetab(dir.path()), c.waves, c.names, c.count);
    }
}

// --const changes the two openings and nothing else: not the include
// lines, the names, the line breaks, the closing lines or the count.
TEST(Tables, ConstChangesOnlyTheOpenings) {
    const std::string const_waves = "extern const short waves[] = {\r\n";
    const std::string const_names = "static const char *const wavenames[] = {\r\n";
    // 250 bytes, and with a three-digit suffix and ".h" each name comes to 255 bytes.
    const std::string longest = std::string(250, 'L');
    struct Case {
        const char* title;
        std::vector<std::string> files;  // in byte order
        std::vector<std::string> wave_names;
    } cases[] = {
        {"no wave file", {}, {}},
        {"a few", {"BELL.H", "SAW.H", "x.y.h"}, {"bell", "saw", "x"}},
        {"the fullest table: every slot, every name of the longest length", {}, {}},
    };
    // 100 + i always has three digits for i from 0 to 499, so names with the same prefix and the
    // same length sort in i order. This fills every one of the 500 slots with a longest name.
    for (int i = 0; i < 500; ++i) {
        std::string n = longest + std::to_string(100 + i);  // 253 bytes, then ".h"
        cases[2].files.push_back(n + ".h");
        std::string lowered(250, 'l');
        // The wave name is the file name lowered and cut at its first dot, so the 'L's become
        // 'l's.
        cases[2].wave_names.push_back(lowered + std::to_string(100 + i));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        for (const std::string& f : c.files) write_file(dir / f, "1,\r\n");
        std::string waves = waves_for(c.files), names = names_for(c.wave_names);
        // Only the first line, up to and including its line break, is swapped, which proves that
        // everything after the opening is identical.
        waves.replace(0, waves.find('\n') + 1, const_waves);
        names.replace(0, names.find('\n') + 1, const_names);
        // Builds the run options with "--const" as the only argument.
        expect_tables(dir, run_wavetab(dir.path(), {{"--const"}}), waves, names,
                      static_cast<int>(c.files.size()));
    }
}

TEST(Tables, ByteOrderWhateverTheCreationOrder) {
    // Byte order throughout. '-' (0x2d) is below '.' (0x2e), which is below '1', so "A-B.H" <
    // "A.H" < "A1.H". 'B' (0x42) is below '_' (0x5f), so "AB.H" < "A_B.H". Upper case comes before
    // lower case, and the UTF-8 lead byte 0xc3 comes after all ASCII.
    const std::vector<std::string> sorted = {"A-B.H", "A.H", "A1.H", "AB.H", "A_B.H",
                                             "B.h", "a_c.h", "b_d.H", "\xc3\xa9.h"};
    const std::vector<std::string> wave_names = {"a-b", "a", "a1", "ab", "a_b",
                                                 "b", "a_c", "b_d", "\xc3\xa9"};
    // Ascending, descending and mixed creation must all give the same files.
    const std::vector<std::vector<int>> creation_orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {4, 0, 7, 2, 8, 1, 6, 3, 5}};
    for (const std::vector<int>& order : creation_orders) {
        ScopedTempDir dir;
        for (int i : order) write_file(dir / sorted[i], "");
        expect_tables(dir, run_wavetab(dir.path()), waves_for(sorted), names_for(wave_names),
                      9);
    }
}

enum class Kind { file, read_only, unreadable, hidden, dir, link_to_file, link_to_dir,
                  dangling_link, link_loop, fifo };

// A failing ASSERT here returns from make only. The test then goes on and fails in its own checks.
void make(const ScopedTempDir& dir, const std::string& name, Kind kind) {
    std::string p = dir / name;
    switch (kind) {
    case Kind::file:
    case Kind::hidden:
        write_file(p, "");
        break;
    case Kind::read_only:
        write_file(p, "");
        chmod(p.c_str(), 0444);
        break;
    case Kind::unreadable:
        write_file(p, "");
        // Mode 0 is still expected to be listed, so the listing judges type and name and never
        // opens the wave files.
        chmod(p.c_str(), 0);
        break;
    case Kind::dir:
        mkdir(p.c_str(), 0755);
        break;
    case Kind::link_to_file:
        // The target is named .wav, so the only .h entry is the link itself.
        write_file(dir / "target.wav", "");
        ASSERT_EQ(symlink("target.wav", p.c_str()), 0);
        break;
    case Kind::link_to_dir:
        mkdir((dir / "target.d").c_str(), 0755);
        ASSERT_EQ(symlink("target.d", p.c_str()), 0);
        break;
    case Kind::dangling_link:
        ASSERT_EQ(symlink("nowhere.h", p.c_str()), 0);
        break;
    case Kind::link_loop:
        // A link to itself, which never resolves to a file.
        ASSERT_EQ(symlink(name.c_str(), p.c_str()), 0);
        break;
    case Kind::fifo:
        ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
        break;
    }
}

TEST(Tables, OnlyOrdinaryFilesNamedDotH) {
    // Skipped when a runner is set for the build under test.
    if (*wavetab_runner)
        GTEST_SKIP() << "links, FIFOs and Unix modes are Linux matters (Windows marks: "
                        "Windows.MarksDecideWhatIsAnOrdinaryFile)";
    struct Case {
        std::string name;
        Kind kind;
        bool listed;
    } cases[] = {
        {"plain.h", Kind::file, true},
        {"UPPER.H", Kind::file, true},
        {"x.y.h", Kind::file, true},
        {"readonly.h", Kind::read_only, true},
        {"unreadable.h", Kind::unreadable, true},
        {"link.h", Kind::link_to_file, true},
        {".hidden.h", Kind::hidden, false},
        {".h", Kind::hidden, false},
        {"dir.h", Kind::dir, false},
        {"linkdir.h", Kind::link_to_dir, false},
        {"dangling.h", Kind::dangling_link, false},
        {"loop.h", Kind::link_loop, false},
        {"fifo.h", Kind::fifo, false},
        {"a.hh", Kind::file, false},
        {"a.hpp", Kind::file, false},
        {"a.h.bak", Kind::file, false},
        {"h", Kind::file, false},
        {"a", Kind::file, false},
        {"ah", Kind::file, false},
        {"a.c", Kind::file, false},
    };
    ScopedTempDir dir;
    for (const Case& c : cases) make(dir, c.name, c.kind);
    RunResult r = run_wavetab(dir.path());
    // "UPPER.H" sorts before "link.h" because upper-case bytes are lower.
    expect_tables(dir, r, waves_for({"UPPER.H", "link.h", "plain.h", "readonly.h",
                                     "unreadable.h", "x.y.h"}),
                  names_for({"upper", "link", "plain", "readonly", "unreadable", "x"}), 6);
    for (const Case& c : cases) {
        // Searching with the quotes keeps ".h" from matching inside "plain.h" or any other
        // included name.
        bool included = read_file(dir / "waves.cpp").find("\"" + c.name + "\"") != std::string::npos;
        EXPECT_EQ(included, c.listed) << c.name;
    }
}

TEST(Tables, AFolderThatTakesManyReadsToList) {
    ScopedTempDir dir;
    // Up to 39 'x's make names of many lengths, so listing the folder takes many reads. None of
    // these names ends in .h.
    for (int i = 0; i < 6000; ++i)
        write_file(dir / ("other" + std::string(i % 40, 'x') + std::to_string(i) + ".wav"), "");
    for (const char* n : {"zz.h", "A.H", "m.h"}) write_file(dir / n, "");
    expect_tables(dir, run_wavetab(dir.path()), waves_for({"A.H", "m.h", "zz.h"}),
                  names_for({"a", "m", "zz"}), 3);
}

TEST(Tables, NamesKeptWhole) {
    const std::string longest = std::string(253, 'L') + ".h";  // 255 bytes
    // In byte order: '-' comes before 'L', and the 'L' run comes before "Lower" because 'L' (0x4c)
    // is below 'o' (0x6f). Lowering touches ASCII letters only, so the UTF-8 note bytes stay.
    const std::vector<std::string> sorted = {"-~_9.H", longest, "Lower_Case-1.H",
                                             "with space.h", "\xe2\x99\xaa" "Note.h"};
    ScopedTempDir dir;
    for (const std::string& n : sorted) write_file(dir / n, "");
    expect_tables(dir, run_wavetab(dir.path()), waves_for(sorted),
                  names_for({"-~_9", std::string(253, 'l'), "lower_case-1", "with space",
                             "\xe2\x99\xaa" "note"}),
                  5);
}

TEST(Tables, ExactlyFiveHundred) {
    ScopedTempDir dir;
    std::vector<std::string> names, wave_names;
    for (int i = 0; i < 500; ++i) {
        // 1000 + i always has four digits, so byte order equals numeric order.
        std::string base = "W" + std::to_string(1000 + i);
        names.push_back(base + ".H");
        wave_names.push_back("w" + std::to_string(1000 + i));
    }
    // Written in descending order, so every insert lands at the front of the table.
    for (int i = 499; i >= 0; --i) write_file(dir / names[i], "");
    expect_tables(dir, run_wavetab(dir.path()), waves_for(names), names_for(wave_names), 500);
}

TEST(Run, ReplacesEarlierOutputsWholeAndLeavesNothingElse) {
    ScopedTempDir dir;
    // Files far larger than the new text prove the outputs are replaced whole and not just
    // overwritten at the start.
    write_file(dir / "waves.cpp", std::string(100000, 'x'));
    write_file(dir / "wavename.inc", std::string(100000, 'y'));
    write_file(dir / "saw.h", "");
    expect_tables(dir, run_wavetab(dir.path()), waves_for({"saw.h"}), names_for({"saw"}), 1);
    // No temporary or other extra file is left in the folder.
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"saw.h", "wavename.inc", "waves.cpp"}));
}

// What arguments do is the options table's business (options_test.cpp).
TEST(Run, RunsRepeatable) {
    ScopedTempDir dir;
    write_file(dir / "b.h", "");
    write_file(dir / "A.H", "");
    RunResult first = run_wavetab(dir.path());
    std::string waves = read_file(dir / "waves.cpp"), names = read_file(dir / "wavename.inc");
    // Each rerun lists a folder that holds the earlier outputs. They do not end in .h, so they
    // never enter the table and the bytes stay the same.
    for (int i = 0; i < 3; ++i) expect_tables(dir, run_wavetab(dir.path()), waves, names, 2);
    EXPECT_EQ(first.out, count_line(2));
}

TEST(Run, OutputsGetTheModeOfAPlainCreate) {
    if (*wavetab_runner) GTEST_SKIP() << "umask is a Unix matter; under Wine the server sets modes";
    ScopedTempDir dir;
    write_file(dir / "a.h", "");
    for (mode_t mask : {022, 077, 002}) {
        // Restored right after each run, so the test process keeps its own mask. For example, 022
        // gives 0644, 077 gives 0600 and 002 gives 0664.
        mode_t old = umask(mask);
        RunResult r = run_wavetab(dir.path());
        umask(old);
        ASSERT_EQ(r.status, 0);
        for (const char* f : {"waves.cpp", "wavename.inc"}) {
            struct stat st;
            ASSERT_EQ(stat((dir / f).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << f << " umask " << mask;
        }
    }
}

}  // namespace
