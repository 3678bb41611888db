#include "bank/bank_reader.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>

#include "names.h"
#include "paths.h"
#include "platform.h"
#include "system/system.h"
#include "replace.h"
#include "text_buffer.h"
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

// The table is big; one serves the whole run.
WaveTable table;

void add_finding(Bank* bank, int wave, int line, const std::string& reason) {
    bank->findings.push_back(BankFinding{wave, line, reason});
}

// A wave name as a frame's: <name>_<k>, <name> not empty, k 1 to 9 digits.
bool frame_name(const std::string& wave_name, std::string* name, int* width, long* index) {
    size_t underscore = wave_name.rfind('_');
    if (underscore == std::string::npos || underscore == 0) return false;
    size_t digits = wave_name.size() - underscore - 1;
    if (digits < 1 || digits > 9) return false;
    long k = 0;
    for (size_t i = underscore + 1; i < wave_name.size(); ++i) {
        if (!is_digit(static_cast<unsigned char>(wave_name[i]))) return false;
        k = k * 10 + (wave_name[i] - '0');
    }
    name->assign(wave_name, 0, underscore);
    *width = static_cast<int>(digits);
    *index = k;
    return true;
}

std::string shown_text(const std::string& s) { return shown(s.data(), s.size()); }

std::string frame_text(const std::string& name, int width, long k) {
    std::string digits = std::to_string(k);
    if (digits.size() < static_cast<size_t>(width)) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return name + "_" + digits;
}

}  // namespace

bool parse_wave_text(const char* text, size_t len, std::vector<int>* values, TextFinding* finding) {
    Reader reader(text, len);
    return reader.read(values, finding);
}

// A name, or a file's path in a folder, as a string: the paths module's
// rule, for every message and path of wavebank.
static std::string path_text(const char* dir, const char* name, size_t len, PathPartPut put) {
    std::string out(4 * ((dir ? strlen(dir) : 0) + 1 + len), '\0');
    TextBuffer t;
    text_start(&t, &out[0], out.size());
    put_path_in(&t, dir, name, len, put);
    out.resize(t.len);
    return out;
}

std::string shown(const char* s, size_t len) { return path_text(nullptr, s, len, put_shown_name); }

std::string shown_path(const char* dir, const std::string& file) {
    return path_text(dir, file.data(), file.size(), put_shown_name);
}

std::string path_in(const char* dir, const std::string& file) {
    return path_text(dir, file.data(), file.size(), text_put_bytes);
}

std::string finding_text(const char* dir, const Bank& bank, const BankFinding& finding) {
    const char* folder = path_folder(dir);
    if (finding.wave < 0) return shown(folder, strlen(folder)) + ": " + finding.reason;
    std::string where = shown_path(dir, bank.waves[static_cast<size_t>(finding.wave)].file);
    if (finding.line > 0) where += ":" + std::to_string(finding.line);
    return where + ": " + finding.reason;
}

