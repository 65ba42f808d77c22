// The typical daily motion, in right ascension and declination, of a
// main-belt or Edgeworth-Kuiper-belt object at a date and place of the sky:
// a body on a circular orbit in the ecliptic, seen from the Earth.
#pragma once

#include "AstroTypes.h"

class CGeneralMotion {
public:
    // The project file's first-search target types use the same numbers.
    enum tagOBJTYPE : int {
        OBJTYPE_MBA = 1,   // main-belt object
        OBJTYPE_EKBO = 2,  // Edgeworth-Kuiper-belt object
    };

    CGeneralMotion() = default;
    CGeneralMotion(const CGeneralMotion&) {}
    CGeneralMotion& operator=(const CGeneralMotion&) { return *this; }
    virtual ~CGeneralMotion() = default;

    // The motion (degrees a day; the right-ascension rate not multiplied by
    // cos declination) at a Julian date and position for a type: the radius
    // of its circle is read on every call from the settings of the first
    // search ("MeanRadiusMBA", default 2.796 AU; "MeanRadiusEKBO", default
    // 41.0 AU). A type other than 1 or 2 gives 0 and leaves motion as it was.
    static int GetMotionFor(double jd, const tagAD& position, tagOBJTYPE type, tagAD& motion);

    // The motion for a circle of radius AU: at the position, else at
    // positions 8 degrees away in both coordinates (toward the equator
    // first). 1, or 0 with the motion (0, 0) when no attempt succeeds.
    static int GetMotion(double jd, const tagAD& position, double radius, tagAD& motion);

private:
    // One attempt at exactly the position; motion is touched only on
    // success.
    static int GetMotion2(double jd, const tagAD& position, double radius, tagAD& motion);
};
