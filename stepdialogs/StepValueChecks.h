// The checks of values that a step dialog and the wizard page of the same
// step both accept from the user, in one place, so a page never lets
// through a value its step cannot use. Each function only judges; the
// caller shows its own message (the id beside each range below).
//
// Built as the small static library stepchecks, linked by qpxdbt, qpxd01
// and qpxwiz alike.
#pragma once

namespace stepcheck {

// Search box of the position adjust (pixels around the reference star):
// 1 to 300 (message 11216 formatted with the two ends). A box of 0 finds
// nothing to align.
constexpr int kMinSearchBox = 1;
constexpr int kMaxSearchBox = 300;
bool IsValidSearchBox(int pixels);
int ClampSearchBox(int pixels);

// Threshold of the first search (counts above the sky median): the spin
// buttons hold it to 0 .. 1000; a value of 1000 or more asks 11212, one
// below the integer part of 3 x the project's sky deviation asks 11263.
constexpr int kMinThreshold = 0;
constexpr int kMaxThreshold = 1000;
int ClampThreshold(int threshold);
enum class ThresholdQuestion { None, High, Low };
ThresholdQuestion AskAboutThreshold(int threshold, double skyStddevMedian);

// Field centre of the matching (8276 for the right ascension, 8277 for the
// declination): hours 0..23, minutes 0..59, seconds 0 .. 59.999 (shown
// "%.3f"); degrees 0..89, minutes 0..59, seconds 0 .. 59.99 (shown
// "%.2f", so a larger value would show as 60.00). NaN is refused.
constexpr double kMaxRaSeconds = 59.999;
constexpr double kMaxDecSeconds = 59.99;
bool IsValidRa(int hours, int minutes, double seconds);
bool IsValidDec(int degrees, int minutes, double seconds);

// Time offset of the observation times in the astrometry report, seconds:
// -999 .. 999 (message 8314 formatted with the two ends as "%.1f").
constexpr double kMinTimeOffset = -999.0;
constexpr double kMaxTimeOffset = 999.0;
bool IsValidTimeOffset(double seconds);

}  // namespace stepcheck
