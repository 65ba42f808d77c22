// Device contexts, bitmaps, brushes and palettes: the drawing calls that the
// utility library and its callers hand each other, on QImage.
//
// A device context here is a memory context: it draws into the bitmap
// selected in it (a fresh context holds a 1 x 1 monochrome stock bitmap and
// counts as compatible with the screen). The screen is 32-bit colour.
// Bitmaps are monochrome (1 bit per pixel; set bits white) or colour (32 bits
// per pixel). Every blit combines pattern, source and destination with the
// ternary raster operation given, bit by bit, for all 256 operations, and
// converts between monochrome and colour as the Windows drawing interface
// does: a colour source becomes white where it has the source context's
// background colour and black elsewhere; a monochrome source or pattern
// drawn into colour takes the destination's background colour for set bits
// and its text colour for clear bits.
//
// Handles are checked: a call with a handle that is not a live object of
// the right kind fails instead of touching memory. An object selected in a
// context cannot be deleted; a bitmap is selected in one context at a time.
#pragma once

#include "Bitmap.h"
#include "CRect.h"
#include "ComWinTypes.h"
#include "LogFont.h"
#include "Win32Types.h"

class QImage;

struct HGDIOBJ__ {
    virtual ~HGDIOBJ__() = default;

protected:
    HGDIOBJ__() = default;
};
struct HBITMAP__ : HGDIOBJ__ {};
struct HBRUSH__ : HGDIOBJ__ {};
struct HPALETTE__ : HGDIOBJ__ {};
using HGDIOBJ = HGDIOBJ__*;
using HBITMAP = HBITMAP__*;
using HBRUSH = HBRUSH__*;
using HPALETTE = HPALETTE__*;

struct HDC__;
using HDC = HDC__*;

// Raster operations (the high word's low byte is the truth table over
// pattern 0xF0, source 0xCC and destination 0xAA).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr LONG OBJ_BITMAP_TYPE = 0;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// A colour as the pixel value the raster operations take (0x00RRGGBB).
DWORD FromColorRef(COLORREF color);

// The result of a ternary raster operation (its truth-table byte) on
// pattern, source and destination bits.
DWORD RasterOp3(BYTE index, DWORD pattern, DWORD source, DWORD destination);

// Contexts. Null for CreateCompatibleDC's argument means the screen.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

// Bitmaps. CreateBitmap takes rows padded to 16 bits, 1 plane, 1 bit (MSB
// first, set bits white) or 32 bits per pixel (0x00RRGGBB); null bits give
// a black bitmap. A compatible bitmap is monochrome when the context holds
// a monochrome bitmap of its own, else colour.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A bitmap resource (a packed DIB registered as type "BITMAP").
HBITMAP LoadBitmap(HINSTANCE module, UINT id);

// Brushes: solid, or a pattern copied from a bitmap (its top-left 8 x 8
// pixels tile the context from its origin).
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);

// Palettes. On the 32-bit screen a realised palette maps nothing; its
// entries are kept for the callers that copy or pass them on. Selecting
// null takes the context's palette out.
HPALETTE CreatePalette(const LOGPALETTE* palette);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);

// Selects a bitmap or a brush and returns the one it replaces; null when
// it cannot be selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// FALSE for an object selected in a context or a handle that is not live.
BOOL DeleteObject(HGDIOBJ object);
// A bitmap's BITMAP record (bmBits null), or a palette's entry count as a
// WORD; the bytes written, 0 on failure.
int GetObject(HGDIOBJ object, int size, void* out);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF GetBkColor(HDC dc);

// Blits inside the destination's and the source's bitmaps (the parts
// outside either are left alone). FALSE for a missing context, or a source
// the operation needs but was not given.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// The outside bitmap conversion: a packed DIB of the bitmap (BI_RGB only).
// bits 0 takes the bitmap's own depth (1 for monochrome, 24 for colour);
// 1, 24 and 32 convert; 8 indexes the palette's colours. Null on failure.
HDIB DibFromBitmap(HBITMAP bitmap, DWORD compression, WORD bits, HPALETTE palette);

// For drawing code and tests: the pixels behind a bitmap or behind the
// bitmap selected in a context (Format_RGB32 for colour, Format_Mono with
// black 0 and white 1 for monochrome); null for a handle that is not live.
QImage* GdiBitmapImage(HBITMAP bitmap);
QImage* GdiSurface(HDC dc);
// A new bitmap holding a copy of the image (monochrome for a 1-bit image).
HBITMAP GdiBitmapFromImage(const QImage& image);
// The number of live objects and contexts, for tests that look for leaks.
int GdiLiveObjectCount();

// The drawing state a context keeps beyond its colours, bitmap, brush and
// palette: mapping, pen, font, modes, clipping and saved states, used by
// the metafile player (Metafile.cpp, which makes and frees it). Made on
// first use and freed with the context; null for a context that is not
// live.
struct GdiDrawState;
GdiDrawState* GdiContextDrawState(HDC dc);
GdiDrawState* GdiNewDrawState();
void GdiFreeDrawState(GdiDrawState* state);
