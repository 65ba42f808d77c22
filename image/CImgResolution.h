// The bound image resampled to a new width and height.
#pragma once

#include "CImgOperation.h"

class CImgResolution : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // The bound image (of src's width, height and planes; src may be the
    // bound image) becomes width x height. Destination pixel (i, j) samples
    // the source bilinearly at (i W / width, j H / height), anchored at the
    // top-left corner; positions at or beyond the last column or row take
    // that column or row. The reference points are cleared. Progress one
    // step per row of every plane. Returns 1, or 0 with nothing changed for
    // a size below 1, a missing or mismatched source or a failed resize.
    int ByLinear(COmbImage* src, int width, int height, int progress);
    int Do(COmbImage* src, int width, int height, int progress) { return ByLinear(src, width, height, progress); }

    // The same through the cubic convolution kernel (a = -1) over taps at
    // offsets -1 .. 2 from the scaled position itself, each tap a bilinear
    // sample of the source with positions mirrored at the edges. Since only
    // the tap at offset 0 has weight, the result is the bilinear sample up
    // to rounding.
    int ByCubic(COmbImage* src, int width, int height, int progress);
};
