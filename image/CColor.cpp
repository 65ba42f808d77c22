#include "CColor.h"

#include <cmath>

namespace {

constexpr double kThird = 0.3333333333333333;
constexpr double kWhite = 5.6508;
constexpr double kInvWhite = 0.17696609329652438;  // 1 / 5.6508
constexpr double kLabEpsilon = 0.008856;
constexpr double kLabSlope = 7.78;
constexpr double kLabOffset = 0.13793103448275862;  // 16 / 116
constexpr double kLabDark = 903.29;

double LabF(double t)
{
    return t > kLabEpsilon ? std::cbrt(t) : kLabSlope * t + kLabOffset;
}

double LabFInverse(double f)
{
    static const double delta = std::cbrt(kLabEpsilon);
    return f <= delta ? (f - kLabOffset) * 0.12853470437017994 : f * f * f;
}

}  // namespace

void CColor::RgbToXyz(double r, double g, double b)
{
    const double m = (r + g + b) * kThird;
    const double k = m >= 1e-7 ? std::pow(m, 1.2000000000000002) : 1.0;
    R = k * r;
    G = k * g;
    B = k * b;
    X = 2.7689 * R + 1.7517 * G + 1.1302 * B;
    Y = 1.0 * R + 4.5907 * G + 0.0601 * B;
    Z = 0.0565 * G + 5.5943 * B;
}

void CColor::XyzToRgb(double x, double y, double z)
{
    X = x;
    Y = y;
    Z = z;
    double bl = ((x - 2.7689 * y) * 0.0565 - z * (-10.95948923)) * 0.01629590105369801;
    double gl = (z - 5.5943 * bl) * 17.699115044247787;
    double rl = y - 4.5907 * gl - 0.0601 * bl;
    if (rl <= 0.0) {
        rl = 0.0;
    }
    if (gl <= 0.0) {
        gl = 0.0;
    }
    if (bl <= 0.0) {
        bl = 0.0;
    }
    const double m = (rl + gl + bl) * kThird;
    const double k = m >= 1e-7 ? std::pow(m, -0.5454545454545454) : 1.0;
    R = k * rl;
    G = k * gl;
    B = k * bl;
}

void CColor::RgbToLab(double r, double g, double b)
{
    RgbToXyz(r, g, b);
    const double xn = X * kInvWhite;
    const double yn = Y * kInvWhite;
    const double zn = Z * kInvWhite;
    L = yn > kLabEpsilon ? 116.0 * std::cbrt(yn) - 16.0 : kLabDark * yn;
    const double fy = LabF(yn);
    a = 500.0 * (LabF(xn) - fy);
    this->b = 200.0 * (fy - LabF(zn));
}

void CColor::LabToRgb(double l, double a, double b)
{
    L = l;
    this->a = a;
    this->b = b;
    double yn;
    if (l <= 7.999536239999999) {
        yn = l * 0.0011070641765103123;
    } else {
        const double t = (l + 16.0) * 0.008620689655172414;
        yn = t * t * t;
    }
    const double fy = yn <= kLabEpsilon ? kLabSlope * yn + kLabOffset : std::cbrt(yn);
    const double fx = fy + a * 0.002;
    const double fz = fy - b * 0.005;
    const double xn = LabFInverse(fx);
    const double zn = LabFInverse(fz);
    XyzToRgb(xn * kWhite, yn * kWhite, zn * kWhite);
}
