// Further filters: background smoothing, a kernel of the caller's, contour
// lines, hot and cool pixel removal and the k-th value over a disc. The
// bound image is the destination; src has its width, height and planes
// (src may be the bound image: it is then read from a copy). Areas and
// progress as every operation. Each returns 1, or 0 with nothing changed
// for a missing or mismatched source or a refused argument.
#pragma once

#include "CImgOperation.h"

class CImgFilterMisc : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Pixels at or below threshold are blended with their disc mean
    // (cells with squared distance <= radius): weight strength, fading to 0
    // over a band just below the threshold, at most 1. Monochrome: plane 0,
    // raw values, a band of 5 % of src's level range of plane 0. Colour:
    // the display brightness of the source pixel against the threshold on
    // the destination's display scale of plane 0, a band of 16 display
    // units, all three planes blended alike. Refuses a negative radius.
    // One progress step per row.
    int BkgSmooth(double threshold, int radius, double strength, COmbImage* src, CRect* area, int progress);

    // The kernel of (2r + 1)^2 weights (row by row), not normalised, on every
    // plane. Refuses a negative r or no weights.
    int Custom(int r, const double* weights, COmbImage* src, CRect* area, int progress);

    // Lines of equal brightness: the source's display brightness cut into
    // levels (at least 2; mode 0 holds them in 0 .. levels), sampled on a
    // 4 x 4 grid about each pixel; each change of level between samples
    // raises the pixel above the destination's level minimum. One progress
    // step per row.
    int ContourFilter(int levels, int mode, COmbImage* src, CRect* area, int progress);

    // A pixel v differing from the median m of its disc (true radius) by a
    // relative amount |m / v - 1| above the limit becomes m: below m when
    // cutCool is set, above m when cutHot is set. A pixel of 0 differs by
    // nothing from a median of 0 and by more than any limit from any other.
    // Refuses a radius that is not finite.
    int NoiseCut(double radius, int cutCool, double coolLimit, int cutHot, double hotLimit, COmbImage* src,
                 CRect* area, int progress);

    // The number of pixels in the disc of that radius (the disc of NoiseCut
    // and MinMaxFilter); 0 for a radius that is not finite.
    static int GetMinMaxFilterNmax(double radius);

    // The k-th smallest value of the disc (0 the minimum, the disc's count
    // - 1 the maximum). Refuses k outside the disc and a radius that is not
    // finite.
    int MinMaxFilter(double radius, int k, COmbImage* src, CRect* area, int progress);
};
