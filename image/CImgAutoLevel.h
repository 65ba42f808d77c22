// Display levels of an image set from its own values in an area: by
// histogram fractions, by mean and deviation, by median and deviation; and
// the histogram fractions that the present levels stand for. Only levels
// change, never pixels.
//
// Values: a mono image gives the raw values of plane 0. A colour image gives
// the brightness of the display values carried back to raw through plane
// 0's level, and its level is set on all three planes together; with the
// per-plane flag each plane is taken by itself with its raw values.
//
// A level whose computed minimum equals its maximum (a flat area) is
// widened by half a unit on either side, so that the display never has a
// range of 0. An empty area, or one without any number in it, changes
// nothing.
#pragma once

#include "CImgOperation.h"

class CImgAutoLevel : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    static constexpr int kBins = 5000;

    // Puts about the fraction low of the values below the level and the
    // fraction 1 - high above it (fractions outside (0, 1) place the level
    // at that fraction of the value range instead).
    void Do(double low, double high, int perPlane, CRect* area);
    // Level (mean - sd * low, mean + sd * high).
    void DoByMean(double low, double high, int perPlane, CRect* area);
    // Level (median - sd * low, median + sd * high); on a mono image a
    // window width other than 0 gives instead (q, q + width) with q the
    // sorted value at index n / 10 + 1.
    void DoByMedian(double low, double high, int perPlane, CRect* area, double window);
    // The fractions that plane 0's present level stands for (0 and 1 when
    // the area is empty or flat).
    void Get(double& low, double& high, CRect* area);

private:
    // The values of one pass: plane p, or the brightness for p == -1.
    void Collect(int plane, const ImgArea& a, std::vector<double>& out) const;
    // Brightness bounds of the area, raw through plane 0's level; false
    // when it holds no number.
    bool BrightBounds(const ImgArea& a, double& lo, double& hi) const;
    bool AreaBounds(int plane, const ImgArea& a, double& lo, double& hi) const;
    void SetUsableLevel(int plane, double low, double high);
};
