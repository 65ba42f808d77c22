/*
 * Draws in software for a chart: it mixes colours, samples textures and sprites, and reads and
 * writes pixels of 8, 16, 24 and 32 bits in memory bitmaps. CDCWin holds the drawing state (pen,
 * brush, font, text colours and modes) and builds fills, copies and sprites on GetPixel and
 * SetPixel, once Clip has cut the box to the size that GetDeviceCaps reports. CDCDIB supplies that
 * size and the pixels, from its own memory or a caller's. CDCDDraw leaves direct access before it
 * hands work to CDCDIB, and CDCPrn puts a printer's resolution in place of the screen's.
 */
#include "OmbDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace {

// A COLORREF keeps red in its lowest byte, then green, then blue. The masks also drop the top
// byte, which can carry the palette-index mark.
int Red(COLORREF c)
{
    return static_cast<int>(c & 0xFF);
}
int Green(COLORREF c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(COLORREF c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

// Each channel is masked, not clamped: 256 becomes 0 and -1 becomes 255. Callers whose values can
// leave 0 to 255 must clamp them first, as ColorAdd and ColorMul do.
COLORREF Pack(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// 0x00BBGGRR <-> 0x00RRGGBB.
std::uint32_t Swap(std::uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// v & (v - 1) clears the lowest set bit, so it leaves zero only when a single bit was set: 64 & 63
// is 0, but 48 & 47 is 32. The test v > 0 is needed because zero would pass too.
bool PowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The bilinear rule on four texels, per 8-bit channel: weights 255 - f and
// f, the sum shifted right by 16.
std::uint32_t Blend(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11, int a, int b,
                    int channels)
{
    std::uint32_t out = 0;
    for (int ch = 0; ch < channels; ++ch) {
        const int s = 8 * ch;
        const std::uint32_t v00 = (c00 >> s) & 0xFF;
        const std::uint32_t v10 = (c10 >> s) & 0xFF;
        const std::uint32_t v01 = (c01 >> s) & 0xFF;
        const std::uint32_t v11 = (c11 >> s) & 0xFF;
        const std::uint32_t ua = static_cast<std::uint32_t>(a);
        const std::uint32_t ub = static_cast<std::uint32_t>(b);
        // The weights add up to 255 in each axis while the shift divides by 65536, so the result
        // comes out slightly low: four texels of 255 give 255 * 255 * 255 >> 16 = 253. The largest
        // sum, 16581375, fits easily in 32 bits.
        const std::uint32_t v =
            ((255 - ub) * ((255 - ua) * v00 + ua * v10) + ub * ((255 - ua) * v01 + ua * v11)) >> 16;
        out |= (v & 0xFF) << s;
    }
    return out;
}

// The bilinear fetch at a 16.16 place through a texel reader: corners at
// (v >> 16) and one more in each axis, fractions from bits 8 to 15.
template <typename Texel>
std::uint32_t Bilinear(Texel texel, int x, int y, int channels)
{
    // The right shift rounds down for negative places too, so -0x8000 gives corner -1 with
    // fraction 0x80. The reader is thus asked for texels at -1 or one past the far edge, and must
    // wrap or reject them itself.
    const int x0 = x >> 16;
    const int y0 = y >> 16;
    return Blend(texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), (x >> 8) & 0xFF,
                 (y >> 8) & 0xFF, channels);
}

}  // namespace

// ---------------------------------------------------------------------------
// Colour arithmetic

COLORREF CDCWin::ColorAdd(COLORREF a, COLORREF b)
{
    // Per byte: the sum without carries into the next byte, then every byte
    // that carried is set to 0xFF.
    const std::uint32_t p = a & 0xFFFFFF;
    const std::uint32_t q = b & 0xFFFFFF;
    // Finds the bytes that overflow without letting them disturb each other. Dropping the low bit
    // of the XOR leaves bits 8, 16 and 24 free to hold only the carries. For 0x80 + 0x90 the carry
    // is 0x100; the next line takes it off, leaving 0x10, then turns carry >> 8 = 1 into the mask
    // 0xFF, so the byte saturates.
    const std::uint32_t carries = (((p ^ q) & 0xFEFEFEu) + ((p & q) << 1)) & 0x1010100u;
    return ((p + q - carries) | (((carries >> 8) + 0x7F7F7Fu) ^ 0x7F7F7Fu)) & 0xFFFFFFu;
}

// Clamping comes before packing, since Pack would wrap 300 to 44. A negative amount counts as 0,
// so this overload can't darken a colour.
COLORREF CDCWin::ColorAdd(COLORREF a, int red, int green, int blue)
{
    return ColorAdd(a, Pack(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)));
}

COLORREF CDCWin::ColorMul(COLORREF a, COLORREF b)
{
    // Dividing by 256 rather than 255 makes white not quite neutral: 200 * 255 >> 8 is 199, and
    // white times white is 254 per channel.
    return Pack((Red(a) * Red(b)) >> 8, (Green(a) * Green(b)) >> 8, (Blue(a) * Blue(b)) >> 8);
}

COLORREF CDCWin::ColorMul(COLORREF a, int red, int green, int blue)
{
    return ColorMul(a, Pack(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)));
}

// The product is truncated first and the sum saturates afterwards, so a bright addend can reach
// 255 but never wraps.
COLORREF CDCWin::ColorMulAdd(COLORREF a, COLORREF b, COLORREF add)
{
    return ColorAdd(ColorMul(a, b), add);
}

COLORREF CDCWin::ColorMulAdd(COLORREF a, COLORREF b, int red, int green, int blue)
{
    return ColorAdd(ColorMul(a, b), red, green, blue);
}

COLORREF CDCWin::ColorMulAdd(COLORREF a, int red, int green, int blue, COLORREF add)
{
    return ColorAdd(ColorMul(a, red, green, blue), add);
}

// Mixes the colours with alpha as the weight of the first. With first 200, second 100 and alpha
// 128 a channel becomes (25600 + 12700) >> 8 = 149.
COLORREF CDCWin::ColorAlpha(COLORREF first, COLORREF second, int alpha)
{
    // The mix divides by 256 although its weights add up to 255, so even two equal colours lose up
    // to one level. The two shortcuts return an exact copy at the ends of the range and also cover
    // alphas outside 0 to 255.
    if (alpha >= 254) {
        return first & 0xFFFFFF;
    }
    if (alpha <= 0) {
        return second & 0xFFFFFF;
    }
    auto mix = [alpha](int f, int s) { return (f * alpha + s * (255 - alpha)) >> 8; };
    return Pack(mix(Red(first), Red(second)), mix(Green(first), Green(second)), mix(Blue(first), Blue(second)));
}

