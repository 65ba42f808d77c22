#include "COmbImage.h"
#include "ImgBilinear.h"

#include <algorithm>
#include <cstring>

namespace {

// Rounded index of the nearest-neighbour read, kept inside [0, n - 1].
inline int NearestIndex(double v, int n)
{
    const int i = static_cast<int>(v + 0.5);
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

inline double BilinearAt(const float* plane, int width, int height, double x, double y)
{
    return img_detail::BilinearAt([plane, width](int r) { return plane + static_cast<std::size_t>(r) * width; }, width,
                                  height, x, y);
}

// Source position of the resampler for the destination pixel (x, y). The
// reference centre is the pivot of a rotation or a scale, whether it is set
// or not: an unset centre (-1, -1) is a pivot like any other, so a scale
// acts the same with and without a rotation. The plain shift alone does
// not use the centre.
inline void SourceOf(const CfPoint& centre, int x, int y, double dx, double dy, double sine, double cosine,
                     double scale, double& sx, double& sy)
{
    const bool noRotation = cosine == 1.0 && sine == 0.0;
    if (noRotation && scale == 1.0) {
        sx = x - dx;
        sy = y - dy;
        return;
    }
    const double cx = centre.fx;
    const double cy = centre.fy;
    if (noRotation) {
        sx = (x - cx - dx) * scale + cx;
        sy = (y - cy - dy) * scale + cy;
        return;
    }
    const double u = x - cx - dx;
    const double w = cy - y + dy;
    sx = (u * cosine - w * sine) * scale + cx;
    sy = cy - (u * sine + w * cosine) * scale;
}

}  // namespace

double COmbImage::Bilinear(const float* plane, int width, int height, double x, double y)
{
    return BilinearAt(plane, width, height, x, y);
}

namespace {

inline void Report(int* outside, double* sourceX, double* sourceY, double sx, double sy)
{
    if (outside) {
        *outside = 0;
    }
    if (sourceX) {
        *sourceX = sx;
    }
    if (sourceY) {
        *sourceY = sy;
    }
}

inline bool InsideUnrounded(double sx, double sy, int width, int height)
{
    return img_detail::BilinearInside(sx, sy, width, height);
}

// The rounded index (sx + 0.5 truncated toward zero) lies in [0, n).
inline bool InsideRounded(double sx, double sy, int width, int height)
{
    const double tx = sx + 0.5;
    const double ty = sy + 0.5;
    return tx > -1.0 && tx < width && ty > -1.0 && ty < height;
}

}  // namespace

float COmbImage::GetPixelGray256f(int x, int y, double dx, double dy, double sine, double cosine, double scale,
                                  int plane, double outsideValue, int nearest, int* outside, double* sourceX,
                                  double* sourceY) const
{
    double sx = 0.0;
    double sy = 0.0;
    SourceOf(stdCtr, x, y, dx, dy, sine, cosine, scale, sx, sy);
    Report(outside, sourceX, sourceY, sx, sy);
    const int width = GetWidth();
    const int height = GetHeight();
    if (!InsideUnrounded(sx, sy, width, height)) {
        if (outside) {
            *outside = 1;
        }
        return static_cast<float>(outsideValue);
    }
    const bool colour = IsColor() != FALSE;
    if (!colour || plane < -1 || plane >= GetPlanes()) {
        plane = 0;
    }
    auto sample = [&](int p) -> double {
        const float* base = GetPixelAdr(0, 0, p);
        if (nearest) {
            return base[static_cast<std::size_t>(NearestIndex(sy, height)) * width + NearestIndex(sx, width)];
        }
        return BilinearAt(base, width, height, sx, sy);
    };
    if (plane >= 0) {
        return static_cast<float>(To256(sample(plane), plane));
    }
    return static_cast<float>(CalcBright(To256(sample(0), 0), To256(sample(1), 1), To256(sample(2), 2)));
}

float COmbImage::GetPixelGrayRaw(int x, int y, double dx, double dy, double sine, double cosine, double scale,
                                 int plane, double outsideValue, int nearest, int* outside, double* sourceX,
                                 double* sourceY) const
{
    double sx = 0.0;
    double sy = 0.0;
    SourceOf(stdCtr, x, y, dx, dy, sine, cosine, scale, sx, sy);
    Report(outside, sourceX, sourceY, sx, sy);
    const int width = GetWidth();
    const int height = GetHeight();
    const bool inside = nearest ? InsideRounded(sx, sy, width, height) : InsideUnrounded(sx, sy, width, height);
    if (!inside) {
        if (outside) {
            *outside = 1;
        }
        return static_cast<float>(outsideValue);
    }
    const bool colour = IsColor() != FALSE;
    if (!colour || plane < -1 || plane >= GetPlanes()) {
        plane = 0;
    }
    auto sample = [&](int p) -> double {
        const float* base = GetPixelAdr(0, 0, p);
        if (nearest) {
            return base[static_cast<std::size_t>(NearestIndex(sy, height)) * width + NearestIndex(sx, width)];
        }
        return BilinearAt(base, width, height, sx, sy);
    };
    if (plane >= 0) {
        return static_cast<float>(sample(plane));
    }
    return static_cast<float>(CalcBright(sample(0), sample(1), sample(2)));
}

void COmbImage::GetPixelRgb256f(int x, int y, double dx, double dy, double sine, double cosine, double scale,
                                double* red, double* green, double* blue, double outsideValue, int* outside,
                                double* sourceX, double* sourceY) const
{
    double sx = 0.0;
    double sy = 0.0;
    SourceOf(stdCtr, x, y, dx, dy, sine, cosine, scale, sx, sy);
    Report(outside, sourceX, sourceY, sx, sy);
    const int width = GetWidth();
    const int height = GetHeight();
    double rgb[3] = {outsideValue, outsideValue, outsideValue};
    if (!InsideUnrounded(sx, sy, width, height)) {
        if (outside) {
            *outside = 1;
        }
    } else if (!IsColor()) {
        rgb[0] = rgb[1] = rgb[2] = To256(BilinearAt(GetPixelAdr(0, 0, 0), width, height, sx, sy), 0);
    } else {
        for (int p = 0; p < 3; ++p) {
            rgb[p] = To256(BilinearAt(GetPixelAdr(0, 0, p), width, height, sx, sy), p);
        }
    }
    if (red) {
        *red = rgb[0];
    }
    if (green) {
        *green = rgb[1];
    }
    if (blue) {
        *blue = rgb[2];
    }
}

void COmbImage::GetPixelRgbRaw(int x, int y, double dx, double dy, double sine, double cosine, double scale,
                               double* red, double* green, double* blue, double outsideValue, int* outside,
                               double* sourceX, double* sourceY) const
{
    double sx = 0.0;
    double sy = 0.0;
    SourceOf(stdCtr, x, y, dx, dy, sine, cosine, scale, sx, sy);
    Report(outside, sourceX, sourceY, sx, sy);
    const int width = GetWidth();
    const int height = GetHeight();
    double rgb[3] = {outsideValue, outsideValue, outsideValue};
    if (!InsideUnrounded(sx, sy, width, height)) {
        if (outside) {
            *outside = 1;
        }
    } else if (!IsColor()) {
        rgb[0] = rgb[1] = rgb[2] = BilinearAt(GetPixelAdr(0, 0, 0), width, height, sx, sy);
    } else {
        for (int p = 0; p < 3; ++p) {
            rgb[p] = BilinearAt(GetPixelAdr(0, 0, p), width, height, sx, sy);
        }
    }
    if (red) {
        *red = rgb[0];
    }
    if (green) {
        *green = rgb[1];
    }
    if (blue) {
        *blue = rgb[2];
    }
}

void COmbImage::PixelBlt(int x, int y, int w, int h, COmbImage* src, int sx, int sy, int toLevel)
{
    if (!src || src->GetPlanes() != GetPlanes() || IsEmpty() || src->IsEmpty()) {
        return;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    const int srcWidth = src->GetWidth();
    const int srcHeight = src->GetHeight();
    x = std::clamp(x, 0, width);
    y = std::clamp(y, 0, height);
    sx = std::clamp(sx, 0, srcWidth);
    sy = std::clamp(sy, 0, srcHeight);
    const int rows = std::min(srcHeight - sy, std::max(std::min(std::max(h, 0), height - y), 0));
    const int cols = std::min(std::max(std::min(width - x, std::max(w, 0)), 0), srcWidth - sx);
    if (rows <= 0 || cols <= 0) {
        return;
    }
    // Within one image the rows are taken in an order that reads each
    // before it is overwritten.
    const bool upward = src == this && sy < y;
    for (int p = 0; p < GetPlanes(); ++p) {
        for (int i = 0; i < rows; ++i) {
            const int r = upward ? rows - 1 - i : i;
            const float* in = src->GetPixelAdr(sx, sy + r, p);
            float* out = GetPixelAdr(x, y + r, p);
            if (!toLevel) {
                std::memmove(out, in, static_cast<std::size_t>(cols) * sizeof(float));
            } else if (out <= in) {
                for (int c = 0; c < cols; ++c) {
                    out[c] = ToRaw(src->To256(in[c], p), p);
                }
            } else {
                for (int c = cols - 1; c >= 0; --c) {
                    out[c] = ToRaw(src->To256(in[c], p), p);
                }
            }
        }
    }
}

void COmbImage::LiftUp(int n)
{
    const int height = GetHeight();
    if (n <= 0 || n >= height || IsEmpty()) {
        return;
    }
    const std::size_t rowFloats = static_cast<std::size_t>(GetWidth());
    for (int p = 0; p < GetPlanes(); ++p) {
        float* top = GetPixelAdr(0, 0, p);
        std::memmove(top, top + rowFloats * n, rowFloats * (height - n) * sizeof(float));
    }
}
