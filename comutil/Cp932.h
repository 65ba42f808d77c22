// Walking code-page-932 byte strings: a lead byte and the byte after it are
// one character, unless that byte is the terminating zero.
#pragma once

namespace cp932 {

inline bool IsLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The length in bytes of the character at p (0 at the end).
inline int CharLength(const char* p)
{
    const auto c = static_cast<unsigned char>(*p);
    if (c == 0) {
        return 0;
    }
    return (IsLead(c) && p[1] != '\0') ? 2 : 1;
}

inline bool IsAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// Upper-cases the single-byte letters in place.
inline void UpperInPlace(char* text)
{
    for (char* p = text; p && *p;) {
        const int n = CharLength(p);
        if (n == 1 && IsAsciiLower(*p)) {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
        p += n;
    }
}

}  // namespace cp932
