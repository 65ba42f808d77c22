#include "CLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace clocale_io {
namespace {

locale_t CLocaleHandle()
{
    static const locale_t handle = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return handle;
}

// Switches the calling thread to the C locale for one call.
class ScopedCLocale {
public:
    ScopedCLocale() : previous_(uselocale(CLocaleHandle())) {}
    ~ScopedCLocale() { uselocale(previous_); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string FormatV(const char* fmt, va_list args)
{
    ScopedCLocale c;
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) {
        return std::string();
    }
    if (static_cast<size_t>(n) < sizeof small) {
        return std::string(small, static_cast<size_t>(n));
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = FormatV(fmt, args);
    va_end(args);
    return s;
}

double StrToD(const char* text, char** end)
{
    ScopedCLocale c;
    return std::strtod(text, end);
}

long StrToL(const char* text, char** end, int base)
{
    ScopedCLocale c;
    return std::strtol(text, end, base);
}

double AtoF(const char* text)
{
    return text ? StrToD(text, nullptr) : 0.0;
}

int AtoI(const char* text)
{
    return text ? static_cast<int>(StrToL(text, nullptr, 10)) : 0;
}

int Scan(const char* text, const char* fmt, ...)
{
    ScopedCLocale c;
    va_list args;
    va_start(args, fmt);
    const int n = std::vsscanf(text, fmt, args);
    va_end(args);
    return n;
}

}  // namespace clocale_io
