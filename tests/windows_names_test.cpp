// Folder names beyond ASCII in -C and -o on Windows, whose C runtime hands a
// program its arguments in the ANSI code page unless it asks for them in
// UTF-16. Run under Wine (WAVETAB_RUNNER), where the names come in as UTF-8
// and Wine passes them on as UTF-16.
//
// And Windows' rules for names, which hold on every platform: which names
// it takes for one file, and which it reserves for devices.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "helpers.h"
#include "windows_names.h"

namespace {

TEST(Windows, FolderNamesBeyondAsciiInOptions) {
    if (!*wavetab_runner) GTEST_SKIP() << "needs the Windows build under Wine";
    struct Case {
        const char* title;
        const char* list;
        const char* output;
    } cases[] = {
        {"German and French, in code page 1252", "Wellenförmen", "Ausgabe_é"},
        {"Greek and Japanese, in no ANSI code page of the West", "Κύματα", "波形"},
        {"a letter beyond the 16-bit plane, a surrogate pair in UTF-16", "wellen_𝄞", "aus_𝄞"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        ASSERT_EQ(mkdir((dir / c.list).c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / c.output).c_str(), 0755), 0);
        write_file(dir / c.list + "/sägezahn.h", "1,\n");
        RunOptions options;
        options.args = {"-C", c.list, "-o", c.output};
        RunResult r = run_wavetab(dir.path(), options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir / c.output + "/waves.cpp"),
                  "short waves[] = {\r\n#include \"sägezahn.h\"\r\n0 };");
        // A folder that is not there is named in the message as given.
        std::string missing = std::string(c.list) + "_fehlt";
        options.args = {"-C", missing};
        r = run_wavetab(dir.path(), options);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, "wavetab: " + missing + ": No such file or directory\n");
    }
}

// An argument with an unpaired surrogate has no UTF-8 form: the usual
// usage line, with the argument as near as it can be shown.
TEST(Windows, ArgumentThatIsNotUtf16IsRefused) {
    if (!*wavetab_runner) GTEST_SKIP() << "needs the Windows build under Wine";
    const char* spawner = getenv("WAVETAB_LONE_SURROGATE");
    ASSERT_TRUE(spawner && *spawner) << "WAVETAB_LONE_SURROGATE names lone_surrogate.exe";
    // The program as Windows names it: Wine's drive Z: is the Unix root.
    std::string program = std::string("Z:") + wavetab_binary;
    for (char& c : program)
        if (c == '/') c = '\\';
    ScopedTempDir dir;
    RunOptions options;
    options.binary = spawner;
    options.args = {program};
    RunResult r = run_wavetab(dir.path(), options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "wavetab: x\xef\xbf\xbdy: Invalid or incomplete multibyte or wide character\n"
              "Try 'wavetab --help' for more information.\n");
    EXPECT_EQ(r.out, "");
}

