#include "PrivateProfile.h"

#include "IniFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                              DWORD size, const char* file)
{
    if (!buffer || size == 0) {
        return 0;
    }
    std::string value;
    if (section && key && file) {
        value = inifile::Read(file, section, key).value_or(defaultValue ? defaultValue : "");
    }
    const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file)
{
    if (!section || !key || !file) {
        return static_cast<UINT>(defaultValue);
    }
    const auto value = inifile::Read(file, section, key);
    if (!value || value->empty()) {
        return static_cast<UINT>(defaultValue);
    }
    const char* p = value->c_str();
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    unsigned long long magnitude = 0;
    const char* end = p + std::strlen(p);
    if (std::from_chars(p, end, magnitude, base).ec != std::errc()) {
        return 0;
    }
    const auto v = static_cast<UINT>(magnitude);
    return negative ? 0u - v : v;
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file)
{
    if (!file || !section) {
        return (!section && !key && !value) ? TRUE : FALSE;
    }
    if (!key) {
        return inifile::DeleteSection(file, section) ? TRUE : FALSE;
    }
    if (!value) {
        return inifile::DeleteKey(file, section, key) ? TRUE : FALSE;
    }
    return inifile::Write(file, section, key, value) ? TRUE : FALSE;
}
