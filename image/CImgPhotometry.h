// Measurements of one star or moving object on the bound image: profile
// width, extent (how much of its light sits in the central pixel) and the
// aperture count with the sky from a surrounding ring.
#pragma once

#include "CImgOperation.h"

class CImgPhotometry : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Full width at half maximum of the star at (x, y) in pixels (the planes
    // averaged); 0.0 when it cannot be measured.
    double GetFWHM(int x, int y);
    // Sum of (value - sky) over the 3 x 3 square about (x, y) divided by the
    // centre's (value - sky), on plane 0: near 1 for a point source, 9 for a
    // flat patch. 0.0 when the square is not wholly inside the image or the
    // centre lies at the sky value.
    double MeasureExtent(int x, int y, double sky);
    // Light in a disc of radius 2 w + 0.5 minus the sky of the ring from
    // 3.5 w - 0.5 to 2 pixels further out, w the profile width; truncated.
    // 0 when no width is found or the ring holds no pixel.
    int MeasureCount(int x, int y);
    // Always 9.
    int MeasureCondensation(int x, int y, int z);
};
