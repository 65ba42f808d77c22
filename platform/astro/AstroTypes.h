// Small value types of the astronomical library: sky positions, plane points
// and unit vectors in fixed point.
#pragma once

#include <cstdint>

// A sky position or a motion, in degrees: right ascension first, then
// declination (other systems put their longitude and latitude here, for
// example azimuth and altitude). For a motion both are degrees per day and
// the right-ascension rate is the plain change of right ascension.
struct tagAD {
    double ra;
    double dec;
};

// A point of a plane projection, in degrees.
struct tagXY {
    double x;
    double y;
};

// A unit vector (cos δ cos α, cos δ sin α, sin δ) in fixed point: each
// component is the value times FXP_ONE, rounded to the nearest integer.
struct tagXYZFXP {
    std::int32_t x;
    std::int32_t y;
    std::int32_t z;
};

constexpr std::int32_t FXP_ONE = std::int32_t{1} << 30;
