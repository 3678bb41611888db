// Folder names beyond ASCII in -C and -o on Windows, whose C runtime hands a
// program its arguments in the ANSI code page unless it asks for them in
// UTF-16. Run under Wine (WAVETAB_RUNNER), where the names come in as UTF-8
// and Wine passes them on as UTF-16.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "helpers.h"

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

}  // namespace
