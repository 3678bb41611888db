// Test support: scratch folders and running the real binary in them.
#ifndef WAVETAB_TESTS_HELPERS_H
#define WAVETAB_TESTS_HELPERS_H

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);

// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> list_dir(const std::string& path);

enum class Stream { captured, closed, dev_full, broken_pipe };

struct RunOptions {
    std::vector<std::string> args;    // given to wavetab
    std::vector<std::string> prefix;  // a command that runs wavetab (strace ...)
    const char* binary = nullptr;     // another build's wavetab than wavetab_binary
    Stream out = Stream::captured;
    Stream err = Stream::captured;
    long file_size_limit = -1;  // bytes; the soft RLIMIT_FSIZE, with SIGXFSZ ignored
    bool as_nobody = false;     // run as uid/gid 65534 when the tests run as root
    int send_signal = 0;        // sent to wavetab itself (below any prefix) ...
    int signal_after_us = 0;    // ... this many microseconds after the start
};

struct RunResult {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
    bool signaled_child = false;  // send_signal reached wavetab
};

// Runs build/wavetab with `dir` as its current folder.
RunResult run_wavetab(const std::string& dir, const RunOptions& options = {});

// The user that the permission cases run as: root ignores permission bits.
bool running_as_root();
void give_to_nobody(const std::string& path);

// The command that runs what follows it as that user, uid and gid 65534
// with no other groups.
std::vector<std::string> as_nobody_prefix();

// A path by which that user can run `program` (an absolute path): the
// program itself where every folder above it lets others in, else a copy
// made once per test process in a folder of its own under the temporary
// folder, which every user may enter (a clone in root's 0700 home is out of
// that user's reach). Empty, with *why, when there is no such place: the
// case then skips, saying why. The programs link only the system's
// libraries, which that user reaches where they are.
std::string program_for_nobody(const std::string& program, std::string* why);

// Why the cases that run wavetab as that user cannot, or "" when they can
// (or when the tests do not run as root and so never switch users).
std::string nobody_cannot_run();

extern const char* const wavetab_binary;
extern const char* const wavetab_runner;  // "" when the binary runs by itself

// Whether a program of that name is on PATH. A case that needs one the
// machine lacks skips, naming the Debian package that brings it:
//   if (!have_tool("strace")) GTEST_SKIP() << "needs strace (apt-get install strace)";
bool have_tool(const char* name);

#endif
