// The one rule both programs join and split paths by, on each platform's
// separators: a Windows folder ending in a backslash takes no '/' after it.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "names.h"
#include "paths.h"

namespace {

// Joins into a 256-byte stack buffer through TextBuffer and copies out t.len bytes, so control
// bytes survive. put picks raw bytes or the shown form.
std::string joined(const char* dir, const char* name, PathStyle style, PathPartPut put) {
    char storage[256];
    TextBuffer t;
    text_start(&t, storage, sizeof storage);
    put_path_in(&t, dir, name, strlen(name), put, style);
    return std::string(t.data, t.len);
}

TEST(Paths, JoinAddsOneSeparatorWhereTheFolderLacksOne) {
    struct Case {
        const char* dir;
        const char* name;
        PathStyle style;
        const char* as_is;
        const char* shown;
    };
    // Each case checks two outputs: the raw join, and the shown form, which doubles each backslash
    // and writes byte 0x01 as the four characters \x01.
    const Case cases[] = {
        {nullptr, "a.h", paths_unix, "a.h", "a.h"},
        {"", "a.h", paths_unix, "a.h", "a.h"},
        {"waves", "a.h", paths_unix, "waves/a.h", "waves/a.h"},
        {"waves/", "a.h", paths_unix, "waves/a.h", "waves/a.h"},
        {"/", "a.h", paths_unix, "/a.h", "/a.h"},
        {"waves", "", paths_unix, "waves/", "waves/"},
        // A backslash is a byte of a name on Unix, a separator on Windows.
        {"waves\\", "a.h", paths_unix, "waves\\/a.h", "waves\\\\/a.h"},
        {"waves\\", "a.h", paths_windows, "waves\\a.h", "waves\\\\a.h"},
        {"C:\\banks\\waves", "a.h", paths_windows, "C:\\banks\\waves/a.h", "C:\\\\banks\\\\waves/a.h"},
        {"C:\\banks/", "a.h", paths_windows, "C:\\banks/a.h", "C:\\\\banks/a.h"},
        // A drive's ':' is no separator, as wavebank has always taken it.
        {"C:", "a.h", paths_windows, "C:/a.h", "C:/a.h"},
        {"d\x01r", "n\x7f", paths_unix, "d\x01r/n\x7f", "d\\x01r/n\\x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir ? c.dir : "(none)") + " + " + c.name);
        EXPECT_EQ(joined(c.dir, c.name, c.style, text_put_bytes), c.as_is);
        EXPECT_EQ(joined(c.dir, c.name, c.style, put_shown_name), c.shown);
    }
}

TEST(Paths, SplitAtTheLastSeparatorThePlatformHas) {
    struct Case {
        const char* path;
        PathStyle style;
        size_t name_at;
    };
    // name_at is the offset where the last part starts. "C:\in/sub\a.wav" on Windows splits after
    // the backslash at index 9, giving 10. No separator gives 0, and a trailing separator gives
    // the full length, so "in/sub/" gives 7.
    const Case cases[] = {
        {"", paths_unix, 0},
        {"a.wav", paths_unix, 0},
        {"/a.wav", paths_unix, 1},
        {"in/a.wav", paths_unix, 3},
        {"in/sub/", paths_unix, 7},
        {"in\\a.wav", paths_unix, 0},
        {"in\\a.wav", paths_windows, 3},
        {"C:\\in/sub\\a.wav", paths_windows, 10},
        {"in\\sub\\", paths_windows, 7},
        {"C:a.wav", paths_windows, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_name_at(c.path, strlen(c.path), c.style), c.name_at);
    }
}

TEST(Paths, ThePlatformsSeparatorsAndTheCurrentFolder) {
#ifdef _WIN32
    // Backslash separates only in Windows builds; '/' separates on both platforms, and ':' on
    // neither.
    EXPECT_TRUE(path_separator('\\'));
#else
    EXPECT_FALSE(path_separator('\\'));
#endif
    EXPECT_TRUE(path_separator('/'));
    EXPECT_FALSE(path_separator(':'));
    // path_folder turns a null folder into "." and returns any other name unchanged.
    EXPECT_STREQ(path_folder(nullptr), ".");
    EXPECT_STREQ(path_folder("waves"), "waves");
}

}  // namespace
