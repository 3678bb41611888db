#include "output/svg_plot.h"

#include <math.h>

#include "sound/harmonics.h"
#include "bank/findings.h"

#include <string>
#include <vector>

namespace {

// The layout, in SVG user units (pixels at 100%). A panel's plot area has
// room on its left for the value ticks, below for the sample ticks and on
// its right for a table's frame numbers; with spectra, a second area of the
// same size follows in the same cell.
constexpr int columns_most = 8;   // panels to a row
constexpr int cell_w = 232;       // a panel with its margins
constexpr int cell_h = 122;
constexpr int plot_x = 44;        // the plot area inside a panel
constexpr int plot_y = 22;
constexpr int plot_w = 148;
constexpr int plot_h = 68;
constexpr int frame_gap = 3;      // the box stands off the plot area by this
constexpr int tick_len = 3;
constexpr int header_h = 30;      // the bank's line above the panels
constexpr size_t label_most = 24;  // characters of a name that fit above a panel
// A table's frames each take frame_h of the plot area's height, frame 0's
// at the bottom and the last's at the top, the stack_h between them shared.
constexpr int frame_h = 40;
constexpr int stack_h = plot_h - frame_h;
// The spectrum's DC stick stands apart at the left; the harmonics follow
// in the columns after it.
constexpr int dc_w = 6;
constexpr int spectrum_columns = plot_w - dc_w;

// Coordinates are computed in tenths with integers, so that the same bank
// gives the same bytes on every machine.
void put_tenths(std::string* out, long tenths) {
    if (tenths < 0) {
        *out += '-';
        tenths = -tenths;
    }
    *out += std::to_string(tenths / 10);
    if (tenths % 10) {
        *out += '.';
        *out += static_cast<char>('0' + tenths % 10);
    }
}

std::string tenths_text(long tenths) {
    std::string s;
    put_tenths(&s, tenths);
    return s;
}

// n / d rounded half up, for n >= 0, d > 0.
long rounded(long long n, long long d) { return static_cast<long>((2 * n + d) / (2 * d)); }

// The y of a value in tenths, in a band `top` (tenths) to top + h (units):
// 32767 at the top, -32768 at the bottom.
long y_in(long top, int h, int value) { return top + rounded(static_cast<long long>(32767 - value) * h * 10, 65535); }

// The y of a level in tenths, in a band `top` to top + h (units): 0 dB at
// the top, spectrum_floor_db and below (silence too) at the bottom.
long y_of_db(long top, int h, double db) {
    if (!(db > spectrum_floor_db)) db = spectrum_floor_db;
    if (db > 0) db = 0;
    return top + static_cast<long>(db / spectrum_floor_db * h * 10 + 0.5);
}

// The column of harmonic k (k >= 1) on an axis from 1 to `top`.
size_t harmonic_column(size_t k, size_t top) {
    double at = log(static_cast<double>(k)) / log(static_cast<double>(top));
    return static_cast<size_t>(at * (spectrum_columns - 1) + 0.5);
}

size_t harmonic_axis_top(size_t length) { return length / 2 > harmonic_axis_least ? length / 2 : harmonic_axis_least; }

void put_point(std::string* out, long x, long y) {
    if (out->back() != '"') *out += ' ';
    put_tenths(out, x);
    *out += ',';
    put_tenths(out, y);
}

struct Tick {
    long at;            // tenths, along the axis
    std::string label;  // "" for a tick without one
};

// Ticks down from the bottom edge `y` of a box, each label centred under
// its tick, and the unit centred under the labels between x0 and x1.
void x_axis(std::string* out, int y, const std::vector<Tick>& ticks, int x0, int x1, const char* unit) {
    std::string d;
    for (const Tick& t : ticks) d += "M" + tenths_text(t.at) + " " + std::to_string(y) + "v" + std::to_string(tick_len);
    *out += "<path class=\"tick\" d=\"" + d + "\"/>";
    for (const Tick& t : ticks)
        if (!t.label.empty())
            *out += "<text class=\"x\" x=\"" + tenths_text(t.at) + "\" y=\"" + std::to_string(y + tick_len + 8) + "\">" +
                    t.label + "</text>";
    *out += "<text class=\"x\" x=\"" + std::to_string((x0 + x1) / 2) + "\" y=\"" + std::to_string(y + tick_len + 18) +
            "\">" + unit + "</text>";
}

// Ticks left from the left edge `x` of a box (or right from its right
// edge, `right`), each label beside its tick, and the unit turned along
// the axis at `unit_x`, centred between y0 and y1.
void y_axis(std::string* out, int x, bool right, const std::vector<Tick>& ticks, int unit_x, int y0, int y1,
            const char* unit) {
    std::string d;
    for (const Tick& t : ticks)
        d += "M" + std::to_string(x) + " " + tenths_text(t.at) + "h" + (right ? "" : "-") + std::to_string(tick_len);
    *out += "<path class=\"tick\" d=\"" + d + "\"/>";
    int label_x = right ? x + tick_len + 1 : x - tick_len - 1;
    for (const Tick& t : ticks)
        if (!t.label.empty())
            *out += std::string("<text class=\"") + (right ? "yr" : "y") + "\" x=\"" + std::to_string(label_x) + "\" y=\"" +
                    tenths_text(t.at + 30) + "\">" + t.label + "</text>";
    *out += "<text class=\"x\" transform=\"translate(" + std::to_string(unit_x) + "," + std::to_string((y0 + y1) / 2) +
            ") rotate(" + (right ? "90" : "-90") + ")\">" + unit + "</text>";
}

// The box around a plot area at x, a little off the area so that a wave at
// full scale does not hide in it.
void box(std::string* out, int x) {
    *out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(plot_y - frame_gap) + "\" width=\"" +
            std::to_string(plot_w) + "\" height=\"" + std::to_string(plot_h + 2 * frame_gap) + "\"/>";
}

// The sample axis under a wave's box: 0, the middle and the end of the
// cycle (where its first value comes again), quarters between.
void sample_axis(std::string* out, size_t length) {
    std::vector<Tick> ticks;
    for (int q = 0; q <= 4; ++q)
        ticks.push_back({plot_x * 10 + rounded(static_cast<long long>(q) * plot_w * 10, 4),
                         q % 2 ? std::string() : std::to_string(length * static_cast<size_t>(q) / 4)});
    x_axis(out, plot_y + plot_h + frame_gap, ticks, plot_x, plot_x + plot_w, "samples");
}

// The value axis beside a band top (tenths) to top + h.
void value_axis(std::string* out, long top, int h) {
    std::vector<Tick> ticks = {{y_in(top, h, 32767), "32767"}, {y_in(top, h, 0), "0"}, {y_in(top, h, -32768), "-32768"}};
    y_axis(out, plot_x, false, ticks, 8, plot_y, plot_y + plot_h, "value");
}

// The spectrum's axes for a box at sx: harmonics 1, 10, 100... up to the
// axis top, and the bank's own highest harmonic marked where it stops
// short of that; dB from 0 down to the floor beside the band top to top + h.
void spectrum_axes(std::string* out, int sx, size_t length, long top, int h) {
    size_t axis_top = harmonic_axis_top(length);
    std::vector<Tick> ticks;
    for (size_t k = 1; k <= axis_top; k *= 10) {
        std::string label = k >= 1000 ? std::to_string(k / 1000) + "k" : std::to_string(k);
        ticks.push_back({(sx + dc_w + static_cast<long>(harmonic_column(k, axis_top))) * 10L, label});
    }
    x_axis(out, plot_y + plot_h + frame_gap, ticks, sx, sx + plot_w, "harmonic");
    if (length / 2 >= 1 && length / 2 < axis_top)
        *out += "<path class=\"top\" d=\"M" + std::to_string(sx + dc_w + static_cast<int>(harmonic_column(length / 2, axis_top))) +
                " " + std::to_string(plot_y) + "v" + std::to_string(plot_h) + "\"/>";
    std::vector<Tick> levels;
    for (int db = 0; db >= static_cast<int>(spectrum_floor_db); db -= 60)
        levels.push_back({y_of_db(top, h, db), std::to_string(db)});
    y_axis(out, sx, false, levels, sx - plot_x + 8, plot_y, plot_y + plot_h, "dB");
}

// A wave's spectrum as sticks up from the bottom of its box at sx: the DC
// at the left, each column's highest harmonic after it.
std::string spectrum_sticks(const WaveSketch& sketch, int sx) {
    std::string d;
    const long bottom = (plot_y + plot_h) * 10;
    auto stick = [&](int x, double db) {
        long len = bottom - y_of_db(plot_y * 10, plot_h, db);
        if (len <= 0) return;
        d += (d.empty() ? "M" : " M") + std::to_string(x) + " " + std::to_string(plot_y + plot_h) + "v-" + tenths_text(len);
    };
    stick(sx + 2, sketch.dc_db);
    for (size_t c = 0; c < sketch.columns_db.size(); ++c) stick(sx + dc_w + static_cast<int>(c), sketch.columns_db[c]);
    return "<path class=\"spectrum\" d=\"" + (d.empty() ? std::string("M0 0") : d) + "\"/>";
}

// Frame k of a table of `frames`: the top of its band, in tenths.
long frame_top(int k, int frames) {
    return plot_y * 10 + rounded(static_cast<long long>(stack_h) * 10 * (frames - 1 - k), frames - 1);
}

// Frame k's colour, from deep blue at frame 0 to orange at the last.
std::string frame_colour(int k, int frames) {
    static const int from[3] = {0x1f, 0x5f, 0xa8}, to[3] = {0xd0, 0x70, 0x20};
    static const char hex[] = "0123456789abcdef";
    std::string c = "#";
    for (int i = 0; i < 3; ++i) {
        int v = (from[i] * (frames - 1 - k) + to[i] * k + (frames - 1) / 2) / (frames - 1);
        c += hex[v >> 4];
        c += hex[v & 15];
    }
    return c;
}

// The length of the UTF-8 sequence at s[i], 0 when it is not valid or is
// a character XML does not allow (a surrogate, U+FFFE, U+FFFF).
size_t utf8_at(const unsigned char* s, size_t len, size_t i) {
    unsigned char c = s[i];
    size_t n;
    unsigned long cp;
    if (c < 0x80) return 1;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
        cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > len) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((s[i + k] & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff))) return 0;
    if ((cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff) return 0;
    return n;
}

}  // namespace

