// The portable platform layer against the Linux one: on the same odd folders
// both builds of wavetab must give the same bytes, messages and statuses,
// and leave the same names behind.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"
#include "odd_folders.h"

#ifndef WAVETAB_OTHER_LAYER_BINARY
#error "the build defines WAVETAB_OTHER_LAYER_BINARY, the other layer's wavetab or \"\""
#endif

namespace {

struct Outcome {
    RunResult run;
    std::vector<std::string> names;  // the folder's, after the run
    std::string table, wave_names;
};

Outcome run_in(const std::string& dir, const char* binary) {
    RunOptions options;
    options.binary = binary;
    Outcome o;
    o.run = run_wavetab(dir, options);
    o.names = list_dir(dir);
    o.table = read_file(dir + "/waves.cpp");
    o.wave_names = read_file(dir + "/wavename.inc");
    return o;
}

void expect_alike(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.run.status, b.run.status);
    EXPECT_EQ(a.run.signal, b.run.signal);
    EXPECT_EQ(a.run.out, b.run.out);
    EXPECT_EQ(a.run.err, b.run.err);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.table, b.table);
    EXPECT_EQ(a.wave_names, b.wave_names);
}

TEST(Layers, PortableAndLinuxLayersAnswerOddFoldersAlike) {
    const char* other = WAVETAB_OTHER_LAYER_BINARY;
    if (!*other) GTEST_SKIP() << "needs the second build, with the other platform layer";
    if (*wavetab_runner) GTEST_SKIP() << "compares two Unix layers";
    // The property test's folders: the same seed draws the same ones.
    std::mt19937 rng(20261213);
    int refused = 0, written = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Entry> entries = random_entries(rng);
        ScopedTempDir mine, theirs;
        make_entries(mine.path(), entries);
        make_entries(theirs.path(), entries);
        Outcome a = run_in(mine.path(), nullptr);
        expect_alike(a, run_in(theirs.path(), other));
        (a.run.status == 0 ? written : refused) += 1;
        if (a.run.status != 0) continue;
        // Again, over the tables the first run wrote: the previous files
        // are now replaced, each layer in its own way.
        expect_alike(run_in(mine.path(), nullptr), run_in(theirs.path(), other));
    }
    // Both kinds of outcome must have been compared for the check to mean much.
    EXPECT_GT(refused, 5);
    EXPECT_GT(written, 50);
}

}  // namespace
