// wavebank plot: the SVG it writes, rendered by a real SVG renderer, with
// one panel per wave in wavetab's order and names.
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bank_run.h"
#include "helpers.h"

namespace {

struct Panel {
    std::string title;  // "<index> <name>"
    std::vector<std::pair<double, double>> points;
};

// The text between `open` and the next `close` at or after *at, which
// moves past it; "" when there is none.
std::string between(const std::string& s, size_t* at, const std::string& open, const std::string& close) {
    size_t from = s.find(open, *at);
    if (from == std::string::npos) return *at = s.size(), "";
    from += open.size();
    size_t to = s.find(close, from);
    if (to == std::string::npos) return *at = s.size(), "";
    *at = to + close.size();
    return s.substr(from, to - from);
}

// The panels of a picture, from its text.
std::vector<Panel> panels_of(const std::string& svg) {
    std::vector<Panel> panels;
    for (size_t at = svg.find("<g class=\"wave\""); at != std::string::npos;
         at = svg.find("<g class=\"wave\"", at)) {
        Panel p;
        p.title = between(svg, &at, "<title>", "</title>");
        p.title = p.title.substr(0, p.title.find(':'));
        std::istringstream points(between(svg, &at, "<polyline points=\"", "\""));
        double x, y;
        char comma;
        while (points >> x >> comma >> y) p.points.emplace_back(x, y);
        panels.push_back(p);
    }
    return panels;
}

// The wave names wavetab writes into wavename.inc for a folder of the same
// file names, "noise" left out, each with its index: what the panels must
// show.
std::vector<std::string> wavetab_titles(const std::string& folder) {
    ScopedTempDir names;
    for (const std::string& f : list_dir(folder)) write_file(names / f, "");
    BankRun r = run_program(names.path(), wavetab_binary, {});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string list = read_file(names / "wavename.inc");
    std::vector<std::string> titles;
    size_t at = list.find('\n');
    for (int k = 0;; ++k) {
        std::string name = between(list, &at, "\"", "\"");
        if (at == list.size() || name == "noise") break;
        titles.push_back(std::to_string(k) + " " + name);
    }
    return titles;
}

// Renders the picture to PNG with rsvg-convert; its standard error must be
// empty too, as the renderer reports some faults there and goes on.
void expect_renders(const std::string& svg_path) {
    if (!have_tool("rsvg-convert")) GTEST_SKIP() << "needs rsvg-convert (apt-get install librsvg2-bin)";
    ScopedTempDir out;
    BankRun r = run_program(out.path(), "rsvg-convert", {"-o", out / "bank.png", svg_path});
    ASSERT_NE(r.status, 127) << "rsvg-convert is missing: apt-get install librsvg2-bin";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(out / "bank.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(Plot, BundledBankHasAPanelPerWaveInTableOrder) {
    const std::string bank = WAVETAB_SOURCE_DIR "/examples/waves";
    ScopedTempDir dir;
    BankRun r = run_wavebank(dir.path(), {"plot", bank});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string svg = read_file(dir / "bank.svg");
    expect_renders(dir / "bank.svg");

    std::vector<std::string> titles;
    for (const Panel& p : panels_of(svg)) titles.push_back(p.title);
    std::vector<std::string> expected = wavetab_titles(bank);
    size_t wave_files = 0;
    for (const std::string& f : list_dir(bank)) {
        char last = f.empty() ? 0 : f.back();
        wave_files += f.size() > 2 && f[f.size() - 2] == '.' && (last == 'h' || last == 'H');
    }
    ASSERT_GT(wave_files, 0u);
    EXPECT_EQ(expected.size(), wave_files);
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(r.out, std::to_string(expected.size()) + " waves drawn in bank.svg\n");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"bank.svg"});

    // The same bank gives the same bytes.
    ASSERT_EQ(run_wavebank(dir.path(), {"plot", bank, "-o", "again.svg"}).status, 0);
    EXPECT_EQ(read_file(dir / "again.svg"), svg);
}

