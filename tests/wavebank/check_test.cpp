// wavebank check: the findings of small folders through the real binary,
// the table it prints, and the values it reads against the compiler's.
#include <ctype.h>
#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bank/read_bank.h"
#include "bank/wave_text.h"
#include "bank_run.h"
#include "helpers.h"
#include "bank/loudness.h"
#include "wave_table.h"

namespace {

using namespace std::string_literals;

typedef std::vector<std::pair<std::string, std::string>> Files;

void put_files(const ScopedTempDir& dir, const Files& files) {
    for (const auto& f : files) write_file(dir / f.first, f.second);
}

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

const std::string four = "1, 2, 3, 4,\n";

TEST(Check, FindingsOfSmallFolders) {
    struct Case {
        const char* title;
        Files files;
        int status;
        std::string where;   // the first finding starts "wavebank: <where>: "
        std::string reason;  // and holds this
    } cases[] = {
        {"clean bank", {{"a.h", four}, {"b.h", "-32768, 0, 32767, -1,\n"}}, 0, "", ""},
        {"a comment-bearing but valid file",
         {{"a.h", four},
          {"b.h", "/* made by hand, 4 values */\n1, // one\n2, /* two, three */ 3,\n\t0x4,\r\n"}},
         0, "", ""},
        {"a wave of another length",
         {{"a.h", four}, {"b.h", "1, 2, 3,\n"}, {"c.h", four}}, 1, "b.h",
         "3 values, where most waves of the bank have 4"},
        {"a value out of range", {{"a.h", four}, {"b.h", "1, 2,\n3, 32768,\n"}}, 1, "b.h:2",
         "'32768' is out of range"},
        {"a missing comma", {{"a.h", four}, {"b.h", "1, 2,\n3\n4,\n"}}, 1, "b.h:2",
         "'3' is followed by '4'"},
        {"no comma after the last value", {{"a.h", "1, 2,\n3, 4\n"}}, 1, "a.h:2", "no comma after the last value"},
        {"an expression", {{"a.h", four}, {"b.h", "1, 2,\n3, 2+2,\n"}}, 1, "b.h:2",
         "'2' is followed by '+'"},
        {"a macro", {{"a.h", "1, 2, 3,\nFOUR,\n"}}, 1, "a.h:2", "'FOUR' is a name"},
        {"a leading zero, which the compiler reads as octal", {{"a.h", "1, 2, 3, 010,\n"}}, 1, "a.h:1",
         "read it as octal"},
        {"a backslash that carries a comment over the next value",
         {{"a.h", "1, 2, // the next line is lost \\\n3,\n4,\n"}}, 1, "a.h:1", "carries the comment on"},
        {"a comment never closed", {{"a.h", "1, 2,\n/* 3, 4,\n"}}, 1, "a.h:2", "never closed"},
        {"a byte the compiler refuses", {{"a.h", std::string("1, 2, 3,\n4, \x01\n", 13)}}, 1, "a.h:2",
         "unexpected byte \\x01"},
        {"a file without values", {{"a.h", four}, {"b.h", "// nothing yet\n"}}, 1, "b.h", "holds no values"},
        {"a wave name wavetab refuses", {{"a.h", four}, {"NOISE.H", four}}, 1, "NOISE.H",
         "wavetab refuses the wave name \"noise\""},
        {"an empty folder", {}, 1, ".", "no wave files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        put_files(dir, c.files);
        BankRun r = run_wavebank(dir.path(), {"check"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.where.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            std::string prefix = "wavebank: " + c.where + ": ";
            std::string line = first_line(r.err);
            EXPECT_EQ(line.substr(0, prefix.size()), prefix) << r.err;
            EXPECT_NE(line.find(c.reason), std::string::npos) << r.err;
        }
        // The table has a row for each wave file whatever was found, and
        // says how many findings went to standard error.
        std::vector<std::string> rows = lines_of(r.out);
        size_t findings = lines_of(r.err).size();
        ASSERT_EQ(rows.size(), c.files.size() + 2) << r.out;
        EXPECT_NE(rows.back().find(findings == 0 ? "no finding" : std::to_string(findings) + " finding"),
                  std::string::npos)
            << rows.back();
    }
}

TEST(Check, NamesTheFilesOfTheFolderAsGiven) {
    ScopedTempDir dir;
    ASSERT_EQ(mkdir((dir / "bank").c_str(), 0755), 0);
    write_file(dir / "bank/a.h", "1, 2,\n3 4,\n");
    BankRun r = run_wavebank(dir.path(), {"check", "bank"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(first_line(r.err).substr(0, 22), "wavebank: bank/a.h:2: ");

    r = run_wavebank(dir.path(), {"check", "missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavebank: missing: No such file or directory\n");
    EXPECT_EQ(r.out, "");
}

// Names wavetab takes whose bytes could command a terminal (a C1 control,
// alone or as UTF-8) reach it as \xNN; characters stay as they are.
TEST(Check, NamesReachTheTerminalEscaped) {
    ScopedTempDir dir;
    put_files(dir, {{"caf\xc3\xa9.h", four}, {"x\x9b" "31m.h", four}, {"\xc2\x9b" "2J.h", "1,\n"}});
    BankRun r = run_wavebank(dir.path(), {"check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("caf\xc3\xa9 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("x\\x9b31m "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\\xc2\\x9b2j "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "wavebank: \\xc2\\x9b2J.h: 1 values, where most waves of the bank have 4\n");
    EXPECT_EQ(r.out.find('\x9b'), std::string::npos) << r.out;
}

// wavetab refuses such a folder, and there is no table to look at.
TEST(Check, MoreWaveFilesThanTheTableTakes) {
    ScopedTempDir dir;
    for (int k = 0; k <= table_slots; ++k) write_file(dir / ("w" + std::to_string(k) + ".h"), four);
    BankRun r = run_wavebank(dir.path(), {"check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavebank: .: more than " + std::to_string(table_slots) + " wave files\n");
    EXPECT_EQ(r.out, "");
}

TEST(Check, UsageErrors) {
    ScopedTempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "-x"}, std::vector<std::string>{"check", "a", "b"}}) {
        BankRun r = run_wavebank(dir.path(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: wavebank check"), std::string::npos) << r.err;
    }
}

// Each row: index, wave name, values, min, max and DC from the file's own
// values, and the notes import would give the same wave.
TEST(Check, TableRowsInTableOrder) {
    std::vector<std::pair<std::string, std::vector<int>>> waves = {
        {"b.h", {32767, 20000, -5000, -32768}},  // after SAW.H: lower case sorts later
        {"SAW.H", {-32000, -16000, 0, 16000}},
        {"Quiet.h", {100, -100, 50, -50}},
    };
    ScopedTempDir dir;
    for (const auto& w : waves) {
        std::string text;
        for (int v : w.second) text += std::to_string(v) + ",\n";
        write_file(dir / w.first, text);
    }
    BankRun r = run_wavebank(dir.path(), {"check"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows = lines_of(r.out);
    ASSERT_EQ(rows.size(), waves.size() + 2) << r.out;
    std::istringstream head(rows[0]);
    std::vector<std::string> columns;
    for (std::string word; head >> word;) columns.push_back(word);
    EXPECT_EQ(columns, (std::vector<std::string>{"index", "name", "values", "min", "max", "DC", "notes"}));

    // Table order is byte order: "Quiet.h", "SAW.H", "b.h".
    std::vector<size_t> order = {2, 1, 0};
    for (size_t k = 0; k < order.size(); ++k) {
        const auto& w = waves[order[k]];
        SCOPED_TRACE(w.first);
        std::istringstream row(rows[k + 1]);
        size_t index, count;
        std::string name;
        int min, max;
        double dc;
        ASSERT_TRUE(row >> index >> name >> count >> min >> max >> dc) << rows[k + 1];
        std::string notes;
        std::getline(row, notes);
        EXPECT_EQ(index, k);
        std::string lowered = w.first.substr(0, w.first.find('.'));
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
        EXPECT_EQ(name, lowered);
        EXPECT_EQ(count, w.second.size());
        EXPECT_EQ(min, *std::min_element(w.second.begin(), w.second.end()));
        EXPECT_EQ(max, *std::max_element(w.second.begin(), w.second.end()));
        double sum = 0;
        for (int v : w.second) sum += v;
        EXPECT_NEAR(dc, sum / static_cast<double>(w.second.size()), 0.0501);  // shown to one decimal
        std::string expected = loudness_notes(measure_loudness(w.second.data(), w.second.size()));
        EXPECT_EQ(notes, expected.empty() ? "" : "  " + expected);
    }
    // The notes of this bank are not all empty, or the last check proves
    // little.
    EXPECT_NE(r.out.find("DC offset"), std::string::npos) << r.out;
}

// One cycle's 16-bit values of f over [0, 1), rounded and clamped.
template <typename F>
std::vector<int> cycle_of(int n, F f) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(std::max(-32767, std::min(32767, static_cast<int>(lround(32767 * f(static_cast<double>(i) / n))))));
    return v;
}

// The loop warning is for a cut: a step at the loop that the wave's own
// shape makes (a saw's reset, sharp or band-limited, at any phase; the
// edges of a square or a pulse) draws none; a smooth wave cut at the
// wrong length does. import and check both give what measure_loudness
// says.
TEST(Check, TheLoopWarningFiresOnACutNotOnAShape) {
    const double pi = 3.14159265358979323846;
    auto frac = [](double x) { return x - floor(x); };
    auto saw = [&](double phase) { return [=](double t) { return 2 * frac(t + phase) - 1; }; };
    auto saw_down = [&](double t) { return 1 - 2 * frac(t); };
    // Harmonics 1 to `top`, scaled to 0.9 of full scale.
    auto band_limited_saw = [&](int n, double phase, int top) {
        std::vector<double> x(static_cast<size_t>(n));
        double peak = 0;
        for (int i = 0; i < n; ++i) {
            for (int k = 1; k <= top; ++k) x[static_cast<size_t>(i)] -= sin(2 * pi * k * (i + phase) / n) / k;
            peak = std::max(peak, fabs(x[static_cast<size_t>(i)]));
        }
        return cycle_of(n, [&](double t) { return 0.9 * x[static_cast<size_t>(lround(t * n))] / peak; });
    };
    auto pulse = [&](double width, double phase) {
        return [=](double t) { return frac(t + phase) < width ? 0.9 : -0.9; };
    };
    auto sine = [&](double cycles, double phase) {
        return [=](double t) { return 0.9 * sin(2 * pi * (cycles * t + phase)); };
    };
    auto smooth = [&](double cycles) {
        return [=](double t) { return 0.6 * sin(2 * pi * cycles * t) + 0.3 * sin(4 * pi * cycles * t + 1); };
    };
    auto with_noise = [](std::vector<int> v, int most) {
        unsigned seed = 12345;
        for (int& x : v) {
            seed = seed * 1103515245u + 12345u;
            x += static_cast<int>((seed >> 16) % (2 * most + 1)) - most;
        }
        return v;
    };
    const struct {
        const char* what;
        std::vector<int> values;
        bool cut;
    } cases[] = {
        {"a sharp saw reset at the loop, 64", cycle_of(64, saw(0)), false},
        {"a sharp saw reset at the loop, 401", cycle_of(401, saw(0)), false},
        {"a sharp saw reset at the loop, 2048", cycle_of(2048, saw(0)), false},
        {"a sharp saw reset inside", cycle_of(256, saw(0.3)), false},
        {"a falling saw", cycle_of(256, saw_down), false},
        {"a sharp saw with noise", with_noise(cycle_of(256, saw(0)), 64), false},
        {"a band-limited saw, step half a sample before the loop", band_limited_saw(64, 0.5, 31), false},
        {"a band-limited saw, step a quarter sample off", band_limited_saw(64, 0.25, 31), false},
        {"a band-limited saw, step three quarters off", band_limited_saw(256, 0.75, 127), false},
        {"a band-limited saw of 16 harmonics", band_limited_saw(256, 0.5, 16), false},
        {"a square, edge at the loop", cycle_of(64, pulse(0.5, 0)), false},
        {"a square, edges inside", cycle_of(64, pulse(0.5, 0.1)), false},
        {"a pulse of 25%", cycle_of(256, pulse(0.25, 0)), false},
        {"a triangle", cycle_of(64, [&](double t) { return 0.9 * (1 - 4 * fabs(frac(t + 0.25) - 0.5)); }), false},
        {"a sine", cycle_of(64, sine(1, 0)), false},
        {"a smooth wave cut right", cycle_of(256, smooth(1)), false},
        {"a recorded cycle cut right", with_noise(cycle_of(600, smooth(1)), 40), false},
        {"a sine of 1.3 cycles", cycle_of(64, sine(1.3, 0)), true},
        {"a sine of 0.8 cycles", cycle_of(256, sine(0.8, 0)), true},
        {"a sine of 1.7 cycles, 2048", cycle_of(2048, sine(1.7, 0)), true},
        {"a sine of 2.2 cycles from a quarter", cycle_of(256, sine(2.2, 0.25)), true},
        {"a smooth wave of 1.3 cycles", cycle_of(2048, smooth(1.3)), true},
        {"a smooth wave of 1.6 cycles", cycle_of(256, smooth(1.6)), true},
        {"a smooth wave of 0.8 cycles", cycle_of(64, smooth(0.8)), true},
        {"a recorded cycle cut long", with_noise(cycle_of(600, smooth(1.15)), 40), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(measure_loudness(c.values.data(), c.values.size()).loop_jump, c.cut);
    }
}

// The bundled waves, a sharp saw among them, are clean as check sees them.
TEST(Check, TheBundledWavesLoopCleanly) {
    BankRun r = run_wavebank(WAVETAB_SOURCE_DIR "/examples/waves", {"check"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("saw"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("loop"), std::string::npos) << r.out;
}

// Which waves make a table, and a table that is not whole: a frame missing
// or a wave among its frames would have an oscillator sweep through the
// wrong waves, so each is a finding that names what to fix.
TEST(Check, TablesOfFramesAndWhetherTheyAreWhole) {
    struct Case {
        const char* title;
        std::vector<std::string> names;  // each a wave file of four values
        std::string tables;              // "name:first:frames ..." as read_bank finds them
        std::string summary;             // the count that ends check's table
        std::string finding;             // in the first finding, or "" for none
        std::vector<std::string> lines;  // what check prints of each table, after the rows
    } cases[] = {
        {"frames as import names them", {"morph_0.h", "morph_1.h", "morph_2.h", "saw.h"}, "morph:0:3",
         "1 table of 3 frames and 1 wave of 4 values", "", {"table morph: entries 0 to 2, 3 frames"}},
        {"two digits, two tables", {"a_00.h", "a_01.h", "a_02.h", "b_0.h", "b_1.h"}, "a:0:3 b:3:2",
         "2 tables of 2 to 3 frames of 4 values", "",
         {"table a: entries 0 to 2, 3 frames", "table b: entries 3 to 4, 2 frames"}},
        {"numbered waves without a frame 0 are waves", {"pulse_1.h", "pulse_2.h"}, "", "2 waves of 4 values", "", {}},
        {"a lone frame 0 is a wave", {"x_0.h", "y.h"}, "", "2 waves of 4 values", "", {}},
        {"a name that is not the name and digits", {"a_0.h", "a_1x.h", "b_.h", "_0.h", "_1.h"}, "", "5 waves of 4 values",
         "", {}},
        {"a frame missing", {"m_0.h", "m_1.h", "m_3.h"}, "m:0:4", "", "table m has no frame m_2",
         {"table m: 4 frames by their names, not whole (see the finding of entry 0)"}},
        {"a wave sorting among the frames", {"m_0.h", "m_0x.h", "m_1.h"}, "m:0:2", "",
         "m_0x stands among the frames of table m, where m_1 belongs",
         {"table m: 2 frames by their names, not whole (see the finding of entry 0)"}},
        {"a frame whose case sorts it elsewhere", {"M_1.H", "b.h", "m_0.h"}, "m:2:2", "",
         "m_1 is entry 0, not 3 as its place in table m asks",
         {"table m: 2 frames by their names, not whole (see the finding of entry 2)"}},
        {"a table too short for its digits", {"t_0.h", "t_1.h", "t_10.h", "t_2.h"}, "t:0:3", "",
         "t_10 stands among the frames of table t, where t_2 belongs",
         {"table t: 3 frames by their names, not whole (see the finding of entry 0)"}},
        {"one name, two tables", {"S_00.H", "S_01.H", "s_0.h", "s_1.h"}, "s:0:2 s:2:2", "",
         "a second table named s, its frames numbered with 1 digit where the other's have 2",
         {"table s: entries 0 to 1, 2 frames", "table s: entries 2 to 3, 2 frames"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        for (const std::string& name : c.names) write_file(dir / name, "1, 2, 3, 4,\n");
        Bank bank;
        std::string reason;
        ASSERT_TRUE(read_bank(dir.path().c_str(), &bank, &reason)) << reason;
        std::string tables;
        for (const BankTable& t : bank.tables)
            tables += (tables.empty() ? "" : " ") + t.name + ":" + std::to_string(t.first) + ":" + std::to_string(t.frames);
        EXPECT_EQ(tables, c.tables);
        BankRun r = run_wavebank(dir.path(), {"check"});
        // The head, a row a wave, the tables' lines, the count.
        std::vector<std::string> out = lines_of(r.out);
        ASSERT_EQ(out.size(), c.names.size() + c.lines.size() + 2) << r.out;
        EXPECT_EQ(std::vector<std::string>(out.begin() + static_cast<long>(c.names.size()) + 1, out.end() - 1), c.lines);
        if (c.finding.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            std::vector<std::string> rows = lines_of(r.out);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows.back(), c.summary + ", no finding");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(first_line(r.err).find(c.finding), std::string::npos) << r.err;
        }
    }
}

// Every text the checker passes, the compiler reads as the same values,
// included into an array as waves.cpp includes it.
TEST(Check, ValuesAreTheCompilers) {
    const std::vector<std::string> texts = {
        "0, 1, -1, 32767, -32768,\n",
        "\xef\xbb\xbf" "5, -5,\r\n+7,\r\n",
        "0x7fff, -0x8000, 0XaB, 0x0,\n",
        "/* a, b, 3, */ 1, // 2,\n 3, /* // */ 4,\n",
        "\t1,\v2,\f3,\n// a comment with a backslash \\ inside\n4,\n",
        "1,/**/2,/*\n\n*/3,//\n",
    };
    ScopedTempDir dir;
    std::string program = "#include <stdio.h>\n";
    std::vector<std::vector<int>> read(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        TextFinding finding;
        ASSERT_TRUE(parse_wave_text(texts[i].data(), texts[i].size(), &read[i], &finding))
            << finding.line << ": " << finding.reason;
        write_file(dir / ("t" + std::to_string(i) + ".h"), texts[i]);
        program += "short w" + std::to_string(i) + "[] = {\n#include \"t" + std::to_string(i) + ".h\"\n0 };\n";
    }
    program += "int main() {\n";
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string w = "w" + std::to_string(i);
        program += "  for (unsigned i = 0; i + 1 < sizeof " + w + " / sizeof " + w + "[0]; ++i) printf(\"%d,\", " +
                   w + "[i]);\n  printf(\"\\n\");\n";
    }
    program += "  return 0;\n}\n";
    write_file(dir / "values.cpp", program);
    BankRun built = run_program(dir.path(), WAVETAB_CXX, {"-std=c++17", "-o", "values", "values.cpp"});
    ASSERT_EQ(built.status, 0) << built.err;
    BankRun ran = run_program(dir.path(), dir / "values", {});
    ASSERT_EQ(ran.status, 0);
    std::vector<std::string> printed = lines_of(ran.out);
    ASSERT_EQ(printed.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string expected;
        for (int v : read[i]) expected += std::to_string(v) + ",";
        EXPECT_EQ(printed[i], expected) << texts[i];
    }
}

// The four ways a program is built around a bank: the two compilers in the
// oldest mode with trigraphs and the newest without.
struct BuildMode {
    const char* compiler;
    const char* standard;
};
const BuildMode build_modes[] = {
    {"g++", "-std=c++14"}, {"g++", "-std=c++17"}, {"clang++", "-std=c++14"}, {"clang++", "-std=c++17"}};

// Builds a program around the waves.cpp that wavetab writes for each of
// `folders` (each in a namespace of its own) and runs it: one line per
// folder, "<elements of waves[]>:<each value before the closing 0>,". When
// the build fails, "error: " and the compiler's first error line.
std::string compiled_waves(const std::string& root, const std::vector<std::string>& folders, const BuildMode& mode) {
    std::string program = "#include <stdio.h>\n";
    for (size_t i = 0; i < folders.size(); ++i)
        program += "namespace w" + std::to_string(i) + " {\n#include \"" + folders[i] + "/waves.cpp\"\n}\n";
    program += "template <unsigned long N> void print(const short (&w)[N]) {\n"
               "  printf(\"%lu:\", N);\n"
               "  for (unsigned long i = 0; i + 1 < N; ++i) printf(\"%d,\", w[i]);\n"
               "  printf(\"\\n\");\n}\nint main() {\n";
    for (size_t i = 0; i < folders.size(); ++i) program += "  print(w" + std::to_string(i) + "::waves);\n";
    program += "  return 0;\n}\n";
    std::string name = std::string("waves_") + mode.compiler + mode.standard;
    write_file(root + "/" + name + ".cpp", program);
    BankRun built = run_program(root, mode.compiler, {mode.standard, "-w", "-o", name, name + ".cpp"});
    if (built.status != 0) {
        size_t at = built.err.find("error");
        return "error: " + first_line(at == std::string::npos ? built.err : built.err.substr(at));
    }
    BankRun ran = run_program(root, root + "/" + name, {});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ran.out;
}

// The tokens that the preprocessor leaves of a wave file, one space
// between each two, in a mode; or "error: " and its first error line.
std::string preprocessed(const std::string& path, const BuildMode& mode) {
    BankRun r = run_program("/", mode.compiler, {mode.standard, "-E", "-P", "-w", "-x", "c++", path});
    if (r.status != 0) return "error: " + first_line(r.err);
    std::istringstream words(r.out);
    std::string tokens;
    for (std::string word; words >> word;) tokens += word + " ";
    return tokens;
}

// What check says of each wave: its rows' value counts ("-" when a wave's
// text was not read as values).
std::vector<std::string> counts_printed(const std::string& table) {
    std::vector<std::string> rows = lines_of(table), counts;
    for (size_t k = 1; k + 1 < rows.size(); ++k) {
        std::istringstream row(rows[k]);
        std::string index, name, count;
        row >> index >> name >> count;
        counts.push_back(count);
    }
    return counts;
}

// Whatever wave files check reads as values, the compilers lay out as it
// says, in every mode; where compilers or modes read a text two ways, check
// reports a finding rather than pick one, and the compilers do differ.
TEST(Check, ReadsAsTheCompilersRead) {
    for (const BuildMode& m : build_modes)
        if (!have_tool(m.compiler))
            GTEST_SKIP() << "needs " << m.compiler << " (apt-get install "
                         << (std::string(m.compiler) == "g++" ? "g++" : "clang") << ")";
    struct Case {
        const char* title;
        Files files;
        int status;
        std::string finding;  // held by the first finding
        bool modes_differ;    // the builds do not all read the same
    } cases[] = {
        // A lone CR ends a // comment: a holds 4 values, not 2, so b is the
        // odd one out, as the compiled bank shows.
        {"a lone CR ends a // comment",
         {{"a.h", "1, 2, // row\r3, 4,\r"}, {"b.h", "5, 6,\n"}}, 1, "2 values, where most waves of the bank have 4", false},
        {"line ends of every kind", {{"a.h", "1,\r\n2,\r3,\n4, // \r\n5, /* \r */ 6,\r"}}, 0, "", false},
        {"a splice between * and / ends a /* comment",
         {{"a.h", "1, 2, /* x *\\\n/ 3, 4, /* y */\n"}}, 0, "", false},
        {"the splices of a /* comment's end, with whitespace, CR LF and a NUL",
         {{"a.h", "1, /* x *\\ \t\f\v\r\n/ 2, /* *\\\n\\\r/ 3, /* *\\\0\n/ 4, /* */\n"s}}, 0, "", false},
        {"a comment's opening spliced", {{"a.h", "1, /\\\n/ x\n2, /\\\r\n* x */ 3,\n"}}, 0, "", false},
        {"\"/*/\" does not end the comment", {{"a.h", "1, /*/ 2, */ 3, /*\\\n/ 4, */ 5,\n"}}, 0, "", false},
        {"values spliced", {{"a.h", "-\\\n5, 0\\\r\nx1\\\n0, 2\\ \n3,\n"}}, 0, "", false},
        {"a splice before the end", {{"a.h", "1,\\\n"}, {"b.h", "2, // x\\"}}, 0, "", false},
        {"harmless in a /* comment: LF CR, a NUL, the trigraphs",
         {{"a.h", "1, /* \\\n\rx \\\0\ny ?\?/\nz ?\?= ?\?( ?\?) ?\?' ?\?< ?\?> ?\?! ?\?- */ 2, // ?\?= ?\?)\n3,\n"s}}, 0, "", false},
        {"a backslash and form feed carry a // comment on",
         {{"a.h", "1, // x \\\f\n2,\n"}}, 1, "a.h:1: a backslash at the end of a // comment", false},
        {"a backslash, vertical tab and a lone CR carry a // comment on",
         {{"a.h", "1,\n// x \\\v\r2,\n"}}, 1, "a.h:2: a backslash at the end of a // comment", false},
        {"a backslash at the end of the file", {{"a.h", "1,\\"}}, 1, "a.h:1: unexpected '\\'", false},
        {"a trigraph ends a // comment's line", {{"a.h", "1, // x ?\?/\n2,\n"}}, 1, "a.h:1: '?\?/' at the end of a line", true},
        {"*, a trigraph, then / in a /* comment", {{"a.h", "1, /* x *?\?/\n/ 2, /* */ 3,\n"}}, 1, "a.h:1: '?\?/'", true},
        {"a trigraph splice between values", {{"a.h", "1,\n?\?/\n2,\n"}}, 1, "a.h:2: '?\?/'", true},
        {"*, a splice, a trigraph, then /", {{"a.h", "1, /* *\\\n?\?/\n/ 2, */ 3,\n"}}, 1, "a.h:2: '?\?/'", true},
        {"a NUL between backslash and line end of a // comment",
         {{"a.h", "1, // x \\\0\n2,\n"s}}, 1, "a.h:1: a backslash, a NUL byte", true},
        {"a NUL and a lone CR after a backslash",
         {{"a.h", "1, // x \\ \0 \r2,\n3,\n"s}}, 1, "a.h:1: a backslash, a NUL byte", true},
        {"LF CR after a backslash in a // comment",
         {{"a.h", "1, // x \\\n\r2,\n3,\n"}}, 1, "a.h:1: a backslash before LF and CR", true},
        {"LF CR after *\\ in a /* comment",
         {{"a.h", "1, /* x *\\\n\r/ 2, /* */ 3,\n"}}, 1, "a.h:1: a backslash before LF and CR", true},
        {"LF CR after a backslash in a value", {{"a.h", "1\\\n\r2,\n"}}, 1, "a.h:1: a backslash before LF and CR", true},
    };

    ScopedTempDir root;
    std::vector<std::string> comparable;           // folders whose every wave check read
    std::vector<std::string> expected;             // and the program's line for each
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title);
        std::string folder = "f" + std::to_string(i);
        ASSERT_EQ(mkdir((root / folder).c_str(), 0755), 0);
        for (const auto& f : c.files) write_file(root / folder + "/" + f.first, f.second);
        BankRun r = run_wavebank(root / folder, {"check"});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.finding.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(first_line(r.err).find(c.finding), std::string::npos) << r.err;
        }
        BankRun tables = run_program(root / folder, wavetab_binary, {});
        ASSERT_EQ(tables.status, 0) << tables.err;

        std::vector<std::string> counts = counts_printed(r.out);
        ASSERT_EQ(counts.size(), c.files.size()) << r.out;
        if (std::find(counts.begin(), counts.end(), "-") == counts.end()) {
            // The values themselves, as check read them.
            Bank bank;
            std::string reason, values;
            size_t total = 0;
            ASSERT_TRUE(read_bank((root / folder).c_str(), &bank, &reason, [&](int k, const std::vector<int>& v) {
                EXPECT_EQ(std::to_string(v.size()), counts[static_cast<size_t>(k)]);
                for (int x : v) values += std::to_string(x) + ",";
                total += v.size();
            })) << reason;
            comparable.push_back(folder);
            expected.push_back(std::to_string(total + 1) + ":" + values);
        }
        if (c.modes_differ) {
            std::set<std::string> seen;
            for (const BuildMode& m : build_modes) seen.insert(preprocessed(root / folder + "/a.h", m));
            EXPECT_GT(seen.size(), 1u) << *seen.begin();
        }
    }
    // The folders check read whole, in one program per mode.
    ASSERT_FALSE(comparable.empty());
    for (const BuildMode& m : build_modes) {
        SCOPED_TRACE(std::string(m.compiler) + " " + m.standard);
        std::vector<std::string> lines = lines_of(compiled_waves(root.path(), comparable, m));
        ASSERT_EQ(lines.size(), comparable.size()) << (lines.empty() ? "" : lines[0]);
        for (size_t i = 0; i < comparable.size(); ++i)
            EXPECT_EQ(lines[i], expected[i]) << comparable[i];
    }
}

// A wave file larger than any of a bank is a finding and not read, however
// large: its size or its values beyond the most a wave holds.
TEST(Check, WaveFilesLargerThanABanksCanBe) {
    std::string values_most, values_past;
    for (size_t i = 0; i < wave_values_max; ++i) values_most += "0,\n";
    values_past = values_most + "1,\n";
    // The most bytes: the 4 values, then a comment to the last byte.
    std::string padded = four + "/*";
    padded += std::string(wave_file_bytes_max - padded.size() - 2, ' ') + "*/";
    struct Case {
        const char* title;
        std::string text;
        unsigned long long sparse_size;  // instead of text, a file of only this size
        int status;
        std::string finding;
    } cases[] = {
        {"the most values", values_most, 0, 0, ""},
        {"a value more", values_past, 0, 1,
         "a.h:" + std::to_string(wave_values_max + 1) + ": more than 65536 values, the most a wave of a bank holds"},
        {"the most bytes", padded, 0, 0, ""},
        {"a byte more", padded + " ", 0, 1,
         "a.h: " + std::to_string(wave_file_bytes_max + 1) + " bytes, larger than a wave file can be"},
        {"a gigabyte", "", 1ull << 30, 1, "a.h: 1073741824 bytes, larger than a wave file can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        if (c.sparse_size) {
            write_file(dir / "a.h", "");
            ASSERT_EQ(truncate((dir / "a.h").c_str(), static_cast<off_t>(c.sparse_size)), 0);
        } else {
            write_file(dir / "a.h", c.text);
        }
        for (const char* verb : {"check", "plot"}) {
            BankRun r = run_wavebank(dir.path(), {verb});
            EXPECT_EQ(r.status, c.status) << verb << ": " << r.err;
            if (c.finding.empty()) {
                EXPECT_EQ(r.err, "") << verb;
            } else {
                EXPECT_EQ(first_line(r.err).substr(0, 10 + c.finding.size()), "wavebank: " + c.finding) << verb;
            }
        }
    }
}

// Runs wavebank with standard output a pipe that nobody reads any more and
// SIGPIPE at its default, as `wavebank check | head -0` leaves it once head
// has gone.
BankRun run_into_closed_pipe(const std::string& cwd, const std::vector<std::string>& args) {
    ScopedTempDir io;
    std::string err_path = io / "err";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(WAVEBANK_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        int p[2];
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (pipe(p) != 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        close(p[0]);
        dup2(p[1], 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    BankRun r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    r.err = read_file(err_path);
    return r;
}

// A reader of the table that has gone takes neither the findings nor the
// status with it.
TEST(Check, SurvivesAClosedPipe) {
    struct Case {
        Files files;
        int status;
        std::string err;
    } cases[] = {
        {{{"a.h", four}}, 0, ""},
        {{{"a.h", four}, {"b.h", "1, 2,\n"}}, 1, "wavebank: b.h: 2 values, where most waves of the bank have 4\n"},
    };
    for (const Case& c : cases) {
        ScopedTempDir dir;
        put_files(dir, c.files);
        BankRun r = run_into_closed_pipe(dir.path(), {"check"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

// Under any limit on its memory, a verb either does its work or says that
// memory ran out as a failed run does (exit 1, nothing written); never an
// abort, and never the usage error's status.
TEST(Check, AndEveryReaderSaysWhenMemoryRunsOut) {
    ScopedTempDir dir;
    std::string text;
    for (size_t i = 0; i < wave_values_max; ++i) text += std::to_string(static_cast<int>(i % 65536) - 32768) + ",\n";
    write_file(dir / "a.h", text);
    const struct {
        const char* verb;
        const char* args;
    } cases[] = {
        {"check", ""},
        {"plot", ""},
        {"header", " -o bank.hpp"},
        {"export", " -o bank.wav"},
    };
    for (const auto& c : cases) {
        const std::string verb = c.verb;
        SCOPED_TRACE(verb);
        int ran_out = 0, done = 0;
        // From too little to load the program to enough for the work.
        for (int mib = 4; mib <= 96; mib += 2) {
            std::string command = "ulimit -v " + std::to_string(mib * 1024) + " && exec " +
                                  shell_quoted(WAVEBANK_BINARY) + " " + verb + c.args;
            BankRun r = run_program(dir.path(), "sh", {"-c", command});
            SCOPED_TRACE(std::to_string(mib) + " MiB: " + r.err);
            if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos) continue;
            if (r.status == 1) {
                EXPECT_EQ(r.err, "wavebank: " + verb + ": out of memory\n");
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"a.h"});
                ++ran_out;
            } else {
                ASSERT_EQ(r.status, 0);
                ++done;
                for (const char* made : {"bank.svg", "bank.hpp", "bank.wav"}) unlink((dir / made).c_str());
            }
        }
        EXPECT_GT(ran_out, 0);
        EXPECT_GT(done, 0);
    }
}

TEST(Check, LengthsAgreeForImport) {
    ScopedTempDir same, mixed;
    put_files(same, {{"a.h", four}, {"b.h", four}});
    put_files(mixed, {{"a.h", four}, {"b.h", "1, 2,\n"}, {"c.h", four}, {"d.h", "x"}});
    std::string warning;
    EXPECT_TRUE(bank_lengths_agree(same.path().c_str(), &warning)) << warning;
    EXPECT_FALSE(bank_lengths_agree(mixed.path().c_str(), &warning));
    EXPECT_NE(warning.find("most have 4 values"), std::string::npos) << warning;
    EXPECT_NE(warning.find("b.h, 2"), std::string::npos) << warning;
    EXPECT_NE(warning.find("1 is not a plain list"), std::string::npos) << warning;
}

TEST(Check, AFailedWriteOfTheTableIsAFailure) {
    ScopedTempDir dir;
    put_files(dir, {{"a.h", four}});
    BankRun r = run_program(dir.path(), "sh", {"-c", shell_quoted(WAVEBANK_BINARY) + " check >/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wavebank: standard output: No space left on device\n");
}

}  // namespace
