// Right ascension and declination split for printing with two decimals of a
// second of time and one decimal of a second of arc: seconds that would
// print as 60 carry into the minutes, minutes into the hours or degrees, and
// 24h wraps to 0h.
#pragma once

#include "AngleMath.h"

struct ZelRaParts {
    int h = 0;
    int m = 0;
    double s = 0.0;
};

struct ZelDecParts {
    int sign = 1;
    int d = 0;
    int m = 0;
    double s = 0.0;
};

// ra in degrees, 0..360.
inline ZelRaParts ZelRaForPrint(double ra)
{
    ZelRaParts p;
    int sign = 1;
    HourTo60(ra / 15.0, &sign, &p.h, &p.m, &p.s);
    if (p.s >= 59.995) {
        p.s = 0.0;
        if (++p.m == 60) {
            p.m = 0;
            if (++p.h == 24) {
                p.h = 0;
            }
        }
    }
    return p;
}

// dec in degrees.
inline ZelDecParts ZelDecForPrint(double dec)
{
    ZelDecParts p;
    DegTo60(dec, &p.sign, &p.d, &p.m, &p.s);
    if (p.s >= 59.95) {
        p.s = 0.0;
        if (++p.m == 60) {
            p.m = 0;
            ++p.d;
        }
    }
    return p;
}
