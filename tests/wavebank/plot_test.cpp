// wavebank plot: the SVG it writes, rendered by a real SVG renderer, with
// one panel per wave and one per table in wavetab's order and names.
#include <math.h>
#include <stdlib.h>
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


// A panel of either kind, as the picture's text has it.
struct Group {
    std::string kind;   // "wave" or "table"
    std::string title;  // "<index> <name>"
    std::vector<std::string> texts;
    std::vector<std::vector<std::pair<double, double>>> lines;  // its polylines, in the order drawn
    std::string body;
};

std::vector<Group> groups_of(const std::string& svg) {
    std::vector<Group> groups;
    for (size_t at = svg.find("<g class=\""); at != std::string::npos; at = svg.find("<g class=\"", at)) {
        Group g;
        g.kind = between(svg, &at, "<g class=\"", "\"");
        g.body = between(svg, &at, ">", "</g>");
        size_t in = 0;
        g.title = between(g.body, &in, "<title>", "</title>");
        g.title = g.title.substr(0, g.title.find(':'));
        for (size_t t = g.body.find("<text"); t != std::string::npos; t = g.body.find("<text", t))
            g.texts.push_back(between(g.body, &t, ">", "</text>"));
        for (size_t p = g.body.find("<polyline"); p != std::string::npos; p = g.body.find("<polyline", p)) {
            std::istringstream points(between(g.body, &p, "points=\"", "\""));
            std::vector<std::pair<double, double>> line;
            double x, y;
            char comma;
            while (points >> x >> comma >> y) line.emplace_back(x, y);
            g.lines.push_back(line);
        }
        groups.push_back(g);
    }
    return groups;
}

std::string values_text(const std::vector<int>& v) {
    std::string text;
    for (int x : v) text += std::to_string(x) + ",";
    return text + "\n";
}

// A table is one panel in the place of its frame 0: its frames, each as the
// same line, stacked from frame 0 at the bottom to the last at the top by
// one step each, all within the panel's box. Waves named like frames but
// without a frame 0 stay waves.
TEST(Plot, ATableIsOnePanelOfItsFramesStacked) {
    struct Expected {
        std::string kind, title;
        size_t lines;
    };
    struct Case {
        const char* title;
        std::vector<std::string> files;
        std::vector<Expected> panels;
        std::string said;
    } cases[] = {
        {"a table and a wave", {"morph_0.h", "morph_1.h", "morph_2.h", "morph_3.h", "saw.h"},
         {{"table", "0 morph", 4}, {"wave", "4 saw", 1}}, "1 table of 4 frames and 1 wave"},
        {"two tables",
         {"a_00.h", "a_01.h", "a_02.h", "a_03.h", "a_04.h", "a_05.h", "a_06.h", "a_07.h", "a_08.h", "a_09.h", "a_10.h",
          "a_11.h", "b_0.h", "b_1.h"},
         {{"table", "0 a", 12}, {"table", "12 b", 2}}, "2 tables of 2 to 12 frames"},
        {"no frame 0", {"pulse_1.h", "pulse_2.h"}, {{"wave", "0 pulse_1", 1}, {"wave", "1 pulse_2", 1}}, "2 waves"},
    };
    std::vector<int> v(16);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int>(i) * 4000 - 30000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScopedTempDir dir;
        for (const std::string& f : c.files) write_file(dir / f, values_text(v));
        BankRun r = run_wavebank(dir.path(), {"plot", "-o", "p.svg"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.said + " drawn in p.svg\n");
        std::vector<Group> groups = groups_of(read_file(dir / "p.svg"));
        ASSERT_EQ(groups.size(), c.panels.size());
        for (size_t p = 0; p < groups.size(); ++p) {
            const Group& g = groups[p];
            EXPECT_EQ(g.kind, c.panels[p].kind);
            EXPECT_EQ(g.title, c.panels[p].title);
            ASSERT_EQ(g.lines.size(), c.panels[p].lines);
            // The box: <rect x=".." y="TOP" width=".." height="H"/>.
            size_t at = 0;
            double top = atof(between(g.body, &at, "<rect x=\"44\" y=\"", "\"").c_str());
            double bottom = top + atof(between(g.body, &at, "height=\"", "\"").c_str());
            // Drawn from the last frame to frame 0, which stands in front.
            std::vector<std::vector<std::pair<double, double>>> frames(g.lines.rbegin(), g.lines.rend());
            const double last = frames.size() > 1 ? static_cast<double>(frames.size() - 1) : 1;
            double rise = frames.size() > 1 ? frames[0][0].second - frames.back()[0].second : 0;
            for (size_t f = 0; f < frames.size(); ++f) {
                ASSERT_EQ(frames[f].size(), v.size() + 1);
                for (size_t i = 0; i < frames[f].size(); ++i) {
                    EXPECT_EQ(frames[f][i].first, frames[0][i].first);
                    // The same line, raised by f equal steps (each frame's
                    // place rounded to a tenth).
                    EXPECT_NEAR(frames[0][i].second - frames[f][i].second, rise * static_cast<double>(f) / last, 0.11) << f;
                    EXPECT_GE(frames[f][i].second, top);
                    EXPECT_LE(frames[f][i].second, bottom);
                }
            }
            if (frames.size() > 1) EXPECT_GT(rise / last, 0.5);
        }
        expect_renders(dir / "p.svg");
    }
}

