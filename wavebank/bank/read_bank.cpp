#include "bank/read_bank.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <memory>

#include "bank/findings.h"
#include "bank/old_levels.h"
#include "bank/tables.h"
#include "bank/wave_text.h"
#include "cli/shown.h"
#include "names.h"
#include "paths.h"
#include "platform.h"
#include "replace.h"
#include "text_buffer.h"
#include "wave_table.h"

namespace {

// The table is big; one serves the whole run.
WaveTable table;

void add_finding(Bank* bank, int wave, int line, const std::string& reason) {
    bank->findings.push_back(BankFinding{wave, line, reason});
}

// Makes a stopped run's change left in the open folder a finding of the
// folder. False, with the folder closed and *reason, when the folder's state
// cannot be read.
bool inspect_folder(Folder folder, Bank* bank, std::string* reason) {
    int error = 0;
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
    return true;
}

// Lists the wave files of the open folder into `table` as wavetab does.
// False, with the folder closed and *reason, when there is no bank to look
// at: the folder cannot be listed or holds more wave files than the table
// takes.
bool list_folder(Folder folder, std::string* reason) {
    int error = 0;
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
    return true;
}

// Sets wave k of the bank to table entry k, named (named_wave), with a
// finding for each rule of wavetab's that its name breaks; `names` holds the
// wave names of the entries before it.
void name_wave(Bank* bank, int k, WaveNameIndex* names) {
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
    int j = wave_name_index_add(names, table, k);
    if (j >= 0)
        add_finding(bank, k, 0,
                    "wavetab refuses the same wave name as " + shown(table_entry(table, j), table_entry_len(table, j)));
}

// Reads the text of wave k, named, into its count and levels, or makes what
// stops that a finding; hands its values to `seen` when given. `text` holds
// wave_file_bytes_max + 1 bytes; `values` is where the values are put.
void read_wave(Folder folder, Bank* bank, int k, char* text, std::vector<int>* values, const WaveValuesSeen& seen) {
    BankWave& wave = bank->waves[static_cast<size_t>(k)];
    int error = 0;
    size_t len = 0;
    unsigned long long size = 0;
    ReadStatus status = read_wave_file(folder, wave.file, text, &len, &size, &error);
    if (status == read_failed) {
        add_finding(bank, k, 0, error_text(error));
        return;
    }
    if (status == read_too_big) {
        std::string bytes = size > wave_file_bytes_max ? std::to_string(size) + " bytes"
                                                       : "more than " + std::to_string(wave_file_bytes_max) + " bytes";
        add_finding(bank, k, 0,
                    bytes + ", larger than a wave file can be (" + std::to_string(wave_file_bytes_max) +
                        " bytes: " + std::to_string(wave_values_max) + " values and room for comments); not read");
        return;
    }
    values->clear();
    TextFinding at;
    if (!parse_wave_text(text, len, values, &at)) {
        add_finding(bank, k, at.line, at.reason);
        return;
    }
    if (values->empty()) {
        add_finding(bank, k, 0, "holds no values");
        return;
    }
    wave.parsed = true;
    wave.count = values->size();
    wave.loudness = measure_loudness(values->data(), values->size());
    if (seen) seen(k, *values);
}

// Sets the bank's length, with a finding for each wave read whose length is
// another.
void find_length(Bank* bank) {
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
}

}  // namespace

bool read_bank(const char* dir, Bank* bank, std::string* reason, const WaveValuesSeen& seen) {
    *bank = Bank();
    Folder folder;
    int error = 0;
    if (!folder_open(path_folder(dir), &folder, &error)) {
        *reason = error_text(error);
        return false;
    }
    if (!inspect_folder(folder, bank, reason) || !list_folder(folder, reason)) return false;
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
        name_wave(bank, k, names.get());
        read_wave(folder, bank, k, text.get(), &values, seen);
    }
    folder_close(folder);

    find_length(bank);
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
