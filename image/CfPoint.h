// A position held twice: as whole pixels (x, y of CPoint) and with its
// fraction (fx, fy). Built from doubles, the whole pair is the doubles
// truncated toward zero. The pairs are kept in step only by the
// constructors and Set; a caller that writes one pair leaves the other.
#pragma once

#include "CRect.h"

class CfPoint : public CPoint {
public:
    double fx = 0.0;
    double fy = 0.0;

    CfPoint() = default;
    CfPoint(int x0, int y0) : CPoint(x0, y0), fx(x0), fy(y0) {}
    CfPoint(const CPoint& pt) : CPoint(pt), fx(pt.x), fy(pt.y) {}
    CfPoint(double x0, double y0);
    CfPoint(const CfPoint&) = default;
    CfPoint& operator=(const CfPoint&) = default;
    virtual ~CfPoint();

    void Set(int x0, int y0)
    {
        x = x0;
        y = y0;
        fx = x0;
        fy = y0;
    }
    void Set(double x0, double y0);
};
