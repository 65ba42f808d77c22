// The bilinear read of the image library's resampler over any plane of
// pixels: the pixel pair and weight along each axis, the arithmetic in
// double, and the inside test of an unrounded read. A plane of another
// value type (16-bit integers, say) whose values equal a float plane's
// reads the same bits: every value converts to double exactly.
#pragma once

#include <cstddef>

namespace img_detail {

// Column (or row) pair and weight of a bilinear read along one axis of n
// pixels. Positions at or beyond the last pixel take the last pixel with
// weight 1 on it; an axis of one pixel reads that pixel only. Negative and
// NaN positions read as 0, so nothing outside the image is touched.
struct BilinearAxis {
    int i0;
    int i1;
    double f;
    bool exact;  // the position is a whole pixel index (no weight)
};

inline BilinearAxis MakeBilinearAxis(double v, int n)
{
    if (!(v > 0.0)) {
        v = 0.0;
    }
    if (n < 2) {
        return BilinearAxis{0, 0, 0.0, v == 0.0};
    }
    if (v >= n - 1) {
        return BilinearAxis{n - 2, n - 1, 1.0, false};
    }
    const int i = static_cast<int>(v);
    return BilinearAxis{i, i + 1, v - i, v == i};
}

// The bilinear value at (x, y) of a width x height plane whose row r is
// rowOf(r) (anything indexed by the column).
template <typename RowOf>
inline double BilinearAt(RowOf rowOf, int width, int height, double x, double y)
{
    const BilinearAxis ax = MakeBilinearAxis(x, width);
    const BilinearAxis ay = MakeBilinearAxis(y, height);
    const auto r0 = rowOf(ay.i0);
    if (ax.exact && ay.exact) {
        return r0[ax.i0];
    }
    const auto r1 = rowOf(ay.i1);
    const double fx = ax.f;
    const double fy = ay.f;
    return (r0[ax.i1] * fx + r0[ax.i0] * (1.0 - fx)) * (1.0 - fy) + (r1[ax.i1] * fx + r1[ax.i0] * (1.0 - fx)) * fy;
}

// Whether an unrounded read at (sx, sy) lies inside a width x height plane.
inline bool BilinearInside(double sx, double sy, int width, int height)
{
    return sx >= 0.0 && sx < width && sy >= 0.0 && sy < height;
}

}  // namespace img_detail