// Compares the plain sum of the three channels and returns one of the two colours whole; on a tie
// the second wins.
COLORREF CDCWin::ColorBrighter(COLORREF first, COLORREF second)
{
    const int a = Red(first) + Green(first) + Blue(first);
    const int b = Red(second) + Green(second) + Blue(second);
    return (a > b ? first : second) & 0xFFFFFF;
}

// Takes the larger value channel by channel, so the result can be a colour that is neither input:
// (200, 0, 0) and (0, 100, 0) give (200, 100, 0).
COLORREF CDCWin::ColorBrighterRGB(COLORREF first, COLORREF second)
{
    return Pack(std::max(Red(first), Red(second)), std::max(Green(first), Green(second)),
                std::max(Blue(first), Blue(second)));
}

int CDCWin::AATextGetBufferPixel(int x, int y) const
{
    auto at = [this](int cx, int cy) {
        // The masks wrap places that fall outside the buffer, including the extra neighbour
        // Bilinear reads at the last row and column. This holds only while both buffer sizes are
        // powers of two.
        return static_cast<std::uint32_t>(m_aaText[cy & (kAATextRows - 1)][cx & (kAATextColumns - 1)]);
    };
    return static_cast<int>(Bilinear(at, x, y, 1));
}

// ---------------------------------------------------------------------------
// Textures and sprites

CTexelImage::CTexelImage(int width, int height, PIXFORMAT format)
{
    // A refused size or format returns before anything is stored, so the image keeps its initial
    // members and no texels.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536 || format == PIXFORMAT_NONE) {
        return;
    }
    m_width = width;
    m_height = height;
    m_format = format;
    // The product is taken in size_t because two sides of 65536 would overflow an int. Only the
    // array for the chosen format is filled, which is why the accessors check the format before
    // they index.
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (format == PIXFORMAT_8) {
        m_data8.assign(n, 0);
    } else {
        m_data32.assign(n, 0);
    }
}

// A write outside the image or to an image of the other format is ignored without notice.
void CTexelImage::Set8(int x, int y, std::uint8_t v)
{
    if (m_format == PIXFORMAT_8 && x >= 0 && y >= 0 && x < m_width && y < m_height) {
        m_data8[static_cast<size_t>(y) * m_width + x] = v;
    }
}

void CTexelImage::Set32(int x, int y, std::uint32_t v)
{
    if (m_format == PIXFORMAT_32 && x >= 0 && y >= 0 && x < m_width && y < m_height) {
        m_data32[static_cast<size_t>(y) * m_width + x] = v;
    }
}

// Checks the format but not the place: x and y must already lie inside the image. CTexture ensures
// this by masking and CSprite by testing the bounds.
std::uint8_t CTexelImage::Raw8(int x, int y) const
{
    return m_format == PIXFORMAT_8 ? m_data8[static_cast<size_t>(y) * m_width + x] : 0;
}

std::uint32_t CTexelImage::Raw32(int x, int y) const
{
    return m_format == PIXFORMAT_32 ? m_data32[static_cast<size_t>(y) * m_width + x] : 0;
}

// A side that isn't a power of two makes both sizes 0, which the base constructor refuses, so the
// texture ends up empty. The masking in GetTexel8 and GetTexel32 depends on this rule.
CTexture::CTexture(int width, int height, PIXFORMAT format)
    : CTexelImage(PowerOfTwo(width) && PowerOfTwo(height) ? width : 0, PowerOfTwo(width) && PowerOfTwo(height) ? height : 0,
                  format)
{
}

std::uint8_t CTexture::GetTexel8(int x, int y) const
{
    // Masking repeats the texture in both directions, for negative places too: with a width of 64,
    // x = 64 reads column 0 and x = -1 reads column 63.
    return IsEmpty() ? 0 : Raw8(x & (m_width - 1), y & (m_height - 1));
}

std::uint32_t CTexture::GetTexel32(int x, int y) const
{
    return IsEmpty() ? 0 : Raw32(x & (m_width - 1), y & (m_height - 1));
}

// Picks the nearest texel of a 16.16 place by adding one half before the shift: 0x17FFF gives 1
// and 0x18000 gives 2. The sum is made in 64 bits so a place near the top of the int range can't
// overflow.
std::uint8_t CTexture::GetTexelFxp8(int x, int y) const
{
    return GetTexel8(static_cast<int>((static_cast<std::int64_t>(x) + 0x8000) >> 16),
                     static_cast<int>((static_cast<std::int64_t>(y) + 0x8000) >> 16));
}

std::uint32_t CTexture::GetTexelFxp32(int x, int y) const
{
    return GetTexel32(static_cast<int>((static_cast<std::int64_t>(x) + 0x8000) >> 16),
                      static_cast<int>((static_cast<std::int64_t>(y) + 0x8000) >> 16));
}

std::uint8_t CTexture::GetTexelFxp8_BiLinear(int x, int y) const
{
    return static_cast<std::uint8_t>(Bilinear([this](int u, int v) { return GetTexel8(u, v); }, x, y, 1));
}

// Three channels are blended, so the top byte of the result is 0; GetTexelFxp32A_BiLinear blends
// the fourth as well.
std::uint32_t CTexture::GetTexelFxp32X_BiLinear(int x, int y) const
{
    return Bilinear([this](int u, int v) { return GetTexel32(u, v); }, x, y, 3);
}

std::uint32_t CTexture::GetTexelFxp32A_BiLinear(int x, int y) const
{
    return Bilinear([this](int u, int v) { return GetTexel32(u, v); }, x, y, 4);
}

// A sprite doesn't repeat: a place outside it reads as 0, which SpritePixel takes as fully
// transparent.
std::uint8_t CSprite::GetTexel8(int x, int y) const
{
    return (IsEmpty() || x < 0 || y < 0 || x >= m_width || y >= m_height) ? 0 : Raw8(x, y);
}

std::uint32_t CSprite::GetTexel32(int x, int y) const
{
    return (IsEmpty() || x < 0 || y < 0 || x >= m_width || y >= m_height) ? 0 : Raw32(x, y);
}

// Takes one half off before the shift, where CTexture adds it: 0x8000 up to 0x17FFF reads texel 0,
// and 0x18000 reads texel 1. A place below 0x8000 lands on -1 and reads as 0.
std::uint8_t CSprite::GetTexelFxp8(int x, int y) const
{
    return GetTexel8(static_cast<int>((static_cast<std::int64_t>(x) - 0x8000) >> 16),
                     static_cast<int>((static_cast<std::int64_t>(y) - 0x8000) >> 16));
}

