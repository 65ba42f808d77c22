#include "FixedField.h"

#include "CLocale.h"

#include <cmath>
#include <string>

double ParseFixedDouble(const char* text, int width)
{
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
