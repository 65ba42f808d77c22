// A size or shift held twice: as whole pixels (cx, cy of CSize) and with
// its fraction (fcx, fcy), in the same way as CfPoint.
#pragma once

#include "CRect.h"

class CfSize : public CSize {
public:
    double fcx = 0.0;
    double fcy = 0.0;

    CfSize() = default;
    CfSize(int cx0, int cy0) : CSize(cx0, cy0), fcx(cx0), fcy(cy0) {}
    CfSize(const CSize& size) : CSize(size), fcx(size.cx), fcy(size.cy) {}
    CfSize(double cx0, double cy0);
    CfSize(const CfSize&) = default;
    CfSize& operator=(const CfSize&) = default;
    virtual ~CfSize();

    void Set(int cx0, int cy0)
    {
        cx = cx0;
        cy = cy0;
        fcx = cx0;
        fcy = cy0;
    }
    void Set(double cx0, double cy0);
};
