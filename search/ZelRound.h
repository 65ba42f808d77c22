// Rounding of the search engine: to the nearest integer, halves away from
// zero (x + 0.5 for x >= 0, x - 0.5 otherwise, then truncation). NaN gives 0
// and values beyond the int range the nearest end of it.
#pragma once

#include "DisplayPolicy.h"

inline int ZelRound(double v)
{
    return display_policy::TruncToInt(v >= 0.0 ? v + 0.5 : v - 0.5);
}
