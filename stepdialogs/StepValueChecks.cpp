#include "StepValueChecks.h"

#include <algorithm>

namespace stepcheck {

bool IsValidSearchBox(int pixels)
{
    return pixels >= kMinSearchBox && pixels <= kMaxSearchBox;
}

int ClampSearchBox(int pixels)
{
    return std::clamp(pixels, kMinSearchBox, kMaxSearchBox);
}

int ClampThreshold(int threshold)
{
    return std::clamp(threshold, kMinThreshold, kMaxThreshold);
}

ThresholdQuestion AskAboutThreshold(int threshold, double skyStddevMedian)
{
    if (threshold >= kMaxThreshold) {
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

bool IsValidDec(int degrees, int minutes, double seconds)
{
    return degrees >= 0 && degrees <= 89 && minutes >= 0 && minutes <= 59 && seconds >= 0.0 &&
           seconds <= kMaxDecSeconds;
}

bool IsValidTimeOffset(double seconds)
{
    return seconds >= kMinTimeOffset && seconds <= kMaxTimeOffset;
}

}  // namespace stepcheck
