// Small text and file helpers of the chart program's own code.
#pragma once

#include <sys/stat.h>

#include <string>

namespace charttext {

// Blanks, tabs, CR and LF cut at both ends, or at the end only.
inline std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) {
        return std::string();
    }
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

inline std::string TrimRight(std::string s)
{
    s.erase(s.find_last_not_of(" \t\r\n") + 1);
    return s;
}

// True when path names an existing regular file.
inline bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace charttext
