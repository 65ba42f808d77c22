/*
 * Adapts std::string paths to the shared helpers for checking, size-limited reading and whole-file
 * replacement of files, handing back their result; only the write refuses an empty path here.
 */
#include "OmbFile.h"

#include "AtomicFile.h"
#include "OutsideFile.h"

#include <string_view>

bool OmbIsRegularFile(const std::string& path)
{
    return outside_file::IsRegular(path.c_str());
}

bool OmbReadRegularFile(const std::string& path, long long maxSize, std::string& out)
{
    return outside_file::Read(path.c_str(), maxSize, out);
}

bool OmbWriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    if (path.empty()) {
        return false;
    }
    return CAtomicFile::Replace(path.c_str(), std::string_view(static_cast<const char*>(data), size));
}
