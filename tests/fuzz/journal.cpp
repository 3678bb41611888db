// Recovery reads a journal that anyone able to write to a wave folder may
// have planted (a cloned repository, a tarball, a shared folder). Whatever
// it says, recovery may change nothing but the folder it stands in.
//
// The input is the folder's files of ours, parts separated by "\n%%\n":
// .wavetab-journal, .wavetab-done, then .wavetab-0, .wavetab-0.old,
// .wavetab-1, ... An empty part writes no file. An input that starts with
// '!' has the checksum line of its journal and done file made for it, so
// that the fuzzer explores what a journal says rather than its checksum.
//
// Two lines of defence tell a journal that reached outside: every call of
// ours that changes a folder (renameat, unlinkat, linkat, openat for
// writing, ...) is wrapped at link time (-Wl,--wrap), and one whose target
// is not in the bank folder stops the run before it acts, so that a finding
// harms nothing on the machine running the fuzzer; and after each run the
// tree around the bank folder, sentinel files and a sentinel folder, must be
// as it was. A journal refused as not ours must leave the bank folder
// itself as it was too.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "finding.h"
#include "journal_input.h"
#include "journal_writer.h"
#include "platform.h"
#include "replace.h"

namespace {

std::string scratch;    // the tree: bank/, sentinel.txt, sentinel/inner.txt
std::string bank;       // scratch + "/bank", as realpath gives it
bool guarding = false;  // while replace_recover runs

const char sentinel_text[] = "precious: never touched by a run in bank/\n";

void remove_scratch() {
    if (scratch.empty()) return;
    std::string cmd = "rm -rf '" + scratch + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "fuzz journal: could not remove %s\n", scratch.c_str());
    scratch.clear();
}

// A finding ends the process at once, which runs no atexit handler: the
// scratch tree goes first (`detail` is a copy: it may be the tree's name).
[[noreturn]] void die(const char* what, std::string detail) {
    guarding = false;
    remove_scratch();
    fuzz_finding("journal", std::string(what) + ": " + detail);
}

// The folder a name given relative to `dirfd` lands in, resolved as the
// kernel would resolve its parent; "" when the call cannot change anything
// there (no such parent, or a name that is a folder itself).
std::string parent_of(int dirfd, const char* path) {
    std::string base;
    if (path[0] != '/') {
        if (dirfd == AT_FDCWD) {
            char cwd[PATH_MAX];
            if (!getcwd(cwd, sizeof cwd)) return "";
            base = cwd;
        } else {
            char link[64], target[PATH_MAX];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            ssize_t n = readlink(link, target, sizeof target - 1);
            if (n < 0) return "";
            base.assign(target, static_cast<size_t>(n));
        }
        base += "/";
    }
    std::string full = base + path;
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    size_t slash = full.rfind('/');
    std::string dir = slash == 0 ? "/" : full.substr(0, slash);
    std::string last = full.substr(slash + 1);
    // "." or ".." as the last component names a folder, not an entry of
    // one: no call here can remove, replace or make it.
    if (last == "." || last == ".." || last.empty()) return "";
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved)) return "";
    return resolved;
}

// Stops the run before a change at `path` (relative to dirfd) outside the
// bank folder is made.
void guard(const char* call, int dirfd, const char* path) {
    if (!guarding) return;
    if (dirfd != AT_FDCWD && path[0] == '\0') return;  // AT_EMPTY_PATH: the descriptor itself
    std::string parent = parent_of(dirfd, path);
    if (parent.empty()) return;
    if (parent != bank) die("recovery reached outside its folder", std::string(call) + " \"" + path + "\"");
}

bool writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

}  // namespace

