#include "bank_reader.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "names.h"
#include "platform.h"
#include "wave_table.h"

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

// A stretch of the text as a finding quotes it, cut short when long.
std::string quoted(const char* s, size_t len) {
    const size_t most = 24;
    std::string q = "'" + shown(s, len < most ? len : most);
    if (len > most) q += "...";
    return q + "'";
}

class Reader {
public:
    Reader(const char* text, size_t len) : p_(text), end_(text + len) {
        // A UTF-8 byte order mark, which editors may put first and
        // compilers skip.
        if (len >= 3 && memcmp(text, "\xef\xbb\xbf", 3) == 0) p_ += 3;
    }

    bool read(std::vector<int>* values, TextFinding* finding) {
        finding_ = finding;
        for (;;) {
            if (!skip_blank()) return false;
            if (p_ == end_) return true;
            int value_line = line_;
            const char* start = p_;
            int value = 0;
            if (!read_value(&value)) return false;
            size_t value_len = static_cast<size_t>(p_ - start);
            if (!skip_blank()) return false;
            if (p_ == end_)
                return fail_at(value_line, "no comma after the last value, " + quoted(start, value_len));
            if (*p_ != ',') {
                return fail_at(value_line, quoted(start, value_len) + " is followed by " +
                                               quoted_byte(static_cast<unsigned char>(*p_)) +
                                               " where its comma belongs");
            }
            ++p_;
            values->push_back(value);
        }
    }

private:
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

    // Whether a line splice (a backslash, or the trigraph ??/ that older
    // compilers read as one, then only blanks to the line's end) starts at q.
    bool splice_at(const char* q) const {
        if (*q == '\\') {
            ++q;
        } else if (end_ - q >= 3 && q[0] == '?' && q[1] == '?' && q[2] == '/') {
            q += 3;
        } else {
            return false;
        }
        while (q < end_ && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
        return q < end_ && *q == '\n';
    }

    // Skips whitespace and comments up to the next token or the end.
    bool skip_blank() {
        while (p_ < end_) {
            unsigned char c = static_cast<unsigned char>(*p_);
            if (is_space(c)) {
                if (c == '\n') ++line_;
                ++p_;
            } else if (c == '/' && end_ - p_ >= 2 && p_[1] == '/') {
                for (p_ += 2; p_ < end_ && *p_ != '\n'; ++p_) {
                    if (splice_at(p_))
                        return fail("a backslash at the end of a // comment carries the comment on "
                                    "over the next line");
                }
            } else if (c == '/' && end_ - p_ >= 2 && p_[1] == '*') {
                int opened = line_;
                for (p_ += 2;; ++p_) {
                    if (end_ - p_ < 2) return fail_at(opened, "a /* comment that is never closed");
                    if (p_[0] == '*' && p_[1] == '/') break;
                    if (*p_ == '\n') ++line_;
                }
                p_ += 2;
            } else {
                return true;
            }
        }
        return true;
    }

    // Reads one value at p_, which is at a token.
    bool read_value(int* value) {
        const char* start = p_;
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c == ',') return fail("a comma without a value before it");
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            ++p_;
            if (p_ == end_ || !is_digit(static_cast<unsigned char>(*p_)))
                return fail(quoted_byte(c) + " not directly followed by the digits of a value");
        } else if (is_alpha(c)) {
            while (p_ < end_ && (is_alpha(static_cast<unsigned char>(*p_)) || is_digit(static_cast<unsigned char>(*p_))))
                ++p_;
            return fail(quoted(start, static_cast<size_t>(p_ - start)) +
                        " is a name (a macro?), not a number");
        } else if (!is_digit(c)) {
            return fail("unexpected " + quoted_byte(c) + " where a value belongs");
        }
        // The whole number as the compiler takes it (a preprocessing
        // number), so that 12u or 1.5 is seen whole.
        const char* digits = p_;
        while (p_ < end_) {
            unsigned char d = static_cast<unsigned char>(*p_);
            if (is_digit(d) || is_alpha(d) || d == '.' || d == '\'') {
                ++p_;
            } else if ((d == '+' || d == '-') && strchr("eEpP", p_[-1])) {
                ++p_;
            } else {
                break;
            }
        }
        size_t len = static_cast<size_t>(p_ - digits);
        std::string token = quoted(start, static_cast<size_t>(p_ - start));
        long magnitude = 0;
        const long cap = 1000000;  // far past the range: no overflow
        if (len > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            for (size_t i = 2; i < len; ++i) {
                int h = hex_value(static_cast<unsigned char>(digits[i]));
                if (h < 0) return fail(token + " is not a plain integer");
                if (magnitude < cap) magnitude = magnitude * 16 + h;
            }
        } else {
            for (size_t i = 0; i < len; ++i) {
                if (!is_digit(static_cast<unsigned char>(digits[i]))) return fail(token + " is not a plain integer");
                if (magnitude < cap) magnitude = magnitude * 10 + (digits[i] - '0');
            }
            if (len > 1 && digits[0] == '0')
                return fail(token + " starts with 0, which makes the compiler read it as octal");
        }
        if (magnitude > (negative ? 32768 : 32767)) return fail(token + " is out of range (-32768 to 32767)");
        *value = static_cast<int>(negative ? -magnitude : magnitude);
        return true;
    }
};

