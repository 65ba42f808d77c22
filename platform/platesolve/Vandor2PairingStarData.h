// One paired star of a plate solution: an image star and the catalogue star
// it was matched with. The layout is fixed (80 bytes on 64-bit targets with
// the vtable pointer first): x and y at 8 and 16, the measured position at
// 24 and 32, the residuals at 40 and 48, the catalogue and the measured
// magnitude at 56 and 64, the area at 72.
#pragma once

#include "CObject.h"

class Vandor2PairingStarData : public CObject {
public:
    // Star centroid in image coordinates: pixel (i, j) covers
    // [i, i + 1) x [j, j + 1), so a star centred on pixel 10 has x = 10.5.
    double x = 0.0;
    double y = 0.0;
    // Position of the star as measured through the solution, degrees.
    double ra = 0.0;
    double dec = 0.0;
    // Measured minus catalogue, degrees. The right-ascension residual is
    // measured on the sky: (ra - catalogue ra) x cos(mean declination),
    // mean declination = dec - decResidual / 2.
    double raResidual = 0.0;
    double decResidual = 0.0;
    // Catalogue magnitude and the magnitude measured from the star's flux
    // with the solution's zero magnitude; their difference is the
    // photometric residual.
    double catalogMagnitude = 0.0;
    double measuredMagnitude = 0.0;
    // Pixels above the detection threshold.
    int area = 0;
};

// The paired stars of a solution as handed out by getPairingStarList: a
// pointer to the records and their count. The locator owns the records
// until releasePairingStarList.
class Vandor2PairingStarDataArray {
public:
    Vandor2PairingStarData* data = nullptr;
    int count = 0;

    int GetSize() const { return count; }
    const Vandor2PairingStarData& operator[](int i) const { return data[i]; }
};

#if defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(Vandor2PairingStarData) == 80, "paired-star records are 80 bytes");
#endif
