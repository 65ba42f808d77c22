// The checks of values that a step dialog and the wizard page of the same
// step both accept from the user, in one place, so a page never lets
// through a value its step cannot use. Each function only judges; the
// caller shows its own message (the id beside each range below).
//
// Built as the small static library stepchecks, linked by qpxdbt, qpxd01
// and qpxwiz alike.
#pragma once

namespace stepcheck {

// Shifts of the first search (pixels over the series): each edge within
// half the masked image (integer halves), else 11215.
bool ShiftRangeFits(int xMin, int xMax, int yMin, int yMax, int maskWidth, int maskHeight);

// Motions of the first search (arcminutes per day over the series), turned
// into the image's axes by the position angle of its up direction
// (degrees) and divided by the pixel scale (arcseconds per pixel in the
// project's units): each edge within half the masked image, else 11215. A
// plate solution without a scale cannot place them (NoScale, 13102):
// nothing is divided by zero.
enum class MotionRange { Fits, TooLarge, NoScale };
MotionRange CheckMotionRange(double raMin, double raMax, double dcMin, double dcMax, double positionAngleOfUp,
                             double resX, double resY, int maskWidth, int maskHeight);
// A motion beyond this (arcminutes per day) asks 11266; the spin buttons
// hold the motions to it.
constexpr double kMaxMotion = 300.0;

// Search box of the position adjust (pixels around the reference star):
// the dialog takes 1 to 300, the wizard's page 0 to 3000 (message 11216
// formatted with the two ends). A box of 0 or 1 finds nothing to align:
// the step fails and says so.
constexpr int kMinSearchBox = 1;
constexpr int kMaxSearchBox = 300;
constexpr int kMinPageSearchBox = 0;
constexpr int kMaxPageSearchBox = 3000;
bool IsValidSearchBox(int pixels, int lowest = kMinSearchBox, int highest = kMaxSearchBox);
int ClampSearchBox(int pixels, int lowest = kMinSearchBox, int highest = kMaxSearchBox);

// Threshold of the first search (counts above the sky median): the
// dialog's spin buttons hold it to 0 .. 1000, the wizard page's to
// 1 .. 1000; the dialog asks 11212 from 1000 on, the page above 1000; one
// below the integer part of 3 x the project's sky deviation asks 11263.
constexpr int kMinThreshold = 0;
constexpr int kMinPageThreshold = 1;
constexpr int kMaxThreshold = 1000;
int ClampThreshold(int threshold, int lowest = kMinThreshold);
enum class ThresholdQuestion { None, High, Low };
ThresholdQuestion AskAboutThreshold(int threshold, double skyStddevMedian, int highFrom = kMaxThreshold);

// Field centre of the matching (8276 for the right ascension, 8277 for the
// declination): hours 0..23, minutes 0..59, seconds 0 .. 59.999 (shown
// "%.3f"); degrees 0..89, minutes 0..59, seconds 0 .. 59.99 (shown
// "%.2f"; the spin buttons stop there). The matching dialog takes
// declination seconds up to 59.99, the wizard's page up to 59.999. NaN is
// refused.
constexpr double kMaxRaSeconds = 59.999;
constexpr double kMaxDecSeconds = 59.99;
constexpr double kMaxPageDecSeconds = 59.999;
bool IsValidRa(int hours, int minutes, double seconds);
bool IsValidDec(int degrees, int minutes, double seconds, double maxSeconds = kMaxDecSeconds);

// Time offset of the observation times in the astrometry report, seconds:
// -999 .. 999 (message 8314 formatted with the two ends as "%.1f"); NaN
// is refused.
constexpr double kMinTimeOffset = -999.0;
constexpr double kMaxTimeOffset = 999.0;
bool IsValidTimeOffset(double seconds);

}  // namespace stepcheck
