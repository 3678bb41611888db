// Random folders checked against a small model of the rules, written here
// from the rules themselves.

#include <stdio.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers.h"
#include "odd_folders.h"

namespace {

// A hidden name is never a wave, so ".h" is not one. The name must end in exactly ".h" or ".H", so
// "a.hh" and "a.h.bak" fail. Only files and links to files count; a folder or FIFO named "x.h"
// does not.
bool model_is_wave(const Entry& e) {
    const std::string& n = e.name;
    bool named = n[0] != '.' && n.size() >= 2 && n[n.size() - 2] == '.' &&
                 (n.back() == 'h' || n.back() == 'H');
    return named && (e.kind == Kind::file || e.kind == Kind::link_to_file);
}

// Bytes below 0x20, DEL, double quote and backslash cannot go into the include line; bytes from
// 0x80 up pass here.
bool model_fits(const std::string& n) {
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') return false;
    return true;
}

// The length of the well-formed UTF-8 character at n[i] by the byte ranges
// of Unicode's table 3-7, 0 when there is none or it is a C1 control.
size_t model_character_len(const std::string& n, size_t i) {
    // The first row starts its second byte at 0xa0, so C2 80 through C2 9F, the C1 controls, give
    // 0 and are escaped in messages.
    static const struct {
        unsigned char lead_lo, lead_hi, second_lo, second_hi;
        size_t len;
    } forms[] = {
        {0xc2, 0xc2, 0xa0, 0xbf, 2}, {0xc3, 0xdf, 0x80, 0xbf, 2}, {0xe0, 0xe0, 0xa0, 0xbf, 3},
        {0xe1, 0xec, 0x80, 0xbf, 3}, {0xed, 0xed, 0x80, 0x9f, 3}, {0xee, 0xef, 0x80, 0xbf, 3},
        {0xf0, 0xf0, 0x90, 0xbf, 4}, {0xf1, 0xf3, 0x80, 0xbf, 4}, {0xf4, 0xf4, 0x80, 0x8f, 4},
    };
    auto at = [&](size_t k) { return static_cast<unsigned char>(n[k]); };
    for (const auto& f : forms) {
        // The lead-byte ranges do not overlap, so a lead byte too near the end skips its only row
        // and the function returns 0.
        if (at(i) < f.lead_lo || at(i) > f.lead_hi || i + f.len > n.size()) continue;
        if (at(i + 1) < f.second_lo || at(i + 1) > f.second_hi) return 0;
        for (size_t k = 2; k < f.len; ++k)
            if (at(i + k) < 0x80 || at(i + k) > 0xbf) return 0;
        return f.len;
    }
    return 0;
}

std::string model_shown(const std::string& n) {
    std::string s;
    for (size_t i = 0; i < n.size();) {
        unsigned char c = static_cast<unsigned char>(n[i]);
        // A length of 0 for a high byte means only that byte is escaped; the scan then resumes at
        // the next byte.
        size_t len = c >= 0x80 ? model_character_len(n, i) : 1;
        // "\xc3\xa9" is kept whole, while a lone 0x80 or 0xff is shown as \x80 or \xff.
        if (c < 0x20 || c == 0x7f || len == 0) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
            ++i;
        } else if (c == '\\') {
            s += "\\\\";
            ++i;
        } else {
            s += n.substr(i, len);
            i += len;
        }
    }
    return s;
}

// A name as a string literal carries it: well-formed UTF-8 (the ranges of
// the Unicode standard's table of well-formed byte sequences) as it is,
// every other byte as a three-digit octal escape.
std::string model_literal(const std::string& n) {
    // Unlike model_character_len, this keeps C1 controls, because 0xc2 takes any second byte from
    // 0x80 to 0xbf.
    std::string out;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(n.data());
    size_t len = n.size();
    for (size_t i = 0; i < len;) {
        unsigned char b = u[i];
        size_t need = 0;
        unsigned char lo = 0x80, hi = 0xbf;
        if (b < 0x80) need = 0;
        else if (b >= 0xc2 && b <= 0xdf) need = 1;
        else if (b == 0xe0) need = 2, lo = 0xa0;
        else if ((b >= 0xe1 && b <= 0xec) || b == 0xee || b == 0xef) need = 2;
        else if (b == 0xed) need = 2, hi = 0x9f;
        else if (b == 0xf0) need = 3, lo = 0x90;
        else if (b >= 0xf1 && b <= 0xf3) need = 3;
        else if (b == 0xf4) need = 3, hi = 0x8f;
        else need = 99;
        // i + need < len makes sure the continuation bytes exist: a lead byte needing one more
        // byte at the last position is escaped instead.
        bool ok = need != 99 && i + need < len;
        if (ok && need > 0) {
            ok = u[i + 1] >= lo && u[i + 1] <= hi;
            for (size_t k = 2; ok && k <= need; ++k) ok = u[i + k] >= 0x80 && u[i + k] <= 0xbf;
        }
        if (ok) {
            out.append(n, i, need + 1);
            i += need + 1;
        } else {
            char esc[8];
            // Three octal digits always end the escape, so a digit that follows cannot join it:
            // 0xff gives \377.
            snprintf(esc, sizeof esc, "\\%03o", b);
            out += esc;
            ++i;
        }
    }
    return out;
}