std::uint32_t CSprite::GetTexelFxp32(int x, int y) const
{
    return GetTexel32(static_cast<int>((static_cast<std::int64_t>(x) - 0x8000) >> 16),
                      static_cast<int>((static_cast<std::int64_t>(y) - 0x8000) >> 16));
}

// Corners outside the sprite count as 0, so its border fades out. Half a texel left of column 0,
// with a value of 255 there and y = 0, the result is 255 * 128 * 255 >> 16 = 127.
std::uint8_t CSprite::GetTexelFxp8_BiLinear(int x, int y) const
{
    return static_cast<std::uint8_t>(Bilinear([this](int u, int v) { return GetTexel8(u, v); }, x, y, 1));
}

std::uint32_t CSprite::GetTexelFxp32X_BiLinear(int x, int y) const
{
    return Bilinear([this](int u, int v) { return GetTexel32(u, v); }, x, y, 3);
}

std::uint32_t CSprite::GetTexelFxp32A_BiLinear(int x, int y) const
{
    return Bilinear([this](int u, int v) { return GetTexel32(u, v); }, x, y, 4);
}

// ---------------------------------------------------------------------------
// Memory bitmaps

CDCDIB::CDCDIB(int bitCount, int width, int height)
{
    // A refused depth or size returns before the members are set, leaving no pixels. The size
    // limit also keeps the row arithmetic below within an int.
    if ((bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) || width <= 0 || height <= 0 ||
        width > 32768 || height > 32768) {
        return;
    }
    m_bitCount = bitCount;
    m_width = width;
    m_height = height;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits need 15 bytes and get 16.
    // Code that steps from row to row must use m_bytesPerRow, not the width.
    m_bytesPerRow = ((width * bitCount / 8) + 3) & ~3;
    m_own.assign(static_cast<size_t>(m_bytesPerRow) * static_cast<size_t>(height), 0);
    m_pixels = m_own.data();
}

// Wraps pixels that belong to the caller: nothing is copied or freed here, so the buffer must
// outlive the bitmap. The row length needs no padding but must hold a full row of pixels.
CDCDIB::CDCDIB(int bitCount, int width, int height, int bytesPerRow, unsigned char* pixels)
{
    if ((bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) || width <= 0 || height <= 0 ||
        !pixels || bytesPerRow < width * bitCount / 8) {
        return;
    }
    m_bitCount = bitCount;
    m_width = width;
    m_height = height;
    m_bytesPerRow = bytesPerRow;
    m_pixels = pixels;
}

unsigned char* CDCDIB::GetImageAdr(int x, int y)
{
    if (!m_pixels || (m_bitCount != 8 && m_bitCount != 16 && m_bitCount != 24 && m_bitCount != 32)) {
        return nullptr;
    }
    // A coordinate out of range becomes 0, not the nearest edge, so the address stays inside the
    // buffer but names another pixel. Callers that must not touch row or column 0 by mistake have
    // to test the bounds first.
    if (x < 0 || x >= m_width) {
        x = 0;
    }
    if (y < 0 || y >= m_height) {
        y = 0;
    }
    return m_pixels + static_cast<size_t>(y) * m_bytesPerRow + static_cast<size_t>(x) * (m_bitCount / 8);
}

// Takes 0x00RRGGBB and stores it in the bitmap's depth without checking p. At 8 bits only the red
// byte is kept.
void CDCDIB::WriteBGR(unsigned char* p, std::uint32_t rgb)
{
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    switch (m_bitCount) {
    case 8:
        p[0] = static_cast<unsigned char>(r);
        break;
    case 16: {
        // Five bits per channel, low byte first. 0xFF8040 gives fields 31, 16 and 8, which pack to
        // 0x7E08 and are stored as 08, 7E.
        const unsigned v = static_cast<unsigned>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
        break;
    }
    case 24:
        p[0] = static_cast<unsigned char>(b);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(r);
        break;
    case 32:
        p[0] = static_cast<unsigned char>(b);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(r);
        p[3] = 0;
        break;
    default:
        break;
    }
}

// A null address is accepted and ignored, so the result of GetImageAdr can be passed straight in.
void CDCDIB::SetPixelBGR(unsigned char* p, std::uint32_t rgb)
{
    if (p) {
        WriteBGR(p, rgb & 0xFFFFFF);
    }
}

// Takes a COLORREF, so red and blue are exchanged before the write. WriteBGR is called by its
// CDCDIB name, which means that colours set here skip the noise CDCDIB16 adds in its own version.
void CDCDIB::SetPixel(unsigned char* p, COLORREF colour)
{
    if (!p) {
        return;
    }
    if (m_bitCount == 8) {
        p[0] = static_cast<unsigned char>(colour & 0xFF);  // a palette index
        return;
    }
    // The plain (undithered) codec for a COLORREF.
    CDCDIB::WriteBGR(p, Swap(colour & 0xFFFFFF));
}

std::uint32_t CDCDIB::GetPixelBGR(const unsigned char* p) const
{
    if (!p) {
        return 0;
    }
    switch (m_bitCount) {
    case 8:
        // An 8-bit pixel is a palette index, not a colour; the 0x01 in the top byte marks it as
        // such, as a Windows PALETTEINDEX value does.
        return 0x01000000u | p[0];
    case 16: {
        const unsigned v = static_cast<unsigned>(p[0] | (p[1] << 8));
        // The three low bits lost in storage come back as zeros, so white reads as 248 per channel
        // rather than 255.
        const std::uint32_t r = ((v >> 10) & 0x1F) << 3;
        const std::uint32_t g = ((v >> 5) & 0x1F) << 3;
        const std::uint32_t b = (v & 0x1F) << 3;
        return (r << 16) | (g << 8) | b;
    }
    case 24:
    case 32:
        return (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    default:
        return 0;
    }
}

COLORREF CDCDIB::GetPixel(const unsigned char* p) const
{
    if (!p) {
        return 0;
    }
    // The 8-bit case must come before the swap, which would drop the mark in the top byte and move
    // the index into the blue byte.
    if (m_bitCount == 8) {
        return 0x01000000u | p[0];
    }
    return Swap(GetPixelBGR(p));
}

void CDCDIB::SetPixel(int x, int y, COLORREF colour)
{
    // Without this test GetImageAdr could turn an outside place into row or column 0 and the pixel
    // would appear there.
    if (Inside(x, y)) {
        SetPixel(GetImageAdr(x, y), colour);
    }
}

void CDCDIB::SetPixelBGR(int x, int y, std::uint32_t rgb)
{
    if (Inside(x, y)) {
        SetPixelBGR(GetImageAdr(x, y), rgb);
    }
}

COLORREF CDCDIB::GetPixel(int x, int y) const
{
    if (!Inside(x, y)) {
        return 0;
    }
    // The cast is needed because GetImageAdr isn't const; the pixel is only read through the
    // address.
    return GetPixel(const_cast<CDCDIB*>(this)->GetImageAdr(x, y));
}

std::uint32_t CDCDIB::GetPixelBGR(int x, int y) const
{
    if (!Inside(x, y)) {
        return 0;
    }
    return GetPixelBGR(const_cast<CDCDIB*>(this)->GetImageAdr(x, y));
}

// Goes pixel by pixel, so row padding and any bytes between rows of a caller's buffer stay
// untouched. At 8 bits the low byte of the colour is the index written.
void CDCDIB::Fill(COLORREF colour)
{
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            SetPixel(GetImageAdr(x, y), colour);
        }
    }
}