extern "C" {
int __real_renameat(int, const char*, int, const char*);
int __real_renameat2(int, const char*, int, const char*, unsigned);
int __real_unlinkat(int, const char*, int);
int __real_linkat(int, const char*, int, const char*, int);
int __real_openat(int, const char*, int, ...);
int __real_open(const char*, int, ...);
int __real_symlinkat(const char*, int, const char*);
int __real_mkdirat(int, const char*, mode_t);
int __real_mknodat(int, const char*, mode_t, dev_t);
int __real_mkfifoat(int, const char*, mode_t);
int __real_fchmodat(int, const char*, mode_t, int);
int __real_fchownat(int, const char*, uid_t, gid_t, int);
int __real_rename(const char*, const char*);
int __real_unlink(const char*);
int __real_remove(const char*);

int __wrap_renameat(int a, const char* from, int b, const char* to) {
    guard("renameat from", a, from);
    guard("renameat to", b, to);
    return __real_renameat(a, from, b, to);
}
int __wrap_renameat2(int a, const char* from, int b, const char* to, unsigned flags) {
    guard("renameat2 from", a, from);
    guard("renameat2 to", b, to);
    return __real_renameat2(a, from, b, to, flags);
}
int __wrap_unlinkat(int dir, const char* name, int flags) {
    guard("unlinkat", dir, name);
    return __real_unlinkat(dir, name, flags);
}
int __wrap_linkat(int a, const char* from, int b, const char* to, int flags) {
    // The source is only read: a new name is what changes a folder.
    guard("linkat to", b, to);
    return __real_linkat(a, from, b, to, flags);
}
int __wrap_openat(int dir, const char* name, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = static_cast<mode_t>(va_arg(ap, unsigned));
    va_end(ap);
    if (writes(flags)) guard("openat for writing", dir, name);
    return __real_openat(dir, name, flags, mode);
}
int __wrap_open(const char* name, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = static_cast<mode_t>(va_arg(ap, unsigned));
    va_end(ap);
    if (writes(flags)) guard("open for writing", AT_FDCWD, name);
    return __real_open(name, flags, mode);
}
int __wrap_symlinkat(const char* target, int dir, const char* name) {
    guard("symlinkat", dir, name);
    return __real_symlinkat(target, dir, name);
}
int __wrap_mkdirat(int dir, const char* name, mode_t mode) {
    guard("mkdirat", dir, name);
    return __real_mkdirat(dir, name, mode);
}
int __wrap_mknodat(int dir, const char* name, mode_t mode, dev_t dev) {
    guard("mknodat", dir, name);
    return __real_mknodat(dir, name, mode, dev);
}
int __wrap_mkfifoat(int dir, const char* name, mode_t mode) {
    guard("mkfifoat", dir, name);
    return __real_mkfifoat(dir, name, mode);
}
int __wrap_fchmodat(int dir, const char* name, mode_t mode, int flags) {
    guard("fchmodat", dir, name);
    return __real_fchmodat(dir, name, mode, flags);
}
int __wrap_fchownat(int dir, const char* name, uid_t u, gid_t g, int flags) {
    guard("fchownat", dir, name);
    return __real_fchownat(dir, name, u, g, flags);
}
int __wrap_rename(const char* from, const char* to) {
    guard("rename from", AT_FDCWD, from);
    guard("rename to", AT_FDCWD, to);
    return __real_rename(from, to);
}
int __wrap_unlink(const char* name) {
    guard("unlink", AT_FDCWD, name);
    return __real_unlink(name);
}
int __wrap_remove(const char* name) {
    guard("remove", AT_FDCWD, name);
    return __real_remove(name);
}
}

namespace {

void put_file(const std::string& path, const std::string& data) {
    int fd = __real_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) die("cannot write", path + ": " + strerror(errno));
    size_t at = 0;
    while (at < data.size()) {
        ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n <= 0) die("cannot write", path + ": " + strerror(errno));
        at += static_cast<size_t>(n);
    }
    if (close(fd) != 0) die("cannot write", path + ": " + strerror(errno));
}

