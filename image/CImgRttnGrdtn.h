// Rotational gradient (the Larson-Sekanina form): each pixel compared with
// the pixels at the same distance from a centre turned by +angle and
// -angle degrees: v + (2 v - A - B) / k, or 2 v - A - B for k = 0. Samples
// outside the source count as 0. src has the bound image's size and planes
// and is read from a copy when it is the bound image; otherwise nothing
// changes.
#pragma once

#include "CImgOperation.h"

class CImgRttnGrdtn : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(double angle, double k, double cx, double cy, COmbImage* src, CRect* area, int progress);

protected:
    ImgArea CalcRect(CRect* area) const { return ClampArea(image_, area); }
};
