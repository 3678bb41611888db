// wavebank check: the findings of small folders through the real binary,
// the table it prints, and the values it reads against the compiler's.
#include <ctype.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bank_reader.h"
#include "bank_run.h"
#include "helpers.h"
#include "levels.h"
#include "wave_table.h"

namespace {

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
        std::string expected = level_notes(measure_levels(w.second.data(), w.second.size()));
        EXPECT_EQ(notes, expected.empty() ? "" : "  " + expected);
    }
    // The notes of this bank are not all empty, or the last check proves
    // little.
    EXPECT_NE(r.out.find("DC offset"), std::string::npos) << r.out;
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
