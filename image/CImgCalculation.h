// Arithmetic with a constant on every pixel of an area, on raw values.
#pragma once

#include "CImgOperation.h"

class CImgCalculation : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    enum { kAdd = 0, kSubtract = 1, kMultiply = 2, kDivide = 3 };

    // Bound image := src op value over the area, plane by plane. src null
    // (or the bound image) works in place. With clamp, subtraction never
    // leaves a negative value; division by exactly 0 leaves the values;
    // an unknown operation copies src. Levels are not touched.
    // Returns 1, or 0 (nothing changed) when src has another shape.
    int Do(double value, int operation, int clamp, COmbImage* src, CRect* area, int progress);
};
