#include "COmbImageIO.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool IsDigits(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

bool IsAnyOf(const CString& ext, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (ext.CompareNoCase(n) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int COmbImageIO::IsSbigSerialType(const CString& text)
{
    return IsDigits(text) ? 1 : 0;
}

int COmbImageIO::IsSbigType(const CString& ext)
{
    CString upper = ext;
    upper.MakeUpper();
    if (upper.Left(2) == "ST" || upper.Left(4) == "SBIG") {
        return 1;
    }
    if (upper == "2K") {
        return 1;
    }
    if (upper == "R" || upper == "G" || upper == "B") {
        return 1;
    }
    return (!upper.IsEmpty() && IsDigits(upper)) ? 1 : 0;
}

int COmbImageIO::IsFileFormatSaveable(int type)
{
    return (type >= IMAGE_FILE_FITS && type <= IMAGE_FILE_SBIG) ? 1 : 0;
}

int COmbImageIO::GetFileType(const char* path)
{
    const CString name(path);
    if (name.CompareNoCase("CLIPBOARD:") == 0) {
        return IMAGE_FILE_CLIPBOARD;
    }
    // The extension belongs to the file name itself: a dot in a folder name
    // ("obs.st/frame") says nothing about the file.
    const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    const CString fileName = name.Mid(slash + 1);
    const int dot = fileName.ReverseFind('.');
    if (dot < 0) {
        return IMAGE_FILE_UNKNOWN;
    }
    const CString ext = fileName.Mid(dot + 1);
    if (IsAnyOf(ext, {"FIT", "FITS", "FTS"})) {
        return IMAGE_FILE_FITS;
    }
    if (IsAnyOf(ext, {"MTF"})) {
        return IMAGE_FILE_MUTOH_MTF;
    }
    if (IsAnyOf(ext, {"BIN"})) {
        return IMAGE_FILE_MUTOH_BIN;
    }
    if (IsSbigType(ext)) {
        return IMAGE_FILE_SBIG;
    }
    if (IsAnyOf(ext, {"TIF", "TIFF"})) {
        return IMAGE_FILE_TIFF;
    }
    if (IsAnyOf(ext, {"JPG", "JPEG"})) {
        return IMAGE_FILE_JPEG;
    }
    if (IsAnyOf(ext, {"NEF"})) {
        return IMAGE_FILE_NEF;
    }
    if (IsAnyOf(ext, {"CRW"})) {
        return IMAGE_FILE_CRW;
    }
    if (IsAnyOf(ext, {"CCD", "DRK", "FLT", "FDK"})) {
        return IMAGE_FILE_BITRAN;
    }
    return IMAGE_FILE_UNKNOWN;
}
