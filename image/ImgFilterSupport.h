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
