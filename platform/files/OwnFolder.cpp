#include "OwnFolder.h"

#include "FileCalls.h"
#include "FileGate.h"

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
    if (IsReal(s.c_str())) {
        return true;  // nothing to change
    }
    // A change in a project goes through the gate (FileGate.h).
    const file_gate::ChangeLock change(s);
    if (!change.Allowed()) {
        errno = change.Error();
        return false;
    }
    struct stat st {};
    if (::lstat(s.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && file_calls::Unlink(s.c_str()) != 0) {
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

namespace {

// The length of the well-formed UTF-8 sequence at the start of s, or 0.
std::size_t Utf8Length(std::string_view s)
{
    const auto at = [&s](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
    const unsigned b0 = at(0);
    const unsigned b1 = at(1);
    if (b0 < 0x80) {
        return 1;
    }
    if (in(b0, 0xC2, 0xDF)) {
        return in(b1, 0x80, 0xBF) ? 2 : 0;
    }
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    std::size_t n = 0;
    if (in(b0, 0xE0, 0xEF)) {
        n = 3;
        lo = b0 == 0xE0 ? 0xA0 : 0x80;
        hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (in(b0, 0xF0, 0xF4)) {
        n = 4;
        lo = b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (!in(b1, lo, hi)) {
        return 0;
    }
    for (std::size_t i = 2; i < n; ++i) {
        if (!in(at(i), 0x80, 0xBF)) {
            return 0;
        }
    }
    return n;
}

}  // namespace

std::string ShownName(std::string_view name)
{
    static const char kHex[] = "0123456789ABCDEF";
    const auto escape = [](std::string& out, unsigned char u) {
        out += "\\x";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    };
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        const unsigned char u = static_cast<unsigned char>(c);
        const std::size_t n = Utf8Length(name.substr(i));
        if (c == '\\') {
            shown += "\\\\";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            escape(shown, u);
        } else if (n == 0) {
            escape(shown, u);  // a byte that is no text
            ++i;
            continue;
        } else if (n == 2 && u == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
            // U+0080 to U+009F, control characters too.
            escape(shown, u);
            escape(shown, static_cast<unsigned char>(name[i + 1]));
        } else {
            shown.append(name.substr(i, n));
        }
        i += n;
    }
    return shown;
}

}  // namespace own_folder
