// Colour images built from separately taken images, each read through its
// own shift (dx, dy) and rotation (degrees) about its reference centre,
// bilinear, with an outside value where it does not cover the pixel:
//   CImgRgbCmpst     red, green and blue sources;
//   CImgCmyComposit  cyan, magenta and yellow sources.
// The bound image must be a three-plane float image of the wanted size
// and every source a float image with pixels; otherwise nothing happens.
// A colour green (blue, cyan, yellow) source is read on its own green
// (blue, blue, green) plane, a mono one on plane 0. A source that is the
// bound image itself is read from a copy.
#pragma once

#include "CImgOperation.h"

class CImgRgbCmpst : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Plane c := source c; the levels of all three planes are taken from
    // the sources' planes read. With planeFlags given and any flag 0, only
    // the planes whose flag is set are written (levels are set anyway).
    void Do(COmbImage* red, double rdx, double rdy, double rangle, COmbImage* green, double gdx, double gdy,
            double gangle, COmbImage* blue, double bdx, double bdy, double bangle, CRect* area, int outside,
            int* planeFlags, int progress);
};

class CImgCmyComposit : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // red := y + m - c, green := y - m + c, blue := m - y + c; each level
    // is the mean of the levels of the two sources that make the plane.
    void Do(COmbImage* cyan, double cdx, double cdy, double cangle, COmbImage* magenta, double mdx, double mdy,
            double mangle, COmbImage* yellow, double ydx, double ydy, double yangle, CRect* area, int outside,
            int progress);
};
