#include "bank/wave_writer.h"

#include <string.h>

namespace {

// "00" to "99": two digits per step halves the divisions, which are most of
// the cost of writing a bank.
struct DigitPairs {
    char text[200];
    DigitPairs() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
const DigitPairs pairs;

// Writes u (below 100000) at p, returns the end.
char* put_unsigned(char* p, unsigned u) {
    int width = u >= 10000 ? 5 : u >= 1000 ? 4 : u >= 100 ? 3 : u >= 10 ? 2 : 1;
    char* end = p + width;
    char* q = end;
    while (u >= 100) {
        q -= 2;
        memcpy(q, pairs.text + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10) {
        q -= 2;
        memcpy(q, pairs.text + 2 * u, 2);
    } else {
        *--q = static_cast<char>('0' + u);
    }
    return end;
}

}  // namespace

size_t write_wave_text(const short* values, size_t n, char* out) {
    char* p = out;
    for (size_t i = 0; i < n; ++i) {
        int v = values[i];
        if (v < 0) *p++ = '-';
        p = put_unsigned(p, static_cast<unsigned>(v < 0 ? -v : v));
        *p++ = ',';
        *p++ = i % 8 == 7 || i + 1 == n ? '\n' : ' ';
    }
    return static_cast<size_t>(p - out);
}

void append_wave_text(const short* values, size_t n, std::string* out) {
    size_t start = out->size();
    out->resize(start + wave_text_max(n));
    out->resize(start + write_wave_text(values, n, &(*out)[start]));
}
