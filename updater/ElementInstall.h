// Putting a downloaded element file in place: the gzip download is inflated
// into a new file beside the target (the target's name with ".new"
// appended), checked, written to disk and renamed over the target in one
// step. Whatever fails, the target stays exactly as it was and the new
// file is removed.
#pragma once

#include <ctime>
#include <functional>

enum class ElementInstallResult {
    kInstalled,
    kNotGzip,          // the download cannot be read, or is no gzip data
    kTargetNotOpened,  // the new file cannot be created
    kBadData,          // damaged gzip data, no whole element records, or too large
    kWriteFailed,      // writing, syncing or renaming the new file failed
    kCancelled,        // afterBlock asked to stop
};

// Called after each inflated block with the compressed bytes consumed so
// far; returns false to cancel.
using ElementInstallProgress = std::function<bool(long long compressedBytes)>;

// Inflates gzipPath (one or more gzip members, nothing else) into
// targetPath. The inflated data must be at least one whole element record
// of 417 bytes (415 characters without CR, LF or NUL, then CR LF) and at
// most maxBytes long. The download is read only when it is a regular file
// (a FIFO or device at its name is refused at once, as no gzip data). The
// new file takes the old file's access rights (the usual ones for a first
// copy) and, when modified is not 0, that modification time (the release
// date of its data); a link standing in the target's or the new file's
// place is replaced, never written through.
ElementInstallResult InstallElementFile(const char* gzipPath, const char* targetPath, long long maxBytes,
                                        const ElementInstallProgress& afterBlock, std::time_t modified = 0);
