// TIFF images on libtiff, read only: 8- and 16-bit grey (black or white as
// zero) and RGB, with or without extra (alpha) samples, contiguous or
// separate planes. 8-bit images of any other kind libtiff can turn into RGB
// (palette, YCbCr, tiled) are read as RGB. Results are FileioResult codes
// (FileioMsgBox.h).
#pragma once

#include "CImage.h"
#include "Win32Types.h"

class CTiff {
public:
    static int Read(CImage* image, const char* path, HWND wnd, const char* text);
    static int ReadHeader(CImage* image, const char* path, HWND wnd, const char* text);
};
