// The automatic display level with the user's remembered settings, as the
// rest of the system applies it to an image: bound to the image like every
// image operation,
//
//     CPrcAutoLevel(image).Do(area);
//
// Only display levels change, never pixels. The settings are kept under
// the registry key "PrcAutoLevel": "Min" and "Max", the histogram
// fractions below and above the level (defaults 0.0005 and 0.9995), and
// "Plane", whether each colour plane gets a level of its own (default 0).
#pragma once

#include "CImgOperation.h"

class CPrcAutoLevel : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    static void ReadReg(double* low, double* high, int* perPlane);
    static void WriteReg(double low, double high, int perPlane);
    static void WriteReg(double low, double high);

    // The level by the remembered fractions in the area (null: the whole
    // image), each plane's minimum and maximum then cut down to the
    // decimals that a 1024th of the plane's range needs.
    void Do(CRect* area);
    // By mean and deviation, or by median and deviation (window width w),
    // with the factors a and b, one level for all planes.
    void DoByMean(CRect* area, double a, double b);
    void DoByMedian(CRect* area, double w, double a, double b);
};
