// Reading the files that statements name: only regular files, never more
// than a limit, so a statement naming a device, a pipe or a huge file cannot
// stall or exhaust the engine.
#pragma once

#include <cstddef>
#include <string>

// The whole content of a regular file of at most maxSize bytes; false when
// the path is empty, not a regular file, larger, or unreadable.
bool OmbReadRegularFile(const std::string& path, long long maxSize, std::string& out);
// True when path names an existing regular file.
bool OmbIsRegularFile(const std::string& path);
// Replaces path by data in one step: written to a new temporary file in the
// same folder, synced, then renamed over the path. False (the old file left
// as it was) when any step fails.
bool OmbWriteFileAtomically(const std::string& path, const void* data, size_t size);
