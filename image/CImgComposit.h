// Composite of two images into the bound image: the first source read in
// place, the second read through a shift and a rotation about its
// reference centre, combined pixel by pixel in one of ten modes:
//   0 mean, 1 sum, 2 weighted blend, 3 difference (optionally no negative),
//   4 product, 5 quotient, 6 absolute difference, 7 maximum, 8 minimum,
//   9 the smaller of the first and the weighted second value, refined by
//     brightness tests on both neighbourhoods (Abr);
// any other mode carries the first source over (on the display scale).
//
// With the display flag the values are display values of each image's
// level and the result goes back through the bound image's level;
// otherwise raw values are combined. The first source must be at least as
// large as the bound image (a smaller one leaves it unchanged); a colour
// destination reads a mono first source's plane for every plane. Where the
// second source lies outside its image it gives GetOutsideValue on the
// display scale and 0 on raw values. Either source may be the bound image
// itself.
#pragma once

#include "CImgOperation.h"

class CImgComposit : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // textId -1 stands for "コンポジット処理中...".
    void Do(COmbImage* src1, COmbImage* src2, double dx, double dy, double angle, int mode, double weight,
            int display, int clamp, double threshold, int radius, CRect* area, int progress, int textId);
    void Do(COmbImage* src1, COmbImage* src2, double dx, double dy, double angle, int mode, int display)
    {
        Do(src1, src2, dx, dy, angle, mode, 0.5, display, 0, 0.95, 0, nullptr, 0, -1);
    }
    // Mode 9 whatever the mode argument says.
    void Abr(COmbImage* src1, COmbImage* src2, double dx, double dy, double angle, int mode, double weight,
             int display, int clamp, double threshold, int radius, CRect* area, int progress, int textId);

private:
    // The second source's value outside its image on the display scale.
    static float GetOutsideValue(int mode) { return (mode == 4 || mode == 5) ? 255.0f : 0.0f; }
};
