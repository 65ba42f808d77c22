// A circular (or elliptical) aperture on an image, with an optional hole:
// rasterised once into a table of the widest column offset per row offset,
// and measured at once on an image (count, sum, population variance and
// standard deviation of the pixels inside).
#pragma once

#include "COmbImage.h"

#include <vector>

class CImgApertureMark {
public:
    // Radii never exceed this; a ring keeps its width when cut to it.
    static constexpr double kMaxRadius = 302.0;

    CImgApertureMark() = default;
    virtual ~CImgApertureMark() = default;

    // Places the aperture centred on (cx, cy) with outer semi-axes (rx, ry)
    // and inner ones (irx, iry) (negative: no hole) and measures it on
    // image. Values are read from plane 0 as raw * BSCALE + BZERO and
    // truncated toward zero (NaN counts as 0). No pixel: all four
    // statistics 0.
    void Set(COmbImage* image, double cx, double cy, double rx, double ry, double irx, double iry);
    int GetNum() const { return num_; }
    double GetSum() const { return sum_; }
    double GetVar() const { return var_; }
    double GetStd() const { return std_; }
    // Nonzero when pixel (x, y) lies in the aperture.
    int PtInRgn(int x, int y) const;

protected:
    // Traces the outer ellipse, then the hole, into the row tables; a
    // radius of 0 is the centre pixel.
    void MakeCircleMask();
    void CalcPixel(COmbImage* image);

private:
    static void Trace(int a, int b, std::vector<int>& table);

    int num_ = 0;
    double sum_ = 0.0;
    double var_ = 0.0;
    double std_ = 0.0;
    double centreX_ = 0.0;
    double centreY_ = 0.0;
    double radiusX_ = -1.0;
    double radiusY_ = -1.0;
    double innerX_ = -1.0;
    double innerY_ = -1.0;
    std::vector<int> outer_;
    std::vector<int> inner_;
};