// The upcase table against the mapping as the script that made it listed
// it from Python's Unicode data, every unit of the 16-bit plane; and, where
// this machine's Python has the same Unicode, the script made again gives
// the very files in the tree, so neither was edited by hand.
TEST(WindowsNames, UpcaseIsUnicodeSimpleUppercase) {
    std::istringstream listing(read_file(std::string(WAVETAB_SOURCE_DIR) + "/tests/windows_upcase_pairs.txt"));
    std::map<unsigned, unsigned> upper;
    std::string line;
    while (std::getline(listing, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned from = 0, to = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%x %x", &from, &to), 2) << line;
        upper[from] = to;
    }
    ASSERT_GT(upper.size(), 1000u) << "the listing is not all there";
    int wrong = 0;
    for (unsigned u = 0; u <= 0xffff; ++u) {
        auto it = upper.find(u);
        unsigned want = it == upper.end() ? u : it->second;
        if (windows_upcase(u) != want && ++wrong <= 10)
            ADD_FAILURE() << std::hex << "U+" << u << " upcased to " << windows_upcase(u) << ", not " << want;
    }
    EXPECT_EQ(wrong, 0);

    if (!have_tool("python3")) GTEST_SKIP() << "needs python3 to make the table again";
    ScopedTempDir made;
    std::string command = "python3 '" + std::string(WAVETAB_SOURCE_DIR) + "/scripts/windows-upcase.py' '" +
                          made.path() + "'";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    std::string pairs = read_file(made / "windows_upcase_pairs.txt");
    std::string committed = read_file(std::string(WAVETAB_SOURCE_DIR) + "/tests/windows_upcase_pairs.txt");
    if (pairs.substr(0, pairs.find(':')) != committed.substr(0, committed.find(':')))
        GTEST_SKIP() << "this python3 has another Unicode version than the table: "
                     << pairs.substr(0, pairs.find(':'));
    EXPECT_EQ(pairs, committed);
    EXPECT_EQ(read_file(made / "windows_upcase.inc"),
              read_file(std::string(WAVETAB_SOURCE_DIR) + "/src/windows_upcase.inc"));
}

// Which names Windows takes for one file: letter case of all of the 16-bit
// plane, by the simple (one character to one) mapping, and nothing more.
TEST(WindowsNames, NamesThatWindowsTakesForOneFile) {
    struct Case {
        const char* a;
        const char* b;
        bool clash;
    } cases[] = {
        {"saw.h", "saw.h", true},
        {"saw.h", "SAW.H", true},
        {"\xc3\x89.h", "\xc3\xa9.h", true},               // É, é
        {"\xc5\xbf.h", "S.h", true},                       // long s: S is its uppercase
        {"\xc4\xb1.h", "i.h", true},                       // dotless i and i: both I
        {"\xc2\xb5.h", "\xce\xbc.h", true},               // micro sign, Greek mu: both capital mu
        {"\xc7\x85.h", "\xc7\x86.h", true},               // titlecase and small dz with caron
        {"\xe1\xbe\xb3.h", "\xe1\xbe\xbc.h", true},      // alpha with ypogegrammeni, its titlecase
        {"\xe2\xb1\xa5.h", "\xc8\xba.h", true},           // a with stroke: 3 bytes, 2 upcased
        {"\xd0\xb6\xd0\xb0\xd1\x80.h", "\xd0\x96\xd0\x90\xd0\xa0.h", true},  // Cyrillic
        {"\xc3\x9f.h", "SS.h", false},                     // sharp s has no one-letter uppercase
        {"\xc3\x9f.h", "\xe1\xba\x9e.h", false},          // nor is the capital sharp s its uppercase
        {"\xe2\x84\xaa.h", "k.h", false},                 // Kelvin sign is an uppercase of its own
        {"\xf0\x90\x90\xa8.h", "\xf0\x90\x90\x80.h", false},  // Deseret: beyond the 16-bit plane
        {"e\xcc\x81.h", "\xc3\xa9.h", false},              // no normalization: e + acute is not é
        {"\xc3\xa9.h", "\xc3\xa9.hh", false},
        {"\xe9.h", "\xc9.h", false},                        // Latin-1 bytes, not UTF-8: as themselves
        {"\xe9.h", "\xe9.H", true},
        {"\xc3.h", "\xc3\xa9", false},                     // a cut character against a whole one
        {"", "", true},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        EXPECT_EQ(names_clash(c.a, strlen(c.a), c.b, strlen(c.b)), c.clash);
        EXPECT_EQ(names_clash(c.b, strlen(c.b), c.a, strlen(c.a)), c.clash);
    }
}

// Every name Windows reserves for a device, whatever the folder, the letter
// case or what follows a dot; and names that only look like one.
TEST(WindowsNames, ReservedDeviceNames) {
    for (const char* name : {"CON", "con", "Con.txt", "nul.tar.gz", "AUX", "prn.h", "COM0", "com1", "LPT9",
                             "com1 .txt", "CONIN$", "conin$.txt", "CONOUT$", "ConOut$.h", "CLOCK$", "clock$.h",
                             "COM\xc2\xb9", "com\xc2\xb2.txt", "LPT\xc2\xb3", "lpt\xc2\xb9.h"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(windows_reserved_name(name, strlen(name)));
    }
    for (const char* name : {"saw.h", "CONX", "xcon", "CO", "COM", "COM10", "com1x.h", "CONIN", "CONOUT",
                             "CLOCK", "CON$", "conin$x", "LPT\xc2\xb4", "COM\xe2\x81\xb4",
                             "COM\xe2\x82\x81", "COM\xc3\x89", ".con", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(windows_reserved_name(name, strlen(name)));
    }
}

}  // namespace