// The wave as a line through its values, one cycle across the plot area,
// and on to its first value again at the right edge so that the join of
// the loop shows. Longer than two values a column, it is drawn as each
// column's lowest and highest value, in the order they come.
WaveSketch sketch_wave(const int* v, size_t n, bool spectrum) {
    WaveSketch sketch;
    sketch.spectrum = spectrum;
    if (spectrum) {
        std::vector<double> db = harmonic_levels_db(std::vector<short>(v, v + n));
        sketch.dc_db = db.empty() ? -INFINITY : db[0];
        sketch.columns_db.assign(spectrum_columns, -INFINITY);
        size_t top = harmonic_axis_top(n);
        for (size_t k = 1; k < db.size(); ++k) {
            double& c = sketch.columns_db[harmonic_column(k, top)];
            if (db[k] > c) c = db[k];
        }
    }
    const long long w10 = plot_w * 10;
    const size_t columns = plot_w;
    auto add = [&](long x, int value) { sketch.points.emplace_back(x, value); };
    if (n <= 2 * columns) {
        for (size_t i = 0; i < n; ++i)
            add(plot_x * 10 + rounded(static_cast<long long>(i) * w10, static_cast<long long>(n)), v[i]);
    } else {
        for (size_t c = 0; c < columns; ++c) {
            size_t from = c * n / columns, to = (c + 1) * n / columns;
            size_t lo = from, hi = from;
            for (size_t i = from; i < to; ++i) {
                if (v[i] < v[lo]) lo = i;
                if (v[i] > v[hi]) hi = i;
            }
            long x = plot_x * 10 + rounded(static_cast<long long>(2 * c + 1) * w10, 2 * static_cast<long long>(columns));
            size_t first = lo < hi ? lo : hi, second = lo < hi ? hi : lo;
            add(x, v[first]);
            if (second != first) add(x, v[second]);
        }
    }
    add(plot_x * 10 + static_cast<long>(w10), v[0]);
    return sketch;
}

