// Numbers are formatted and parsed in the C locale everywhere, whatever the
// process locale is (a Qt application sets it from the environment).
#pragma once

#include <cstdarg>
#include <string>

namespace clocale_io {

// printf-style formatting in the C locale.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// strtod / strtol / atof / atoi in the C locale.
double StrToD(const char* text, char** end);
long StrToL(const char* text, char** end, int base);
double AtoF(const char* text);
int AtoI(const char* text);

// sscanf in the C locale.
int Scan(const char* text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

}  // namespace clocale_io
