// A display bitmap in the colour depth of the screen, into which views and
// dialogs write pixel by pixel before the picture is copied to a window.
//
// The pixels are laid out as a device-independent bitmap: rows padded to a
// multiple of 4 bytes and stored from the bottom row of the picture up, so
// that GetImageAdr*(x, y) with y counted from the top is
// bits + (height - y - 1) * stride + x * bytes per pixel, and CreateHDIB can
// copy the rows as they stand. Depths: 8 bits (colour table of 256
// entries), 16 bits (5-5-5), 24 bits (blue, green, red) and 32 bits (blue,
// green, red and a fourth byte that nothing writes). The store is a QImage,
// drawn flipped.
#pragma once

#include "Bitmap.h"
#include "CObject.h"
#include "CRect.h"
#include "Win32Types.h"

#include <QImage>

class CDC;
class CWnd;
class QPainter;

class CMemoryDIB : public CObject {
public:
    CMemoryDIB();
    ~CMemoryDIB() override;
    CMemoryDIB(const CMemoryDIB&) = delete;
    CMemoryDIB& operator=(const CMemoryDIB&) = delete;

    // A bitmap of the screen depth of the window (the primary screen's
    // without a window). 0 when width or height is 0 (what was held stays)
    // or when the bitmap cannot be made (nothing is held then); 1 on
    // success.
    int Create(CWnd* wnd, int width, int height);
    // The same with the colour table filled from the palette, for 8-bit
    // screens.
    int Create(CWnd* wnd, int width, int height, PALETTEENTRY* palette);
    // The same at a given depth (8, 16, 24 or 32 bits); a palette is taken
    // only at 8 bits.
    int CreateAtDepth(int bitCount, int width, int height, const PALETTEENTRY* palette);
    void Empty();

    // The bits per pixel of a window's screen.
    static int ScreenBitCount(CWnd* wnd);

    // Copies the whole bitmap to (x, y) of the painter's device, or of a
    // device context. 0 when nothing is held.
    int BitBlt(QPainter& painter, int x, int y) const;
    int BitBlt(CDC* dc, int x, int y) const;
    // Copies the part src (top-down picture coordinates) onto dst, scaled,
    // without smoothing.
    void StretchBlt(QPainter& painter, const QRect& dst, const QRect& src) const;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetBitCount() const { return m_nBitCount; }
    int GetStride() const { return m_nStride; }
    int GetColorUsage() const { return m_nUsage; }
    int GetColorEntries() const { return m_nColors; }
    BYTE* GetBits() const { return m_pBits; }
    const BITMAPINFO* GetBitmapInfo() const { return m_pInfo; }
    // The picture as it is shown (top row first).
    QImage ToQImage() const;

    BYTE* GetImageAdr8(int x, int y) const { return Row(y) + x; }
    BYTE* GetImageAdr16(int x, int y) const { return Row(y) + x * 2; }
    BYTE* GetImageAdr24(int x, int y) const { return Row(y) + x * 3; }
    BYTE* GetImageAdr32(int x, int y) const { return Row(y) + x * 4; }

    static void SetPixel8(BYTE* adr, DWORD colour) { *adr = static_cast<BYTE>(colour & 0xFF); }
    void SetPixel8(int x, int y, DWORD colour) const { SetPixel8(GetImageAdr8(x, y), colour); }

    static WORD Pack555(int red, int green, int blue)
    {
        return static_cast<WORD>(((red & 0xF8) << 7) | ((green & 0xF8) << 2) | ((blue & 0xFF) >> 3));
    }
    static void SetPixel16(BYTE* adr, COLORREF colour)
    {
        SetPixel16(adr, static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                   static_cast<int>((colour >> 16) & 0xFF));
    }
    static void SetPixel16(BYTE* adr, int red, int green, int blue)
    {
        const WORD v = Pack555(red, green, blue);
        adr[0] = static_cast<BYTE>(v & 0xFF);
        adr[1] = static_cast<BYTE>(v >> 8);
    }
    // A fixed two-pixel dither: on pixels whose x + y is even each
    // component is raised by 4 (at most 255) before it is cut to 5 bits.
    static void SetPixel16(BYTE* adr, int x, int y, int red, int green, int blue)
    {
        if (((x + y) & 1) == 0) {
            red = red + 4 > 255 ? 255 : red + 4;
            green = green + 4 > 255 ? 255 : green + 4;
            blue = blue + 4 > 255 ? 255 : blue + 4;
        }
        SetPixel16(adr, red, green, blue);
    }
    void SetPixel16(int x, int y, COLORREF colour) const { SetPixel16(GetImageAdr16(x, y), colour); }

    static void SetPixel24(BYTE* adr, COLORREF colour)
    {
        adr[0] = static_cast<BYTE>((colour >> 16) & 0xFF);
        adr[1] = static_cast<BYTE>((colour >> 8) & 0xFF);
        adr[2] = static_cast<BYTE>(colour & 0xFF);
    }
    void SetPixel24(int x, int y, COLORREF colour) const { SetPixel24(GetImageAdr24(x, y), colour); }
    void SetPixel32(int x, int y, COLORREF colour) const { SetPixel24(GetImageAdr32(x, y), colour); }

    // By the bit count; other depths write nothing.
    void SetPixel(BYTE* adr, DWORD colour) const;
    void SetPixel(int x, int y, DWORD colour) const;

    // A new packed DIB (header and pixel bits, no colour table) in
    // zero-filled movable global memory, owned by the caller; null when
    // nothing is held or the memory cannot be had.
    HDIB CreateHDIB() const;

private:
    BYTE* Row(int y) const { return m_pBits + static_cast<std::ptrdiff_t>(m_nHeight - y - 1) * m_nStride; }

    QImage m_image;                 // the store of the pixel bits
    BITMAPINFO* m_pInfo = nullptr;  // header and colour table
    BYTE* m_pBits = nullptr;
    int m_nBitCount = 0;
    int m_nUsage = 0;
    int m_nColors = 0;
    int m_nStride = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