std::string svg_text(const char* s, size_t len, size_t most) {
    static const char hex[] = "0123456789abcdef";
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < len; ++chars) {
        if (most && chars == most) {
            out += "\xe2\x80\xa6";  // an ellipsis
            break;
        }
        unsigned char c = u[i];
        size_t n = utf8_at(u, len, i);
        if (n == 0 || c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.append(s + i, n); break;
        }
        i += n;
    }
    return out;
}

namespace {

// The start of the document: its size, its style, a white ground and the
// line that says what the bank holds.
void put_head(std::string* out, const Bank& bank, int width, int height, bool spectrum) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    *out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    *out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
            "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    *out += "<style>"
            "g rect{fill:#f6f6f4;stroke:#c8c8c4}"
            "g path{fill:none;stroke:#a0a0a0;stroke-dasharray:3 2}"
            "g path.tick{stroke:#606060;stroke-dasharray:none}"
            "g path.top{stroke:#b8562a}"
            "g text.x,g text.y,g text.yr{font-size:8px;fill:#404040}"
            "g text.x{text-anchor:middle}g text.y{text-anchor:end}"
            "g polyline{fill:none;stroke-width:1.2;stroke-linejoin:round}"
            ".wave polyline{stroke:#1f5fa8}"
            ".table polyline{stroke-width:1}"
            "g path.spectrum{stroke:#b8562a;stroke-width:1;stroke-dasharray:none}"
            "</style>\n";
    *out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#fff\"/>\n";
    *out += "<text x=\"6\" y=\"19\" font-size=\"13\">" + bank_contents_text(bank) + " of " +
            std::to_string(bank.length) + " values" + (spectrum ? "; spectra: DC at the left" : "") + "</text>\n";
}

