// What only the Windows build can show: entries kept out by their marks, and
// its own way of putting outputs in place. Run under Wine (WAVETAB_RUNNER).
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"

namespace {

bool under_wine() { return *wavetab_runner != '\0'; }

// Sets DOS marks with Wine's own attrib, in the folder.
void attrib(const ScopedTempDir& dir, const std::string& flags, const std::string& name) {
    std::string command = "cd '" + dir.path() + "' && '" + wavetab_runner + "' attrib " + flags +
                          " '" + name + "' >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
}

TEST(Windows, MarksDecideWhatIsAnOrdinaryFile) {
    if (!under_wine()) GTEST_SKIP() << "needs the Windows build under Wine";
    ScopedTempDir dir;
    for (const char* n : {"plain.h", "HIDDEN.H", "system.h", "readonly.h", "archive.h"})
        write_file(dir / n, "");
    attrib(dir, "+h", "HIDDEN.H");
    attrib(dir, "+s", "system.h");
    attrib(dir, "+r", "readonly.h");
    attrib(dir, "+a", "archive.h");
    RunResult r = run_wavetab(dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "waves.cpp"),
              "short waves[] = {\r\n#include \"archive.h\"\r\n#include \"plain.h\"\r\n"
              "#include \"readonly.h\"\r\n0 };");
    EXPECT_EQ(read_file(dir / "wavename.inc"),
              "static char *wavenames[] = {\r\n\"archive\",\r\n\"plain\",\r\n\"readonly\",\r\n"
              "\"noise\" };");
}

TEST(Windows, FailuresLeaveTheFolderAsItWas) {
    if (!under_wine()) GTEST_SKIP() << "needs the Windows build under Wine";
    const std::string old_waves = "old waves", old_names = "old names";
    struct Case {
        const char* title;
        int waves;
        const char* directory_at;  // an output name taken by a directory
        std::string message;
    } cases[] = {
        {"501 wave files", 501, nullptr, "wavetab: .: more than 500 wave files\n"},
        {"a directory at waves.cpp", 2, "waves.cpp", "wavetab: waves.cpp: Is a directory\n"},
        {"a directory at wavename.inc: waves.cpp is put back", 2, "wavename.inc",
         "wavetab: wavename.inc: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        for (int i = 0; i < c.waves; ++i) write_file(dir / ("w" + std::to_string(1000 + i) + ".h"), "");
        for (const char* f : {"waves.cpp", "wavename.inc"}) {
            if (c.directory_at && std::string(f) == c.directory_at)
                mkdir((dir / f).c_str(), 0755);
            else
                write_file(dir / f, f[4] == 's' ? old_waves : old_names);
        }
        std::vector<std::string> before = list_dir(dir.path());
        RunResult r = run_wavetab(dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(list_dir(dir.path()), before) << "a stray or missing file";
        if (!c.directory_at || std::string(c.directory_at) != "waves.cpp")
            EXPECT_EQ(read_file(dir / "waves.cpp"), old_waves);
        if (!c.directory_at || std::string(c.directory_at) != "wavename.inc")
            EXPECT_EQ(read_file(dir / "wavename.inc"), old_names);
    }
}

}  // namespace
