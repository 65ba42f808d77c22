// JPEG images on libjpeg, read only: greyscale into one plane, everything
// libjpeg can turn into RGB into three, 8 bits each. A file that ends
// before its image data does is refused, not filled with grey. Results are
// FileioResult codes (FileioMsgBox.h).
#pragma once

#include "CImage.h"
#include "Win32Types.h"

class CJpeg {
public:
    static int Read(CImage* image, const char* path, HWND wnd, const char* text);
    // *components receives the file's colour components (1 grey, 3 colour).
    static int ReadHeader(CImage* image, const char* path, int* components, HWND wnd, const char* text);
};