// What a panel shows: the wave at entry k, or the table whose frame 0 it
// is, standing for its frames.
struct Panel {
    int k;
    const BankWave& wave;
    const BankTable* table;  // null for a wave
    int frames;              // 1 for a wave
    const std::string& name;
};

Panel panel_at(const Bank& bank, int k) {
    const BankWave& wave = bank.waves[static_cast<size_t>(k)];
    const BankTable* table = wave.table >= 0 ? &bank.tables[static_cast<size_t>(wave.table)] : nullptr;
    return Panel{k, wave, table, table ? table->frames : 1, table ? table->name : wave.name};
}

// The panel's <title>, "<index> <name>: " and what it is, and the label
// above its box, the name cut short.
void put_label(std::string* out, const Panel& p) {
    std::string index = std::to_string(p.k) + " ";
    std::string label = index + svg_text(p.name.data(), p.name.size(), label_most);
    *out += "<title>" + index + svg_text(p.name.data(), p.name.size()) + ": ";
    if (p.table)
        *out += "a table of " + std::to_string(p.table->frames) + " frames, entries " + std::to_string(p.k) + " to " +
                std::to_string(p.k + p.table->frames - 1) + ", of " + std::to_string(p.wave.count) + " values";
    else
        *out += std::to_string(p.wave.count) + " values, min " + std::to_string(p.wave.loudness.min) + ", max " +
                std::to_string(p.wave.loudness.max);
    *out += "</title>";
    *out += "<text x=\"" + std::to_string(plot_x) + "\" y=\"" + std::to_string(plot_y - frame_gap - 5) + "\">" + label +
            (p.table ? " (" + std::to_string(p.table->frames) + " frames)" : "") + "</text>";
}

// The top of the band a wave, or frame f of a table, is drawn in, in tenths.
long band_top(const Panel& p, int f) { return p.table ? frame_top(f, p.frames) : plot_y * 10; }

