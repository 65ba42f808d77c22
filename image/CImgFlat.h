// Vignetting correction and globe expansion.
//   CImgFlat       radial fall-off about a centre: v * c / (k r^2 + c)
//                  (255 where the divisor is 0 or below); or a ramp along
//                  the line p1 -> p2 removed with slope k, keeping the
//                  pixels whose projection equals the mean row of the two
//                  points. Two points on one column give no direction: the
//                  source is copied.
//   CImgExpansion  the disc of a sphere (centre cx, cy, radius) unfolded
//                  into a 360 x 180 degree longitude-latitude map, the
//                  globe turned by rotY and rotX first, its polar axis
//                  scaled by polar; optionally a 30 degree grid.
// src has the bound image's size and planes and is read from a copy when
// it is the bound image; otherwise nothing changes.
#pragma once

#include "CImgOperation.h"

class CImgFlat : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(COmbImage* src, CPoint centre, double k, double c, CRect* area, int progress);
    // The last double is not used.
    void Do(COmbImage* src, CPoint p1, CPoint p2, double k, double, CRect* area, int progress);
};

class CImgExpansion : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(COmbImage* src, double cx, double cy, double radius, double rotY, double rotX, double polar, int grid,
            CRect* area, int progress);
};
