// Opening a file with the desktop's program for its type (the shell's
// "Open" verb). Tests put a handler of their own in place, which records
// the files and answers whether they opened.
#pragma once

#include "Win32Types.h"

#include <functional>

// TRUE when the desktop took the file.
BOOL ShellOpenFile(const char* path);

// Replaces the desktop while it lives.
class CScopedShellOpen {
public:
    explicit CScopedShellOpen(std::function<bool(const char* path)> handler);
    ~CScopedShellOpen();
    CScopedShellOpen(const CScopedShellOpen&) = delete;
    CScopedShellOpen& operator=(const CScopedShellOpen&) = delete;

private:
    std::function<bool(const char* path)> previous_;
};