// The panel's waves in their box with its axes: a table's frames each in
// their band, the last (at the top) first, so that frame 0 is drawn in
// front.
void put_waves(std::string* out, const Panel& p, const std::vector<WaveSketch>& sketches) {
    box(out, plot_x);
    sample_axis(out, p.wave.count);
    const int band_h = p.table ? frame_h : plot_h;
    value_axis(out, band_top(p, 0), band_h);
    if (p.table) {
        std::vector<Tick> ticks = {{y_in(frame_top(0, p.frames), band_h, 0), "0"},
                                   {y_in(frame_top(p.frames - 1, p.frames), band_h, 0), std::to_string(p.frames - 1)}};
        y_axis(out, plot_x + plot_w, true, ticks, ::cell_w - 14, plot_y, plot_y + plot_h, "frame");
    }
    long zero = y_in(band_top(p, 0), band_h, 0);
    *out += "<path d=\"M" + std::to_string(plot_x) + " " + tenths_text(zero) + "h" + std::to_string(plot_w) + "\"/>";
    for (int f = p.frames - 1; f >= 0; --f) {
        const WaveSketch& sketch = sketches[static_cast<size_t>(p.k + f)];
        long top = band_top(p, f);
        *out += "<polyline";
        if (p.table) *out += " stroke=\"" + frame_colour(f, p.frames) + "\"";
        *out += " points=\"";
        for (const std::pair<long, int>& point : sketch.points) put_point(out, point.first, y_in(top, band_h, point.second));
        *out += "\"/>";
    }
}

// The panel's spectra in a box of their own at the right of its waves.
void put_spectra(std::string* out, const Panel& p, const std::vector<WaveSketch>& sketches) {
    int sx = ::cell_w + plot_x;
    box(out, sx);
    spectrum_axes(out, sx, p.wave.count, band_top(p, 0), p.table ? frame_h : plot_h);
    if (!p.table) {
        *out += spectrum_sticks(sketches[static_cast<size_t>(p.k)], sx);
        return;
    }
    // A frame's spectrum as the line through the levels of its
    // harmonics, stacked as its wave is.
    for (int f = p.frames - 1; f >= 0; --f) {
        const WaveSketch& sketch = sketches[static_cast<size_t>(p.k + f)];
        *out += "<polyline class=\"spectrum\" stroke=\"" + frame_colour(f, p.frames) + "\" points=\"";
        for (size_t c = 0; c < sketch.columns_db.size(); ++c)
            if (sketch.columns_db[c] > -INFINITY)
                put_point(out, (sx + dc_w + static_cast<long>(c)) * 10,
                          y_of_db(frame_top(f, p.frames), frame_h, sketch.columns_db[c]));
        *out += "\"/>";
    }
}

}  // namespace

std::string bank_svg(const Bank& bank, const std::vector<WaveSketch>& sketches) {
    // The panels: a wave's entry, or a table's frame 0 standing for its
    // frames.
    std::vector<int> panels;
    for (size_t k = 0; k < bank.waves.size(); ++k) {
        const BankWave& wave = bank.waves[k];
        if (wave.table < 0 || wave.frame == 0) panels.push_back(static_cast<int>(k));
    }
    const int count = static_cast<int>(panels.size());
    const bool spectrum = !sketches.empty() && sketches[0].spectrum;
    // With spectra a panel is twice as wide, its wave on the left.
    const int cell_w = spectrum ? 2 * ::cell_w : ::cell_w;
    const int columns_most = spectrum ? ::columns_most / 2 : ::columns_most;
    const int columns = count < columns_most ? (count > 0 ? count : 1) : columns_most;
    const int rows = (count + columns - 1) / columns;

    std::string out;
    out.reserve(bank.waves.size() * 4096 + 1024);
    put_head(&out, bank, columns * cell_w, header_h + rows * cell_h, spectrum);
    for (int i = 0; i < count; ++i) {
        const Panel p = panel_at(bank, panels[static_cast<size_t>(i)]);
        int x = (i % columns) * cell_w, y = header_h + (i / columns) * cell_h;
        out += std::string("<g class=\"") + (p.table ? "table" : "wave") + "\" transform=\"translate(" +
               std::to_string(x) + "," + std::to_string(y) + ")\">";
        put_label(&out, p);
        put_waves(&out, p, sketches);
        if (spectrum) put_spectra(&out, p, sketches);
        out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}