std::string model_wave_name(const std::string& n) {
    // The wave name is the text before the first '.', with only ASCII capitals lowered: "SINE.H"
    // gives "sine" and "a.b.h" gives "a".
    std::string s = n.substr(0, n.find('.'));
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool model_has_trigraph(const std::string& n) {
    for (size_t i = 0; i + 2 < n.size(); ++i)
        if (n[i] == '?' && n[i + 1] == '?' && std::string("=/'()!<>-").find(n[i + 2]) != std::string::npos)
            return true;
    return false;
}

// The message of the first wave file, in table order, that the tables cannot
// take; "" when they take them all.
std::string model_refusal(const std::vector<std::string>& waves) {
    const std::string cannot = ": name cannot be written into C++ source (it holds ";
    std::map<std::string, std::string> by_wave_name;
    for (const std::string& w : waves) {
        std::string start = "wavetab: " + model_shown(w);
        if (!model_fits(w)) return start + cannot + "a double quote, backslash or control character)\n";
        if (model_has_trigraph(w)) return start + cannot + "a trigraph, which older compilers replace)\n";
        std::string wave_name = model_wave_name(w);
        // "Noise.h" and "noise.H" both reduce to "noise", so either is refused.
        if (wave_name == "noise")
            return start + ": the wave name \"noise\" is the table's last entry, which has no wave file\n";
        // emplace keeps the first file for each wave name. Because 'S' sorts before 's', "SINE.H"
        // is kept and "sine.h" is reported as having the same wave name as SINE.H.
        auto earlier = by_wave_name.emplace(wave_name, w);
        if (!earlier.second) return start + ": same wave name as " + model_shown(earlier.first->second) + "\n";
    }
    return "";
}

TEST(Property, RandomFoldersMatchTheModel) {
    // With a fixed seed, every failing round can be reproduced.
    std::mt19937 rng(20261213);
    int refused = 0, written = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScopedTempDir dir;
        std::vector<Entry> entries = random_entries(rng);
        make_entries(dir.path(), entries);

        std::vector<std::string> waves;
        for (const Entry& e : entries)
            if (model_is_wave(e)) waves.push_back(e.name);
        // The comparison is by unsigned byte, the table order; with a signed char, bytes from 0x80
        // up would sort before ASCII.
        std::sort(waves.begin(), waves.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(
                a.begin(), a.end(), b.begin(), b.end(),
                [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
        });

        RunResult r = run_wavetab(dir.path());
        std::string refusal = model_refusal(waves);
        if (!refusal.empty()) {
            ++refused;
            // A refusal gives status 255 and exactly the model's single message, and leaves
            // neither table file behind.
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.err, refusal);
            EXPECT_FALSE(exists(dir / "waves.cpp"));
            EXPECT_FALSE(exists(dir / "wavename.inc"));
            continue;
        }
        ++written;
        // Each table line ends in CRLF. Waves are included by their raw name, which model_fits
        // clears of quotes and backslashes, while wave names go through model_literal.
        std::string expect_waves = "short waves[] = {\r\n", expect_names = "static char *wavenames[] = {\r\n";
        for (const std::string& w : waves) {
            expect_waves += "#include \"" + w + "\"\r\n";
            expect_names += "\"" + model_literal(model_wave_name(w)) + "\",\r\n";
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "\r\n" + std::to_string(waves.size()) + " files\r\n");
        // Both files end with their closing entry and no final newline.
        EXPECT_EQ(read_file(dir / "waves.cpp"), expect_waves + "0 };");
        EXPECT_EQ(read_file(dir / "wavename.inc"), expect_names + "\"noise\" };");
    }
    // Both kinds of outcome must have been exercised for the check to mean much.
    EXPECT_GT(refused, 5);
    EXPECT_GT(written, 50);
}

}  // namespace
