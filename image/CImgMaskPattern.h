// Masks of the faint parts of an image (1 keep, 0 blank) and blanking of an
// image through such a mask placed with a shift and a rotation.
#pragma once

#include "CImgOperation.h"

class CImgMaskPattern : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Every value of every plane becomes 1 when it is at or below the
    // threshold, else 0.
    void Make(double threshold, int progress);
    // Every pixel of every plane becomes 0 where the mask, sampled
    // bilinearly at the pixel through the shift (dx, dy) and the rotation
    // by angle degrees about the mask's reference centre, is exactly 0;
    // positions outside the mask sample 0. mask may be the bound image.
    void Do(COmbImage* mask, double dx, double dy, double angle, int progress);
};