// Reads a whole file. Returns false with *error an errno code.
bool read_whole(const std::string& path, std::string* text, int* error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = errno;
        return false;
    }
    text->clear();
    char buffer[64 * 1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
    bool failed = ferror(f) != 0;
    int read_error = errno;
    if (fclose(f) != 0 && !failed) {
        *error = errno;
        return false;
    }
    if (failed) {
        *error = read_error ? read_error : EIO;
        return false;
    }
    return true;
}

// The table is big; one serves the whole run.
WaveTable table;

void add_finding(Bank* bank, int wave, int line, const std::string& reason) {
    bank->findings.push_back(BankFinding{wave, line, reason});
}

}  // namespace

bool parse_wave_text(const char* text, size_t len, std::vector<int>* values, TextFinding* finding) {
    Reader reader(text, len);
    return reader.read(values, finding);
}

std::string shown(const char* s, size_t len) {
    std::string out(4 * len, '\0');
    TextBuffer t;
    text_start(&t, &out[0], out.size());
    put_shown_name(&t, s, len);
    out.resize(t.len);
    return out;
}

std::string shown_path(const char* dir, const std::string& file) {
    std::string out;
    if (dir) {
        size_t dir_len = strlen(dir);
        out = shown(dir, dir_len);
        if (dir_len == 0 || dir[dir_len - 1] != '/') out += '/';
    }
    return out + shown(file.data(), file.size());
}

std::string finding_text(const char* dir, const Bank& bank, const BankFinding& finding) {
    if (finding.wave < 0) return shown(dir ? dir : ".", strlen(dir ? dir : ".")) + ": " + finding.reason;
    std::string where = shown_path(dir, bank.waves[static_cast<size_t>(finding.wave)].file);
    if (finding.line > 0) where += ":" + std::to_string(finding.line);
    return where + ": " + finding.reason;
}

