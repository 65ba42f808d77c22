// Bilinear samples of one image row without rotation or scale: the values
// and the inside test of COmbImage's resampler (shift only), with the row
// taps worked out once per row instead of once per pixel.
#pragma once

#include "COmbImage.h"
#include "ImgBilinear.h"

namespace img_detail {

// For the destination columns x0 <= x < x1 of destination row `row`: the
// raw bilinear value of `plane` of image at (x - dx, row - dy), unrounded,
// and inside[x] = 1, or inside[x] = 0 (value 0) where that position lies
// outside the image. values and inside are indexed by x.
inline void SampleShiftedRow(const COmbImage& image, int plane, int row, double dx, double dy, int x0, int x1,
                             double* values, unsigned char* inside)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    const double sy = row - dy;
    if (!(sy >= 0.0 && sy < h)) {
        for (int x = x0; x < x1; ++x) {
            values[x] = 0.0;
            inside[x] = 0;
        }
        return;
    }
    const BilinearAxis ty = MakeBilinearAxis(sy, h);
    const float* r0 = image.GetPixelAdr(0, ty.i0, plane);
    const float* r1 = image.GetPixelAdr(0, ty.i1, plane);
    const double fy = ty.f;
    for (int x = x0; x < x1; ++x) {
        const double sx = x - dx;
        if (!(sx >= 0.0 && sx < w)) {
            values[x] = 0.0;
            inside[x] = 0;
            continue;
        }
        const BilinearAxis tx = MakeBilinearAxis(sx, w);
        if (tx.exact && ty.exact) {
            values[x] = r0[tx.i0];
        } else {
            const double fx = tx.f;
            values[x] =
                (r0[tx.i1] * fx + r0[tx.i0] * (1.0 - fx)) * (1.0 - fy) + (r1[tx.i1] * fx + r1[tx.i0] * (1.0 - fx)) * fy;
        }
        inside[x] = 1;
    }
}

}  // namespace img_detail
