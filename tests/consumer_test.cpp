// The generated files proven with the real compiler: a program built from
// them must find every waveform's samples under its own name.
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../examples/wave_length.h"
#include "helpers.h"

namespace {

// Sample i of wave w, distinct for every wave and position.
int sample(int w, int i) { return (w + 1) * 100 + i - 16000; }

int run_shell(const std::string& command) { return system(command.c_str()); }

TEST(Consumer, SamplesAndNamesLineUpInACompiledProgram) {
    const std::vector<std::string> files = {"SINE.H", "bell.h", "Saw_2.H", "a-b.h", "x.y.h",
                                            "ZZ.H"};
    ScopedTempDir dir;
    std::map<std::string, int> wave_of;  // wave name -> w
    std::vector<int> order(files.size());
    for (size_t w = 0; w < files.size(); ++w) order[w] = static_cast<int>(w);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int w : order) {
        std::string text;
        for (int i = 0; i < wave_length; ++i) text += std::to_string(sample(w, i)) + ",\n";
        write_file(dir / files[w], text);
        std::string name = files[w].substr(0, files[w].find('.'));
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        wave_of[name] = w;
    }
    ASSERT_EQ(run_wavetab(dir.path()).status, 0);

    std::string program = dir / "show", listing = dir / "listing.txt";
    ASSERT_EQ(run_shell(std::string(WAVETAB_CXX) + " -std=c++17 -Wno-write-strings -I'" +
                        dir.path() + "' -o '" + program + "' '" WAVETAB_SOURCE_DIR
                        "/examples/consumer/show_waves.cpp' '" + dir.path() + "/waves.cpp'"),
              0);
    ASSERT_EQ(run_shell("'" + program + "' > '" + listing + "'"), 0);

    std::istringstream lines(read_file(listing));
    std::regex header(R"(^(\S+): wave (\d+) of (\d+), first (-?\d+), last (-?\d+)$)");
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, header)) continue;
        ASSERT_TRUE(wave_of.count(m[1])) << line;
        int w = wave_of[m[1]];
        EXPECT_EQ(std::stoi(m[3]), static_cast<int>(files.size()));
        EXPECT_EQ(std::stoi(m[4]), sample(w, 0)) << line;
        EXPECT_EQ(std::stoi(m[5]), sample(w, wave_length - 1)) << line;
        seen.push_back(m[1]);
    }
    // Byte order of the file names: upper case before lower case.
    EXPECT_EQ(seen, (std::vector<std::string>{"sine", "saw_2", "zz", "a-b", "bell", "x"}));
    EXPECT_NE(read_file(listing).find("noise: no samples; the table ends with 0"),
              std::string::npos);
}

TEST(Consumer, BundledWavesAreWhatTheirGeneratorMakes) {
    ScopedTempDir dir;
    ASSERT_EQ(run_shell(std::string("'") + MAKE_WAVES_BINARY + "' '" + dir.path() + "'"), 0);
    std::vector<std::string> made = list_dir(dir.path());
    ASSERT_EQ(made.size(), 6u);
    // Tables a user generated in the folder are not part of the bundle.
    std::vector<std::string> bundled;
    for (const std::string& f : list_dir(WAVETAB_SOURCE_DIR "/examples/waves")) {
        size_t n = f.size();
        if (n > 2 && f[n - 2] == '.' && (f[n - 1] == 'h' || f[n - 1] == 'H')) bundled.push_back(f);
    }
    EXPECT_EQ(made, bundled) << "run make_waves examples/waves";
    for (const std::string& f : made)
        EXPECT_EQ(read_file(dir / f), read_file(WAVETAB_SOURCE_DIR "/examples/waves/" + f)) << f;
}

}  // namespace

// Names whose bytes are not UTF-8 (a Latin-1 file name, say) reach the
// program as the same bytes, from a wavename.inc that a compiler reading its
// source as UTF-8 takes without a word, an escape never swallowing the digit
// after it.
TEST(Consumer, NamesThatAreNotUtf8ReachTheProgramAsTheirBytes) {
    // Windows keeps names in UTF-16: a byte that is not UTF-8 never reaches
    // a name there (Wine turns it into U+FFFD).
    if (*wavetab_runner) GTEST_SKIP() << "the Windows build's names are UTF-16";
    std::vector<std::string> compilers;
    for (const char* c : {"clang++", "g++"})
        if (have_tool(c)) compilers.push_back(c);
    if (compilers.empty()) GTEST_SKIP() << "needs clang++ or g++ (apt-get install clang)";
    const std::vector<std::string> names = {"caf\xe9", "\xe9" "1", "ok\xc3\xa9", "\xff\xfe", "\xed\xa0\x80s"};
    ScopedTempDir dir;
    for (const std::string& n : names) write_file(dir / (n + ".h"), "1,\n");
    RunOptions o;
    o.args = {"--const"};
    ASSERT_EQ(run_wavetab(dir.path(), o).status, 0);
    write_file(dir / "names.cpp",
               "#include <stdio.h>\n#include \"wavename.inc\"\n"
               "int main() {\n"
               "    for (const char* n : wavenames) {\n"
               "        for (const char* p = n; *p; ++p) printf(\"%02x\", static_cast<unsigned char>(*p));\n"
               "        printf(\"\\n\");\n"
               "    }\n"
               "}\n");
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::string expected;
    for (const std::string& n : sorted) {
        for (unsigned char c : n) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02x", c);
            expected += hex;
        }
        expected += "\n";
    }
    expected += "6e6f697365\n";  // noise
    for (const std::string& cxx : compilers) {
        SCOPED_TRACE(cxx);
        std::string program = dir / "names", listing = dir / "names.txt";
        ASSERT_EQ(run_shell(cxx + " -std=c++11 -Wall -Wextra -pedantic-errors -Werror -o '" + program +
                            "' '" + dir.path() + "/names.cpp' 2>'" + dir.path() + "/cc.txt'"),
                  0)
            << read_file(dir / "cc.txt");
        ASSERT_EQ(run_shell("'" + program + "' > '" + listing + "'"), 0);
        EXPECT_EQ(read_file(listing), expected);
    }
}