// Names that XML must escape or cannot carry, and a wave long enough to be
// drawn column by column, whose one-sample peaks must still show.
TEST(Plot, AwkwardNamesAndLongWaves) {
    ScopedTempDir dir;
    const int n = 4096;
    std::vector<std::string> files = {"a&b<c>.h", "caf\xc3\xa9.h", "odd\xff.h", "spike.h"};
    for (const std::string& f : files) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            int v = 0;
            if (f == "spike.h") v = i == 1001 ? 32767 : i == 3001 ? -32768 : 0;
            else v = (i * 7919) % 20001 - 10000;
            text += std::to_string(v) + ",";
        }
        write_file(dir / f, text);
    }
    BankRun r = run_wavebank(dir.path(), {"plot", "-o", "out.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_renders(dir / "out.svg");

    std::vector<Panel> panels = panels_of(read_file(dir / "out.svg"));
    std::vector<std::string> titles;
    for (const Panel& p : panels) titles.push_back(p.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"0 a&amp;b&lt;c&gt;", "1 caf\xc3\xa9", "2 odd\\xff", "3 spike"}));

    ASSERT_EQ(panels.size(), 4u);
    double top = 1e9, bottom = -1e9;
    for (const auto& pt : panels[3].points) {
        top = std::min(top, pt.second);
        bottom = std::max(bottom, pt.second);
    }
    // Full scale reaches the edges of the plot area, the same in every
    // panel: the first panel's values stay inside -10000..10000.
    double zero_y = panels[3].points.front().second;
    EXPECT_NEAR(zero_y - top, bottom - zero_y, 0.2);
    EXPECT_GT(zero_y - top, 30);
    for (const auto& pt : panels[0].points) {
        EXPECT_LT(pt.second, zero_y + (bottom - zero_y) * 10001 / 32768 + 0.2);
        EXPECT_GT(pt.second, zero_y - (zero_y - top) * 10001 / 32767 - 0.2);
    }
    // Far fewer points than values: a column needs two at most.
    EXPECT_LT(panels[3].points.size(), 400u);
}

// A bank check finds fault with is not drawn, and the previous picture stays.
TEST(Plot, RefusesWhatCheckRefuses) {
    struct Case {
        const char* title;
        std::vector<std::pair<std::string, std::string>> files;
        std::string message;
    } cases[] = {
        {"a wave of another length", {{"a.h", "1, 2,\n"}, {"b.h", "1,\n"}, {"c.h", "3, 4,\n"}},
         "wavebank: b.h: 1 values, where most waves of the bank have 2\n"},
        {"two findings", {{"a.h", "1, 2\n"}, {"b.h", "1, x,\n"}},
         "wavebank: a.h:1: no comma after the last value, '2' (and 1 more: see wavebank check)\n"},
        {"no wave file", {}, "wavebank: .: no wave files\n"},
        // Banks that look whole until read as the compiler reads them.
        {"a lone CR ends a // comment", {{"a.h", "1, 2, // row\r3, 4,\r"}, {"b.h", "5, 6,\n"}},
         "wavebank: b.h: 2 values, where most waves of the bank have 4\n"},
        {"a backslash and a form feed carry a // comment on", {{"a.h", "1, // x \\\f\n2,\n"}, {"b.h", "1, 2,\n"}},
         "wavebank: a.h:1: a backslash at the end of a // comment carries the comment on over the next line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        for (const auto& f : c.files) write_file(dir / f.first, f.second);
        write_file(dir / "bank.svg", "previous");
        BankRun r = run_wavebank(dir.path(), {"plot"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(dir / "bank.svg"), "previous");
        // The check of the same folder says the same first.
        BankRun checked = run_wavebank(dir.path(), {"check"});
        EXPECT_EQ(checked.err.substr(0, checked.err.find('\n')), c.message.substr(0, checked.err.find('\n')));
    }
}

TEST(Plot, OutputThatCannotBeWritten) {
    ScopedTempDir dir;
    write_file(dir / "a.h", "1, 2,\n");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"plot", "-o", "missing/bank.svg"}, 1, "wavebank: missing/: No such file or directory\n"},
        {{"plot", "-o", "sub"}, 1, "wavebank: sub: Is a directory\n"},
        {{"plot", "-o", "sub/"}, 1, "wavebank: sub/: Is a directory\n"},
        {{"plot", "-o"}, 2, "wavebank: plot: -o needs a file name\nusage: wavebank plot [DIR] [-o FILE] [--spectrum]\n"},
        {{"plot", "a", "b"}, 2, "wavebank: plot: one folder at most\nusage: wavebank plot [DIR] [-o FILE] [--spectrum]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        BankRun r = run_wavebank(dir.path(), c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.h", "sub"}));
        EXPECT_EQ(list_dir(dir / "sub"), std::vector<std::string>{});
    }
}

}  // namespace
