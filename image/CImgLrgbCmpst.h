// Colour image from a luminance image and a colour image, each read
// through its own shift and rotation (the colour image also through a
// scale) about its reference centre.
#pragma once

#include "CImgOperation.h"

class CImgLrgbCmpst : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // simple set: each plane the mean of the two display values; otherwise
    // the lightness L* of the luminance with the a* and b* of the colour.
    // All three planes take the luminance's plane-0 level.
    void DoLrgb(COmbImage* lum, double ldx, double ldy, double langle, COmbImage* col, double cdx, double cdy,
                double cangle, double scale, CRect* area, int simple, int progress);
    // lum an L* plane image, col an a*b* plane image (COmbImage::MakeLPlane,
    // MakeAbPlane): the colour (L, a, b) of every pixel.
    void DoLab(COmbImage* lum, double ldx, double ldy, double langle, COmbImage* col, double cdx, double cdy,
               double cangle, double scale, CRect* area, int progress);
};
