#include "CatalogFile.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace catalog_file {

namespace {

bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Folder(const char* folder)
{
    std::string f = folder ? folder : "";
    for (char& c : f) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (!f.empty() && f.back() != '/') {
        f += '/';
    }
    return f;
}

std::string Resolve(const std::string& folder, const std::string& name)
{
    const std::string exact = folder + name;
    std::error_code ec;
    if (std::filesystem::exists(exact, ec)) {
        return exact;
    }
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) {
        return exact;
    }
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (SameNoCase(candidate, name)) {
            return folder + candidate;
        }
    }
    return exact;
}

bool Size(std::FILE* file, std::uint64_t* size)
{
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0 || st.st_size < 0) {
        return false;
    }
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool SeekTo(std::FILE* file, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int LimitInHundredths(double limitingMag)
{
    const double v = std::floor(limitingMag * 100.0 + 1e-6);
    if (std::isnan(v)) {
        return INT_MIN;
    }
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

}  // namespace catalog_file
