// A monochrome image from a colour image of the same width and height:
// channel 0, 1, 2 one plane (red, green, blue); 3, 4, 5 a pair of planes
// (green and blue, red and blue, red and green):
//   CImgSeparation  the mean of the pair, its level the mean of theirs;
//   CImgSepatation  the sum of the pair, its level the sum of theirs.
// The bound image must have one plane and the source three; otherwise, and
// for any other channel, nothing changes.
#pragma once

#include "CImgOperation.h"

class CImgSeparation : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(COmbImage* src, int channel, int progress);
};

class CImgSepatation : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(COmbImage* src, int channel, int progress);
};
