#include "FixedPoint.h"

#include "AngleMath.h"

#include <erfa.h>

#include <cmath>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

std::int32_t ToFixed(double v)
{
    return static_cast<std::int32_t>(std::lround(v * FXP_ONE));
}

}  // namespace

void AdToFx(const tagAD& position, tagXYZFXP* vector)
{
    double c[3];
    eraS2c(position.ra * kDegToRad, position.dec * kDegToRad, c);
    vector->x = ToFixed(c[0]);
    vector->y = ToFixed(c[1]);
    vector->z = ToFixed(c[2]);
}

void FxToAd(const tagXYZFXP& vector, tagAD* position)
{
    double c[3] = {static_cast<double>(vector.x), static_cast<double>(vector.y),
                   static_cast<double>(vector.z)};
    double theta = 0.0;
    double phi = 0.0;
    eraC2s(c, &theta, &phi);
    position->ra = degmal(theta * kRadToDeg);
    position->dec = phi * kRadToDeg;
}
