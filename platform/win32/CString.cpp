#include "CString.h"

#include "CLocale.h"
#include "StringTable.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

}  // namespace

CString::CString(const char* text, int length)
{
    if (text && length > 0) {
        s_.assign(text, static_cast<size_t>(length));
    }
}

CString::CString(char ch, int repeat)
{
    if (repeat > 0) {
        s_.assign(static_cast<size_t>(repeat), ch);
    }
}

int CString::Compare(const char* text) const
{
    return Sign(std::strcmp(s_.c_str(), text ? text : ""));
}

int CString::CompareNoCase(const char* text) const
{
    const char* a = s_.c_str();
    const char* b = text ? text : "";
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(AsciiLower(*a));
        const auto cb = static_cast<unsigned char>(AsciiLower(*b));
        if (ca != cb || ca == 0) {
            return Sign(static_cast<int>(ca) - static_cast<int>(cb));
        }
    }
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    const int len = GetLength();
    first = std::clamp(first, 0, len);
    count = std::clamp(count, 0, len - first);
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const
{
    return Mid(0, count);
}

CString CString::Right(int count) const
{
    const int len = GetLength();
    count = std::clamp(count, 0, len);
    return CString(s_.substr(static_cast<size_t>(len - count)));
}

CString CString::SpanIncluding(const char* set) const
{
    const size_t n = std::strspn(s_.c_str(), set ? set : "");
    return CString(s_.substr(0, n));
}

CString CString::SpanExcluding(const char* set) const
{
    const size_t n = std::strcspn(s_.c_str(), set ? set : "");
    return CString(s_.substr(0, n));
}

int CString::Find(char ch, int start) const
{
    if (start < 0 || start >= GetLength()) {
        return -1;
    }
    const size_t pos = s_.find(ch, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const char* sub, int start) const
{
    if (!sub || start < 0 || start > GetLength()) {
        return -1;
    }
    const size_t pos = s_.find(sub, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const
{
    const size_t pos = s_.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const char* set) const
{
    const size_t pos = s_.find_first_of(set ? set : "");
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

void CString::MakeUpper()
{
    std::transform(s_.begin(), s_.end(), s_.begin(), AsciiUpper);
}

void CString::MakeLower()
{
    std::transform(s_.begin(), s_.end(), s_.begin(), AsciiLower);
}

void CString::MakeReverse()
{
    std::reverse(s_.begin(), s_.end());
}

void CString::TrimLeft()
{
    size_t i = 0;
    while (i < s_.size() && IsSpace(s_[i])) {
        ++i;
    }
    s_.erase(0, i);
}

void CString::TrimRight()
{
    size_t n = s_.size();
    while (n > 0 && IsSpace(s_[n - 1])) {
        --n;
    }
    s_.resize(n);
}

void CString::TrimLeft(char ch)
{
    const char set[2] = {ch, '\0'};
    TrimLeft(set);
}

void CString::TrimRight(char ch)
{
    const char set[2] = {ch, '\0'};
    TrimRight(set);
}

void CString::TrimLeft(const char* set)
{
    const size_t pos = s_.find_first_not_of(set ? set : "");
    s_.erase(0, pos == std::string::npos ? s_.size() : pos);
}

void CString::TrimRight(const char* set)
{
    const size_t pos = s_.find_last_not_of(set ? set : "");
    s_.resize(pos == std::string::npos ? 0 : pos + 1);
}

int CString::Replace(char from, char to)
{
    int n = 0;
    for (char& c : s_) {
        if (c == from) {
            c = to;
            ++n;
        }
    }
    return n;
}

int CString::Replace(const char* from, const char* to)
{
    if (!from || !*from) {
        return 0;
    }
    const std::string f(from);
    const std::string t(to ? to : "");
    std::string out;
    int n = 0;
    size_t pos = 0;
    for (;;) {
        const size_t hit = s_.find(f, pos);
        if (hit == std::string::npos) {
            break;
        }
        out.append(s_, pos, hit - pos);
        out += t;
        pos = hit + f.size();
        ++n;
    }
    if (n > 0) {
        out.append(s_, pos, std::string::npos);
        s_ = std::move(out);
    }
    return n;
}

int CString::Remove(char ch)
{
    const auto before = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, char ch)
{
    const char text[2] = {ch, '\0'};
    return Insert(index, text);
}

int CString::Insert(int index, const char* text)
{
    index = std::clamp(index, 0, GetLength());
    s_.insert(static_cast<size_t>(index), text ? text : "");
    return GetLength();
}

int CString::Delete(int index, int count)
{
    const int len = GetLength();
    if (index >= 0 && index < len && count > 0) {
        s_.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, len - index)));
    }
    return GetLength();
}

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::FormatV(const char* fmt, va_list args)
{
    s_ = clocale_io::FormatV(fmt ? fmt : "", args);
}

void CString::Format(UINT formatId, ...)
{
    CString fmt;
    fmt.LoadString(formatId);
    va_list args;
    va_start(args, formatId);
    FormatV(fmt.GetString(), args);
    va_end(args);
}

BOOL CString::LoadString(UINT id)
{
    const char* text = FindString(id);
    if (!text) {
        s_.clear();
        return FALSE;
    }
    s_ = text;
    return TRUE;
}

char* CString::GetBuffer(int minLength)
{
    if (minLength > GetLength()) {
        s_.resize(static_cast<size_t>(minLength));
    }
    return s_.data();
}

char* CString::GetBufferSetLength(int length)
{
    s_.resize(static_cast<size_t>(std::max(length, 0)));
    return s_.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0) {
        newLength = static_cast<int>(std::strlen(s_.c_str()));
    }
    s_.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}
