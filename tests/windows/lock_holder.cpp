// Holds a folder's lock for the Windows tests: takes it through the platform
// layer, says "locked" on standard output, and lets go when standard input
// ends (or when it is killed, which abandons the lock).
//   lock_holder <folder>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string.h>

#include "platform.h"

namespace {

int fail(const char* what, int error) {
    const char* reason = error_text(error);
    write_stderr("lock_holder: ", 13);
    write_stderr(what, strlen(what));
    write_stderr(": ", 2);
    write_stderr(reason, strlen(reason));
    write_stderr("\n", 1);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    platform_start();
    if (argc != 2) return fail("usage", EINVAL);
    Folder dir;
    int error = 0;
    if (!folder_open(argv[1], &dir, &error)) return fail(argv[1], error);
    if (!folder_lock(dir, &error)) return fail(argv[1], error);
    write_stdout("locked\n", 7);
    char c;
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n > 0) {
    }
    folder_close(dir);
    return 0;
}
