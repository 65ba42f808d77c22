// The engine's raster devices and textures, without a window system:
// memory bitmaps of 8, 16, 24 and 32 bits per pixel (CDCDIB and its
// fixed-depth forms), a directly addressed surface (CDCDDraw), and the
// textures (CTexture, wrapping, power-of-two sides) and sprites (CSprite,
// nothing outside) that the plug-ins fetch texels from.
//
// Pixel layouts (rows top to bottom, bytes-per-row apart):
//   8 bits   a palette index; writing a COLORREF stores its low byte,
//            writing a 0x00RRGGBB colour its red byte; reading gives
//            0x01000000 plus the index (a palette-index colour)
//   16 bits  5-5-5 with red highest; reading puts each field at the top of
//            its byte (low three bits zero)
//   24 bits  blue, green, red bytes
//   32 bits  the word 0x00RRGGBB
// COLORREF is 0x00BBGGRR; the ...BGR members take and give 0x00RRGGBB.
//
// Texel fetch: integer places, or 16.16 fixed point in the Fxp forms; the
// bilinear forms weigh with 255 (not 256), so four texels of 255 give 253.
#pragma once

#include "OmbDC.h"

#include <array>
#include <cstdint>
#include <vector>

enum PIXFORMAT { PIXFORMAT_NONE = 0, PIXFORMAT_8 = 1, PIXFORMAT_32 = 2 };

// Texel storage shared by textures and sprites: 8-bit (one byte a texel) or
// 32-bit (one 0x00RRGGBB or 0xAARRGGBB word a texel), rows without padding.
class CTexelImage {
public:
    CTexelImage() = default;
    CTexelImage(int width, int height, PIXFORMAT format);

    BOOL IsEmpty() const { return m_format == PIXFORMAT_NONE || m_width <= 0 || m_height <= 0; }
    PIXFORMAT GetPixFormat() const { return m_format; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void* GetData() { return m_format == PIXFORMAT_8 ? static_cast<void*>(m_data8.data()) : m_data32.data(); }
    const void* GetData() const
    {
        return m_format == PIXFORMAT_8 ? static_cast<const void*>(m_data8.data()) : m_data32.data();
    }
    // Direct writes for whoever fills the image (no checks beyond the size).
    void Set8(int x, int y, std::uint8_t v);
    void Set32(int x, int y, std::uint32_t v);

protected:
    std::uint8_t Raw8(int x, int y) const;
    std::uint32_t Raw32(int x, int y) const;

    int m_width = 0;
    int m_height = 0;
    PIXFORMAT m_format = PIXFORMAT_NONE;
    std::vector<std::uint8_t> m_data8;
    std::vector<std::uint32_t> m_data32;
};

// A texture: power-of-two sides; every place wraps (masked with side - 1).
class CTexture : public CTexelImage {
public:
    CTexture() = default;
    // False sides (not a power of two) make an empty texture.
    CTexture(int width, int height, PIXFORMAT format);

    std::uint8_t GetTexel8(int x, int y) const;
    std::uint32_t GetTexel32(int x, int y) const;
    // Nearest texel of a 16.16 place: (v + 0x8000) >> 16, wrapped.
    std::uint8_t GetTexelFxp8(int x, int y) const;
    std::uint32_t GetTexelFxp32(int x, int y) const;
    std::uint8_t GetTexelFxp8_BiLinear(int x, int y) const;
    // Blue, green and red blended, alpha 0.
    std::uint32_t GetTexelFxp32X_BiLinear(int x, int y) const;
    // All four channels blended.
    std::uint32_t GetTexelFxp32A_BiLinear(int x, int y) const;
};

// A sprite: places outside it give 0.
class CSprite : public CTexelImage {
public:
    CSprite() = default;
    CSprite(int width, int height, PIXFORMAT format) : CTexelImage(width, height, format) {}

    std::uint8_t GetTexel8(int x, int y) const;
    std::uint32_t GetTexel32(int x, int y) const;
    // Nearest texel of a 16.16 place: (v - 0x8000) >> 16; 0 outside.
    std::uint8_t GetTexelFxp8(int x, int y) const;
    std::uint32_t GetTexelFxp32(int x, int y) const;
    std::uint8_t GetTexelFxp8_BiLinear(int x, int y) const;
    std::uint32_t GetTexelFxp32X_BiLinear(int x, int y) const;
    std::uint32_t GetTexelFxp32A_BiLinear(int x, int y) const;
};

// A memory bitmap device.
class CDCDIB : public CDCWin {
public:
    // A bitmap of its own (rows padded to 4 bytes), or over a caller's
    // pixels; an unsupported bit count makes a device without pixels.
    CDCDIB(int bitCount, int width, int height);
    CDCDIB(int bitCount, int width, int height, int bytesPerRow, unsigned char* pixels);

    using CDCWin::GetPixel;
    using CDCWin::GetPixelBGR;
    using CDCWin::SetPixel;

    int IsKind() const override { return 3; }
    int EnableDirectAccess(int) override { return 1; }
    // The size, the bit count, and a palette at 8 bits.
    int GetDeviceCaps(int index) const override;

