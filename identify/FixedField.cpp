#include "FixedField.h"

#include "CLocale.h"

#include <cmath>
#include <string>

bool ReadTextLine(std::FILE* file, std::string& line)
{
    line.clear();
    char buffer[512];
    bool any = false;
    while (std::fgets(buffer, sizeof buffer, file)) {
        any = true;
        line += buffer;
        if (line.back() == '\n') {
            break;
        }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return any;
}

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
