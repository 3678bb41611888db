// wavebank export [DIR] -o FILE.wav [--float] [--each DIR]: the bank's
// full-band waves as a wavetable WAV, one frame per wave in table order
// (a table's frames among them, where they stand), with the 'clm ' chunk
// "<!>LENGTH" that wavetable synthesizers (and wavebank import) read for the
// frame size; or one WAV per table, its frames with the same chunk, and one
// per wave, each named by its table or wave name, so that names and tables
// survive a round trip.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bank/findings.h"
#include "bank/read_bank.h"
#include "cli/shown.h"
#include "verbs/verbs.h"
#include "platform.h"
#include "out/place_files.h"
#include "system/system.h"
#include "out/wav_out.h"
#include "windows_names.h"

namespace {

enum { opt_output, opt_each, opt_float };

const OptionRule export_options[] = {
    {opt_output, "-o", "--output", "a file name", false},
    {opt_each, nullptr, "--each", "a folder", false},
    {opt_float, nullptr, "--float", nullptr, false},
};

// Import reads a float sample of 1.0 as 32767, and a float carries every
// 16-bit value over that scale and back exactly.
void fill(const short* values, size_t count, bool is_float, WavText* wav) {
    for (size_t i = 0; i < count; ++i) {
        if (is_float)
            wav->real.push_back(static_cast<float>(values[i] / 32767.0));
        else
            wav->pcm.push_back(values[i]);
    }
}

}  // namespace

const VerbRules export_rules = {"export", "usage: wavebank export [DIR] -o FILE.wav | --each DIR [--float]\n",
                              export_options, sizeof export_options / sizeof export_options[0]};

int export_command(int argc, char** argv) {
    platform_start();
    CommandLine args;
    int status = parse_command_line(export_rules, argc, argv, &args);
    if (status >= 0) return status;
    const char* output = nullptr;
    const char* each = nullptr;
    bool is_float = false;
    for (const GivenOption& o : args.options) {
        if (o.id == opt_output) output = o.value.c_str();
        if (o.id == opt_each) each = o.value.c_str();
        if (o.id == opt_float) is_float = true;
    }
    if (args.operands.size() > 1) return usage_error(export_rules, "one folder at most");
    const char* dir = args.operands.empty() ? nullptr : args.operands[0].c_str();
    if (!output == !each) return usage_error(export_rules, "one of -o FILE.wav and --each DIR is required");
    // Said before the bank is read, so that the run that would lose its
    // output costs nothing.
    std::string refused = output ? output_refusal(dir, output, ".wav") : output_refusal(dir, each, nullptr);
    if (!refused.empty()) return fail(output ? output : each, refused);

    Bank bank;
    std::string reason;
    std::vector<short> table;
    if (!read_whole_bank(dir, &bank, &table, &reason)) {
        fprintf(stderr, "wavebank: %s\n", reason.c_str());
        return 1;
    }
    size_t count = bank.waves.size();
    std::string clm = "<!>" + std::to_string(bank.length);

    // Everything is made before anything is written.
    std::string table_bytes;
    if (output) {
        WavText wav;
        wav.is_float = is_float;
        wav.clm = clm;
        fill(table.data(), count * bank.length, is_float, &wav);
        if (!wav_bytes(wav, &table_bytes, &reason)) return fail(output, reason);
    }
    std::vector<std::string> names, bytes;
    if (each) {
        for (size_t k = 0; k < count;) {
            const BankWave& wave = bank.waves[k];
            // The file name up to its first ".", letter case kept: import
            // gives back this name, and so the same wave name. A table's
            // file is its frame 0's name without "_<k>", which import, given
            // the frames in its 'clm ' chunk, numbers again as they were.
            std::string name = wave.file.substr(0, wave.file.find('.'));
            size_t frames = 1;
            if (wave.table >= 0) {
                name.erase(std::min(name.size(), name.find_last_of('_')));
                frames = static_cast<size_t>(bank.tables[static_cast<size_t>(wave.table)].frames);
            }
            name += ".wav";
            // A table and a wave of one name (table::morph beside
            // wave::morph) would be written to one file, or to two that
            // Windows takes for one ("É.wav", "é.wav"): on any system,
            // since the folder may be copied there.
            for (const std::string& other : names) {
                if (!names_clash(other.data(), other.size(), name.data(), name.size())) continue;
                if (other == name)
                    return fail(std::string(each) + "/" + name,
                                "two of the bank's tables and waves would be exported to this name (rename one)");
                return fail(std::string(each) + "/" + name,
                            "two of the bank's tables and waves would be exported to this name and " +
                                shown(other.data(), other.size()) + ", which Windows takes for one (rename one)");
            }
            names.push_back(name);
            WavText wav;
            wav.is_float = is_float;
            wav.clm = clm;
            fill(table.data() + k * bank.length, frames * bank.length, is_float, &wav);
            bytes.emplace_back();
            if (!wav_bytes(wav, &bytes.back(), &reason)) return fail(names.back(), reason);
            k += frames;
        }
    }

    std::string what;
    if (each) {
        // A folder the user names that is there already is written into as
        // any output folder is, a link to one followed. One that is not there
        // is made from its parent's handle, and only the folder made is
        // written into: someone who swaps a link in for it makes the run
        // fail, never write where the link leads.
        std::string path = each, parent_path, name;
        while (path.size() > 1 && path_separator(path.back())) path.pop_back();
        split_path(path, &parent_path, &name);
        Folder parent = -1, dir;
        int error = 0;
        EntryType there = entry_type_folder;
        if (!name.empty() && name != "." && name != "..") {
            if (!folder_open(parent_path.c_str(), &parent, &error)) return fail(each, error_text(error));
            if (!entry_type(parent, name.c_str(), &there, &error)) there = entry_type_other;
        }
        bool made = there == entry_type_none;
        bool opened = made ? folder_make_in(parent, name.c_str(), &dir, &error)
                           : folder_open(each, &dir, &error);
        bool placed = opened && place_files_in(dir, each, names, bytes, &what, &reason);
        if (opened) folder_close(dir);
        if (made && opened && !placed) folder_unmake(parent, name.c_str());
        if (parent != -1) folder_close(parent);
        if (!opened) return fail(each, made ? folder_make_reason(error) : error_text(error));
        if (!placed) return fail(what, reason);
    }
    if (output) {
        std::string folder, name;
        split_path(output, &folder, &name);
        if (name.empty()) return fail(output, "names a folder, not a file");
        if (!place_files(folder, {name}, {table_bytes}, &what, &reason)) return fail(what, reason);
    }
    std::string line = bank_contents_text(bank) + " exported";
    if (output) line += " to " + shown(output, strlen(output));
    if (each) line += " to " + shown(each, strlen(each)) + "/";
    line += "\n";
    write_stdout(line.data(), line.size());
    return 0;
}
