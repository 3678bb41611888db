// The parts of the generator on their own: order, names, rendered text.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "table_files.h"
#include "text_buffer.h"
#include "wave_table.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

int compare(const std::string& a, const std::string& b) {
    return sign(name_compare(a.data(), a.size(), b.data(), b.size()));
}

TEST(NameCompare, UnsignedBytesShorterPrefixFirst) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"A.H", "A.H", 0},
        {"A-B.H", "A.H", -1},       // '-' before '.'
        {"A.H", "A1.H", -1},        // '.' before digits
        {"A1.H", "AB.H", -1},       // digits before upper case
        {"AB.H", "A_B.H", -1},      // upper case before '_'
        {"A_B.H", "a.h", -1},       // '_' before lower case
        {"a.h", "a.h.h", -1},       // a prefix first
        {"z.h", "\xe9.h", -1},      // bytes from 80h up after ASCII
        {"\x7f.h", "\x80.h", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

std::vector<std::string> entries(const WaveTable& t) {
    std::vector<std::string> v;
    for (int k = 0; k < t.count; ++k) v.emplace_back(table_entry(t, k), table_entry_len(t, k));
    return v;
}

WaveTable table;  // too large for the stack of a test

TEST(WaveTableInsert, EveryArrivalOrderGivesTheSameTable) {
    std::vector<std::string> sorted = {"A-B.H", "A.H", "A1.H", "AB.H", "A_B.H"};
    std::vector<std::string> arrival = sorted;
    do {
        table_clear(&table);
        for (const std::string& n : arrival) ASSERT_TRUE(table_insert(&table, n.data(), n.size()));
        ASSERT_EQ(entries(table), sorted);
    } while (std::next_permutation(arrival.begin(), arrival.end()));
}

TEST(WaveTableInsert, HoldsExactlyItsSlotsAndNamesOfTheLongestLength) {
    table_clear(&table);
    std::vector<std::string> names;
    for (int i = table_slots - 1; i >= 0; --i) {
        std::string n = std::string(platform_name_max - 6, 'w') + std::to_string(1000 + i) + ".h";
        ASSERT_EQ(n.size(), platform_name_max);
        ASSERT_TRUE(table_insert(&table, n.data(), n.size()));
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(entries(table), names);
    EXPECT_FALSE(table_insert(&table, "x.h", 3)) << "a name past the last slot";
    EXPECT_EQ(table.count, table_slots);
}

TEST(WaveName, UpToTheFirstDotWithOnlyAToZLowered) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"SINE.H", "sine"},
        {"BASS_2.H", "bass_2"},
        {"A-B~9.h", "a-b~9"},
        {"x.y.h", "x"},
        {"@[`{Z.H", "@[`{z"},  // the neighbours of A-Z and a-z stay
        {"\xc3\x89T\xc3\x89.h", "\xc3\x89t\xc3\x89"},
        {"MiXeD.H", "mixed"},
    };
    for (const Case& c : cases) {
        char out[platform_name_max + 1];
        size_t len = wave_name(c.name, strlen(c.name), out);
        EXPECT_EQ(std::string(out, len), c.expected) << c.name;
        EXPECT_EQ(out[len], '\0');
    }
}

TEST(NameFitsSource, RefusesQuoteBackslashAndControlBytes) {
    struct Case {
        std::string name;
        bool fits;
    } cases[] = {
        {"sine.h", true},        {"with space.h", true}, {"caf\xc3\xa9.h", true},
        {"~$!#'.h", true},       {"\xff.h", true},       {"a\"b.h", false},
        {"a\\b.h", false},       {"a\nb.h", false},      {"a\rb.h", false},
        {"a\tb.h", false},       {"a\x1f" "b.h", false}, {"a\x7f" "b.h", false},
        {std::string("a\0b.h", 5), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name_fits_source(c.name.data(), c.name.size()), c.fits) << c.name;
}

TEST(TextBuffer, LineBreaksBecomeCrLfAndOverflowIsReported) {
    char storage[8];
    TextBuffer t;
    text_start(&t, storage, sizeof storage);
    text_puts(&t, "\na\n");
    text_put_int(&t, 42);
    EXPECT_EQ(std::string(t.data, t.len), "\r\na\r\n42");
    EXPECT_FALSE(t.overflow);
    text_puts(&t, "\n");
    EXPECT_TRUE(t.overflow);
    EXPECT_EQ(t.len, 7u) << "nothing is written past the storage";
}

TEST(RenderTables, LongestFullTableFitsTheBuffers) {
    table_clear(&table);
    for (int i = 0; i < table_slots; ++i) {
        std::string n = std::to_string(10000 + i) + std::string(platform_name_max - 7, 'X') + ".h";
        ASSERT_TRUE(table_insert(&table, n.data(), n.size()));
    }
    static char a[wave_table_text_max], b[wave_name_text_max];
    TextBuffer waves, names;
    text_start(&waves, a, sizeof a);
    text_start(&names, b, sizeof b);
    int bad = -1;
    EXPECT_TRUE(render_wave_table(table, &waves, &bad));
    render_wave_names(table, &names);
    EXPECT_FALSE(waves.overflow);
    EXPECT_FALSE(names.overflow);
    EXPECT_EQ(waves.len, wave_table_text_max);
}

}  // namespace