// Only the colour is used: style and width are dropped, and LineTo draws one pixel wide.
void CDCDIB::SelectPen(int, int, COLORREF colour)
{
    m_pen = colour;
}

void CDCDIB::MoveTo(double x, double y)
{
    m_penX = x;
    m_penY = y;
}

// The pen keeps its unrounded place and each end is rounded only for drawing, so rounding errors
// don't build up along a chain of lines.
void CDCDIB::LineTo(double x, double y)
{
    Line(static_cast<int>(std::lround(m_penX)), static_cast<int>(std::lround(m_penY)), static_cast<int>(std::lround(x)),
         static_cast<int>(std::lround(y)), m_pen);
    m_penX = x;
    m_penY = y;
}

void CDCDIB::Line(int x0, int y0, int x1, int y1, COLORREF colour)
{
    // Bresenham; far-away ends are clipped to a margin first so a wild
    // coordinate cannot make the loop long.
    const int limit = 4 * std::max(m_width, m_height) + 16;
    // One end beyond the limit drops the whole line; nothing of it is drawn. For a bitmap of 100
    // by 50 the limit is 416 in each direction.
    if (std::abs(x0) > limit || std::abs(y0) > limit || std::abs(x1) > limit || std::abs(y1) > limit) {
        return;
    }
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        SetPixel(x0, y0, colour);
        if (x0 == x1 && y0 == y1) {
            break;
        }
        // Both tests must see the same error value, so it is doubled once before either changes
        // it. When both pass, the step is diagonal. From (0, 0) to (3, 1) the pixels are (0, 0),
        // (1, 0), (2, 1) and (3, 1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void CDCDIB::Polyline(const CSDPoint* points, int count, COLORREF colour)
{
    // Starting at 1 means that no points or a single point draw nothing. The pen's place and
    // colour are neither used nor changed.
    for (int i = 1; i < count; ++i) {
        Line(static_cast<int>(std::lround(points[i - 1].x)), static_cast<int>(std::lround(points[i - 1].y)),
             static_cast<int>(std::lround(points[i].x)), static_cast<int>(std::lround(points[i].y)), colour);
    }
}

void CDCDIB::Circle(double cx, double cy, double r, COLORREF colour)
{
    // Written as a negation so that a radius that is not a number is refused too.
    if (!(r >= 0.0) || r > 1e5) {
        return;
    }
    // Eight steps per unit of radius exceed the circumference of about 6.28 * r, so neighbouring
    // points lie less than a pixel apart and the outline has no gaps. The minimum of 8 covers tiny
    // circles.
    const int steps = std::max(8, static_cast<int>(r * 8));
    for (int i = 0; i < steps; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / steps;
        SetPixel(static_cast<int>(std::lround(cx + r * std::cos(a))), static_cast<int>(std::lround(cy + r * std::sin(a))),
                 colour);
    }
}

// Fills row by row. Half the chord at distance dy from the centre is sqrt(r * r - dy * dy): with r
// = 5 and dy = 3 it is 4, so the row runs from cx - 4 to cx + 4.
void CDCDIB::CircleFill(double cx, double cy, double r, COLORREF colour)
{
    if (!(r >= 0.0) || r > 1e5) {
        return;
    }
    // Rows here and columns below are cut to the bitmap before GetImageAdr is called, as it would
    // move outside places to 0.
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - r)));
    const int y1 = std::min(m_height - 1, static_cast<int>(std::ceil(cy + r)));
    for (int y = y0; y <= y1; ++y) {
        const double dy = y - cy;
        const double w = r * r - dy * dy;
        // Rounding the row range outwards can add a row beyond the circle, such as row 7 for cy =
        // 10 and r = 2.5; its square root would not be a number.
        if (w < 0.0) {
            continue;
        }
        const double h = std::sqrt(w);
        const int x0 = std::max(0, static_cast<int>(std::ceil(cx - h)));
        const int x1 = std::min(m_width - 1, static_cast<int>(std::floor(cx + h)));
        for (int x = x0; x <= x1; ++x) {
            SetPixel(GetImageAdr(x, y), colour);
        }
    }
}

CDCDIB16::CDCDIB16(int width, int height) : CDCDIB(16, width, height), m_noise(kNoiseSize)
{
    // The engine's noise: small values from a fixed sequence, so a picture
    // is the same every time.
    std::uint32_t s = 0x2545F491u;
    // A xorshift generator, which needs a start value other than zero because zero would only
    // produce zeros. Each entry keeps three bits, 0 to 7, matching the three bits per channel lost
    // at 16 bits.
    for (int& v : m_noise) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = static_cast<int>(s & 7);
    }
}

int CDCDIB::GetDeviceCaps(int index) const
{
    return DeviceCapsOfSize(index, m_width, m_height, m_bitCount);
}

// Unlike the base version, an outside place gives null. The SetPixel and GetPixel forms that take
// an address accept that.
unsigned char* CDCDIB16::GetImageAdr(int x, int y)
{
    return Inside(x, y) ? CDCDIB::GetImageAdr(x, y) : nullptr;
}

// Steps through the table and wraps at its end. The index runs on from pixel to pixel, so the
// value a pixel gets depends on how many were written before it.
int CDCDIB16::Rand8()
{
    m_noiseIndex = (m_noiseIndex + 1) % kNoiseSize;
    return m_noise[static_cast<size_t>(m_noiseIndex)];
}

