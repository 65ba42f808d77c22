// Records of a device-independent bitmap. A packed DIB is one global
// memory block holding a BITMAPINFOHEADER, the colour table (if any) and
// the rows of pixels, each padded to a multiple of 4 bytes; rows run from
// the bottom of the picture up when the height is positive.
#pragma once

#include "GlobalMemory.h"
#include "Win32Types.h"

#pragma pack(push, 1)

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

constexpr DWORD BI_RGB = 0;

// Colour-table usage of a device-independent bitmap.
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

// Handle of a packed DIB.
using HDIB = HGLOBAL;
