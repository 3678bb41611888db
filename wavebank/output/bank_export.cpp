#include "output/bank_export.h"

#include <stddef.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/shown.h"
#include "output/wav_out.h"
#include "sound/wt_file.h"
#include "windows_names.h"

namespace {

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

// The WAV of `count` values from `values`, with the bank's 'clm ' chunk.
bool frames_wav(const Bank& bank, const short* values, size_t count, bool is_float, std::string* bytes,
                std::string* reason) {
    WavText wav;
    wav.is_float = is_float;
    wav.clm = "<!>" + std::to_string(bank.length);
    fill(values, count, is_float, &wav);
    return wav_bytes(wav, bytes, reason);
}

// The file name of entry k, and how many frames its file holds: the file
// name up to its first ".", letter case kept, for import gives back this
// name, and so the same wave name. A table's file is its frame 0's name
// without "_<k>", which import, given the frames in its 'clm ' chunk,
// numbers again as they were.
std::string export_name(const Bank& bank, size_t k, size_t* frames) {
    const BankWave& wave = bank.waves[k];
    std::string name = wave.file.substr(0, wave.file.find('.'));
    *frames = 1;
    if (wave.table >= 0) {
        name.erase(std::min(name.size(), name.find_last_of('_')));
        *frames = static_cast<size_t>(bank.tables[static_cast<size_t>(wave.table)].frames);
    }
    return name + ".wav";
}

// A table and a wave of one name (table::morph beside wave::morph) would
// be written to one file, or to two that Windows takes for one ("É.wav",
// "é.wav"): on any system, since the folder may be copied there.
bool name_free(const std::vector<std::string>& names, const std::string& name, const char* each, std::string* what,
               std::string* reason) {
    for (const std::string& other : names) {
        if (!names_clash(other.data(), other.size(), name.data(), name.size())) continue;
        *what = std::string(each) + "/" + name;
        if (other == name)
            *reason = "two of the bank's tables and waves would be exported to this name (rename one)";
        else
            *reason = "two of the bank's tables and waves would be exported to this name and " +
                      shown(other.data(), other.size()) + ", which Windows takes for one (rename one)";
        return false;
    }
    return true;
}

}  // namespace

bool bank_wav(const Bank& bank, const std::vector<short>& table, bool is_float, std::string* bytes,
              std::string* reason) {
    return frames_wav(bank, table.data(), bank.waves.size() * bank.length, is_float, bytes, reason);
}

bool bank_wt(const Bank& bank, const std::vector<short>& table, bool is_float, std::string* bytes,
             std::string* reason) {
    return wt_bytes(table.data(), static_cast<long long>(bank.length), static_cast<long long>(bank.waves.size()),
                    is_float, bytes, reason);
}

bool bank_waveedit(const Bank& bank, const std::vector<short>& table, std::string* bytes, std::string* reason) {
    constexpr size_t waves = 64, length = 256;
    if (bank.waves.size() != waves || bank.length != length) {
        const size_t n = bank.waves.size();
        *reason = "the bank has " + std::to_string(n) + (n == 1 ? " wave" : " waves") + " of " +
                  std::to_string(bank.length) + " values; WaveEdit takes " + std::to_string(waves) + " of " +
                  std::to_string(length);
        return false;
    }
    bytes->resize(wav16_header_len + 2 * waves * length);
    wav16_header(44100, waves * length, &(*bytes)[0]);
    wav16_samples(table.data(), waves * length, &(*bytes)[wav16_header_len]);
    return true;
}

bool bank_wavs(const Bank& bank, const std::vector<short>& table, bool is_float, const char* each,
               std::vector<std::string>* names, std::vector<std::string>* bytes, std::string* what,
               std::string* reason) {
    for (size_t k = 0; k < bank.waves.size();) {
        size_t frames = 1;
        std::string name = export_name(bank, k, &frames);
        if (!name_free(*names, name, each, what, reason)) return false;
        names->push_back(name);
        bytes->emplace_back();
        if (!frames_wav(bank, table.data() + k * bank.length, frames * bank.length, is_float, &bytes->back(),
                        reason)) {
            *what = name;
            return false;
        }
        k += frames;
    }
    return true;
}
