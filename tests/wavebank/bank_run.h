// The real wavebank binary (and other programs) run through the shell in a
// chosen folder, for the check and plot tests.
#ifndef WAVEBANK_TESTS_BANK_RUN_H
#define WAVEBANK_TESTS_BANK_RUN_H

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "helpers.h"
#include "output/wav_out.h"

struct BankRun {
    int status = -1;  // exit status; -1 when ended otherwise
    std::string out;
    std::string err;
};

inline std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `program args...` with `cwd` as its current folder.
inline BankRun run_program(const std::string& cwd, const std::string& program,
                           const std::vector<std::string>& args) {
    ScopedTempDir io;
    std::string command = "cd " + shell_quoted(cwd) + " && " + shell_quoted(program);
    for (const std::string& a : args) command += " " + shell_quoted(a);
    command += " >" + shell_quoted(io / "out") + " 2>" + shell_quoted(io / "err") + " </dev/null";
    int status = system(command.c_str());
    BankRun r;
    if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = read_file(io / "out");
    r.err = read_file(io / "err");
    return r;
}

inline BankRun run_wavebank(const std::string& cwd, const std::vector<std::string>& args) {
    return run_program(cwd, WAVEBANK_BINARY, args);
}

// A one-cycle 16-bit mono WAV of `values`, for import.
inline void write_cycle_wav(const std::string& path, const std::vector<short>& values) {
    WavText wav;
    wav.pcm = values;
    std::string bytes, reason;
    ASSERT_TRUE(wav_bytes(wav, &bytes, &reason)) << reason;
    write_file(path, bytes);
}

// The samples of a mono WAV, through libsndfile; none when it cannot be read.
inline std::vector<short> read_wav(const std::string& path, int* rate = nullptr) {
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<short> v(static_cast<size_t>(info.frames * info.channels));
    sf_read_short(f, v.data(), static_cast<sf_count_t>(v.size()));
    sf_close(f);
    if (rate) *rate = info.samplerate;
    return v;
}

// Every entry under `root` + `rel`, keyed by its path below `root`, with its
// contents (a link as its target, a folder or anything else by its kind), so
// that a change anywhere shows.
inline void tree_snapshot(const std::string& root, const std::string& rel,
                          std::map<std::string, std::string>* out) {
    for (const std::string& name : list_dir(root + rel)) {
        std::string path = root + rel + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        std::string key = rel + "/" + name;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlink(path.c_str(), target, sizeof target);
            (*out)[key] = "link:" + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            (*out)[key] = "folder";
            tree_snapshot(root, key, out);
        } else if (S_ISREG(st.st_mode)) {
            (*out)[key] = read_file(path);
        } else {
            (*out)[key] = "other";
        }
    }
}

#endif
