#include "CImgDrawLine.h"

#include <algorithm>
#include <cstdlib>

template <typename F>
void CImgDrawLine::Raster(CPoint from, CPoint to, F plot) const
{
    const long long w = image_.GetWidth();
    const long long h = image_.GetHeight();
    const long long dx = static_cast<long long>(to.x) - from.x;
    const long long dy = static_cast<long long>(to.y) - from.y;
    const bool yMajor = std::llabs(dx) < std::llabs(dy);
    const long long major = yMajor ? std::llabs(dy) : std::llabs(dx);
    const long long minor = yMajor ? std::llabs(dx) : std::llabs(dy);
    const long long majorStart = yMajor ? from.y : from.x;
    const long long minorStart = yMajor ? from.x : from.y;
    const long long majorStep = (yMajor ? dy : dx) < 0 ? -1 : 1;
    const long long minorStep = (yMajor ? dx : dy) < 0 ? -1 : 1;
    const long long majorSize = yMajor ? h : w;
    const long long minorSize = yMajor ? w : h;
    if (major == 0) {
        if (from.x >= 0 && from.x < w && from.y >= 0 && from.y < h) {
            plot(from.x, from.y);
        }
        return;
    }
    // Steps i = 0 .. major whose major coordinate lies in the image.
    long long first = 0;
    long long last = major;
    if (majorStep > 0) {
        first = std::max(first, -majorStart);
        last = std::min(last, majorSize - 1 - majorStart);
    } else {
        first = std::max(first, majorStart - (majorSize - 1));
        last = std::min(last, majorStart);
    }
    if (first > last) {
        return;
    }
    // Bresenham's state after `first` steps: the minor coordinate has moved
    // (2 minor i + major) / (2 major) times, and the error follows from it.
    long long n = (2 * minor * first + major) / (2 * major);
    long long err = 2 * minor * (first + 1) - major - 2 * major * n;
    for (long long i = first; i <= last; ++i) {
        const long long a = majorStart + majorStep * i;
        const long long b = minorStart + minorStep * n;
        if (b >= 0 && b < minorSize) {
            plot(static_cast<int>(yMajor ? b : a), static_cast<int>(yMajor ? a : b));
        }
        if (err < 0) {
            err += 2 * minor;
        } else {
            err += 2 * (minor - major);
            ++n;
        }
    }
}

void CImgDrawLine::Do(CPoint from, CPoint to, COLORREF colour)
{
    if (image_.IsEmpty() || image_.GetBitsPixel() != -32) {
        return;
    }
    if (image_.GetDimension() < 3) {
        DoMono(from, to, colour);
    } else {
        DoColor(from, to, colour);
    }
}

void CImgDrawLine::DoMono(CPoint from, CPoint to, COLORREF colour)
{
    const int r = GetRValue(colour);
    const int g = GetGValue(colour);
    const int b = GetBValue(colour);
    const double grey = (std::max({r, g, b}) + std::min({r, g, b})) / 2.0;
    const float v = static_cast<float>(image_.GetLevelMin(0) + image_.GetLevelRange(0) * grey / 255.0);
    Raster(from, to, [this, v](int x, int y) { DrawPixel(x, y, v); });
}

void CImgDrawLine::DoColor(CPoint from, CPoint to, COLORREF colour)
{
    auto level = [this](int p, int c) {
        return static_cast<float>(image_.GetLevelMin(p) + image_.GetLevelRange(p) * c / 255.0);
    };
    const int planes = image_.GetPlanes();
    const float r = level(0, GetRValue(colour));
    const float g = level(std::min(1, planes - 1), GetGValue(colour));
    const float b = level(std::min(2, planes - 1), GetBValue(colour));
    Raster(from, to, [this, r, g, b](int x, int y) { DrawPixel(x, y, r, g, b); });
}

void CImgDrawLine::DrawPixel(int x, int y, float v)
{
    image_.SetPixelGrayRaw(x, y, v, 0);
}

void CImgDrawLine::DrawPixel(int x, int y, float r, float g, float b)
{
    const float v[3] = {r, g, b};
    for (int p = 0; p < image_.GetPlanes() && p < 3; ++p) {
        image_.SetPixelGrayRaw(x, y, v[p], p);
    }
}
