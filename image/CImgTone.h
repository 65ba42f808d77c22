// Tone and colour adjustments on the display scale of the bound image's
// levels. Each reads a source of the bound image's shape (null or the bound
// image itself: in place) and writes the area; levels are not changed. A
// display value goes back to raw through the bound image's level, so the
// picture changes as seen on the screen. A source of another shape changes
// nothing.
#pragma once

#include "CImgOperation.h"

// Brightness and contrast, on every plane with plane 0's level:
// d' = d + (d - centre) * contrast / 256 + brightness.
class CImgBright : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(double brightness, double contrast, double centre, COmbImage* src, CRect* area, int progress);
};

// Offsets of the display value per plane (red, green, blue), with plane
// 0's level; a mono image takes the red offset.
class CImgColorBalance : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(double red, double green, double blue, COmbImage* src, CRect* area, int progress);
};

// Tone curves: each curve holds n outputs (0 .. 1) for n evenly spaced
// inputs; curves[0] is the master curve, curves[1..3] those of red, green
// and blue. A mono image takes the master curve; a colour plane its own
// curve, then the master. Fewer than two points change nothing.
class CImgToneCurve : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(float** curves, int n, COmbImage* src, CRect* area, int progress);

protected:
    // The display value d through curve c of n >= 2 points, extended
    // beyond 0 .. 255 by the slope of the end segments.
    static double CalcToneCurve(const float* c, int n, double d);
};

// Reduction to k tones (k below 2: 1; at most 256): the display values
// clamped into 0 .. 255 fall on j * 255 / k.
class CImgReduceTone : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(int tones, COmbImage* src, CRect* area, int progress);
};

// Colour enhancement of a Lab image (planes L*, a*, b*, as MakeLabPlane
// makes it) into the bound colour image of the same size: a* and b* are
// multiplied by factors chosen by their sign.
class CImgLabColorEnhance : public CImgOperation {
public:
    using CImgOperation::CImgOperation;
    void Do(COmbImage* lab, double aPlus, double aMinus, double bPlus, double bMinus, CRect* area, int progress);
    void Do(COmbImage* lab, double a, double b, CRect* area, int progress)
    {
        Do(lab, a, a, b, b, area, progress);
    }
};
