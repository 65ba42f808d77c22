// Hand-built FITS files for the reader tests: a header of cards padded to
// 2880-byte blocks and big-endian data, so a test can make files that
// CFITSIO itself would never write (truncated data, NAXIS 4, unsigned bits
// without BZERO).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fits_fixture {

inline std::string Card(const std::string& text)
{
    std::string card = text.substr(0, 80);
    card.resize(80, ' ');
    return card;
}

inline std::string IntCard(const char* key, long long value)
{
    char buf[81];
    std::snprintf(buf, sizeof buf, "%-8s= %20lld", key, value);
    return Card(buf);
}

inline std::string RealCard(const char* key, double value)
{
    char buf[81];
    std::snprintf(buf, sizeof buf, "%-8s= %20.10G", key, value);
    return Card(buf);
}

// The header: SIMPLE, BITPIX, NAXIS and NAXISn, the extra cards, END,
// padded with blanks to whole blocks.
inline std::string Header(int bitpix, const std::vector<long long>& axes, const std::vector<std::string>& extra = {})
{
    std::string h = Card("SIMPLE  =                    T");
    h += IntCard("BITPIX", bitpix);
    h += IntCard("NAXIS", static_cast<long long>(axes.size()));
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const std::string key = "NAXIS" + std::to_string(i + 1);
        h += IntCard(key.c_str(), axes[i]);
    }
    for (const std::string& c : extra) {
        h += Card(c);
    }
    h += Card("END");
    h.resize((h.size() + 2879) / 2880 * 2880, ' ');
    return h;
}

// Values in file order, stored big-endian in the width of T.
template <typename T>
std::string Data(const std::vector<T>& values, bool pad = true)
{
    std::string d;
    for (T v : values) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            d += static_cast<char>(bytes[sizeof(T) - 1 - i]);
        }
    }
    if (pad) {
        d.resize((d.size() + 2879) / 2880 * 2880, '\0');
    }
    return d;
}

}  // namespace fits_fixture
