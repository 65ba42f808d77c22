/*
 * Splits a stream into lines of limited length and takes numbers or strings out of fixed columns,
 * stopping early where the text ends.
 */
#include "FixedField.h"

#include "CLocale.h"

#include <cmath>
#include <cstdio>
#include <string>

int ReadTextLine(std::FILE* file, std::string& line)
{
    line.clear();
    // Tells an empty line (a bare LF, returns 1) from the end of the file (returns 0).
    bool any = false;
    int c;
    // Byte by byte, so that a NUL is a byte of the line like any other.
    ::flockfile(file);
    while ((c = ::getc_unlocked(file)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        if (line.size() >= kMaxTextLine) {
            ::funlockfile(file);
            line.clear();
            return -1;
        }
        line += static_cast<char>(c);
    }
    const bool failed = std::ferror(file) != 0;
    ::funlockfile(file);
    if (failed) {
        line.clear();
        return -1;
    }
    while (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return any ? 1 : 0;
}

double ParseFixedDouble(const char* text, int width)
{
    // The field is copied out first so that digits of the next column stay out: "12345" with width
    // 3 reads as 123.
    std::string field;
    for (int i = 0; i < width && text[i] != '\0'; ++i) {
        field += text[i];
    }
    const double v = clocale_io::AtoF(field.c_str());
    return std::isfinite(v) ? v : 0.0;
}

void CopyFixed(char* dest, const char* src, int width)
{
    int i = 0;
    for (; i < width && src[i] != '\0'; ++i) {
        dest[i] = src[i];
    }
    dest[i] = '\0';
}
