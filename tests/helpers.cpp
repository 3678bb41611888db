#include "helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

const char* const wavetab_binary = WAVETAB_BINARY;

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

namespace {

// Points descriptor fd of the child where the case asks.
void route(int fd, Stream how, const std::string& capture) {
    int target = -1;
    switch (how) {
    case Stream::captured:
        target = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

}  // namespace

RunResult run_wavetab(const std::string& dir, const RunOptions& options) {
    ScopedTempDir capture;  // never inside the folder under test
    std::string out_path = capture / "out", err_path = capture / "err";

    std::vector<std::string> argv;
    if (options.as_nobody && running_as_root())
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.insert(argv.end(), options.prefix.begin(), options.prefix.end());
    argv.push_back(wavetab_binary);
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        route(1, options.out, out_path);
        route(2, options.err, err_path);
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
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}
