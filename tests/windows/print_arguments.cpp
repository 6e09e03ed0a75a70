// Prints its arguments as Windows hands them to a program (split from the
// UTF-16 command line), one per line in UTF-8, and exits with their count.
// With the single argument "--wait", it waits until it is ended instead.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

int main() {
    // Line ends as given, no carriage returns added.
    _setmode(_fileno(stdout), _O_BINARY);
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count == 2 && std::wstring(arguments[1]) == L"--wait") {
        std::fputs("waiting\n", stdout);
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    for (int i = 1; i < count; ++i) {
        const int length = static_cast<int>(wcslen(arguments[i]));
        const int size = WideCharToMultiByte(CP_UTF8, 0, arguments[i], length, nullptr, 0, nullptr, nullptr);
        std::string line(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, arguments[i], length, line.data(), size, nullptr, nullptr);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    // Something on standard error too: both pipes are read.
    std::fputs("done\n", stderr);
    LocalFree(arguments);
    return count - 1;
}
