// Wiener-filter restoration of a circular Gaussian blur. Every plane is
// mirrored out to a power-of-two grid (so that the cyclic transform sees
// no edge), divided in the frequency domain by the blur's transfer
// function with a regularising constant, and transformed back.
#pragma once

#include "CImgOperation.h"

class CImgWiener : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // sigma sets the blur: the Gaussian used has the standard deviation
    // sigma / sqrt(2). k is the regularising constant as a fraction of the
    // transfer function's peak power (0: the plain inverse filter). The
    // area follows the restorations' rule (img_restore::RestorationArea).
    // Works on the display scale of each plane; the point-spread function
    // is not normalised, so the result's brightness above the display
    // minimum grows with the grid and falls with sigma. Escape does not
    // stop it. Returns 1, or 0 (nothing changed, no progress) when sigma
    // is not positive or k is negative or either is not finite.
    int Do(double sigma, double k, CRect* area, int progress);
};
