// Runs a program with an argument that is not UTF-16, which no command line
// from Unix can give through Wine (Wine makes every argument valid UTF-16):
//   lone_surrogate <program>   runs   <program> -C x<U+D800>y
// with this process's standard streams, and exits with the program's status.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <wchar.h>

#include <initializer_list>

int main(int argc, char** argv) {
    if (argc != 2) return 125;
    static wchar_t line[8192] = L"\"";
    int n = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, line + 1, 4096);
    if (n <= 0) return 125;
    wcscat(line, L"\" -C x\xD800y");
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError})
        if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 126;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(status);
}
