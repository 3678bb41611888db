#include "helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The Windows build runs the same cases: WAVETAB_BINARY names wavetab.exe
// and WAVETAB_RUNNER the program that runs it (wine).
const char* from_env(const char* name, const char* otherwise) {
    const char* v = getenv(name);
    return v && *v ? v : otherwise;
}

}  // namespace

const char* const wavetab_binary = from_env("WAVETAB_BINARY", WAVETAB_BINARY);
const char* const wavetab_runner = from_env("WAVETAB_RUNNER", "");

namespace {

void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        for (const std::string& name : list_dir(path)) remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/wavetab-test-XXXXXX";
    if (!mkdtemp(&templ[0])) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    // The permission cases reach it as another user.
    chmod(path_.c_str(), 0755);
}

ScopedTempDir::~ScopedTempDir() { remove_tree(path_); }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f.flush()) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool running_as_root() { return geteuid() == 0; }

void give_to_nobody(const std::string& path) {
    if (running_as_root() && chown(path.c_str(), 65534, 65534) != 0)
        throw std::runtime_error("cannot chown " + path);
}

std::vector<std::string> as_nobody_prefix() {
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

namespace {

// Whether a user who is neither the owner nor in the group may pass every
// folder of `path` (absolute) and, for the last part, do `what` (S_IXOTH).
bool others_reach(const std::string& path, mode_t what) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        struct stat st;
        if (stat(path.substr(0, at).c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & what) == what;
}

// The folder the copies go to, removed with them when the tests end.
struct CopiesFolder {
    std::string path;
    std::string why;  // why there is none
    CopiesFolder() {
        const char* base = getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/wavetab-programs-XXXXXX";
        if (!mkdtemp(&templ[0])) {
            why = "cannot make a folder under " + templ.substr(0, templ.rfind('/'));
            return;
        }
        chmod(templ.c_str(), 0755);
        char* real = realpath(templ.c_str(), nullptr);
        path = real ? real : templ;
        free(real);
        struct statvfs fs;
        if (!others_reach(path, S_IXOTH))
            why = "uid 65534 cannot enter " + templ.substr(0, templ.rfind('/')) +
                  " (set TMPDIR to a folder every user may enter)";
        else if (statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC))
            why = path + " is on a file system mounted noexec (set TMPDIR to another)";
    }
    ~CopiesFolder() {
        if (!path.empty()) remove_tree(path);
    }
};

}  // namespace

std::string program_for_nobody(const std::string& program, std::string* why) {
    if (others_reach(program, S_IXOTH)) return program;
    static CopiesFolder folder;
    static std::vector<std::pair<std::string, std::string>> copies;
    if (!folder.why.empty()) {
        *why = "cannot run " + program + " as uid 65534, whose way to it is shut, nor a copy: " + folder.why;
        return "";
    }
    for (const auto& c : copies)
        if (c.first == program) return c.second;
    // Numbered: wavetab and wavebank of one build, or of two, never meet.
    std::string copy = folder.path + "/" + std::to_string(copies.size()) + "-" +
                       program.substr(program.rfind('/') + 1);
    write_file(copy, read_file(program));
    if (chmod(copy.c_str(), 0755) != 0) {
        *why = "cannot make " + copy + " executable";
        return "";
    }
    copies.push_back({program, copy});
    return copy;
}

std::string nobody_cannot_run() {
    std::string why;
    if (running_as_root() && !*wavetab_runner && program_for_nobody(wavetab_binary, &why).empty()) return why;
    return "";
}

namespace {

// Points descriptor fd of the child where the case asks; `capture` is the
// write end of a pipe (a pipe, so that a file-size limit set for the run does
// not cut off what it says).
void route(int fd, Stream how, int capture) {
    int target = -1;
    switch (how) {
    case Stream::captured:
        target = dup(capture);
        break;
    case Stream::closed:
        close(fd);
        return;
    case Stream::dev_full:
        target = open("/dev/full", O_WRONLY);
        break;
    case Stream::broken_pipe: {
        int p[2];
        if (pipe(p) != 0) _exit(126);
        close(p[0]);  // nobody will ever read
        target = p[1];
        break;
    }
    }
    if (target < 0) _exit(126);
    dup2(target, fd);
    close(target);
}

std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}

// The process that `pid` started (wavetab below strace), or -1.
pid_t first_child(pid_t pid) {
    std::string p = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    std::istringstream children(read_file(p));
    long child = -1;
    children >> child;
    return static_cast<pid_t>(child);
}

}  // namespace

RunResult run_wavetab(const std::string& dir, const RunOptions& options) {
    std::vector<std::string> argv;
    std::string binary = options.binary ? options.binary : wavetab_binary;
    if (options.as_nobody && running_as_root()) {
        argv = as_nobody_prefix();
        // A case that runs as that user skips first where it cannot
        // (nobody_cannot_run): here the reason only shows as the run's error.
        std::string why;
        if (!*wavetab_runner) binary = program_for_nobody(binary, &why);
        if (binary.empty()) {
            RunResult r;
            r.err = why;
            return r;
        }
    }
    argv.insert(argv.end(), options.prefix.begin(), options.prefix.end());
    if (*wavetab_runner) argv.push_back(wavetab_runner);
    argv.push_back(binary);
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        route(1, options.out, out_pipe[1]);
        route(2, options.err, err_pipe[1]);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (options.file_size_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit r;
            getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = static_cast<rlim_t>(options.file_size_limit);
            setrlimit(RLIMIT_FSIZE, &r);
        }
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult r;
    if (options.send_signal) {
        usleep(static_cast<useconds_t>(options.signal_after_us));
        pid_t target = options.prefix.empty() ? pid : first_child(pid);
        r.signaled_child = target > 0 && kill(target, options.send_signal) == 0;
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    // What wavetab says is a line or two: far below what a pipe holds.
    r.out = read_all(out_pipe[0]);
    r.err = read_all(err_pipe[0]);
    return r;
}

bool have_tool(const char* name) {
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}
