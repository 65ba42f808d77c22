#include "OwnFolder.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace own_folder {

namespace {

std::string WithoutTrailingSlash(const char* path)
{
    std::string s = path ? path : "";
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    return s;
}

}  // namespace

bool IsLink(const char* path)
{
    const std::string s = WithoutTrailingSlash(path);
    struct stat st {};
    return !s.empty() && ::lstat(s.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsReal(const char* path)
{
    const std::string s = WithoutTrailingSlash(path);
    struct stat st {};
    return !s.empty() && ::lstat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeReal(const char* path)
{
    const std::string s = WithoutTrailingSlash(path);
    if (s.empty()) {
        return false;
    }
    struct stat st {};
    if (::lstat(s.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(s.c_str()) != 0) {
        return false;
    }
    if (::mkdir(s.c_str(), 0777) != 0 && errno != EEXIST) {
        return false;
    }
    return IsReal(s.c_str());
}

bool IsPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

}  // namespace own_folder
