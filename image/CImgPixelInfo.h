// Maximum, minimum, mean, standard deviation and median of the pixels of a
// rectangle, per plane, on the stored values (no BSCALE/BZERO).
#pragma once

#include "CImgOperation.h"

class CImgPixelInfo : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Statistics of the pixels left <= x < right, top <= y < bottom. Each
    // output is an array of three, one element per plane; every element is
    // 0 before the work, so unused planes read 0. median may be null. The
    // deviation is the population form (divided by n); the median is the
    // element n / 2 of the ascending sort. The rectangle is cut to the
    // image; an empty one leaves every output 0.
    void Calc(CRect rect, double* max, double* min, double* mean, double* sd, double* median);
    // The same on the square of side 2 * (size / 2) + 1 centred on pt.
    void Calc(CPoint pt, int size, double* max, double* min, double* mean, double* sd, double* median);
};
