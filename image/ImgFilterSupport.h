// Checks and row loops shared by the sharpen and special filters.
#pragma once

#include "CFilterKernel.h"
#include "COmbImage.h"
#include "CImgOperation.h"

#include <cmath>

namespace img_detail {

// Radii beyond this make kernels too large to hold.
constexpr double kMaxFilterRadius = 2048.0;

inline bool FiniteValues(const double* v, int n)
{
    if (!v) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

inline bool UsableRadius(double r)
{
    return std::isfinite(r) && std::fabs(r) <= kMaxFilterRadius;
}

// Runs rowFn (window, destination row, y) over the rows of the area in
// plane p with a window of radius r on src, one progress step per row.
template <typename RowFn>
void EachWindowRow(COmbImage& dst, const COmbImage& src, const ImgArea& a, int p, int r, RowFn rowFn)
{
    CLineWindow window;
    for (int y = a.top; y < a.bottom; ++y) {
        window.Set(&src, r, y, p);
        rowFn(window, dst.GetPixelAdr(0, y, p), y);
        dst.ShowProgress(1);
    }
}

}  // namespace img_detail

namespace img_detail {

// Bilinear value of a w x h plane at (u, v) with 0 <= u <= w - 1 and
// 0 <= v <= h - 1: whole-number positions read their pixel; at the last
// column (row) the pair before it is mixed with weight 1 on the last. An
// axis of one pixel reads that pixel.
inline double EdgeBilinear(const float* plane, int w, int h, double u, double v)
{
    auto axis = [](double t, int n, int& i, double& f) {
        if (n < 2) {
            i = 0;
            f = 0.0;
            return;
        }
        if (t >= n - 1) {
            i = n - 2;
            f = 1.0;
            return;
        }
        i = static_cast<int>(t);
        f = t - i;
    };
    int ix = 0;
    int iy = 0;
    double fx = 0.0;
    double fy = 0.0;
    axis(u, w, ix, fx);
    axis(v, h, iy, fy);
    const float* r0 = plane + static_cast<std::size_t>(iy) * w;
    if (fx == 0.0 && fy == 0.0) {
        return r0[ix];
    }
    const float* r1 = h < 2 ? r0 : r0 + w;
    const int ix1 = w < 2 ? ix : ix + 1;
    return (r0[ix] * (1.0 - fx) + r0[ix1] * fx) * (1.0 - fy) + (r1[ix] * (1.0 - fx) + r1[ix1] * fx) * fy;
}

}  // namespace img_detail
