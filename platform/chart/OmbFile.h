// Reading the files that statements name: only regular files, never more
// than a limit, so a statement naming a device, a pipe or a huge file cannot
// stall or exhaust the engine.
#pragma once

#include <string>

// The whole content of a regular file of at most maxSize bytes; false when
// the path is empty, not a regular file, larger, or unreadable.
bool OmbReadRegularFile(const std::string& path, long long maxSize, std::string& out);
// True when path names an existing regular file.
bool OmbIsRegularFile(const std::string& path);