// Adds noise before cutting a channel to five bits, so that areas keep their average shade. A
// channel of 100 is stored as 12 with noise 0 to 3 and as 13 with 4 to 7. Each channel draws its
// own noise value.
void CDCDIB16::WriteBGR(unsigned char* p, std::uint32_t rgb)
{
    auto field = [this](int channel) {
        const int sum = channel + Rand8();
        // 255 + 7 is 262, and 262 >> 3 is 32, which would spill into the neighbouring field; such
        // sums are held at 31.
        return sum >= 256 ? 31 : (sum >> 3);
    };
    const int r = field(static_cast<int>((rgb >> 16) & 0xFF));
    const int g = field(static_cast<int>((rgb >> 8) & 0xFF));
    const int b = field(static_cast<int>(rgb & 0xFF));
    const unsigned v = static_cast<unsigned>((r << 10) | (g << 5) | b);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

unsigned char* CDCDIB24::GetImageAdr(int x, int y)
{
    return Inside(x, y) ? CDCDIB::GetImageAdr(x, y) : nullptr;
}

unsigned char* CDCDIB32::GetImageAdr(int x, int y)
{
    return Inside(x, y) ? CDCDIB::GetImageAdr(x, y) : nullptr;
}

// Direct access has to end before the base class draws. The other drawing members that start with
// EnableDirectAccess(0) follow the same order.
void CDCDDraw::Fill(COLORREF colour)
{
    EnableDirectAccess(0);
    CDCDIB::Fill(colour);
}

void CDCDDraw::MoveTo(double x, double y)
{
    EnableDirectAccess(0);
    CDCDIB::MoveTo(x, y);
}

void CDCDDraw::LineTo(double x, double y)
{
    EnableDirectAccess(0);
    CDCDIB::LineTo(x, y);
}

void CDCDDraw::Polyline(const CSDPoint* points, int count, COLORREF colour)
{
    EnableDirectAccess(0);
    CDCDIB::Polyline(points, count, colour);
}

void CDCDDraw::CircleFill(double x, double y, double r, COLORREF colour)
{
    EnableDirectAccess(0);
    CDCDIB::CircleFill(x, y, r, colour);
}

// A midpoint circle in whole numbers: it walks one eighth of the outline and mirrors each point
// into the other seven. Centre and radius are rounded first, whereas CDCDIB::Circle rounds each
// point.
void CDCDDraw::Circle(double cx, double cy, double radius, COLORREF colour)
{
    // Pixels outside the surface are left out, so a circle that crosses the
    // edge writes nothing beyond it.
    const int x0 = static_cast<int>(std::lround(cx));
    const int y0 = static_cast<int>(std::lround(cy));
    const int r = static_cast<int>(std::lround(radius));
    if (r < 0 || r > 1000000) {
        return;
    }
    int x = r;
    int y = 0;
    int err = 1 - r;
    while (x >= y) {
        const int pts[8][2] = {{x0 + x, y0 + y}, {x0 + y, y0 + x}, {x0 - y, y0 + x}, {x0 - x, y0 + y},
                               {x0 - x, y0 - y}, {x0 - y, y0 - x}, {x0 + y, y0 - x}, {x0 + x, y0 - y}};
        for (const auto& p : pts) {
            // The base GetImageAdr called below never reports an outside place as null for a valid
            // bitmap, so the test has to be made here.
            if (Inside(p[0], p[1])) {
                SetPixel(CDCDIB::GetImageAdr(p[0], p[1]), colour);
            }
        }
        ++y;
        // err tells whether the next point stays inside the circle: below zero only y moves,
        // otherwise x also steps in. For r = 3 the walk gives (3, 0), (3, 1) and (2, 2), then ends
        // as x drops below y.
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// The window device context of every device.

int CDCWin::GetDeviceCaps(int index) const
{
    switch (index) {
    case kPlanes:
        return 1;
    case kLogPixelsX:
    case kLogPixelsY:
        return 96;
    default:
        return 0;
    }
}

int CDCWin::DeviceCapsOfSize(int index, int width, int height, int bitCount) const
{
    switch (index) {
    case kHorzRes:
        return width;
    case kVertRes:
        return height;
    case kBitsPixel:
        return bitCount;
    case kRasterCaps:
        return bitCount == 8 ? kRcPalette : 0;
    default:
        // The class is named so that an index not handled here can't return to
        // CDCDIB::GetDeviceCaps, which calls this method, and loop for ever.
        return CDCWin::GetDeviceCaps(index);
    }
}

// Like the setters after it, returns the former value so a caller can put it back when done.
COLORREF CDCWin::SetTextColor(COLORREF colour)
{
    return std::exchange(m_textColour, colour);
}

COLORREF CDCWin::SetBkColor(COLORREF colour)
{
    return std::exchange(m_bkColour, colour);
}

int CDCWin::SetBkMode(int mode)
{
    return std::exchange(m_bkMode, mode);
}

UINT CDCWin::SetTextAlign(UINT align)
{
    return std::exchange(m_textAlign, align);
}

int CDCWin::SetPolyFillMode(int mode)
{
    return std::exchange(m_polyFillMode, mode);
}

// Only the pointer is kept, so the palette must live for as long as it is selected.
COmbPalette* CDCWin::SelectPalette(COmbPalette* palette)
{
    return std::exchange(m_selectedPalette, palette);
}

// The pen goes to two places: SelectPen sets what the line functions use, and m_penObject is what
// Rectangle reads.
tagOmbPen CDCWin::SelectObject(const tagOmbPen& pen)
{
    SelectPen(pen.style, pen.width, pen.colour);
    return std::exchange(m_penObject, pen);
}

tagOmbBrush CDCWin::SelectObject(const tagOmbBrush& brush)
{
    return std::exchange(m_brushObject, brush);
}

// Keeps the pointer without copying the font. Null is a possible state, in which GetTextMetricsA
// fails.
const COmbFont* CDCWin::SelectObject(const COmbFont* font)
{
    return std::exchange(m_font, font);
}

// Cuts a box to the device; right and bottom are exclusive. Negative sizes extend the other way,
// so x = 10 with width -4 covers 6 to 9. An empty result is a zero box, which makes the callers'
// loops do nothing. The 64-bit sums keep int inputs from overflowing.
CRect CDCWin::Clip(long long x, long long y, long long width, long long height) const
{
    long long left = x;
    long long top = y;
    long long right = left + width;
    long long bottom = top + height;
    if (right < left) {
        std::swap(left, right);
    }
    if (bottom < top) {
        std::swap(top, bottom);
    }
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min<long long>(right, GetDeviceCaps(kHorzRes));
    bottom = std::min<long long>(bottom, GetDeviceCaps(kVertRes));
    if (right <= left || bottom <= top) {
        return CRect(0, 0, 0, 0);
    }
    return CRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
}

BOOL CDCWin::FillRect(const CRect& rect, COLORREF colour)
{
    const CRect r = Clip(rect.left, rect.top, static_cast<long long>(rect.right) - rect.left,
                         static_cast<long long>(rect.bottom) - rect.top);
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            SetPixel(x, y, colour);
        }
    }
    return TRUE;
}

// With a pen, the border is one pixel wide inside the box, whatever the pen's width. Without one,
// the brush fills the whole box. A pen and a hollow brush together leave the inside as it was.
BOOL CDCWin::Rectangle(int left, int top, int right, int bottom)
{
    // Far beyond any device; the edges below stay within int.
    left = std::clamp(left, -kFarAway, kFarAway);
    top = std::clamp(top, -kFarAway, kFarAway);
    right = std::clamp(right, -kFarAway, kFarAway);
    bottom = std::clamp(bottom, -kFarAway, kFarAway);
    if (right < left) {
        std::swap(left, right);
    }
    if (bottom < top) {
        std::swap(top, bottom);
    }
    const bool pen = m_penObject.style != kPenNull;
    const bool brush = m_brushObject.style != kBrushHollow;
    if (!pen) {
        return brush ? FillRect(CRect(left, top, right, bottom), m_brushObject.colour) : TRUE;
    }
    if (right - left < 1 || bottom - top < 1) {
        return TRUE;
    }
    // The inside must be painted before the border. In a box one pixel wide its right edge lies
    // left of its left edge, Clip turns that round into the border's own column, and the pen then
    // paints over it.
    if (brush) {
        FillRect(CRect(left + 1, top + 1, right - 1, bottom - 1), m_brushObject.colour);
    }
    const COLORREF c = m_penObject.colour;
    FillRect(CRect(left, top, right, top + 1), c);
    FillRect(CRect(left, bottom - 1, right, bottom), c);
    FillRect(CRect(left, top, left + 1, bottom), c);
    FillRect(CRect(right - 1, top, right, bottom), c);
    return TRUE;
}

// Picks a function for the operation first, then applies it to each clipped pixel. A hollow brush
// makes the two pattern operations succeed without drawing; an unknown operation returns FALSE
// with nothing changed.
BOOL CDCWin::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    const bool hollow = m_brushObject.style == kBrushHollow;
    const COLORREF brush = m_brushObject.colour & 0xFFFFFF;
    std::function<COLORREF(COLORREF)> op;
    switch (rop) {
    case kPatCopy:
        if (hollow) {
            return TRUE;
        }
        op = [brush](COLORREF) { return brush; };
        break;
    case kPatInvert:
        if (hollow) {
            return TRUE;
        }
        op = [brush](COLORREF d) { return (brush ^ d) & 0xFFFFFF; };
        break;
    case kDstInvert:
        op = [](COLORREF d) { return ~d & 0xFFFFFF; };
        break;
    case kBlackness:
        op = [](COLORREF) { return COLORREF{0}; };
        break;
    case kWhiteness:
        op = [](COLORREF) { return COLORREF{0xFFFFFF}; };
        break;
    default:
        return FALSE;
    }
    const CRect r = Clip(x, y, width, height);
    for (int py = r.top; py < r.bottom; ++py) {
        for (int px = r.left; px < r.right; ++px) {
            SetPixel(px, py, op(GetPixel(px, py)));
        }
    }
    return TRUE;
}

