// The range checks of the first-search and astrometry values that a user
// types: the search range of shifts or motions against the masked image,
// the threshold and the time offset of the report. Each function only
// judges; the dialog shows its own message (the id beside each check).
// Header only, so the step dialogs of qpxdbt and qpxd01 share it without a
// library of their own.
#pragma once

#include <algorithm>
#include <cmath>

namespace searchcheck {

// Shifts (pixels over the series): each edge within half the masked image
// (integer halves), else 11215.
inline bool ShiftRangeFits(int xMin, int xMax, int yMin, int yMax, int maskWidth, int maskHeight)
{
    const int w2 = maskWidth / 2;
    const int h2 = maskHeight / 2;
    return xMax <= w2 && xMin >= -w2 && yMax <= h2 && yMin >= -h2;
}

// Motions (arcminutes per day over the series), turned into the image's
// axes by the position angle of its up direction (degrees) and divided by
// the pixel scale (arcseconds per pixel in the project's units): each edge
// within half the masked image, else 11215. A plate solution without a
// scale cannot place them (NoScale, 13102): nothing is divided by zero.
enum class MotionRange { Fits, TooLarge, NoScale };
inline MotionRange CheckMotionRange(double raMin, double raMax, double dcMin, double dcMax, double positionAngleOfUp,
                                    double resX, double resY, int maskWidth, int maskHeight)
{
    if (!(resX > 0.0) || !(resY > 0.0) || !std::isfinite(resX) || !std::isfinite(resY)) {
        return MotionRange::NoScale;
    }
    const double w2 = maskWidth / 2;
    const double h2 = maskHeight / 2;
    const double theta = -positionAngleOfUp * M_PI / 180.0;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    const double xPlus = c * raMax + s * dcMax;
    const double xMinus = c * raMin + s * dcMin;
    const double yPlus = c * dcMax - s * raMax;
    const double yMinus = c * dcMin - s * raMin;
    const bool fits = xPlus / resX <= w2 && xMinus / resX >= -w2 && yPlus / resY <= h2 && yMinus / resY >= -h2;
    return fits ? MotionRange::Fits : MotionRange::TooLarge;
}

// A motion beyond this (arcminutes per day) asks 11266; the spin buttons
// hold the motions to it.
constexpr double kMaxMotion = 300.0;

// Threshold of the first search (counts above the sky median): the spin
// buttons hold it to 0 .. 1000; 1000 or more asks 11212, below the whole
// part of 3 x the sky deviation asks 11263.
constexpr int kMinThreshold = 0;
constexpr int kMaxThreshold = 1000;
inline int ClampThreshold(int threshold)
{
    return std::clamp(threshold, kMinThreshold, kMaxThreshold);
}
inline bool IsHighThreshold(int threshold)
{
    return threshold >= kMaxThreshold;
}
inline bool IsLowThreshold(int threshold, double skyStddevMedian)
{
    return threshold < static_cast<int>(3.0 * skyStddevMedian);
}

// Time offset of the observation times in the report, seconds: -999 .. 999
// (8314 formatted with the two ends); NaN is refused.
constexpr double kMinTimeOffset = -999.0;
constexpr double kMaxTimeOffset = 999.0;
inline bool IsValidTimeOffset(double seconds)
{
    return seconds >= kMinTimeOffset && seconds <= kMaxTimeOffset;
}

}  // namespace searchcheck
