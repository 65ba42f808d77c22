#include "OmbDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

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

COLORREF Pack(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// 0x00BBGGRR <-> 0x00RRGGBB.
std::uint32_t Swap(std::uint32_t c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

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
    const std::uint32_t carries = (((p ^ q) & 0xFEFEFEu) + ((p & q) << 1)) & 0x1010100u;
    return ((p + q - carries) | (((carries >> 8) + 0x7F7F7Fu) ^ 0x7F7F7Fu)) & 0xFFFFFFu;
}

COLORREF CDCWin::ColorAdd(COLORREF a, int red, int green, int blue)
{
    return ColorAdd(a, Pack(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)));
}

COLORREF CDCWin::ColorMul(COLORREF a, COLORREF b)
{
    return Pack((Red(a) * Red(b)) >> 8, (Green(a) * Green(b)) >> 8, (Blue(a) * Blue(b)) >> 8);
}

COLORREF CDCWin::ColorMul(COLORREF a, int red, int green, int blue)
{
    return ColorMul(a, Pack(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)));
}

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

COLORREF CDCWin::ColorAlpha(COLORREF first, COLORREF second, int alpha)
{
    if (alpha >= 254) {
        return first & 0xFFFFFF;
    }
    if (alpha <= 0) {
        return second & 0xFFFFFF;
    }
    auto mix = [alpha](int f, int s) { return (f * alpha + s * (255 - alpha)) >> 8; };
    return Pack(mix(Red(first), Red(second)), mix(Green(first), Green(second)), mix(Blue(first), Blue(second)));
}

COLORREF CDCWin::ColorBrighter(COLORREF first, COLORREF second)
{
    const int a = Red(first) + Green(first) + Blue(first);
    const int b = Red(second) + Green(second) + Blue(second);
    return (a > b ? first : second) & 0xFFFFFF;
}

COLORREF CDCWin::ColorBrighterRGB(COLORREF first, COLORREF second)
{
    return Pack(std::max(Red(first), Red(second)), std::max(Green(first), Green(second)),
                std::max(Blue(first), Blue(second)));
}

int CDCWin::AATextGetBufferPixel(int x, int y) const
{
    auto at = [this](int cx, int cy) {
        return static_cast<std::uint32_t>(m_aaText[cy & (kAATextRows - 1)][cx & (kAATextColumns - 1)]);
    };
    return static_cast<int>(Bilinear(at, x, y, 1));
}

// ---------------------------------------------------------------------------
// Textures and sprites

CTexelImage::CTexelImage(int width, int height, PIXFORMAT format)
{
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536 || format == PIXFORMAT_NONE) {
        return;
    }
    m_width = width;
    m_height = height;
    m_format = format;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (format == PIXFORMAT_8) {
        m_data8.assign(n, 0);
    } else {
        m_data32.assign(n, 0);
    }
}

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

std::uint8_t CTexelImage::Raw8(int x, int y) const
{
    return m_format == PIXFORMAT_8 ? m_data8[static_cast<size_t>(y) * m_width + x] : 0;
}

std::uint32_t CTexelImage::Raw32(int x, int y) const
{
    return m_format == PIXFORMAT_32 ? m_data32[static_cast<size_t>(y) * m_width + x] : 0;
}

CTexture::CTexture(int width, int height, PIXFORMAT format)
    : CTexelImage(PowerOfTwo(width) && PowerOfTwo(height) ? width : 0, PowerOfTwo(width) && PowerOfTwo(height) ? height : 0,
                  format)
{
}

std::uint8_t CTexture::GetTexel8(int x, int y) const
{
    return IsEmpty() ? 0 : Raw8(x & (m_width - 1), y & (m_height - 1));
}

std::uint32_t CTexture::GetTexel32(int x, int y) const
{
    return IsEmpty() ? 0 : Raw32(x & (m_width - 1), y & (m_height - 1));
}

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

std::uint32_t CTexture::GetTexelFxp32X_BiLinear(int x, int y) const
{
    return Bilinear([this](int u, int v) { return GetTexel32(u, v); }, x, y, 3);
}

std::uint32_t CTexture::GetTexelFxp32A_BiLinear(int x, int y) const
{
    return Bilinear([this](int u, int v) { return GetTexel32(u, v); }, x, y, 4);
}

std::uint8_t CSprite::GetTexel8(int x, int y) const
{
    return (IsEmpty() || x < 0 || y < 0 || x >= m_width || y >= m_height) ? 0 : Raw8(x, y);
}

