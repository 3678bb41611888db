#include "bank/wave_text.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "cli/shown.h"
#include "system/system.h"

namespace {

bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
int hex_value(unsigned char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte of the text as a finding quotes it.
std::string quoted_byte(unsigned char c) {
    if (c >= 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02x", c);
    return std::string("byte ") + hex;
}

// A token of the text as a finding quotes it, cut short when long.
constexpr size_t quoted_most = 24;
std::string quoted(const std::string& token) {
    size_t len = token.size();
    std::string q = "'" + shown(token.data(), len < quoted_most ? len : quoted_most);
    if (len > quoted_most) q += "...";
    return q + "'";
}

// How the compilers and language modes read a line splice: a backslash (or
// the trigraph ??/), horizontal whitespace, then a line end.
enum SpliceKind {
    splice_none,
    splice_agreed,    // every compiler in every mode joins the two lines
    splice_nul,       // a NUL byte before the line end: g++ joins, clang++ does not
    splice_lf_cr,     // LF then CR and more text: clang++ takes LF CR as one line end
                      // and joins that text on; g++ ends the joined line at the CR
    splice_trigraph,  // ??/ for the backslash: C++14 and older join, C++17 does not
};

bool is_line_end(unsigned char c) { return c == '\n' || c == '\r'; }
bool is_horizontal_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Reads a wave file's text as the compiler's first translation phases do.
// The text is walked as the compiler sees it after splicing: p_ always
// stands on a character of the spliced text (or at the end), never on a
// splice, and line_ counts the lines of the file as it lies on the disk.
// Trigraphs are read as C++17 reads them, as plain question marks; where
// C++14 would read one otherwise, the text is a finding.
class Reader {
public:
    Reader(const char* text, size_t len) : p_(text), end_(text + len) {
        // A UTF-8 byte order mark, which editors may put first and
        // compilers skip.
        if (len >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) p_ += 3;
    }

    bool read(std::vector<int>* values, TextFinding* finding) {
        finding_ = finding;
        if (!settle(between_values)) return false;
        for (;;) {
            if (!skip_blank()) return false;
            if (p_ == end_) return true;
            int value_line = line_;
            std::string token;
            int value = 0;
            if (!read_value(&value, &token)) return false;
            if (!skip_blank()) return false;
            if (p_ == end_) return fail_at(value_line, "no comma after the last value, " + quoted(token));
            if (*p_ != ',') {
                return fail_at(value_line, quoted(token) + " is followed by " +
                                               quoted_byte(static_cast<unsigned char>(*p_)) +
                                               " where its comma belongs");
            }
            if (values->size() == wave_values_max) {
                return fail_at(value_line, "more than " + std::to_string(wave_values_max) +
                                               " values, the most a wave of a bank holds");
            }
            values->push_back(value);
            if (!step(between_values)) return false;
        }
    }

private:
    // What a splice means depends on where it stands.
    enum Place { between_values, in_line_comment, in_block_comment, after_star_in_block_comment };

    const char* p_;
    const char* end_;
    int line_ = 1;
    TextFinding* finding_ = nullptr;

    bool fail_at(int line, const std::string& reason) {
        finding_->line = line;
        finding_->reason = reason;
        return false;
    }
    bool fail(const std::string& reason) { return fail_at(line_, reason); }

    // The splice that starts at q, if one does, and its length up to the
    // end of its line end as g++ reads it (LF CR is LF, then a line end of
    // its own).
    SpliceKind splice_at(const char* q, size_t* len) const {
        const char* r = q;
        bool trigraph = false;
        if (r < end_ && *r == '\\') {
            ++r;
        } else if (end_ - r >= 3 && r[0] == '?' && r[1] == '?' && r[2] == '/') {
            r += 3;
            trigraph = true;
        } else {
            return splice_none;
        }
        bool nul = false;
        for (; r < end_ && (is_horizontal_space(static_cast<unsigned char>(*r)) || *r == '\0'); ++r)
            if (*r == '\0') nul = true;
        if (r == end_ || !is_line_end(static_cast<unsigned char>(*r))) return splice_none;
        bool lf_cr = false;
        if (*r == '\r') {
            ++r;
            if (r < end_ && *r == '\n') ++r;
        } else {
            ++r;
            // clang++ takes this CR into the splice: it matters only when
            // the line after it holds something.
            lf_cr = end_ - r >= 2 && r[0] == '\r' && !is_line_end(static_cast<unsigned char>(r[1]));
        }
        *len = static_cast<size_t>(r - q);
        if (trigraph) return splice_trigraph;
        if (nul) return splice_nul;
        if (lf_cr) return splice_lf_cr;
        return splice_agreed;
    }

    // Moves p_ over the splices at it; a finding where they carry a //
    // comment on, or where compilers or modes part ways over one and it
    // matters there.
    bool settle(Place place) {
        for (;;) {
            size_t len = 0;
            SpliceKind kind = splice_at(p_, &len);
            if (kind == splice_none) return true;
            bool matters = place == between_values || place == in_line_comment ||
                           (place == after_star_in_block_comment && kind != splice_nul);
            switch (kind) {
            case splice_none: break;
            case splice_trigraph:
                // Read as C++17 reads it, the ?? is text; a finding only
                // where C++14's splice changes what the compiler reads.
                if (place == in_block_comment) return true;
                return fail("'\?\?/' at the end of a line: C++14 and older read it as a backslash that "
                            "joins the next line on, C++17 does not");
            case splice_nul:
                if (matters)
                    return fail("a backslash, a NUL byte and the line end: g++ reads them as a line "
                                "splice, clang++ does not");
                break;
            case splice_lf_cr:
                if (matters)
                    return fail("a backslash before LF and CR: clang++ reads both as one line end and "
                                "joins the next line on, g++ does not");
                break;
            case splice_agreed:
                if (place == in_line_comment)
                    return fail("a backslash at the end of a // comment carries the comment on over the "
                                "next line");
                break;
            }
            p_ += len;
            ++line_;
        }
    }

    // Moves p_ past the character it stands on, then over any splices.
    bool step(Place place) {
        if (*p_ == '\r') {
            ++p_;
            if (p_ < end_ && *p_ == '\n') ++p_;
            ++line_;
        } else if (*p_ == '\n') {
            ++p_;
            ++line_;
        } else {
            ++p_;
        }
        return settle(place);
    }

    // Skips whitespace and comments up to the next token or the end.
    bool skip_blank() {
        while (p_ < end_) {
            unsigned char c = static_cast<unsigned char>(*p_);
            if (is_space(c)) {
                if (!step(between_values)) return false;
            } else if (c == '/') {
                int at = line_;
                if (!step(between_values)) return false;
                if (p_ < end_ && *p_ == '/') {
                    if (!line_comment()) return false;
                } else if (p_ < end_ && *p_ == '*') {
                    if (!block_comment(at)) return false;
                } else {
                    return fail_at(at, "a '/' that starts no comment");
                }
            } else {
                return true;
            }
        }
        return true;
    }

    // From the second '/' to the line end, which is left for skip_blank.
    bool line_comment() {
        if (!step(in_line_comment)) return false;
        while (p_ < end_ && !is_line_end(static_cast<unsigned char>(*p_)))
            if (!step(in_line_comment)) return false;
        return true;
    }

    // From the '*' after the '/' to past the "*/" that ends it, which may be
    // spliced like any other two characters; the '*' of "/*" is not one of
    // them.
    bool block_comment(int opened) {
        if (!step(in_block_comment)) return false;
        bool star = false;
        for (;;) {
            if (p_ == end_) return fail_at(opened, "a /* comment that is never closed");
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '/' && star) return step(between_values);
            star = c == '*';
            if (!step(star ? after_star_in_block_comment : in_block_comment)) return false;
        }
    }

    // Appends a character to the token a finding quotes, which keeps only
    // what it shows.
    static void keep(std::string* token, unsigned char c) {
        if (token->size() <= quoted_most) *token += static_cast<char>(c);
    }

    // Reads one value at p_, which is at a token, into *value, the text of
    // it into *token.
    bool read_value(int* value, std::string* token) {
        const int start_line = line_;
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == ',') return fail("a comma without a value before it");
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            keep(token, c);
            if (!step(between_values)) return false;
            if (p_ == end_ || !is_digit(static_cast<unsigned char>(*p_)))
                return fail_at(start_line, quoted_byte(c) + " not directly followed by the digits of a value");
        } else if (is_alpha(c)) {
            while (p_ < end_ && (is_alpha(static_cast<unsigned char>(*p_)) || is_digit(static_cast<unsigned char>(*p_)))) {
                keep(token, static_cast<unsigned char>(*p_));
                if (!step(between_values)) return false;
            }
            return fail_at(start_line, quoted(*token) + " is a name (a macro?), not a number");
        } else if (!is_digit(c)) {
            return fail("unexpected " + quoted_byte(c) + " where a value belongs");
        }
        // The whole number as the compiler takes it (a preprocessing
        // number), so that 12u or 1.5 is seen whole; its value on the way.
        size_t n = 0;
        unsigned char first = 0, before = 0;
        bool hex = false, plain = true;
        long magnitude = 0;
        const long cap = 1000000;  // far past the range: no overflow
        while (p_ < end_) {
            unsigned char d = static_cast<unsigned char>(*p_);
            bool exponent_sign = (d == '+' || d == '-') &&
                                 (before == 'e' || before == 'E' || before == 'p' || before == 'P');
            if (!is_digit(d) && !is_alpha(d) && d != '.' && d != '\'' && !exponent_sign) break;
            if (n == 0) first = d;
            if (n == 1 && first == '0' && (d == 'x' || d == 'X')) {
                hex = true;
            } else if (hex) {
                int h = hex_value(d);
                if (h < 0) plain = false;
                else if (magnitude < cap) magnitude = magnitude * 16 + h;
            } else if (is_digit(d)) {
                if (magnitude < cap) magnitude = magnitude * 10 + (d - '0');
            } else {
                plain = false;
            }
            keep(token, d);
            before = d;
            ++n;
            if (!step(between_values)) return false;
        }
        if (hex && n == 2) plain = false;
        if (!plain) return fail_at(start_line, quoted(*token) + " is not a plain integer");
        if (!hex && n > 1 && first == '0')
            return fail_at(start_line, quoted(*token) + " starts with 0, which makes the compiler read it as octal");
        if (magnitude > (negative ? 32768 : 32767))
            return fail_at(start_line, quoted(*token) + " is out of range (-32768 to 32767)");
        *value = static_cast<int>(negative ? -magnitude : magnitude);
        return true;
    }
};

}  // namespace

