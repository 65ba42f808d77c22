// False colour: a band (low .. high, raw values of the source's plane 0
// level) of the source's brightness stretched over 0 .. 255 and looked up
// in one of six palettes, optionally repeated several times over the band:
//   0 blue, cyan, green, yellow, red
//   1 black, blue, cyan, green, yellow, red, white
//   2 black, dark blue, blue, pale blue, white
//   3 black through dark teal to nearly white
//   4 black through red to a pale peach white
//   5 black through red and yellow to white
// any other palette gives grey.
#pragma once

#include "CImgOperation.h"

class CImgFalseColor : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // The bound image must be a three-plane colour image and src (mono or
    // colour) of its width and height; otherwise, and for a band of no
    // width, nothing changes.
    void Do(double low, double high, int palette, int cycles, COmbImage* src, CRect* area, int progress);

protected:
    // The colour of a band position v (0 .. 255) on the display scale.
    static void GetFalseColor(float value, int palette, int cycles, float* red, float* green, float* blue);
};