// Combines source and destination pixels by the chosen operation on their 24 colour bits.
// Operations that need no source are handed on before the source is checked, so it may be null for
// them. Unlike PatBlt, a copy refuses negative sizes.
BOOL CDCWin::BitBlt(int x, int y, int width, int height, const CDCWin* source, int sx, int sy, DWORD rop)
{
    std::function<COLORREF(COLORREF, COLORREF)> op;
    switch (rop) {
    case kSrcCopy:
        op = [](COLORREF s, COLORREF) { return s; };
        break;
    case kSrcPaint:
        op = [](COLORREF s, COLORREF d) { return s | d; };
        break;
    case kSrcAnd:
        op = [](COLORREF s, COLORREF d) { return s & d; };
        break;
    case kSrcInvert:
        op = [](COLORREF s, COLORREF d) { return s ^ d; };
        break;
    default:
        // The operations without a source are PatBlt's.
        return PatBlt(x, y, width, height, rop);
    }
    if (!source || width < 0 || height < 0) {
        return FALSE;
    }
    const CRect r = Clip(x, y, width, height);
    // The source box is read whole first, so a device copied onto itself
    // reads nothing it has already written.
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    const int sourceWidth = source->GetDeviceCaps(kHorzRes);
    const int sourceHeight = source->GetDeviceCaps(kVertRes);
    std::vector<COLORREF> box(static_cast<size_t>(w) * static_cast<size_t>(std::max(h, 0)));
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // The source place moves along with whatever Clip cut off: with x = -5 and sx = 0, the
            // first visible column 0 takes source column 5.
            const long long srcX = static_cast<long long>(sx) + (r.left - x) + i;
            const long long srcY = static_cast<long long>(sy) + (r.top - y) + j;
            // Places outside the source count as black, so kSrcCopy paints them black while
            // kSrcPaint leaves the destination there unchanged.
            const bool inside = srcX >= 0 && srcY >= 0 && srcX < sourceWidth && srcY < sourceHeight;
            box[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)] =
                inside ? source->GetPixel(static_cast<int>(srcX), static_cast<int>(srcY)) & 0xFFFFFF : 0;
        }
    }
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const COLORREF s = box[static_cast<size_t>(j) * static_cast<size_t>(w) + static_cast<size_t>(i)];
            const int px = r.left + i;
            const int py = r.top + j;
            SetPixel(px, py, op(s, GetPixel(px, py) & 0xFFFFFF) & 0xFFFFFF);
        }
    }
    return TRUE;
}