bool read_bank(const char* dir, Bank* bank, std::string* reason, const WaveValuesSeen& seen) {
    *bank = Bank();
    Folder folder;
    int error = 0;
    if (!folder_open(path_folder(dir), &folder, &error)) {
        *reason = error_text(error);
        return false;
    }
    // A stopped run's half-changed folder lists as a bank that no run will
    // see: the next run that may write here puts the previous set back.
    FolderState state;
    RecoverRefusal refusal;
    if (!replace_inspect(folder, &state, &refusal, &error)) {
        folder_close(folder);
        *reason = error_text(error);
        return false;
    }
    if (state == folder_pending)
        add_finding(bank, -1, 0,
                    "a stopped run left an unfinished change here; the next run of wavetab or "
                    "wavebank import in this folder undoes it");
    if (state == folder_refused) {
        char text[64 + 4 * platform_name_max];
        TextBuffer t;
        text_start(&t, text, sizeof text);
        replace_refusal_text(refusal, &t);
        add_finding(bank, -1, 0, std::string(refusal.file) + ": " + std::string(t.data, t.len));
    }
    FillStatus filled = table_fill(&table, folder, &error);
    if (filled == fill_too_many) {
        folder_close(folder);
        *reason = "more than " + std::to_string(table_slots) + " wave files";
        return false;
    }
    if (filled == fill_list_failed) {
        folder_close(folder);
        *reason = error_text(error);
        return false;
    }
    if (table.count == 0) {
        folder_close(folder);
        add_finding(bank, -1, 0, "no wave files");
        return true;
    }
    // Open until every file is read, each from the folder listed.

    bank->waves.resize(static_cast<size_t>(table.count));
    // One buffer for every file, as large as the largest wave file can be;
    // only the pages a file fills are ever touched.
    std::unique_ptr<char[]> text(new char[wave_file_bytes_max + 1]);
    std::vector<int> values;
    values.reserve(wave_values_max);
    std::unique_ptr<WaveNameIndex> names(new WaveNameIndex);
    wave_name_index_start(names.get());
    for (int k = 0; k < table.count; ++k) {
        BankWave& wave = bank->waves[static_cast<size_t>(k)];
        const char* file = table_entry(table, k);
        size_t file_len = table_entry_len(table, k);
        wave = named_wave(std::string(file, file_len));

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
        std::string level_of;
        if (int level = old_level_file(wave.file, &level_of))
            add_finding(bank, k, 0,
                        "a level file of import --levels (level " + std::to_string(level) + " of " +
                            shown(level_of.data(), level_of.size()) + "): " + old_levels_advice);
        if (wave_name_is_noise(file, file_len))
            add_finding(bank, k, 0, "wavetab refuses the wave name \"noise\": the table's last entry is noise, without a wave file");
        int j = wave_name_index_add(names.get(), table, k);
        if (j >= 0)
            add_finding(bank, k, 0,
                        "wavetab refuses the same wave name as " + shown(table_entry(table, j), table_entry_len(table, j)));

        size_t len = 0;
        unsigned long long size = 0;
        ReadStatus status = read_wave_file(folder, wave.file, text.get(), &len, &size, &error);
        if (status == read_failed) {
            add_finding(bank, k, 0, error_text(error));
            continue;
        }
        if (status == read_too_big) {
            std::string bytes = size > wave_file_bytes_max ? std::to_string(size) + " bytes"
                                                           : "more than " + std::to_string(wave_file_bytes_max) + " bytes";
            add_finding(bank, k, 0,
                        bytes + ", larger than a wave file can be (" + std::to_string(wave_file_bytes_max) +
                            " bytes: " + std::to_string(wave_values_max) + " values and room for comments); not read");
            continue;
        }
        values.clear();
        TextFinding at;
        if (!parse_wave_text(text.get(), len, &values, &at)) {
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
        if (seen) seen(k, values);
    }
    folder_close(folder);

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
    find_tables(&bank->waves, &bank->tables, &bank->findings);
    std::stable_sort(bank->findings.begin(), bank->findings.end(),
                     [](const BankFinding& a, const BankFinding& b) {
                         return a.wave != b.wave ? a.wave < b.wave : a.line < b.line;
                     });
    return true;
}

bool bank_lengths_agree(const char* dir, std::string* warning) {
    Bank bank;
    std::string reason;
    if (!read_bank(dir, &bank, &reason)) {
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

bool read_bank_table(const char* dir, Bank* bank, std::string* reason, std::vector<short>* table) {
    table->clear();
    return read_bank(dir, bank, reason, [table](int, const std::vector<int>& values) {
        for (int v : values) table->push_back(static_cast<short>(v));
    });
}

bool read_whole_bank(const char* dir, Bank* bank, std::vector<short>* table, std::string* line) {
    std::string reason;
    if (!read_bank_table(dir, bank, &reason, table)) {
        const char* shown_dir = path_folder(dir);
        *line = shown(shown_dir, strlen(shown_dir)) + ": " + reason;
        return false;
    }
    *line = refusal_line(dir, *bank);
    return line->empty();
}

const char* const old_levels_advice =
    "banks hold no level files now: delete the ~NN files (rm <bank>/~[0-9][0-9]*) and make the levels at "
    "build time (wavebank levels, or LEVELS in wavetab_generate)";

BankWave named_wave(const std::string& file) {
    BankWave wave;
    wave.file = file;
    wave.name.assign(file.size() + 1, '\0');
    wave.name.resize(wave_name(file.data(), file.size(), &wave.name[0]));
    return wave;
}

void find_tables(std::vector<BankWave>* waves, std::vector<BankTable>* tables, std::vector<BankFinding>* findings) {
    tables->clear();
    // (name, width) -> (k, entry), entries rising.
    std::map<std::pair<std::string, int>, std::vector<std::pair<long, int>>> groups;
    for (size_t e = 0; e < waves->size(); ++e) {
        std::string name;
        int width = 0;
        long k = 0;
        if (frame_name((*waves)[e].name, &name, &width, &k))
            groups[std::make_pair(name, width)].push_back(std::make_pair(k, static_cast<int>(e)));
    }
    struct Found {
        BankTable table;
        int width;
        std::vector<std::pair<long, int>> frames;  // by k, then entry
    };
    std::vector<Found> found;
    for (auto& g : groups) {
        std::vector<std::pair<long, int>>& frames = g.second;
        std::sort(frames.begin(), frames.end());
        if (frames.size() < 2 || frames[0].first != 0) continue;
        Found f;
        f.table.name = g.first.first;
        f.table.first = frames[0].second;
        f.table.frames = static_cast<int>(frames.back().first + 1);
        f.width = g.first.second;
        f.frames = frames;
        found.push_back(f);
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.table.first < b.table.first; });
    for (const Found& f : found) {
        const BankTable& t = f.table;
        int index = static_cast<int>(tables->size());
        tables->push_back(t);
        std::string shown_name = shown(t.name.data(), t.name.size());
        for (const Found& other : found) {
            if (&other == &f) break;
            if (other.table.name == t.name)
                findings->push_back(BankFinding{t.first, 0,
                                                "a second table named " + shown_name + ", its frames numbered with " +
                                                    std::to_string(f.width) + (f.width == 1 ? " digit" : " digits") +
                                                    " where the other's have " + std::to_string(other.width)});
        }
        std::string whole = " (frames " + shown_text(frame_text(t.name, f.width, 0)) + " to " +
                            shown_text(frame_text(t.name, f.width, t.frames - 1)) + " make it, each once, in a row)";
        // The first k missing, where the sorted k stop counting up.
        long expected = 0;
        bool gap = false;
        for (const auto& frame : f.frames) {
            if (frame.first > expected) {
                findings->push_back(BankFinding{t.first, 0,
                                                "table " + shown_name + " has no frame " +
                                                    shown_text(frame_text(t.name, f.width, expected)) + whole});
                gap = true;
                break;
            }
            expected = frame.first + 1;
        }
        // Frame k must be entry first + k: a wave sorting among the frames,
        // or a frame whose name sorts elsewhere (another letter case), would
        // have an oscillator play it as a frame.
        if (!gap) {
            for (const auto& frame : f.frames) {
                int want = t.first + static_cast<int>(frame.first);
                if (frame.second == want) continue;
                std::string frame_shown = shown_text(frame_text(t.name, f.width, frame.first));
                // Another wave where the frame belongs, or the frame away
                // from where the others are.
                bool other = want < static_cast<int>(waves->size());
                for (const auto& member : f.frames)
                    if (member.second == want) other = false;
                if (other)
                    findings->push_back(BankFinding{t.first, 0,
                                                    shown_text((*waves)[static_cast<size_t>(want)].name) +
                                                        " stands among the frames of table " + shown_name + ", where " +
                                                        frame_shown + " belongs" + whole});
                else
                    findings->push_back(BankFinding{t.first, 0,
                                                    frame_shown + " is entry " + std::to_string(frame.second) + ", not " +
                                                        std::to_string(want) + " as its place in table " + shown_name +
                                                        " asks" + whole});
                break;
            }
        }
        for (const auto& frame : f.frames) {
            BankWave& w = (*waves)[static_cast<size_t>(frame.second)];
            if (w.table >= 0) continue;
            w.table = index;
            w.frame = static_cast<int>(frame.first);
        }
    }
}

std::string bank_contents_text(const Bank& bank) {
    size_t frames = 0;
    for (const BankWave& w : bank.waves)
        if (w.table >= 0) ++frames;
    size_t waves = bank.waves.size() - frames;
    std::string text;
    if (!bank.tables.empty()) {
        int low = bank.tables[0].frames, high = low;
        for (const BankTable& t : bank.tables) {
            low = std::min(low, t.frames);
            high = std::max(high, t.frames);
        }
        size_t n = bank.tables.size();
        text = std::to_string(n) + (n == 1 ? " table of " : " tables of ") + std::to_string(low) +
               (low == high ? "" : " to " + std::to_string(high)) + " frames";
    }
    if (waves > 0 || bank.tables.empty()) {
        if (!text.empty()) text += " and ";
        text += std::to_string(waves) + (waves == 1 ? " wave" : " waves");
    }
    return text;
}

int old_level_file(const std::string& file, std::string* base) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (file.size() < 4 || file[0] != '~' || !digit(file[1]) || !digit(file[2])) return 0;
    int level = (file[1] - '0') * 10 + (file[2] - '0');
    if (level < 1 || level > 15) return 0;
    *base = file.substr(3);
    return level;
}

std::string refusal_line(const char* dir, const Bank& bank) {
    if (bank.findings.empty()) return "";
    std::string line = finding_text(dir, bank, bank.findings[0]);
    size_t more = bank.findings.size() - 1;
    if (more > 0) line += " (and " + std::to_string(more) + " more: see wavebank check)";
    return line;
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
