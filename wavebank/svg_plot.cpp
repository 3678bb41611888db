#include "svg_plot.h"

#include "harmonics.h"

#include <string>
#include <vector>

namespace {

// The layout, in SVG user units (pixels at 100%).
constexpr int columns_most = 8;   // panels to a row
constexpr int cell_w = 160;       // a panel with its margin
constexpr int cell_h = 104;
constexpr int plot_x = 6;         // the plot area inside a panel
constexpr int plot_y = 24;
constexpr int plot_w = 148;
constexpr int plot_h = 68;
constexpr int frame_gap = 3;
constexpr int header_h = 30;      // the bank's line above the panels
constexpr size_t label_most = 22;  // characters of a name that fit above a panel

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

// n / d rounded half up, for n >= 0, d > 0.
long rounded(long long n, long long d) { return static_cast<long>((2 * n + d) / (2 * d)); }

// The y of a value in tenths, within the plot area: 32767 at the top,
// -32768 at the bottom.
long y_of(int value) { return plot_y * 10 + rounded(static_cast<long long>(32767 - value) * plot_h * 10, 65535); }

void put_point(std::string* out, const std::pair<long, long>& point) {
    if (out->back() != '"') *out += ' ';
    put_tenths(out, point.first);
    *out += ',';
    put_tenths(out, point.second);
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
    if (spectrum) sketch.harmonics_db = harmonic_levels_db(std::vector<short>(v, v + n));
    const long long w10 = plot_w * 10;
    const size_t columns = plot_w;
    auto add = [&](long x, int value) { sketch.points.emplace_back(x, y_of(value)); };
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

std::string bank_svg(const Bank& bank, const std::vector<WaveSketch>& sketches) {
    const int count = static_cast<int>(bank.waves.size());
    const bool spectrum = !sketches.empty() && sketches[0].spectrum;
    // With spectra a panel is twice as wide, its wave on the left.
    const int cell_w = spectrum ? 2 * ::cell_w : ::cell_w;
    const int columns_most = spectrum ? ::columns_most / 2 : ::columns_most;
    const int columns = count < columns_most ? (count > 0 ? count : 1) : columns_most;
    const int rows = (count + columns - 1) / columns;
    const int width = columns * cell_w;
    const int height = header_h + rows * cell_h;
    const std::string w = std::to_string(width), h = std::to_string(height);

    std::string out;
    out.reserve(static_cast<size_t>(count) * 4096 + 1024);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    out += "<style>"
           ".wave rect{fill:#f6f6f4;stroke:#c8c8c4}"
           ".wave path{stroke:#a0a0a0;stroke-dasharray:3 2}"
           ".wave polyline{fill:none;stroke:#1f5fa8;stroke-width:1.2;stroke-linejoin:round}"
           ".wave path.spectrum{fill:none;stroke:#b8562a;stroke-width:1;stroke-dasharray:none}"
           "</style>\n";
    out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#fff\"/>\n";
    out += "<text x=\"6\" y=\"19\" font-size=\"13\">" + std::to_string(count) +
           (count == 1 ? " wave" : " waves") + " of " + std::to_string(bank.length) +
           " values; every panel spans -32768 (bottom) to 32767 (top), dashed line at 0" +
           (spectrum ? std::string("; beside it the DC and harmonics 1 to ") + std::to_string(bank.length / 2) +
                           " (log axis) from 0 dB (top) to " + std::to_string(static_cast<int>(spectrum_floor_db)) +
                           " dB of full scale"
                     : std::string()) +
           "</text>\n";

    // The zero line is the same in every panel.
    long zero = y_of(0);
    for (int k = 0; k < count; ++k) {
        const BankWave& wave = bank.waves[static_cast<size_t>(k)];
        std::string index = std::to_string(k) + " ";
        std::string label = index + svg_text(wave.name.data(), wave.name.size(), label_most);
        int x = (k % columns) * cell_w, y = header_h + (k / columns) * cell_h;
        out += "<g class=\"wave\" transform=\"translate(" + std::to_string(x) + "," + std::to_string(y) + ")\">";
        out += "<title>" + index + svg_text(wave.name.data(), wave.name.size()) + ": " + std::to_string(wave.count) + " values, min " +
               std::to_string(wave.levels.min) + ", max " + std::to_string(wave.levels.max) + "</title>";
        out += "<text x=\"" + std::to_string(plot_x) + "\" y=\"" + std::to_string(plot_y - frame_gap - 5) + "\">" + label + "</text>";
        // The frame stands a little off full scale, so that a wave at full
        // scale does not hide in it.
        out += "<rect x=\"" + std::to_string(plot_x) + "\" y=\"" + std::to_string(plot_y - frame_gap) +
               "\" width=\"" + std::to_string(plot_w) + "\" height=\"" + std::to_string(plot_h + 2 * frame_gap) + "\"/>";
        out += "<path d=\"M" + std::to_string(plot_x) + " ";
        put_tenths(&out, zero);
        out += "h" + std::to_string(plot_w) + "\"/>";
        out += "<polyline points=\"";
        for (const std::pair<long, long>& point : sketches[static_cast<size_t>(k)].points) put_point(&out, point);
        out += "\"/>";
        if (spectrum) {
            int sx = ::cell_w + plot_x;
            out += "<rect x=\"" + std::to_string(sx) + "\" y=\"" + std::to_string(plot_y - frame_gap) + "\" width=\"" +
                   std::to_string(plot_w) + "\" height=\"" + std::to_string(plot_h + 2 * frame_gap) + "\"/>";
            out += spectrum_svg_path(sketches[static_cast<size_t>(k)].harmonics_db, sx, plot_y, plot_w, plot_h);
        }
        out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}
