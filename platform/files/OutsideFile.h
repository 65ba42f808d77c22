// Reading files that come from outside the program: projects and their
// result and observation files, observatory-code lists, element files,
// images, catalogues. Only a regular file is read. The file is opened
// without waiting, so a FIFO standing at its name cannot hang the open;
// it is then checked to be a regular file (links followed), so a FIFO, a
// device such as /dev/zero, a socket or a folder is refused before a byte
// is read; a whole-file read is bounded by a size the caller gives.
//
// Every reader of such files goes through here (see docs/file-safety.md).
#pragma once

#include <cstdio>
#include <limits>
#include <string>

namespace outside_file {

enum class Error {
    kNone,
    kMissing,     // empty path, or nothing at that name
    kNotRegular,  // a folder, FIFO, device or socket
    kTooLarge,    // larger than the limit of a whole-file read
    kUnreadable,  // the system refuses to open it
    kReadError,   // a read failed
    kNoMemory,
};

constexpr long long kNoLimit = std::numeric_limits<long long>::max();

// A descriptor open for reading on the regular file, in blocking mode (as a
// plain open gives it), or -1 with the reason in *error.
int Open(const char* path, Error* error = nullptr);

// The same as a binary stdio stream; null when refused.
std::FILE* OpenStream(const char* path, Error* error = nullptr);

// The whole content of a regular file of at most maxSize bytes.
bool Read(const char* path, long long maxSize, std::string& out, Error* error = nullptr);

// True when path names an existing regular file (links followed); never
// opens it.
bool IsRegular(const char* path);

}  // namespace outside_file