// Every axis says what it measures: the samples of a wave across, its
// values up; with --spectrum, harmonic numbers across and dB up; a table's
// frame numbers on its right.
TEST(Plot, EveryAxisHasTicksAndUnits) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> wave, table;  // texts each panel must have
    } cases[] = {
        {{"plot", "-o", "p.svg"},
         {"samples", "0", "128", "256", "value", "32767", "-32768"},
         {"samples", "0", "128", "256", "value", "32767", "-32768", "frame", "2"}},
        {{"plot", "--spectrum", "-o", "p.svg"},
         {"samples", "128", "value", "32767", "harmonic", "1", "10", "100", "1k", "dB", "-60", "-120"},
         {"samples", "128", "value", "frame", "2", "harmonic", "1", "10", "100", "1k", "dB", "-60", "-120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        ScopedTempDir dir;
        std::vector<int> v(256);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int>(lround(20000 * sin(2 * M_PI * i / 256)));
        for (const char* f : {"saw.h", "t_0.h", "t_1.h", "t_2.h"}) write_file(dir / f, values_text(v));
        BankRun r = run_wavebank(dir.path(), c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<Group> groups = groups_of(read_file(dir / "p.svg"));
        ASSERT_EQ(groups.size(), 2u);
        for (const Group& g : groups) {
            SCOPED_TRACE(g.title);
            for (const std::string& text : g.kind == "table" ? c.table : c.wave)
                EXPECT_NE(std::find(g.texts.begin(), g.texts.end(), text), g.texts.end()) << text;
            EXPECT_NE(g.body.find("<path class=\"tick\""), std::string::npos);
        }
        expect_renders(dir / "p.svg");
    }
}

// The x of each stick of a spectrum at least `tallest` units tall.
std::vector<double> stick_xs(const std::string& svg, double tallest) {
    size_t at = 0;
    std::istringstream d(between(svg, &at, "<path class=\"spectrum\" d=\"", "\""));
    std::vector<double> xs;
    std::string token;
    while (d >> token) {
        if (token[0] != 'M') continue;
        double x = atof(token.c_str() + 1), len = 0;
        std::string rest;
        d >> rest;
        size_t v = rest.find("v-");
        if (v != std::string::npos) len = atof(rest.c_str() + v + 2);
        if (len >= tallest) xs.push_back(x);
    }
    return xs;
}

// Banks of any usual length share one harmonic axis: a harmonic stands at
// the same place in the picture of a 256-value bank as of a 2048-value one,
// and the shorter bank's harmonics stop where its waves stop holding them,
// marked on the axis.
TEST(PlotSpectrum, OneHarmonicAxisForBanksOfEveryUsualLength) {
    struct Case {
        size_t length;
        bool marked;  // whether the bank's top harmonic falls short of the axis
    } cases[] = {{256, true}, {2048, false}};
    std::vector<std::vector<double>> sines, saws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ScopedTempDir dir;
        std::vector<int> sum(c.length), saw(c.length);
        for (size_t i = 0; i < c.length; ++i) {
            double t = 2 * M_PI * static_cast<double>(i) / static_cast<double>(c.length);
            sum[i] = static_cast<int>(lround(8000 * (sin(t) + sin(8 * t) + sin(100 * t))));
            saw[i] = static_cast<int>(lround(30000.0 * (1 - 2.0 * static_cast<double>(i) / static_cast<double>(c.length))));
        }
        ASSERT_EQ(mkdir((dir / "a").c_str(), 0777), 0);
        ASSERT_EQ(mkdir((dir / "b").c_str(), 0777), 0);
        write_file(dir / "a/sum.h", values_text(sum));
        write_file(dir / "b/saw.h", values_text(saw));
        ASSERT_EQ(run_wavebank(dir.path(), {"plot", "a", "--spectrum", "-o", "a.svg"}).status, 0);
        ASSERT_EQ(run_wavebank(dir.path(), {"plot", "b", "--spectrum", "-o", "b.svg"}).status, 0);
        // Taller than -60 dB: the three sines, none of the rounding's noise.
        sines.push_back(stick_xs(read_file(dir / "a.svg"), 34));
        EXPECT_EQ(sines.back().size(), 3u);
        saws.push_back(stick_xs(read_file(dir / "b.svg"), 1));
        EXPECT_EQ(read_file(dir / "b.svg").find("<path class=\"top\"") != std::string::npos, c.marked);
    }
    EXPECT_EQ(sines[0], sines[1]);
    ASSERT_FALSE(saws[0].empty());
    ASSERT_FALSE(saws[1].empty());
    EXPECT_LT(saws[0].back() + 20, saws[1].back());
}

}  // namespace
