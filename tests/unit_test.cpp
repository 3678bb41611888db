// The parts of the generator on their own: order, names, rendered text.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing.h"
#include "names.h"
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

TEST(NameFault, RefusesWhatSourceTextCannotCarryAsItself) {
    struct Case {
        std::string name;
        NameFault fault;
    } cases[] = {
        {"sine.h", name_ok},
        {"with space.h", name_ok},
        {"caf\xc3\xa9.h", name_ok},
        {"~$!#'.h", name_ok},
        {"\xff.h", name_ok},
        {"a\"b.h", name_unsafe_byte},
        {"a\\b.h", name_unsafe_byte},
        {"a\nb.h", name_unsafe_byte},
        {"a\rb.h", name_unsafe_byte},
        {"a\tb.h", name_unsafe_byte},
        {"a\x1f" "b.h", name_unsafe_byte},
        {"a\x7f" "b.h", name_unsafe_byte},
        {std::string("a\0b.h", 5), name_unsafe_byte},
        // Each trigraph, and the question marks that make none.
        {"a?\?=b.h", name_trigraph},
        {"a?\?/b.h", name_trigraph},
        {"a?\?'b.h", name_trigraph},
        {"a?\?(b.h", name_trigraph},
        {"a?\?)b.h", name_trigraph},
        {"a?\?!b.h", name_trigraph},
        {"a?\?<b.h", name_trigraph},
        {"a?\?>b.h", name_trigraph},
        {"a?\?-b.h", name_trigraph},
        {"?\?\?-.h", name_trigraph},
        {"a?=b.h", name_ok},
        {"a?\?b.h", name_ok},
        {"a?\?.h", name_ok},
        {"a?\?", name_ok},
        {std::string("a?\?\0.h", 6), name_unsafe_byte},
    };
    for (const Case& c : cases) EXPECT_EQ(name_fault(c.name.data(), c.name.size()), c.fault) << c.name;
}

std::string shown_name(const std::string& name) {
    char out[4 * 64];
    TextBuffer t;
    text_start(&t, out, sizeof out);
    put_shown_name(&t, name.data(), name.size());
    EXPECT_FALSE(t.overflow);
    return std::string(out, t.len);
}

