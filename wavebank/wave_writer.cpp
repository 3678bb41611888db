/*
 * Turns 16-bit values into comma-terminated decimal text, building each value's digits backwards
 * into a small buffer.
 */
#include "wave_writer.h"

void append_wave_text(const short* values, size_t n, std::string* out) {
    // At most "-32768, " per value.
    out->reserve(out->size() + 8 * n + 1);
    char digits[8];
    for (size_t i = 0; i < n; ++i) {
        int v = values[i];
        // -32768 gives 32768 here.
        unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0) out->push_back('-');
        while (k) out->push_back(digits[--k]);
        out->push_back(',');
        // Breaks after the 8th, 16th and every eighth value after, and after the last.
        out->push_back(i % 8 == 7 || i + 1 == n ? '\n' : ' ');
    }
}
