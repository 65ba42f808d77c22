// The offset at which a reference image lies best on the bound image, by
// least squares over the overlapping pixels: a coarse grid of even steps,
// the eight integer neighbours of its best offset, and on request two
// finer grids (steps of 0.3 and 0.1 pixel) read through bilinear
// interpolation.
//
// An offset (dx, dy) means that pixel (x, y) of the bound image lies on
// position (x - dx, y - dy) of the reference. The brightness ratios (one
// per plane used) scale the reference to the bound image.
#pragma once

#include "CImgOperation.h"

class CImgMatching : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // The mismatch that means "no overlap": the largest float.
    static constexpr double kNoOverlap = 3.402823466e38;

    // Searches from the offset in dx, dy: the coarse grid covers the
    // offsets within range / 2 of it in steps of 2. With subPixel the finer
    // grids follow. Writes the best offset back and returns 1; returns 0
    // with dx, dy unchanged when no offset overlaps, an image is missing,
    // empty or not a float image, or the start offset is not finite.
    // Progress (text 6152): range^2 / 4 + 9 steps, 288 more with subPixel.
    int Do(COmbImage* ref, double* dx, double* dy, int range, int subPixel, int progress);

    // Mean of (a - b ratio[p])^2 over the overlap and the planes both
    // images have (a this image's pixel, b the reference's, the ratio taken
    // as a 32-bit float); kNoOverlap when nothing overlaps.
    double CalcValue(COmbImage* ref, int dx, int dy, double ratio[]);
    // The same at a fractional offset: the reference is read bilinearly at
    // (x - dx, y - dy); a whole-number position reads its pixel.
    double CalcValue(COmbImage* ref, double dx, double dy, double ratio[]);

    // ratio[p] := the raw average of plane p of this image (as a float)
    // over that of the reference, for plane 0 and, when both images are
    // colour images, planes 1 and 2. A reference average of 0 (or a ratio
    // that is not a finite number) gives the ratio 1.
    void CalcRatio(COmbImage* ref, double ratio[3]);
};
