// wavetab's command line: what each argument does, and that a refused
// command line writes nothing anywhere.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"

namespace {

// Splits at '\n': "a\nb\n" and "a\nb" both give two lines, because a final newline adds no empty
// line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Where a run is expected to have put the tables, relative to the folder
// it runs in ("" for nowhere), and which folder they describe.
struct Case {
    std::vector<std::string> args;
    int status;
    const char* written_to;  // "" when nothing may be written
    const char* listed;      // the folder whose tables they are
    const char* refused;     // the argument named on standard error, or null
    bool const_tables = false;  // written as --const writes them
};

TEST(Options, EachArgumentAndWhatItWrites) {
    // Order matters: "--help --bogus" succeeds because help is answered first, while "--bogus
    // --help" is refused and names --bogus, so the first argument in order decides.
    const Case cases[] = {
        {{}, 0, ".", ".", nullptr},
        {{"-C", "waves"}, 0, "waves", "waves", nullptr},
        {{"--directory", "waves"}, 0, "waves", "waves", nullptr},
        {{"--directory=waves"}, 0, "waves", "waves", nullptr},
        {{"-Cwaves"}, 0, "waves", "waves", nullptr},
        {{"-o", "out"}, 0, "out", ".", nullptr},
        {{"-C", "waves", "--output", "out"}, 0, "out", "waves", nullptr},
        {{"--output=out", "-C", "waves"}, 0, "out", "waves", nullptr},
        {{"-Cwaves", "-oout", "--"}, 0, "out", "waves", nullptr},
        {{"-h"}, 0, "", "", nullptr},
        {{"--help", "--bogus"}, 0, "", "", nullptr},
        {{"--version"}, 0, "", "", nullptr},
        {{"-x"}, 2, "", "", "-x"},
        {{"--bogus", "--help"}, 2, "", "", "--bogus"},
        {{"--dir", "waves"}, 2, "", "", "--dir"},
        {{"waves"}, 2, "", "", "waves"},
        {{"-"}, 2, "", "", "-"},
        {{"-C", "waves", "out"}, 2, "", "", "out"},
        {{"--", "-h"}, 2, "", "", "-h"},
        {{"-C"}, 2, "", "", "-C"},
        {{"-C", "waves", "--output"}, 2, "", "", "--output"},
        {{"--directory="}, 2, "", "", "--directory="},
        {{"-C", "waves", "-C", "waves"}, 2, "", "", "-C"},
        {{"--version=2"}, 2, "", "", "--version=2"},
        {{"-h1"}, 2, "", "", "-h1"},
        {{"--const"}, 0, ".", ".", nullptr, true},
        {{"-C", "waves", "--const", "-o", "out"}, 0, "out", "waves", nullptr, true},
        {{"--const", "--const"}, 0, ".", ".", nullptr, true},
        {{"--const=yes"}, 2, "", "", "--const=yes"},
        {{"--constant"}, 2, "", "", "--constant"},
        {{"--const", "-x"}, 2, "", "", "-x"},
    };
    // What a run with no folder option writes inside each folder, with and
    // without --const: the folder options must give the same bytes.
    std::string want_waves[2][2], want_names[2][2];
    // f picks the folder: 0 is the top folder with one wave, top.h, and 1 is the waves folder with
    // SINE.H and bell.h. k picks plain or --const. The reference runs use no folder option.
    for (int f = 0; f < 2; ++f) {
        for (int k = 0; k < 2; ++k) {
            ScopedTempDir ref;
            write_file(ref / (f == 0 ? "top.h" : "SINE.H"), "1,\n");
            if (f == 1) write_file(ref / "bell.h", "2,\n");
            RunOptions plain_or_const;
            if (k == 1) plain_or_const.args = {"--const"};
            // The later comparisons need every reference, so a failed reference run ends the test
            // here.
            ASSERT_EQ(run_wavetab(ref.path(), plain_or_const).status, 0);
            want_waves[f][k] = read_file(ref / "waves.cpp");
            want_names[f][k] = read_file(ref / "wavename.inc");
        }
    }

    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " [" + a + "]";
        SCOPED_TRACE("wavetab" + shown);
        ScopedTempDir dir;
        write_file(dir / "top.h", "1,\n");
        ASSERT_EQ(system(("mkdir '" + dir.path() + "/waves' '" + dir.path() + "/out'").c_str()),
                  0);
        write_file(dir / "waves/SINE.H", "1,\n");
        write_file(dir / "waves/bell.h", "2,\n");
        // A file left by a run with other content: a refused or answered
        // command line must leave it alone too.
        for (const char* where : {"", "waves/", "out/"}) {
            // "old" in all three folders lets the checks below tell which folder a run wrote to
            // and show that no other was touched.
            write_file(dir / (std::string(where) + "waves.cpp"), "old");
            write_file(dir / (std::string(where) + "wavename.inc"), "old");
        }

        RunOptions options;
        options.args = c.args;
        RunResult r = run_wavetab(dir.path(), options);
        EXPECT_EQ(r.status, c.status) << r.err;

        for (const char* where : {".", "waves", "out"}) {
            SCOPED_TRACE(std::string("files in ") + where);
            std::string waves = read_file(dir / (std::string(where) + "/waves.cpp"));
            std::string names = read_file(dir / (std::string(where) + "/wavename.inc"));
            // Only the folder the case names may change; when written_to is "" no folder matches,
            // so all three must still hold "old".
            if (std::string(where) == c.written_to) {
                // A listed folder of "." means the top folder's single wave; any other value means
                // the two waves in waves.
                int f = std::string(c.listed) == "." ? 0 : 1;
                EXPECT_EQ(waves, want_waves[f][c.const_tables]);
                EXPECT_EQ(names, want_names[f][c.const_tables]);
            } else {
                EXPECT_EQ(waves, "old");
                EXPECT_EQ(names, "old");
            }
            std::vector<std::string> left = list_dir(dir / where);
            // Every name the test seeded is unhidden, so any name starting with '.' is a leftover
            // from the run.
            for (const std::string& n : left) EXPECT_NE(n[0], '.') << "a temporary file: " << n;
        }

        const std::string first = c.args.empty() ? "" : c.args[0];
        // A refusal prints nothing on standard output and exactly two lines on standard error:
        // "wavetab: ARG: reason" and a hint naming --help.
        if (c.refused) {
            EXPECT_EQ(r.out, "");
            std::vector<std::string> err = lines_of(r.err);
            ASSERT_EQ(err.size(), 2u) << r.err;
            const std::string head = std::string("wavetab: ") + c.refused + ": ";
            EXPECT_EQ(err[0].substr(0, head.size()), head) << r.err;
            EXPECT_GT(err[0].size(), head.size()) << "a reason follows";
            EXPECT_NE(err[1].find("--help"), std::string::npos) << "a usage hint";
        } else if (first == "-h" || first == "--help") {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind("Usage: wavetab", 0), 0u) << r.out;
            for (const char* option : {"-C", "--directory", "-o", "--output", "--const", "--version"})
                EXPECT_NE(r.out.find(option), std::string::npos) << option;
        } else if (first == "--version") {
            EXPECT_EQ(r.err, "");
            // WAVETAB_PROJECT_VERSION comes from the build as a string literal and is joined with
            // the text around it.
            EXPECT_EQ(r.out, "wavetab " WAVETAB_PROJECT_VERSION "\n");
        } else {
            EXPECT_EQ(r.err, "");
            // A written run reports its count of wave files between CRLF line ends: "\r\n1
            // files\r\n" for the top folder and "\r\n2 files\r\n" for waves.
            EXPECT_EQ(r.out, std::string("\r\n") + (c.listed[0] == '.' ? "1" : "2") + " files\r\n");
        }
    }
}

// Folders are named in messages as they were given.
TEST(Options, MessagesNameTheFolderAsGiven) {
    ScopedTempDir dir;
    ASSERT_EQ(system(("mkdir '" + dir.path() + "/in' '" + dir.path() + "/ro'").c_str()), 0);
    write_file(dir / "in/a.h", "1,\n");
    // The trailing slash must appear in the message exactly as given.
    RunResult r = run_wavetab(dir.path(), {{"-C", "missing/"}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind("wavetab: missing/: ", 0), 0u) << r.err;

    // An output folder naming an existing file fails with status 255, and "in" must then hold only
    // a.h, with no temporary file left beside it.
    r = run_wavetab(dir.path(), {{"-C", "in", "-o", "in/a.h"}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.rfind("wavetab: in/a.h", 0), 0u) << r.err;
    EXPECT_EQ(list_dir(dir / "in"), std::vector<std::string>{"a.h"});
}

}  // namespace