bool parse_wave_text(const char* text, size_t len, std::vector<int>* values, TextFinding* finding) {
    Reader reader(text, len);
    return reader.read(values, finding);
}

ReadStatus read_wave_file(Folder dir, const std::string& name, char* buffer, size_t* len, unsigned long long* size,
                          int* error) {
    // Not blocking: a FIFO put in a wave file's place after the listing
    // must not hold the run.
    int fd = input_open_in(dir, name.c_str(), true, error);
    if (fd < 0) return read_failed;
    unsigned long long bytes = 0;
    ReadStatus status = read_done;
    *len = 0;
    if (!input_size(fd, &bytes, error)) {
        status = read_failed;
    } else if (bytes > wave_file_bytes_max) {
        *size = bytes;
        status = read_too_big;
    } else {
        // One byte past the most tells a file that grew past it.
        while (*len <= wave_file_bytes_max) {
            long long n = input_read(fd, buffer + *len, wave_file_bytes_max + 1 - *len);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *error = errno;
                status = read_failed;
                break;
            }
            if (n == 0) break;
            *len += static_cast<size_t>(n);
        }
        if (status == read_done && *len > wave_file_bytes_max) {
            *size = 0;  // how much more is not known
            status = read_too_big;
        }
    }
    int close_error = 0;
    if (!input_close(fd, &close_error) && status == read_done) {
        *error = close_error;
        status = read_failed;
    }
    return status;
}
