// Opening a file with the desktop's program for it (the system's shell
// "Open" verb): an HTML page goes to the desktop's browser. On Qt's
// offscreen platform nobody would see it, so without a handler nothing is
// started and the call answers FALSE; tests install a handler that records
// the path.
#pragma once

#include "Win32Types.h"

#include <functional>
#include <string>

// TRUE when the desktop took the file.
BOOL ShellOpenFile(const char* path);

using ShellOpenHandler = std::function<bool(const std::string& path)>;

// Replaces the desktop while it lives.
class CScopedShellOpenHandler {
public:
    explicit CScopedShellOpenHandler(ShellOpenHandler handler);
    ~CScopedShellOpenHandler();
    CScopedShellOpenHandler(const CScopedShellOpenHandler&) = delete;
    CScopedShellOpenHandler& operator=(const CScopedShellOpenHandler&) = delete;

private:
    ShellOpenHandler previous_;
};
