// The image file operations of the system, all static.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "CReadParam.h"

class COmbImageIO : public CObject {
public:
    COmbImageIO() = default;
    ~COmbImageIO() override = default;

    // The file type of a path, from its extension (the text after the last
    // "." of the file name itself, compared without regard to case), or 11
    // for the name "CLIPBOARD:". Never fails.
    static int GetFileType(const char* path);
    // 1 when every character is a decimal digit (an empty text included).
    static int IsSbigSerialType(const CString& text);
    // 1 for the types that can be written (FITS, Mutoh MTF and BIN, SBIG).
    static int IsFileFormatSaveable(int type);

private:
    static int IsSbigType(const CString& ext);
};
