// A wave file's text, as wavebank check, plot, render, export and import
// read it (parse_wave_text): any bytes a folder holds. Beyond not faulting,
// what it accepts must be values in range, and a finding must say where.
//
// Where the text uses only digits, signs, commas and plain whitespace, no
// comment, splice or other form can be in it, and the values are plain to
// see: a second, simple reading must then agree with the reader exactly.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "bank/wave_text.h"
#include "finding.h"

namespace {

[[noreturn]] void die(const std::string& what) {
    fuzz_finding("wave_text", what);
}

bool plain_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == ',' || c == ' ' || c == '\t' || c == '\n';
}

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The values of a text of plain bytes: each item before a comma is blanks,
// an optional '-' directly before decimal digits without a leading zero (an
// octal number is not what it seems), blanks; after the last comma only
// blanks. False where that is not so or a value is out of 16-bit range.
bool plain_reading(const char* text, size_t len, std::vector<int>* values) {
    size_t i = 0;
    for (;;) {
        while (i < len && blank(text[i])) ++i;
        if (i == len) return true;
        bool negative = text[i] == '-';
        if (negative) ++i;
        size_t start = i;
        long long v = 0;
        while (i < len && text[i] >= '0' && text[i] <= '9') {
            if (v <= 100000) v = v * 10 + (text[i] - '0');
            ++i;
        }
        size_t digits = i - start;
        if (digits == 0 || (digits > 1 && text[start] == '0')) return false;
        if (negative) v = -v;
        if (v < -32768 || v > 32767) return false;
        while (i < len && blank(text[i])) ++i;
        if (i == len || text[i] != ',') return false;
        ++i;
        values->push_back(static_cast<int>(v));
        if (values->size() > wave_values_max) return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<int> values;
    TextFinding finding{0, ""};
    bool ok = parse_wave_text(text, size, &values, &finding);
    if (ok) {
        if (values.size() > wave_values_max) die("more values than a wave holds");
        for (int v : values)
            if (v < -32768 || v > 32767) die("a value out of 16-bit range: " + std::to_string(v));
    } else {
        if (finding.line < 1) die("a finding without a line: " + std::to_string(finding.line));
        if (finding.reason.empty()) die("a finding without a reason");
        // A line that the text does not have.
        long lines = 1;
        for (size_t i = 0; i < size; ++i)
            if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < size && text[i + 1] == '\n'))) ++lines;
        if (finding.line > lines)
            die("a finding at line " + std::to_string(finding.line) + " of a text of " + std::to_string(lines));
    }

    bool plain = true;
    for (size_t i = 0; i < size && plain; ++i) plain = plain_byte(data[i]);
    if (plain) {
        std::vector<int> expected;
        bool expected_ok = plain_reading(text, size, &expected);
        if (expected_ok != ok)
            die(std::string("a plain text read ") + (ok ? "as values" : "as a finding (" + finding.reason + ")") +
                ", which is " + (expected_ok ? "values" : "not values"));
        if (ok && expected != values) die("a plain text read as other values");
    }
    return 0;
}