std::uint32_t CSprite::GetTexel32(int x, int y) const
{
    return (IsEmpty() || x < 0 || y < 0 || x >= m_width || y >= m_height) ? 0 : Raw32(x, y);
}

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
    if ((bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) || width <= 0 || height <= 0 ||
        width > 32768 || height > 32768) {
        return;
    }
    m_bitCount = bitCount;
    m_width = width;
    m_height = height;
    m_bytesPerRow = ((width * bitCount / 8) + 3) & ~3;
    m_own.assign(static_cast<size_t>(m_bytesPerRow) * static_cast<size_t>(height), 0);
    m_pixels = m_own.data();
}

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
    if (x < 0 || x >= m_width) {
        x = 0;
    }
    if (y < 0 || y >= m_height) {
        y = 0;
    }
    return m_pixels + static_cast<size_t>(y) * m_bytesPerRow + static_cast<size_t>(x) * (m_bitCount / 8);
}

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

void CDCDIB::SetPixelBGR(unsigned char* p, std::uint32_t rgb)
{
    if (p) {
        WriteBGR(p, rgb & 0xFFFFFF);
    }
}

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

void CDCDIB::SetPixel(unsigned char* p, int red, int green, int blue)
{
    SetPixel(p, Pack(red, green, blue));
}

std::uint32_t CDCDIB::GetPixelBGR(const unsigned char* p) const
{
    if (!p) {
        return 0;
    }
    switch (m_bitCount) {
    case 8:
        return 0x01000000u | p[0];
    case 16: {
        const unsigned v = static_cast<unsigned>(p[0] | (p[1] << 8));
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
    if (m_bitCount == 8) {
        return 0x01000000u | p[0];
    }
    return Swap(GetPixelBGR(p));
}

void CDCDIB::SetPixel(int x, int y, COLORREF colour)
{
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
    return GetPixel(const_cast<CDCDIB*>(this)->GetImageAdr(x, y));
}

std::uint32_t CDCDIB::GetPixelBGR(int x, int y) const
{
    if (!Inside(x, y)) {
        return 0;
    }
    return GetPixelBGR(const_cast<CDCDIB*>(this)->GetImageAdr(x, y));
}

void CDCDIB::Fill(COLORREF colour)
{
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            SetPixel(GetImageAdr(x, y), colour);
        }
    }
}

void CDCDIB::SelectPen(int, int, COLORREF colour)
{
    m_pen = colour;
}

void CDCDIB::MoveTo(double x, double y)
{
    m_penX = x;
    m_penY = y;
}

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
    for (int i = 1; i < count; ++i) {
        Line(static_cast<int>(std::lround(points[i - 1].x)), static_cast<int>(std::lround(points[i - 1].y)),
             static_cast<int>(std::lround(points[i].x)), static_cast<int>(std::lround(points[i].y)), colour);
    }
}

void CDCDIB::Circle(double cx, double cy, double r, COLORREF colour)
{
    if (!(r >= 0.0) || r > 1e5) {
        return;
    }
    const int steps = std::max(8, static_cast<int>(r * 8));
    for (int i = 0; i < steps; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / steps;
        SetPixel(static_cast<int>(std::lround(cx + r * std::cos(a))), static_cast<int>(std::lround(cy + r * std::sin(a))),
                 colour);
    }
}

void CDCDIB::CircleFill(double cx, double cy, double r, COLORREF colour)
{
    if (!(r >= 0.0) || r > 1e5) {
        return;
    }
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - r)));
    const int y1 = std::min(m_height - 1, static_cast<int>(std::ceil(cy + r)));
    for (int y = y0; y <= y1; ++y) {
        const double dy = y - cy;
        const double w = r * r - dy * dy;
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
    for (int& v : m_noise) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = static_cast<int>(s & 7);
    }
}

unsigned char* CDCDIB16::GetImageAdr(int x, int y)
{
    return Inside(x, y) ? CDCDIB::GetImageAdr(x, y) : nullptr;
}

int CDCDIB16::Rand8()
{
    m_noiseIndex = (m_noiseIndex + 1) % kNoiseSize;
    return m_noise[static_cast<size_t>(m_noiseIndex)];
}

void CDCDIB16::WriteBGR(unsigned char* p, std::uint32_t rgb)
{
    auto field = [this](int channel) {
        const int sum = channel + Rand8();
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
            if (Inside(p[0], p[1])) {
                SetPixel(CDCDIB::GetImageAdr(p[0], p[1]), colour);
            }
        }
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}
