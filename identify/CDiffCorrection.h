// Differential correction: refines a trial orbit by least squares against
// every observation of a combination. The model follows the eccentricity
// (elliptic below 0.99, near-parabolic above, parabolic within 1e-6 of 1,
// universal variables above 1);
// the observed minus computed right ascension and declination are
// linearised in small rotations of the orbit and the model's own element
// parameters and the normal equations solved by Gauss-Jordan elimination,
// until the corrections are small.
#pragma once

#include "CCometElm.h"
#include "CMPCObs.h"

class CDiffCorrection {
public:
    // The obliquity of the ecliptic of J2000.
    CDiffCorrection();
    virtual ~CDiffCorrection() = default;

    // 1 when the orbit was improved: elm then holds the improved elements
    // and every observation's use flag is 0. 0 otherwise: elm, the use
    // flags and the residual fields are as they were. On success the
    // residual fields hold the last iteration's O-C in degrees (right
    // ascension wrapped into the half turn, times cos declination).
    int ImproveOrbit(CMPCObsArray& obs, CCometElm& elm) const;
    // ImproveOrbit, and where the model of the orbit's eccentricity fails,
    // the universal model from the same orbit (an arc that does not fix e
    // sends the elliptic model out of its bounds). The same contract.
    int ImproveOrbitOrUniversal(CMPCObsArray& obs, CCometElm& elm) const;

    // The three models, each on a copy of the orbit that is written back only
    // on success; they set every use flag to 0. At most 80 iterations; a
    // bound left, a singular system, an inclination whose sine is below 1e-8
    // or a value that is not finite fails.
    int ImproveElliptic(CMPCObsArray& obs, CCometElm& elm) const;      // 0 < e < 1
    int ImproveNearParabolic(CMPCObsArray& obs, CCometElm& elm) const; // e < 1 at entry, up to 1.5 on the way
    int ImproveParabolic(CMPCObsArray& obs, CCometElm& elm) const;     // e = 1
    // Any conic in universal variables (the model of hyperbolic orbits,
    // e > 1 at entry); e may cross 1 on the way.
    int ImproveUniversal(CMPCObsArray& obs, CCometElm& elm) const;     // e > 0

private:
    template <class Model>
    int Improve(CMPCObsArray& obs, CCometElm& elm) const;
    // Runs fit (a model on obs); when it fails, gives the use flags and
    // residual fields back as they were.
    template <class Fit>
    int Guarded(CMPCObsArray& obs, Fit fit) const;

    double m_dCosEps;
    double m_dSinEps;
};

// Gauss-Jordan elimination with full pivoting: a is n x n, b is n x m, both
// by rows. On success a holds the inverse and b the solutions; 0 when the
// matrix is singular (a and b are then spoilt).
int GaussJordan(double* a, int n, double* b, int m);