    int GetBitCount() const { return m_bitCount; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPitch() const override { return m_bytesPerRow; }
    int GetByteCount() const override { return (m_bitCount + 7) / 8; }
    // The address of a pixel; a coordinate outside the bitmap becomes 0;
    // null for an unknown bit count.
    unsigned char* GetImageAdr(int x, int y) override;

    // Pointer forms at a pixel's address, for the bitmap's bit count.
    void SetPixel(unsigned char* p, COLORREF colour) override;
    void SetPixelBGR(unsigned char* p, std::uint32_t rgb) override;
    COLORREF GetPixel(const unsigned char* p) const override;
    std::uint32_t GetPixelBGR(const unsigned char* p) const override;

    // (x, y) forms: nothing written and 0 read outside the bitmap.
    void SetPixel(int x, int y, COLORREF colour) override;
    void SetPixelBGR(int x, int y, std::uint32_t rgb);
    COLORREF GetPixel(int x, int y) const override;
    std::uint32_t GetPixelBGR(int x, int y) const override;

    // Simple drawing by pixels.
    void Fill(COLORREF colour) override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void SelectPen(int style, int width, COLORREF colour) override;
    void Circle(double x, double y, double r, COLORREF colour) override;
    void CircleFill(double x, double y, double r, COLORREF colour) override;
    void Polyline(const CSDPoint* points, int count, COLORREF colour) override;

protected:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    virtual void WriteBGR(unsigned char* p, std::uint32_t rgb);
    void Line(int x0, int y0, int x1, int y1, COLORREF colour);

    int m_bitCount = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerRow = 0;
    unsigned char* m_pixels = nullptr;
    std::vector<unsigned char> m_own;
    double m_penX = 0.0;
    double m_penY = 0.0;
    COLORREF m_pen = 0xFFFFFF;
};

// 16-bit bitmap whose 0x00RRGGBB pointer writes are dithered with the
// engine's noise table.
class CDCDIB16 : public CDCDIB {
public:
    static constexpr int kNoiseSize = 16384;
    CDCDIB16(int width, int height);
    unsigned char* GetImageAdr(int x, int y) override;  // null outside
    // The next noise value (the running index moves on by one).
    int Rand8();
    int* NoiseTable() { return m_noise.data(); }
    int NoiseIndex() const { return m_noiseIndex; }

protected:
    void WriteBGR(unsigned char* p, std::uint32_t rgb) override;

private:
    std::vector<int> m_noise;
    int m_noiseIndex = 0;
};

class CDCDIB24 : public CDCDIB {
public:
    CDCDIB24(int width, int height) : CDCDIB(24, width, height) {}
    unsigned char* GetImageAdr(int x, int y) override;  // null outside
};

class CDCDIB32 : public CDCDIB {
public:
    CDCDIB32(int width, int height) : CDCDIB(32, width, height) {}
    unsigned char* GetImageAdr(int x, int y) override;  // null outside
};

// A surface in direct access: 8, 16 (5-5-5), 24 and 32 bits as CDCDIB, at
// surface + y x bytes-per-row + bytes-per-pixel x x. Its window-system
// drawing (the CDCWin members) takes the surface out of direct access first.
class CDCDDraw : public CDCDIB {
public:
    CDCDDraw(int bitCount, int width, int height) : CDCDIB(bitCount, width, height) {}

    int IsKind() const override { return 2; }
    int EnableDirectAccess(int on) override
    {
        m_direct = on != 0;
        return 1;
    }
    bool IsDirectAccess() const { return m_direct; }

    void Fill(COLORREF colour) override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void Polyline(const CSDPoint* points, int count, COLORREF colour) override;
    void CircleFill(double x, double y, double r, COLORREF colour) override;
    // The midpoint circle by direct pixel writes, eight symmetric points a
    // step; the caller keeps it inside the surface.
    void Circle(double x, double y, double r, COLORREF colour) override;

    // The window device context's members, each after leaving direct
    // access.
    using CDCDIB::SelectObject;
    void* GetDC() override;
    COLORREF SetTextColor(COLORREF colour) override;
    COLORREF SetBkColor(COLORREF colour) override;
    int SetBkMode(int mode) override;
    UINT SetTextAlign(UINT align) override;
    int SetPolyFillMode(int mode) override;
    COmbPalette* SelectPalette(COmbPalette* palette) override;
    tagOmbPen SelectObject(const tagOmbPen& pen) override;
    tagOmbBrush SelectObject(const tagOmbBrush& brush) override;
    const COmbFont* SelectObject(const COmbFont* font) override;
    BOOL FillRect(const CRect& rect, COLORREF colour) override;
    BOOL Rectangle(int left, int top, int right, int bottom) override;
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop) override;
    BOOL BitBlt(int x, int y, int width, int height, const CDCWin* source, int sx, int sy, DWORD rop) override;
    BOOL TextOutA(int x, int y, const char* text, int count) override;
    int DrawTextA(const char* text, int count, CRect* rect, UINT format) override;
    BOOL GetTextMetricsA(tagOmbTextMetric* metrics) override;

private:
    CDCDIB& Gdi();

    bool m_direct = true;
};

// A printer's page: a 24-bit bitmap of the page at the printer's
// resolution (device kind 4), which the host prints. A font size in points
// becomes resolution / 72 pixels a point; a monochrome printer makes the
// context draw in its monochrome colours.
class CDCPrn : public CDCDIB {
public:
    CDCPrn(int width, int height, int dotsPerInch, bool monochrome = false);

    int IsKind() const override { return 4; }
    BOOL IsMonochrome() const override { return m_monochrome ? TRUE : FALSE; }
    int LogSize(int n) const override;
    int GetDeviceCaps(int index) const override;

private:
    int m_dpi;
    bool m_monochrome;
};
