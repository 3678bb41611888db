#include "bank/check_report.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bank/findings.h"
#include "cli/shown.h"
#include "bank/loudness.h"

namespace {

// Columns count characters, not bytes, so that a UTF-8 name lines up.
size_t width(const std::string& s) {
    size_t w = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++w;
    return w;
}

void pad_left(std::string* line, const std::string& cell, size_t w) {
    for (size_t n = width(cell); n < w; ++n) *line += ' ';
    *line += cell;
}

void pad_right(std::string* line, const std::string& cell, size_t w) {
    *line += cell;
    for (size_t n = width(cell); n < w; ++n) *line += ' ';
}

std::string dc_text(double dc) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", dc);
    // A mean just below zero shows as zero, not as "-0.0".
    if (strcmp(text, "-0.0") == 0) return "0.0";
    return text;
}

// What the notes column says of a wave: its findings first, then the level
// notes that import warns of.
std::string notes_of(const Bank& bank, int k) {
    std::string notes;
    for (const BankFinding& f : bank.findings) {
        if (f.wave != k) continue;
        if (!notes.empty()) notes += "; ";
        notes += "FINDING";
        if (f.line > 0) notes += " at line " + std::to_string(f.line);
        notes += ": " + f.reason;
    }
    const BankWave& w = bank.waves[static_cast<size_t>(k)];
    if (w.parsed) {
        std::string levels = loudness_notes(w.loudness);
        if (!levels.empty()) {
            if (!notes.empty()) notes += "; ";
            notes += levels;
        }
    }
    return notes;
}

// Which entries make each table: a line each, after the rows, so that a
// program knows the range it plays and a table of many frames costs no
// column. A table that is not whole says so rather than name entries that
// are not its frames; its finding says what is wrong.
std::string table_lines(const Bank& bank) {
    std::string out;
    for (size_t t = 0; t < bank.tables.size(); ++t) {
        const BankTable& table = bank.tables[t];
        bool whole = true;
        for (int k = 0; k < table.frames && whole; ++k) {
            size_t e = static_cast<size_t>(table.first + k);
            whole = e < bank.waves.size() && bank.waves[e].table == static_cast<int>(t) && bank.waves[e].frame == k;
        }
        std::string frames = std::to_string(table.frames) + " frames";
        out += "table " + shown(table.name.data(), table.name.size()) + ": ";
        if (whole)
            out += "entries " + std::to_string(table.first) + " to " + std::to_string(table.first + table.frames - 1) +
                   ", " + frames + "\n";
        else
            out += frames + " by their names, not whole (see the finding of entry " + std::to_string(table.first) +
                   ")\n";
    }
    return out;
}

}  // namespace

std::string check_report(const Bank& bank) {
    struct Row {
        std::string cells[6];
        std::string notes;
    };
    const char* heads[6] = {"index", "name", "values", "min", "max", "DC"};
    std::vector<Row> rows;
    size_t widths[6];
    for (int c = 0; c < 6; ++c) widths[c] = strlen(heads[c]);
    for (size_t k = 0; k < bank.waves.size(); ++k) {
        const BankWave& w = bank.waves[k];
        Row r;
        r.cells[0] = std::to_string(k);
        r.cells[1] = shown(w.name.data(), w.name.size());
        if (w.parsed) {
            r.cells[2] = std::to_string(w.count);
            r.cells[3] = std::to_string(w.loudness.min);
            r.cells[4] = std::to_string(w.loudness.max);
            r.cells[5] = dc_text(w.loudness.dc);
        } else {
            for (int c = 2; c < 6; ++c) r.cells[c] = "-";
        }
        r.notes = notes_of(bank, static_cast<int>(k));
        for (int c = 0; c < 6; ++c)
            if (width(r.cells[c]) > widths[c]) widths[c] = width(r.cells[c]);
        rows.push_back(r);
    }

    std::string out;
    auto put_row = [&](const std::string* cells, const std::string& notes) {
        std::string line;
        pad_left(&line, cells[0], widths[0]);
        line += "  ";
        pad_right(&line, cells[1], widths[1]);
        for (int c = 2; c < 6; ++c) {
            line += "  ";
            pad_left(&line, cells[c], widths[c]);
        }
        if (!notes.empty()) line += "  " + notes;
        out += line + "\n";
    };
    std::string head_cells[6];
    for (int c = 0; c < 6; ++c) head_cells[c] = heads[c];
    put_row(head_cells, "notes");
    for (const Row& r : rows) put_row(r.cells, r.notes);
    out += table_lines(bank);

    out += bank_contents_text(bank);
    if (bank.length > 0) out += " of " + std::to_string(bank.length) + " values";
    size_t n = bank.findings.size();
    out += n == 0 ? ", no finding\n" : ", " + std::to_string(n) + (n == 1 ? " finding\n" : " findings\n");
    return out;
}
