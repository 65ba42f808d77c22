// The one policy of the image library for display levels whose range is 0
// and for NaN pixels. Every conversion between raw values, the display
// scale and integers goes through these functions.
//
// - Display scale: a raw value v maps to (v - minimum) / range * 255,
//   computed in doubles in that order; a display value d maps back to
//   range * d * 0.00392156862745098 + minimum.
// - Range 0 (minimum == maximum): nothing is divided. The display value is
//   0 for v <= minimum and 255 above it: the same step that the clamped
//   whole-number form gives for such a level.
// - NaN stays NaN in every floating-point result (the caller sees that a
//   pixel had no value). It never becomes an integer: turned into a display
//   byte it gives 0; turned into any other integer it gives 0 as well, and
//   values beyond the integer's range are clamped to it.
#pragma once

#include "Win32Types.h"

#include <climits>
#include <cmath>

namespace display_policy {

constexpr double kInv255 = 0.00392156862745098;

inline double ToDisplay(double v, double minimum, double range)
{
    if (range == 0.0) {
        return v <= minimum ? 0.0 : (v > minimum ? 255.0 : v);  // NaN stays NaN
    }
    return (v - minimum) / range * 255.0;
}

inline double ToRaw(double d, double minimum, double range)
{
    return range * d * kInv255 + minimum;
}

// A display value as a byte: 0 below 0 and for NaN, 255 from 255 up, else
// truncated.
inline BYTE ClampByte(double d)
{
    if (!(d > 0.0)) {
        return 0;
    }
    if (d >= 255.0) {
        return 255;
    }
    return static_cast<BYTE>(d);
}

// The clamped whole-number display value of a raw value: 0 at or below the
// minimum, 255 at or above the maximum, else the display value truncated.
inline BYTE ToDisplayByte(double v, double minimum, double maximum, double range)
{
    if (v <= minimum) {
        return 0;
    }
    if (v >= maximum) {
        return 255;
    }
    return ClampByte((v - minimum) / range * 255.0);
}

// v truncated toward zero; NaN gives 0 and values beyond the int range the
// nearest end of it.
inline int TruncToInt(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(v);
}

// True when v truncated toward zero is an int; then *out holds it.
inline bool TruncFits(double v, int* out)
{
    if (!(v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0)) {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

}  // namespace display_policy
