#include "CfPoint.h"
#include "CfSize.h"

#include "DisplayPolicy.h"

// Truncation goes through the library's policy, so a NaN or an enormous
// coordinate gives a defined whole pair.

CfPoint::CfPoint(double x0, double y0)
    : CPoint(display_policy::TruncToInt(x0), display_policy::TruncToInt(y0)), fx(x0), fy(y0)
{
}

CfPoint::~CfPoint() = default;

void CfPoint::Set(double x0, double y0)
{
    x = display_policy::TruncToInt(x0);
    y = display_policy::TruncToInt(y0);
    fx = x0;
    fy = y0;
}

CfSize::CfSize(double cx0, double cy0)
    : CSize(display_policy::TruncToInt(cx0), display_policy::TruncToInt(cy0)), fcx(cx0), fcy(cy0)
{
}

CfSize::~CfSize() = default;

void CfSize::Set(double cx0, double cy0)
{
    cx = display_policy::TruncToInt(cx0);
    cy = display_policy::TruncToInt(cy0);
    fcx = cx0;
    fcy = cy0;
}
