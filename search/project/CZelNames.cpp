/*
 * Decides whether a project ID or an image file name may become part of a path, and tells the user
 * when it may not. The IsValid functions only judge, so they can be used silently; the Check
 * functions call them and add the message box on refusal. Nothing is stored between calls.
 */
#include "CZelNames.h"

#include "CString.h"
#include "MessageBox.h"
#include "SearchResource.h"

#include <cstring>

namespace {

// The characters that separate folders or that Windows refuses in a name.
constexpr const char* kPathCharacters = "/\\:*?\"<>|";

// Also true for an empty string, so callers test for that first.
bool OnlyDots(const char* name)
{
    for (const char* p = name; *p; ++p) {
        if (*p != '.') {
            return false;
        }
    }
    return true;
}

void Tell(UINT id, const char* name)
{
    CString text;
    // A null name is refused like any other and so can arrive here, where the format needs a
    // string.
    text.Format(id, name ? name : "");
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

int CZelNames::IsValidId(const char* id)
{
    if (!id || !*id || std::strlen(id) > static_cast<std::size_t>(kMaxIdLength) || OnlyDots(id)) {
        return 0;
    }
    for (const char* p = id; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c >= 0x7F || std::strchr(kPathCharacters, c) || c == '-' || c == '[' || c == ']') {
            return 0;
        }
    }
    return 1;
}

int CZelNames::IsValidFileName(const char* name)
{
    if (!name || !*name || OnlyDots(name)) {
        return 0;
    }
    for (const char* p = name; *p; ++p) {
        // Without the unsigned type, UTF-8 bytes from 0x80 up could be negative and be refused as
        // control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || std::strchr(kPathCharacters, c)) {
            return 0;
        }
    }
    return 1;
}

int CZelNames::CheckId(const char* id)
{
    if (IsValidId(id)) {
        return 1;
    }
    Tell(IDS_ZEL_INVALID_ID, id);
    return 0;
}

int CZelNames::CheckFileName(const char* name)
{
    if (IsValidFileName(name)) {
        return 1;
    }
    Tell(IDS_ZEL_INVALID_FILE_NAME, name);
    return 0;
}
