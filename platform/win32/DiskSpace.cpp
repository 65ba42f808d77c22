#include "DiskSpace.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

std::mutex& SourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<bool(const std::string&, ULONGLONG*)>& Source()
{
    static std::function<bool(const std::string&, ULONGLONG*)> source;
    return source;
}

std::string Normalised(const char* path)
{
    std::string s = path ? path : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

bool HasDrive(const std::string& s)
{
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// The folder above s, or empty at the top.
std::string Parent(const std::string& s)
{
    const std::size_t slash = s.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return slash == 0 ? std::string("/") : s.substr(0, slash);
}

}  // namespace

BOOL GetDiskFreeSpaceEx(const char* directory, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                        ULONGLONG* totalFreeBytes)
{
    const std::string dir = Normalised(directory);
    std::function<bool(const std::string&, ULONGLONG*)> source;
    {
        std::lock_guard lock(SourceMutex());
        source = Source();
    }
    ULONGLONG avail = 0;
    ULONGLONG total = 0;
    ULONGLONG free = 0;
    if (source) {
        if (!source(dir, &avail)) {
            return FALSE;
        }
        total = avail;
        free = avail;
    } else {
        struct statvfs st {};
        if (dir.empty() || ::statvfs(dir.c_str(), &st) != 0) {
            return FALSE;
        }
        const ULONGLONG unit = st.f_frsize ? st.f_frsize : st.f_bsize;
        avail = static_cast<ULONGLONG>(st.f_bavail) * unit;
        total = static_cast<ULONGLONG>(st.f_blocks) * unit;
        free = static_cast<ULONGLONG>(st.f_bfree) * unit;
    }
    if (freeBytesAvailableToCaller) {
        *freeBytesAvailableToCaller = avail;
    }
    if (totalBytes) {
        *totalBytes = total;
    }
    if (totalFreeBytes) {
        *totalFreeBytes = free;
    }
    return TRUE;
}

CString GetVolumePathName(const char* path)
{
    std::string s = Normalised(path);
    if (HasDrive(s)) {
        return CString(s.substr(0, 2) + "/");
    }
    // The nearest folder that exists.
    struct stat st {};
    while (!s.empty() && ::stat(s.c_str(), &st) != 0) {
        const std::string up = Parent(s);
        s = (up == s) ? std::string() : up;
    }
    if (s.empty() || s[0] != '/') {
        return CString("/");
    }
    // Up while the parent lies on the same file system.
    for (;;) {
        const std::string up = Parent(s);
        struct stat parent {};
        if (up.empty() || up == s || ::stat(up.c_str(), &parent) != 0 || parent.st_dev != st.st_dev) {
            return CString(s);
        }
        s = up;
        st = parent;
    }
}

void SetDiskFreeSpaceSource(std::function<bool(const std::string& directory, ULONGLONG* freeToCaller)> source)
{
    std::lock_guard lock(SourceMutex());
    Source() = std::move(source);
}
