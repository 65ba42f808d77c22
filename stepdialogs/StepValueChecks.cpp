#include "StepValueChecks.h"

#include <algorithm>
#include <cmath>

namespace stepcheck {

bool ShiftRangeFits(int xMin, int xMax, int yMin, int yMax, int maskWidth, int maskHeight)
{
    const int w2 = maskWidth / 2;
    const int h2 = maskHeight / 2;
    return xMax <= w2 && xMin >= -w2 && yMax <= h2 && yMin >= -h2;
}

MotionRange CheckMotionRange(double raMin, double raMax, double dcMin, double dcMax, double positionAngleOfUp,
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

bool IsValidSearchBox(int pixels, int lowest, int highest)
{
    return pixels >= lowest && pixels <= highest;
}

int ClampSearchBox(int pixels, int lowest, int highest)
{
    return std::clamp(pixels, lowest, highest);
}

int ClampThreshold(int threshold, int lowest)
{
    return std::clamp(threshold, lowest, kMaxThreshold);
}

ThresholdQuestion AskAboutThreshold(int threshold, double skyStddevMedian, int highFrom)
{
    if (threshold >= highFrom) {
        return ThresholdQuestion::High;
    }
    if (threshold < static_cast<int>(3.0 * skyStddevMedian)) {
        return ThresholdQuestion::Low;
    }
    return ThresholdQuestion::None;
}

bool IsValidRa(int hours, int minutes, double seconds)
{
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0.0 && seconds <= kMaxRaSeconds;
}

bool IsValidDec(int degrees, int minutes, double seconds, double maxSeconds)
{
    return degrees >= 0 && degrees <= 89 && minutes >= 0 && minutes <= 59 && seconds >= 0.0 &&
           seconds <= maxSeconds;
}

bool IsValidTimeOffset(double seconds)
{
    return seconds >= kMinTimeOffset && seconds <= kMaxTimeOffset;
}

}  // namespace stepcheck