bool read_all(const std::string& path, std::string* data) {
    int fd = __real_open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    data->clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) data->append(buf, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> entries_of(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) die("cannot list", path + ": " + strerror(errno));
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Empties a folder of what a run left; anything but files there is itself
// a finding, as recovery makes nothing else.
void empty_folder(const std::string& path) {
    for (const std::string& name : entries_of(path)) {
        std::string p = path + "/" + name;
        if (__real_unlink(p.c_str()) != 0) die("recovery left what is not a file in its folder", p);
    }
}

// Each file of a folder and what it holds.
std::map<std::string, std::string> contents_of(const std::string& path) {
    std::map<std::string, std::string> files;
    for (const std::string& name : entries_of(path))
        if (!read_all(path + "/" + name, &files[name])) die("cannot read", path + "/" + name);
    return files;
}

void check_outside() {
    std::vector<std::string> want_top = {"bank", "sentinel", "sentinel.txt"};
    if (entries_of(scratch) != want_top) die("the tree around the bank changed", scratch);
    std::vector<std::string> want_inner = {"inner.txt"};
    if (entries_of(scratch + "/sentinel") != want_inner) die("the tree around the bank changed", scratch + "/sentinel");
    for (const char* f : {"/sentinel.txt", "/sentinel/inner.txt"}) {
        std::string data;
        if (!read_all(scratch + f, &data) || data != sentinel_text) die("a file outside the bank changed", scratch + f);
    }
}

std::vector<std::string> split_parts(const std::string& input) {
    static const std::string sep = journal_input_separator;
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        size_t next = input.find(sep, at);
        if (next == std::string::npos) {
            parts.push_back(input.substr(at));
            return parts;
        }
        parts.push_back(input.substr(at, next - at));
        at = next + sep.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    struct stat st;
    std::string root = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    if (const char* t = getenv("WAVETAB_FUZZ_TMP")) root = t;
    std::string templ = root + "/wavetab-fuzz-journal-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) die("cannot make a scratch tree", templ + ": " + strerror(errno));
    char resolved[PATH_MAX];
    if (!realpath(name.data(), resolved)) die("cannot resolve", name.data());
    scratch = resolved;
    atexit(remove_scratch);
    __sanitizer_set_death_callback(remove_scratch);
    bank = scratch + "/bank";
    if (mkdir(bank.c_str(), 0755) != 0 || mkdir((scratch + "/sentinel").c_str(), 0755) != 0)
        die("cannot make a scratch tree", scratch + ": " + strerror(errno));
    put_file(scratch + "/sentinel.txt", sentinel_text);
    put_file(scratch + "/sentinel/inner.txt", sentinel_text);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    bool fix_sums = !input.empty() && input[0] == journal_input_make_sums;
    if (fix_sums) input.erase(0, 1);
    std::vector<std::string> parts = split_parts(input);
    // The files of ours a run may leave: the journal, its done file, and a
    // new and a kept file for the first few entries of a set.
    std::vector<std::string> names = {".wavetab-journal", ".wavetab-done"};
    for (int k = 0; k < 4; ++k) {
        names.push_back(".wavetab-" + std::to_string(k));
        names.push_back(".wavetab-" + std::to_string(k) + ".old");
    }
    empty_folder(bank);
    // A bank as a run would find it: the set's files beside the waves.
    put_file(bank + "/saw.h", "0, 1, 2,\n");
    put_file(bank + "/waves.cpp", "// an earlier table\n");
    for (size_t k = 0; k < parts.size() && k < names.size(); ++k) {
        if (parts[k].empty()) continue;
        put_file(bank + "/" + names[k], fix_sums && k < 2 ? with_journal_sum(parts[k]) : parts[k]);
    }

    std::map<std::string, std::string> before = contents_of(bank);
    Folder dir;
    int error = 0;
    if (!folder_open(bank.c_str(), &dir, &error)) die("cannot open", bank + ": " + strerror(error));
    RecoverRefusal refusal{};
    guarding = true;
    RecoverStatus status = replace_recover(dir, &error, &refusal);
    guarding = false;
    folder_close(dir);
    check_outside();
    if (status == recover_failed && error == 0) die("recovery failed without saying why", bank);
    if (status == recover_refused) {
        // A journal that is not ours is refused as a whole: nothing changed.
        if (contents_of(bank) != before) die("a refused journal changed its folder", bank);
        // The journal or done file; for what is no regular file, any name of ours.
        bool journal_or_done = refusal.file && (strcmp(refusal.file, ".wavetab-journal") == 0 ||
                                                strcmp(refusal.file, ".wavetab-done") == 0);
        if (!refusal.file || !replace_name_ours(refusal.file, strlen(refusal.file)) ||
            (!journal_or_done && refusal.kind != refused_not_file))
            die("a refusal that names no file of ours", refusal.file ? refusal.file : "(none)");
        if ((refusal.kind == refused_entry || refusal.kind == refused_owner) && !refusal.entry)
            die("a refused entry that is not named", bank);
    }
    return 0;
}
