/*
 * Sorts object names into automatic, numbered and other, and lays a name out in the 12 designation
 * columns of an observation line. The kind tests come first in each path: grouping and field width
 * both rest on IsAutoName and IsNumberedName, and DesignationField pads by the width that
 * DesignationWidth chose. Nothing is stored between calls.
 */
#include "IdentifyNames.h"

#include "CLocale.h"

#include <cstring>

namespace {

bool IsAsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiUpper(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsAsciiLetterOrDigit(unsigned char c)
{
    return IsAsciiDigit(c) || IsAsciiUpper(c) || (c >= 'a' && c <= 'z');
}

// True for an empty text as well. So "A" alone counts as numbered, while IsAutoName must itself
// refuse a name that is just the personal code.
bool AllDigits(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (!IsAsciiDigit(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int IdentifyNames::IsNumberedName(const char* text)
{
    if (!text || !*text) {
        return 0;
    }
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (IsAsciiUpper(first)) {
        return AllDigits(text + 1) ? 1 : 0;
    }
    return AllDigits(text) ? 1 : 0;
}

int IdentifyNames::IsAutoName(const char* name, const char* personalCode)
{
    // Without a personal code no name is automatic: digits alone are a
    // numbered minor planet's.
    if (!name || !personalCode || !*personalCode) {
        return 0;
    }
    const std::size_t codeLength = std::strlen(personalCode);
    if (std::strncmp(name, personalCode, codeLength) != 0 || name[codeLength] == '\0') {
        return 0;
    }
    return AllDigits(name + codeLength) ? 1 : 0;
}

CString IdentifyNames::MakeAutoName(const char* personalCode, int number)
{
    // At least three digits: 7 gives "007", 1000 gives "1000".
    return CString(clocale_io::Format("%s%03d", personalCode ? personalCode : "", number));
}

int IdentifyNames::IsValidName(const char* name)
{
    if (!name || !*name || std::strlen(name) > static_cast<std::size_t>(kMaxNameLength)) {
        return 0;
    }
    for (const char* p = name; *p; ++p) {
        if (!IsAsciiLetterOrDigit(static_cast<unsigned char>(*p))) {
            return 0;
        }
    }
    return 1;
}

int IdentifyNames::IsValidName(const CString& name)
{
    // The pointer version stops at the first NUL and would judge just the part before it.
    return name.str().find('\0') == std::string::npos ? IsValidName(name.GetString()) : 0;
}

int IdentifyNames::GetGroup(const char* name, const char* personalCode)
{
    // Tested first because a name can be both: with the code "A", "A001" is automatic and also
    // numbered.
    if (IsAutoName(name, personalCode)) {
        return 0;
    }
    return IsNumberedName(name) ? 2 : 1;
}

int IdentifyNames::DesignationWidth(const char* name, char type, const char* personalCode)
{
    if (type != 'C') {
        return IsNumberedName(name) ? 12 : 7;
    }
    if (name && IsAsciiDigit(static_cast<unsigned char>(name[0]))) {
        return 12;
    }
    return IsAutoName(name, personalCode) ? 7 : 8;
}

CString IdentifyNames::DesignationField(const char* name, char type, const char* personalCode)
{
    const char* text = name ? name : "";
    // Each branch fills 12 columns: 12, 5 blanks + 7, or 4 blanks + 8. A longer name is cut, so
    // its length has to be checked beforehand.
    switch (DesignationWidth(name, type, personalCode)) {
    case 12:
        return CString(clocale_io::Format("%-12.12s", text));
    case 7:
        return CString(clocale_io::Format("     %-7.7s", text));
    default:
        return CString(clocale_io::Format("    %-8.8s", text));
    }
}