// A terminal line shows text as it is and every byte that could command the
// terminal or is not a character as \xNN; 80 to 9F are C1 controls on
// their own and continuation bytes of UTF-8.
TEST(ShownName, ControlsAndBytesThatAreNotUtf8AsHexTheRestAsItIs) {
    struct Case {
        std::string name;
        std::string shown;
    } cases[] = {
        {"sine.h", "sine.h"},
        {"a b~!.h", "a b~!.h"},
        {"a\\b", "a\\\\b"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"a\nb\x1b[2J\x7f", "a\\x0ab\\x1b[2J\\x7f"},
        // C1 controls: a lone byte, and the UTF-8 of U+0080 and U+009F.
        {"a\x9b" "31mb", "a\\x9b31mb"},
        {"\x80\x9f", "\\x80\\x9f"},
        {"a\xc2\x80" "b\xc2\x9b" "c\xc2\x9f", "a\\xc2\\x80b\\xc2\\x9bc\\xc2\\x9f"},
        // Characters whose UTF-8 holds bytes 80 to 9F stay.
        {"\xc2\xa0\xc3\xa9\xc4\x80", "\xc2\xa0\xc3\xa9\xc4\x80"},             // U+00A0, é, Ā
        {"\xe2\x80\x9c" "x\xe2\x80\x9d", "\xe2\x80\x9c" "x\xe2\x80\x9d"},     // quotation marks
        {"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
        {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},  // U+10000, U+10FFFF
        // Bytes that are not UTF-8: Latin-1, a lead byte cut short or at
        // the end, overlong forms, surrogates, past U+10FFFF.
        {"caf\xe9.h", "caf\\xe9.h"},
        {"\xc3" "a", "\\xc3a"},
        {"a\xe2\x80", "a\\xe2\\x80"},
        {"\xc0\xaf\xc1\xbf", "\\xc0\\xaf\\xc1\\xbf"},
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80\xf5\x80", "\\xf4\\x90\\x80\\x80\\xf5\\x80"},
        {"\xff\xfe", "\\xff\\xfe"},
        // A character after a byte that is not one stays.
        {"\x9b\xc3\xa9", "\\x9b\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_name(c.name), c.shown) << c.shown;
}

TEST(WaveEntry, NameFirstThenWhatTheListingSays) {
    struct Case {
        const char* name;
        EntryKind kind;
        EntryVerdict verdict;
    } cases[] = {
        {"sine.h", entry_file, entry_take},
        {"SINE.H", entry_file, entry_take},
        {"x.y.h", entry_file, entry_take},
        {"sine.h", entry_link, entry_ask},
        {"sine.h", entry_unknown, entry_ask},  // file systems that do not report types
        {"sine.h", entry_other, entry_skip},
        {".sine.h", entry_file, entry_skip},
        {".h", entry_file, entry_skip},
        {"h", entry_file, entry_skip},
        {"a.hh", entry_file, entry_skip},
        {"a.h.bak", entry_file, entry_skip},
        {"a.hpp", entry_unknown, entry_skip},  // no look at the file system for these
        {"a.c", entry_link, entry_skip},
        {"ah", entry_file, entry_skip},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wave_entry(c.name, strlen(c.name), c.kind), c.verdict) << c.name << " " << c.kind;
}

TEST(TableCheck, FirstFaultInTableOrder) {
    struct Case {
        std::vector<std::string> names;
        TableFault fault;
        std::string entry, other;
    } cases[] = {
        {{"SINE.H", "bell.h", "saw.v2.h"}, table_ok, "", ""},
        {{"Saw.h", "saw.H"}, table_same_wave_name, "saw.H", "Saw.h"},
        {{"saw.v2.h", "a.h", "saw.h"}, table_same_wave_name, "saw.v2.h", "saw.h"},
        {{"SAW.H", "b.h", "c.h", "d.h", "sAw.x.h"}, table_same_wave_name, "sAw.x.h", "SAW.H"},
        {{"a.h", "noise.h"}, table_noise, "noise.h", ""},
        {{"NOISE.v1.H"}, table_noise, "NOISE.v1.H", ""},
        {{"noises.h", "nois.h"}, table_ok, "", ""},
        {{"b?\?=.h", "a\"x.h"}, table_unsafe_byte, "a\"x.h", ""},
        {{"b?\?=.h", "c.h"}, table_trigraph, "b?\?=.h", ""},
    };
    for (const Case& c : cases) {
        table_clear(&table);
        for (const std::string& n : c.names) ASSERT_TRUE(table_insert(&table, n.data(), n.size()));
        int entry = -1, other = -1;
        TableFault fault = table_check(table, &entry, &other);
        EXPECT_EQ(fault, c.fault) << c.names[0];
        if (fault != table_ok && fault == c.fault) {
            EXPECT_EQ(table_entry(table, entry), c.entry);
            if (fault == table_same_wave_name) EXPECT_EQ(table_entry(table, other), c.other);
        }
    }
}

// Every entry after the first of its wave name (in table order, which is
// byte order) points back to that first, as check reports each one, not
// only the first pair.
TEST(WaveNameIndex, EachLaterEntryFindsTheFirstOfItsWaveName) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> names;  // entry, the first of its wave name or ""
    } cases[] = {
        {{{"Saw.h", "SAW.x.h"}, {"b.h", "B.y.h"}, {"saw.v2.h", "SAW.x.h"}, {"SAW.x.h", ""}, {"B.y.h", ""},
          {"c.h", ""}}},
        {{{"a.h", "A.h"}, {"ab.h", ""}, {"a.b.h", "A.h"}, {"A.h", ""}}},
        {{{"noise.h", "NOISE.H"}, {"NOISE.H", ""}}},
    };
    for (const Case& c : cases) {
        table_clear(&table);
        for (const auto& n : c.names) ASSERT_TRUE(table_insert(&table, n.first.data(), n.first.size()));
        static WaveNameIndex index;
        wave_name_index_start(&index);
        for (int k = 0; k < table.count; ++k) {
            std::string entry(table_entry(table, k), table_entry_len(table, k));
            int first = wave_name_index_add(&index, table, k);
            std::string found = first < 0 ? "" : std::string(table_entry(table, first), table_entry_len(table, first));
            for (const auto& n : c.names)
                if (n.first == entry) EXPECT_EQ(found, n.second) << entry;
        }
    }
}

TEST(TableCheck, FullTableOfDistinctNamesPasses) {
    table_clear(&table);
    for (int i = table_slots - 1; i >= 0; --i) {
        std::string n = "w" + std::to_string(1000 + i) + (i % 2 ? ".h" : ".H");
        ASSERT_TRUE(table_insert(&table, n.data(), n.size()));
    }
    int entry = -1, other = -1;
    EXPECT_EQ(table_check(table, &entry, &other), table_ok);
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
        // Bytes that are not UTF-8 take the most room in wavename.inc.
        std::string n = std::to_string(10000 + i) + std::string(platform_name_max - 7, '\xff') + ".h";
        ASSERT_TRUE(table_insert(&table, n.data(), n.size()));
    }
    static char a[wave_table_text_max], b[wave_name_text_max];
    TextBuffer waves, names;
    text_start(&waves, a, sizeof a);
    text_start(&names, b, sizeof b);
    // The const openings are the longer ones.
    render_wave_table(table, &waves, declare_const);
    render_wave_names(table, &names, declare_const);
    EXPECT_FALSE(waves.overflow);
    EXPECT_FALSE(names.overflow);
    EXPECT_EQ(waves.len, wave_table_text_max);
    EXPECT_EQ(names.len, wave_name_text_max - (4 * 2 + 3 * 5) * table_slots)
        << "each wave name lacks its \".h\", and its five digits take one byte each, not four";
}

}  // namespace
