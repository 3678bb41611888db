#include "windows_names.h"

#include <string.h>

namespace {

struct UpcaseRun {
    unsigned short first, last;  // characters of the 16-bit plane
    int delta;                   // added to each to upcase it
    unsigned char step;          // 1: every character of the run; 2: every second
};

const UpcaseRun upcase_runs[] = {
#include "windows_upcase.inc"
};

// The next character of a name from s[*i], advancing *i: a UTF-8
// character's code point, or a byte that is not part of one as
// 0x110000 + the byte, which no character is.
unsigned long next_unit(const unsigned char* s, size_t len, size_t* i) {
    unsigned char c = s[*i];
    size_t n = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    unsigned long cp = n == 1 ? c : n == 2 ? c & 0x1fu : n == 3 ? c & 0x0fu : c & 0x07u;
    bool valid = n > 0 && n <= len - *i;
    for (size_t k = 1; valid && k < n; ++k) {
        valid = (s[*i + k] & 0xc0) == 0x80;
        cp = (cp << 6) | (s[*i + k] & 0x3fu);
    }
    if (valid && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
                  (cp >= 0xd800 && cp <= 0xdfff)))
        valid = false;
    if (!valid) {
        ++*i;
        return 0x110000ul + c;
    }
    *i += n;
    return cp;
}

}  // namespace

unsigned windows_upcase(unsigned unit) {
    size_t lo = 0, hi = sizeof upcase_runs / sizeof upcase_runs[0];
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (upcase_runs[mid].last < unit)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == sizeof upcase_runs / sizeof upcase_runs[0]) return unit;
    const UpcaseRun& r = upcase_runs[lo];
    if (unit < r.first || (unit - r.first) % r.step != 0) return unit;
    return static_cast<unsigned>(static_cast<int>(unit) + r.delta);
}

bool names_clash(const char* a, size_t alen, const char* b, size_t blen) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    size_t i = 0, j = 0;
    while (i < alen && j < blen) {
        unsigned long p = next_unit(x, alen, &i), q = next_unit(y, blen, &j);
        if (p <= 0xffff) p = windows_upcase(static_cast<unsigned>(p));
        if (q <= 0xffff) q = windows_upcase(static_cast<unsigned>(q));
        if (p != q) return false;
    }
    return i == alen && j == blen;
}

bool windows_reserved_name(const char* name, size_t len) {
    size_t stem = 0;
    while (stem < len && name[stem] != '.') ++stem;
    // "COM1 .txt" is the device too: trailing spaces of the stem go.
    while (stem > 0 && name[stem - 1] == ' ') --stem;
    char low[8];
    if (stem < 3 || stem >= sizeof low) return false;
    for (size_t i = 0; i < stem; ++i)
        low[i] = static_cast<char>(name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a' : name[i]);
    low[stem] = '\0';
    static const char* const devices[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    for (const char* device : devices)
        if (strcmp(low, device) == 0) return true;
    // COM1 to COM9 and LPT1 to LPT9 (COM0 and LPT0 too on newer systems),
    // and with the superscripts that Windows takes for digits there.
    if (memcmp(low, "com", 3) != 0 && memcmp(low, "lpt", 3) != 0) return false;
    const char* digit = low + 3;
    if (stem == 4) return *digit >= '0' && *digit <= '9';
    return stem == 5 && (strcmp(digit, "\xc2\xb9") == 0 || strcmp(digit, "\xc2\xb2") == 0 ||
                         strcmp(digit, "\xc2\xb3") == 0);
}