bool read_bank(const char* dir, bool keep_values, Bank* bank, std::string* reason) {
    *bank = Bank();
    Folder folder;
    int error = 0;
    if (!folder_open(dir ? dir : ".", &folder, &error)) {
        *reason = error_text(error);
        return false;
    }
    FillStatus filled = table_fill(&table, folder, &error);
    folder_close(folder);
    if (filled == fill_too_many) {
        *reason = "more than " + std::to_string(table_slots) + " wave files";
        return false;
    }
    if (filled == fill_list_failed) {
        *reason = error_text(error);
        return false;
    }
    if (table.count == 0) {
        add_finding(bank, -1, 0, "no wave files");
        return true;
    }

    bank->waves.resize(static_cast<size_t>(table.count));
    std::string text;
    std::vector<int> values;
    for (int k = 0; k < table.count; ++k) {
        BankWave& wave = bank->waves[static_cast<size_t>(k)];
        const char* file = table_entry(table, k);
        size_t file_len = table_entry_len(table, k);
        wave.file.assign(file, file_len);
        std::string name(file_len + 1, '\0');
        name.resize(wave_name(file, file_len, &name[0]));
        wave.name = name;

        // The names wavetab refuses, by its own tests.
        switch (name_fault(file, file_len)) {
        case name_ok: break;
        case name_unsafe_byte:
            add_finding(bank, k, 0, "wavetab refuses the name: it holds a double quote, backslash or control character");
            break;
        case name_trigraph:
            add_finding(bank, k, 0, "wavetab refuses the name: it holds a trigraph, which older compilers replace");
            break;
        }
        if (wave_name_compare(file, file_len, noise_wave_name, sizeof noise_wave_name - 1) == 0)
            add_finding(bank, k, 0, "wavetab refuses the wave name \"noise\": the table's last entry is noise, without a wave file");
        for (int j = 0; j < k; ++j) {
            if (wave_name_compare(file, file_len, table_entry(table, j), table_entry_len(table, j)) == 0) {
                const char* other = table_entry(table, j);
                add_finding(bank, k, 0, "wavetab refuses the same wave name as " + shown(other, table_entry_len(table, j)));
                break;
            }
        }

        std::string path = dir ? std::string(dir) + (dir[0] && dir[strlen(dir) - 1] == '/' ? "" : "/") + wave.file
                               : wave.file;
        if (!read_whole(path, &text, &error)) {
            add_finding(bank, k, 0, error_text(error));
            continue;
        }
        values.clear();
        TextFinding at;
        if (!parse_wave_text(text.data(), text.size(), &values, &at)) {
            add_finding(bank, k, at.line, at.reason);
            continue;
        }
        if (values.empty()) {
            add_finding(bank, k, 0, "holds no values");
            continue;
        }
        wave.parsed = true;
        wave.count = values.size();
        wave.levels = measure_levels(values.data(), values.size());
        if (keep_values) wave.values.assign(values.begin(), values.end());
    }

    // The bank's length: the one most waves have, the earliest in table
    // order among equals, so that one odd wave is the one named.
    std::map<size_t, int> waves_of_length;
    for (const BankWave& w : bank->waves)
        if (w.parsed) ++waves_of_length[w.count];
    int most = 0;
    for (const BankWave& w : bank->waves) {
        if (w.parsed && waves_of_length[w.count] > most) {
            most = waves_of_length[w.count];
            bank->length = w.count;
        }
    }
    for (int k = 0; k < table.count; ++k) {
        const BankWave& w = bank->waves[static_cast<size_t>(k)];
        if (w.parsed && w.count != bank->length)
            add_finding(bank, k, 0,
                        std::to_string(w.count) + " values, where most waves of the bank have " +
                            std::to_string(bank->length));
    }
    std::stable_sort(bank->findings.begin(), bank->findings.end(),
                     [](const BankFinding& a, const BankFinding& b) {
                         return a.wave != b.wave ? a.wave < b.wave : a.line < b.line;
                     });
    return true;
}

bool bank_lengths_agree(const char* dir, std::string* warning) {
    Bank bank;
    std::string reason;
    if (!read_bank(dir, false, &bank, &reason)) {
        *warning = "cannot look at the bank: " + reason;
        return false;
    }
    int differ = 0, unread = 0;
    const BankWave* first = nullptr;
    for (const BankWave& w : bank.waves) {
        if (!w.parsed) {
            ++unread;
        } else if (w.count != bank.length) {
            ++differ;
            if (!first) first = &w;
        }
    }
    if (differ == 0 && unread == 0) return true;
    std::string text = "the folder's waves do not share one length: most have " + std::to_string(bank.length) + " values";
    if (differ > 0) {
        text += ", " + std::to_string(differ) + (differ == 1 ? " has" : " have") + " another (" +
                shown(first->file.data(), first->file.size()) + ", " + std::to_string(first->count) + ")";
    }
    if (unread > 0)
        text += ", " + std::to_string(unread) + (unread == 1 ? " is" : " are") + " not a plain list of values";
    *warning = text + "; wavebank check shows them all";
    return false;
}
