// Histogram equalisation: every pixel of a plane takes a value by its rank
// among all pixels of that plane, lo + r * range / N for rank r of N
// pixels, so that the outputs spread evenly from the plane's smallest
// value lo. Pixels of equal value are ranked by random keys drawn from a
// generator handed in (the form without one starts a generator of the
// default seed, so its result repeats from call to call).
//
// Side effect on the source: its minimum and maximum values are computed
// again and its display level of every plane becomes its value range. A
// plane whose values are all equal, and NaN pixels, are not written.
#pragma once

#include "CImgOperation.h"

#include <random>

class CImgHstEql : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // src of the bound image's shape (it may be the bound image). Always
    // reports progress. 1, or 0 (nothing done) for a source of another
    // shape.
    int Do(COmbImage* src, std::mt19937& random);
    int Do(COmbImage* src)
    {
        std::mt19937 random;
        return Do(src, random);
    }
};
