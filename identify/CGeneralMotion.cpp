#include "CGeneralMotion.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "CRegistry.h"
#include "SkyCoordinates.h"
#include "SolarSystem.h"

#include <cmath>

namespace {

constexpr double kEpsilon = 1e-8;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;
constexpr const char* kSettingsKey = "Dialog\\FirstSearch";

// The Earth in the ecliptic plane, heliocentric, from the Sun's geocentric
// longitude and distance.
void EarthInPlane(double jd, double* x, double* y)
{
    tagATIME t{};
    SetATimeJd(jd, 0.0, nullptr, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    const double L = (sun.longitude + 180.0) * kDegToRad;
    *x = sun.distance * std::cos(L);
    *y = sun.distance * std::sin(L);
}

}  // namespace

int CGeneralMotion::GetMotionFor(double jd, const tagAD& position, tagOBJTYPE type, tagAD& motion)
{
    double radius = 0.0;
    if (type == OBJTYPE_MBA) {
        CRegistry::UpdateReg(kSettingsKey, "MeanRadiusMBA", 2.796, radius, 0);
    } else if (type == OBJTYPE_EKBO) {
        CRegistry::UpdateReg(kSettingsKey, "MeanRadiusEKBO", 41.0, radius, 0);
    } else {
        return 0;
    }
    return GetMotion(jd, position, radius, motion);
}

int CGeneralMotion::GetMotion(double jd, const tagAD& position, double radius, tagAD& motion)
{
    if (GetMotion2(jd, position, radius, motion)) {
        return 1;
    }
    const double ra = position.ra;
    const double dec = position.dec;
    if (dec < 82.0) {
        if (GetMotion2(jd, tagAD{ra + 8.0, dec + 8.0}, radius, motion) ||
            GetMotion2(jd, tagAD{ra - 8.0, dec + 8.0}, radius, motion)) {
            return 1;
        }
    }
    if (dec > -82.0) {
        if (GetMotion2(jd, tagAD{ra + 8.0, dec - 8.0}, radius, motion) ||
            GetMotion2(jd, tagAD{ra - 8.0, dec - 8.0}, radius, motion)) {
            return 1;
        }
    }
    motion.ra = 0.0;
    motion.dec = 0.0;
    return 0;
}

int CGeneralMotion::GetMotion2(double jd, const tagAD& position, double radius, tagAD& motion)
{
    if (!(std::fabs(position.dec) <= 80.0) || !std::isfinite(position.ra) || !std::isfinite(jd) ||
        !(radius > 0.0) || !std::isfinite(radius)) {
        return 0;
    }
    // The body's daily motion on its circle, degrees.
    const double n = kGaussK / (radius * std::sqrt(radius)) * kRadToDeg;

    tagATIME t0{};
    SetATimeJd(jd, 0.0, nullptr, &t0);
    tagAD ecliptic{};
    Coordinates(&t0, CRD_EQUATORIAL, position, CRD_ECLIPTIC, &ecliptic);
    const double lambda = degmal(ecliptic.ra);
    const double beta = ecliptic.dec;
    // Along 90 or 270 degrees the line of sight has no slope in x.
    if (std::fabs(lambda - 90.0) < kEpsilon || std::fabs(lambda - 270.0) < kEpsilon) {
        return 0;
    }
    double ex = 0.0, ey = 0.0;
    EarthInPlane(jd, &ex, &ey);
    double ex1 = 0.0, ey1 = 0.0;
    EarthInPlane(jd + 1.0, &ex1, &ey1);

    // The line of sight y = m x + c meets the circle x^2 + y^2 = r^2.
    const double m = std::tan(lambda * kDegToRad);
    const double c = ey - m * ex;
    const double a = m * m + 1.0;
    const double b = 2.0 * m * c;
    const double discriminant = b * b - 4.0 * a * (c * c - radius * radius);
    if (!(discriminant >= 0.0)) {
        // The line misses the circle (a radius inside the Earth's orbit).
        return 0;
    }
    const double root = std::sqrt(discriminant);
    double x[2] = {(root - b) / (2.0 * a), (-b - root) / (2.0 * a)};
    double y[2] = {m * x[0] + c, m * x[1] + c};
    double alpha[2];
    for (int i = 0; i < 2; ++i) {
        if (std::fabs(x[i] - ex) < kEpsilon) {
            return 0;
        }
        // The intersection's direction from the Earth relative to the line
        // of sight, in the signed half turn: about 0 ahead, 180 behind.
        alpha[i] = degmal2(std::atan2(y[i] - ey, x[i] - ex) * kRadToDeg - lambda);
    }
    const int k = std::fabs(alpha[0]) < std::fabs(alpha[1]) ? 0 : 1;
    if (!(std::fabs(alpha[k]) < 90.0)) {
        // Both points lie behind the observer (a circle inside the Earth's
        // orbit, seen away from the Sun): nothing is in sight.
        return 0;
    }

    // One day along the circle, seen from the Earth one day later.
    const double cn = std::cos(n * kDegToRad);
    const double sn = std::sin(n * kDegToRad);
    const double x1 = x[k] * cn - y[k] * sn;
    const double y1 = x[k] * sn + y[k] * cn;
    const double lambda1 = degmal(std::atan2(y1 - ey1, x1 - ex1) * kRadToDeg);

    tagAD moved{};
    Coordinates(&t0, CRD_ECLIPTIC, tagAD{lambda1, beta}, CRD_EQUATORIAL, &moved);
    motion.ra = degmal2(moved.ra - position.ra);
    motion.dec = degmal2(moved.dec - position.dec);
    return 1;
}