namespace {

// An int of a place, held to the range of an int.
int Saturate(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A negative count means the whole string, and a larger count is cut at the terminating zero. The
// text must therefore be zero-terminated even when a count is given.
int TextLength(const char* text, int count)
{
    const int length = static_cast<int>(std::strlen(text));
    return count < 0 ? length : std::min(count, length);
}

}  // namespace

BOOL CDCWin::TextOutA(int x, int y, const char* text, int count)
{
    if (!text) {
        return FALSE;
    }
    const int n = TextLength(text, count);
    const CSize box = TextExtent(text, n);
    double left = x;
    double top = y;
    // kTaCenter serves as mask and as value, so the masked bits are compared as a whole; testing
    // single bits could mistake one alignment for another. The baseline constant below works the
    // same way.
    if ((m_textAlign & kTaCenter) == kTaCenter) {
        // Halves are kept: a box 15 wide centred on 100 starts at 92.5. TextAt receives that
        // fraction, while the background box is rounded to whole pixels.
        left -= box.cx / 2.0;
    } else if ((m_textAlign & kTaCenter) == kTaRight) {
        left -= box.cx;
    }
    if ((m_textAlign & kTaBaseline) == kTaBaseline) {
        tagOmbTextMetric tm;
        // With no font selected this fails and the text keeps y as its top.
        if (GetTextMetricsA(&tm)) {
            top -= tm.ascent;
        }
    } else if ((m_textAlign & kTaBaseline) == kTaBottom) {
        top -= box.cy;
    }
    // The background has to be painted before the text, or it would cover it.
    if (m_bkMode == kOpaque && box.cx > 0 && box.cy > 0) {
        const long long l = std::llround(left);
        const long long t = std::llround(top);
        FillRect(CRect(Saturate(l), Saturate(t), Saturate(l + box.cx), Saturate(t + box.cy)), m_bkColour);
    }
    TextAt(left, top, text, n);
    return TRUE;
}

// Splits the text into lines, measures them, then either reports the size or draws. Nothing is cut
// to the rectangle, so text larger than it runs over the edges.
int CDCWin::DrawTextA(const char* text, int count, CRect* rect, UINT format)
{
    if (!text || !rect) {
        return 0;
    }
    const std::string all(text, static_cast<size_t>(TextLength(text, count)));
    std::vector<std::string> lines;
    if (format & kDtSingleLine) {
        std::string line;
        for (const char c : all) {
            // Line breaks are removed, not turned into spaces, so "a\nb" becomes "ab".
            if (c != '\r' && c != '\n') {
                line += c;
            }
        }
        lines.push_back(line);
    } else {
        // Each '\n' ends a line and one '\r' before it is dropped. Empty text still gives one
        // empty line, and a final '\n' gives an extra one at the end.
        size_t start = 0;
        for (;;) {
            const size_t end = all.find('\n', start);
            std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    std::vector<CSize> boxes;
    long long width = 0;
    long long height = 0;
    for (const std::string& line : lines) {
        boxes.push_back(TextExtent(line.c_str(), static_cast<int>(line.size())));
        width = std::max<long long>(width, boxes.back().cx);
        height += boxes.back().cy;
    }
    // Measuring only: left and top stay, right and bottom are moved to fit the widest line and the
    // total height, and nothing is drawn.
    if (format & kDtCalcRect) {
        rect->right = Saturate(static_cast<long long>(rect->left) + width);
        rect->bottom = Saturate(static_cast<long long>(rect->top) + height);
        return Saturate(height);
    }
    const long long rl = rect->left;
    const long long rt = rect->top;
    const long long rr = rect->right;
    const long long rb = rect->bottom;
    long long top = rt;
    // Vertical placement applies to single-line text only; several lines start at the top. Bottom
    // takes precedence over centring, just as right does over centre below.
    if (format & kDtSingleLine) {
        if (format & kDtBottom) {
            top = rb - height;
        } else if (format & kDtVCenter) {
            top = rt + (rb - rt - height) / 2;
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        long long left = rl;
        if (format & kDtRight) {
            left = rr - boxes[i].cx;
        } else if (format & kDtCenter) {
            // Each line is centred on its own width: a line of 40 in a rectangle from 0 to 100
            // starts at 30.
            left = rl + (rr - rl - boxes[i].cx) / 2;
        }
        if (m_bkMode == kOpaque && boxes[i].cx > 0 && boxes[i].cy > 0) {
            FillRect(CRect(Saturate(left), Saturate(top), Saturate(left + boxes[i].cx), Saturate(top + boxes[i].cy)),
                     m_bkColour);
        }
        TextAt(static_cast<double>(left), static_cast<double>(top), lines[i].c_str(), static_cast<int>(lines[i].size()));
        top += boxes[i].cy;
    }
    return Saturate(height);
}

BOOL CDCWin::GetTextMetricsA(tagOmbTextMetric* metrics)
{
    if (!metrics || !m_font) {
        return FALSE;
    }
    return TextMetrics(*m_font, *metrics);
}

BOOL CDCWin::TextMetrics(const COmbFont& font, tagOmbTextMetric& metrics) const
{
    // A device that measures no text: the font's size on the device as its
    // height, a fifth of it below the baseline.
    const int height = std::max(LogSize(font.GetSize()), 0);
    metrics.height = height;
    metrics.descent = height / 5;
    // Taken as the remainder so that ascent and descent add up to the height exactly: a height of
    // 16 gives 3 below the baseline and 13 above.
    metrics.ascent = height - metrics.descent;
    metrics.aveCharWidth = height / 2;
    metrics.maxCharWidth = height;
    return TRUE;
}

BOOL CDCWin::AATextCalcRect(const COmbFont& font, const char* text, CRect& rect)
{
    if (!text) {
        return FALSE;
    }
    // The font is selected just for the measurement and the former one, possibly null, is put back
    // before returning. An early return between the two calls would leave the caller's font
    // selected on the device for good.
    const COmbFont* previous = SelectObject(&font);
    const CSize box = TextExtent(text, TextLength(text, -1));
    SelectObject(previous);
    rect.right = rect.left + box.cx;
    rect.bottom = rect.top + box.cy;
    return TRUE;
}

// The base device draws no smoothed text here; FALSE tells the caller that nothing was put on the
// device. AATextRoll answers the same way.
BOOL CDCWin::AAText(const COmbFont&, const char*, int, int, COLORREF)
{
    return FALSE;
}

BOOL CDCWin::AATextRoll(const COmbFont&, const char*, int, int, double, COLORREF)
{
    return FALSE;
}

COLORREF CDCWin::GetPixel(int x, int y, int& red, int& green, int& blue) const
{
    // For an 8-bit bitmap the value is a palette index, so red receives the index while green and
    // blue are 0.
    const COLORREF c = GetPixel(x, y);
    red = Red(c);
    green = Green(c);
    blue = Blue(c);
    return c;
}

std::uint32_t CDCWin::GetPixelBGR(int x, int y) const
{
    return Swap(GetPixel(x, y) & 0xFFFFFF);
}

// Values are masked to a byte, not clamped, so they must already lie between 0 and 255.
void CDCWin::SetPixel(unsigned char* p, int red, int green, int blue)
{
    SetPixel(p, Pack(red, green, blue));
}

// Blends one colour over the box with the rules of ColorAlpha: 254 and above covers fully, 0 and
// below leaves the colours as they are.
BOOL CDCWin::TptPatBlt(int x, int y, int width, int height, COLORREF colour, int alpha)
{
    const CRect r = Clip(x, y, width, height);
    for (int py = r.top; py < r.bottom; ++py) {
        for (int px = r.left; px < r.right; ++px) {
            SetPixel(px, py, ColorAlpha(colour, GetPixel(px, py), alpha));
        }
    }
    return TRUE;
}

int CDCWin::SetFlipMode(int mode)
{
    // Bits other than the two flips are dropped. The mode stays in force for later sprites until
    // it is set again.
    return std::exchange(m_flipMode, mode & (kFlipHorizontal | kFlipVertical));
}

// Draws one sprite texel on one device pixel. The target isn't checked, so callers clip first.
// Flipping mirrors the texel and not the target, which keeps the sprite's box in place: in a
// sprite 8 wide, column 0 reads column 7.
void CDCWin::SpritePixel(int x, int y, const CSprite& sprite, int tx, int ty)
{
    if (m_flipMode & kFlipHorizontal) {
        tx = sprite.GetWidth() - 1 - tx;
    }
    if (m_flipMode & kFlipVertical) {
        ty = sprite.GetHeight() - 1 - ty;
    }
    COLORREF colour = 0;
    int alpha = 0;
    if (sprite.GetPixFormat() == PIXFORMAT_32) {
        const std::uint32_t t = sprite.GetTexel32(tx, ty);
        // A 32-bit texel holds alpha in the top byte and then red, green and blue, so it needs the
        // swap to become a COLORREF. An 8-bit texel holds only alpha and takes the text colour.
        colour = Swap(t & 0xFFFFFF);
        alpha = static_cast<int>(t >> 24);
    } else {
        colour = m_textColour;
        alpha = sprite.GetTexel8(tx, ty);
    }
    if (alpha > 0) {
        SetPixel(x, y, ColorAlpha(colour, GetPixel(x, y), alpha));
    }
}

// Texel places are counted from the unclipped corner, so a sprite partly off the device shows its
// matching part. One wholly outside still returns TRUE.
BOOL CDCWin::DrawSprite(int x, int y, const CSprite& sprite)
{
    if (sprite.IsEmpty()) {
        return FALSE;
    }
    const CRect r = Clip(x, y, sprite.GetWidth(), sprite.GetHeight());
    for (int py = r.top; py < r.bottom; ++py) {
        for (int px = r.left; px < r.right; ++px) {
            SpritePixel(px, py, sprite, px - x, py - y);
        }
    }
    return TRUE;
}

BOOL CDCWin::DrawStretchSprite(int x, int y, int width, int height, const CSprite& sprite)
{
    if (sprite.IsEmpty() || width <= 0 || height <= 0) {
        return FALSE;
    }
    const CRect r = Clip(x, y, width, height);
    const long long sw = sprite.GetWidth();
    const long long sh = sprite.GetHeight();
    for (int py = r.top; py < r.bottom; ++py) {
        // The texel under the pixel's centre.
        const int ty = static_cast<int>(((2LL * (py - y) + 1) * sh) / (2LL * height));
        for (int px = r.left; px < r.right; ++px) {
            const int tx = static_cast<int>(((2LL * (px - x) + 1) * sw) / (2LL * width));
            SpritePixel(px, py, sprite, tx, ty);
        }
    }
    return TRUE;
}

// The window device context's members of the surface: out of direct
// access, then the bitmap's.
CDCDIB& CDCDDraw::Gdi()
{
    EnableDirectAccess(0);
    return *this;
}

void* CDCDDraw::GetDC()
{
    // Naming CDCDIB in the call picks the bitmap's version and keeps it from coming back to this
    // class. The forwarding members below rely on the same form.
    return Gdi().CDCDIB::GetDC();
}

COLORREF CDCDDraw::SetTextColor(COLORREF colour)
{
    return Gdi().CDCDIB::SetTextColor(colour);
}

COLORREF CDCDDraw::SetBkColor(COLORREF colour)
{
    return Gdi().CDCDIB::SetBkColor(colour);
}

int CDCDDraw::SetBkMode(int mode)
{
    return Gdi().CDCDIB::SetBkMode(mode);
}

UINT CDCDDraw::SetTextAlign(UINT align)
{
    return Gdi().CDCDIB::SetTextAlign(align);
}

int CDCDDraw::SetPolyFillMode(int mode)
{
    return Gdi().CDCDIB::SetPolyFillMode(mode);
}

COmbPalette* CDCDDraw::SelectPalette(COmbPalette* palette)
{
    return Gdi().CDCDIB::SelectPalette(palette);
}

tagOmbPen CDCDDraw::SelectObject(const tagOmbPen& pen)
{
    return Gdi().CDCDIB::SelectObject(pen);
}

tagOmbBrush CDCDDraw::SelectObject(const tagOmbBrush& brush)
{
    return Gdi().CDCDIB::SelectObject(brush);
}

const COmbFont* CDCDDraw::SelectObject(const COmbFont* font)
{
    return Gdi().CDCDIB::SelectObject(font);
}

BOOL CDCDDraw::FillRect(const CRect& rect, COLORREF colour)
{
    return Gdi().CDCDIB::FillRect(rect, colour);
}

BOOL CDCDDraw::Rectangle(int left, int top, int right, int bottom)
{
    return Gdi().CDCDIB::Rectangle(left, top, right, bottom);
}

BOOL CDCDDraw::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    return Gdi().CDCDIB::PatBlt(x, y, width, height, rop);
}

BOOL CDCDDraw::BitBlt(int x, int y, int width, int height, const CDCWin* source, int sx, int sy, DWORD rop)
{
    return Gdi().CDCDIB::BitBlt(x, y, width, height, source, sx, sy, rop);
}

BOOL CDCDDraw::TextOutA(int x, int y, const char* text, int count)
{
    return Gdi().CDCDIB::TextOutA(x, y, text, count);
}

int CDCDDraw::DrawTextA(const char* text, int count, CRect* rect, UINT format)
{
    return Gdi().CDCDIB::DrawTextA(text, count, rect, format);
}

BOOL CDCDDraw::GetTextMetricsA(tagOmbTextMetric* metrics)
{
    return Gdi().CDCDIB::GetTextMetricsA(metrics);
}

// A printed page is a 24-bit bitmap in memory. The resolution is held to at least 1, so sizes
// scaled by it don't all collapse to 0.
CDCPrn::CDCPrn(int width, int height, int dotsPerInch, bool monochrome)
    : CDCDIB(24, width, height), m_dpi(std::clamp(dotsPerInch, 1, 100000)), m_monochrome(monochrome)
{
}

int CDCPrn::LogSize(int n) const
{
    // Turns a size in 1/72 inch into dots, rounded to the nearest by adding half of 72: 10 at 300
    // dots per inch is (3000 + 36) / 72 = 42. TextMetrics takes its height from this.
    return static_cast<int>((static_cast<long long>(n) * m_dpi + 36) / 72);
}

int CDCPrn::GetDeviceCaps(int index) const
{
    // Only the resolution differs from a plain bitmap; page size and depth still come from CDCDIB,
    // so Clip works on the page's dots.
    if (index == kLogPixelsX || index == kLogPixelsY) {
        return m_dpi;
    }
    return CDCDIB::GetDeviceCaps(index);
}
