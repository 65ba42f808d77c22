// Mosaic of two images into the bound image (which already has the size of
// the result): src1 placed at a whole-pixel offset (ox, oy), src2 at the
// further offset (ox + dx, oy + dy) and turned by angle degrees about its
// reference centre, both read bilinear. Per pixel:
//   blend         the mean of the two, whatever covers the pixel;
//   otherwise     src1 where src2 does not cover the pixel, src2 where src1
//                 does not, else by mode:
//     0 src2; 1 src1 where src2 matches the key colour within a tolerance,
//     else src2; 2 the brighter, 3 the darker (ties: src1 on a mono image,
//     src2 on a colour one); any other mode src1.
// With displayScale the rule works on display values and the result goes
// back through the bound image's levels; the key is then a raw value of
// the bound image's levels and the tolerance one display step. Otherwise
// raw values, with a tolerance of the plane-0 level range / 256.
// Outside its image src2 gives fill[0] on the display scale and 0 on raw
// values; src1 gives fill[0] on the display scale of a mono image, else 0.
// The bound image must be a float image of one or three planes and the
// sources float images; otherwise nothing happens.
#pragma once

#include "CImgOperation.h"

class CImgMosic : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // key: three values (one for a mono image); fill: element 0 is used.
    // Either may be null (0).
    void Do(COmbImage* src1, int ox, int oy, COmbImage* src2, double dx, double dy, double angle, int mode,
            float* const key, float* const fill, int displayScale, int blend, CRect* area, int progress);
};
