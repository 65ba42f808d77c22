#include "COmbImageIO.h"

#include "CRegistry.h"
#include "FileGate.h"
#include "OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The path with "\" turned into "/".
std::string Normalised(const char* path)
{
    std::string s = path ? path : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string Normalised(const CString& path)
{
    return Normalised(path.GetString());
}

// Index of the dot of the file name's extension, or npos.
std::size_t ExtensionDot(const std::string& s)
{
    const std::size_t slash = s.rfind('/');
    const std::size_t dot = s.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string::npos;
    }
    return dot;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes everything inside the folder open as dirFd, never following a
// symbolic link. Closes dirFd.
bool RemoveContents(int dirFd)
{
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub < 0 || !RemoveContents(sub) || ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

}  // namespace

CString COmbImageIO::GetPathName(const CString& path)
{
    const std::string s = Normalised(path);
    const std::size_t slash = s.rfind('/');
    if (slash == std::string::npos) {
        return CString();
    }
    std::string folder = s.substr(0, slash);
    // The root and a drive keep their separator.
    if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) {
        folder += '/';
    }
    return CString(folder);
}

CString COmbImageIO::GetFileName(const CString& path)
{
    const std::string s = Normalised(path);
    const std::size_t slash = s.rfind('/');
    return CString(slash == std::string::npos ? s : s.substr(slash + 1));
}

CString COmbImageIO::GetBaseFileName(const CString& path)
{
    const std::string name = GetFileName(path).str();
    const std::size_t dot = name.rfind('.');
    return CString(dot == std::string::npos ? name : name.substr(0, dot));
}

CString COmbImageIO::GetExtension(const CString& path)
{
    const std::string s = Normalised(path);
    const std::size_t dot = ExtensionDot(s);
    return CString(dot == std::string::npos ? std::string() : s.substr(dot));
}

void COmbImageIO::SetExtension(CString& path, const char* ext)
{
    std::string s = Normalised(path);
    const std::size_t dot = ExtensionDot(s);
    if (dot != std::string::npos) {
        s.erase(dot);
    }
    const std::string e = ext ? ext : "";
    if (!e.empty() && e[0] != '.') {
        s += '.';
    }
    s += e;
    path = s;
}

CString COmbImageIO::GetParentDirectroy(const CString& path)
{
    const std::string s = Normalised(path);
    const std::size_t slash = s.rfind('/');
    return CString(slash == std::string::npos ? s : s.substr(0, slash));
}

int COmbImageIO::IsFileExist(const char* path)
{
    const std::string s = Normalised(path);
    if (s.empty()) {
        return 0;
    }
    // Opened without waiting and checked to be a regular file, so that a
    // FIFO or a device at the name neither hangs nor counts as a file.
    const int fd = outside_file::Open(s.c_str());
    if (fd < 0) {
        return 0;
    }
    ::close(fd);
    return 1;
}

int COmbImageIO::IsDirectoryExist(const char* path)
{
    std::string s = Normalised(path);
    if (s.empty()) {
        return 0;
    }
    if (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return IsDirectory(s) ? 1 : 0;
}

int COmbImageIO::CreateDirectoryA(const char* path)
{
    std::string s = Normalised(path);
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    if (s.empty()) {
        return 0;
    }
    if (IsDirectory(s)) {
        return 1;
    }
    const std::size_t slash = s.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = s.substr(0, slash);
        // "//server" is a network server, not a folder that can be made.
        if (parent.size() > 2 && parent.compare(0, 2, "//") == 0 && parent.find('/', 2) == std::string::npos) {
            return 0;
        }
        if (!(parent.size() == 2 && parent[1] == ':') && !CreateDirectoryA(parent.c_str())) {
            return 0;
        }
    }
    // Made through the file layer's gate: no folder is made in a project
    // another program has.
    if (!file_gate::MakeFolder(s) && errno != EEXIST) {
        return 0;
    }
    return IsDirectory(s) ? 1 : 0;
}

int COmbImageIO::DeleteDirectory(const char* path)
{
    std::string s = Normalised(path);
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    if (s.empty() || s.find_first_not_of('/') == std::string::npos) {
        return 0;
    }
    struct stat st {};
    if (::lstat(s.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return 0;  // missing, a file, or a symbolic link
    }
    const int fd = ::open(s.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        return 0;
    }
    if (!RemoveContents(fd)) {
        return 0;
    }
    return ::rmdir(s.c_str()) == 0 ? 1 : 0;
}

int COmbImageIO::IsValidFileName(const char* name)
{
    // UTF-8 continuation bytes never hold ASCII values, so a byte scan
    // cannot mistake part of a Japanese character for a separator.
    if (!name || !*name) {
        return 0;
    }
    return std::strpbrk(name, "\"*/:<>?\\|") ? 0 : 1;
}

int COmbImageIO::GetFilterIndex(const char* filter, const char* ext)
{
    if (!filter || !ext) {
        return -1;
    }
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = filter; *p; ++p) {
        if (*p == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    parts.push_back(current);
    const CString wanted(ext);
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) {
            break;
        }
        const std::string& patterns = parts[i + 1];
        std::size_t start = 0;
        while (start <= patterns.size()) {
            std::size_t end = patterns.find(';', start);
            if (end == std::string::npos) {
                end = patterns.size();
            }
            std::string pattern = patterns.substr(start, end - start);
            if (pattern.compare(0, 2, "*.") == 0) {
                pattern.erase(0, 2);
            }
            if (wanted.CompareNoCase(pattern.c_str()) == 0) {
                return static_cast<int>(i / 2);
            }
            start = end + 1;
        }
    }
    return -1;
}

int COmbImageIO::GetFileNameByDirectory(char* buf, int len, const char* dir)
{
    if (!buf || len <= 0 || !dir) {
        return 0;
    }
    const std::string folder = Normalised(dir);
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(d)) {
        const std::string full = folder + "/" + entry->d_name;
        struct stat st {};
        if (::stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());

    // folder NUL (name NUL)* NUL
    std::size_t used = folder.size() + 1;
    if (used + 1 > static_cast<std::size_t>(len)) {
        return 0;
    }
    std::memcpy(buf, folder.c_str(), used);
    for (const std::string& name : names) {
        if (used + name.size() + 1 + 1 > static_cast<std::size_t>(len)) {
            buf[used] = '\0';
            return 0;
        }
        std::memcpy(buf + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
    }
    buf[used] = '\0';
    return 1;
}

int COmbImageIO::IsExistRegFileOpenDir()
{
    CString value;
    return CRegistry::Read("IO", "FileOpenDir", "", value) ? 1 : 0;
}
