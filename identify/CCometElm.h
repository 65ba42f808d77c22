// The orbit of a candidate or result: an element set in the form of a
// comet's elements, the type letter that says how it is reported, the
// magnitude parameters, and the list of designations it links.
#pragma once

#include "AstroTypes.h"
#include "CObject.h"
#include "CString.h"

class CCometElm : public CObject, public tagORBIT {
public:
    // Type 'M', empty text fields, H and G -1.0 (unknown), every other
    // number 0 but the equinox 2000.0; the name empty.
    CCometElm();
    CCometElm(const CCometElm& other);
    CCometElm& operator=(const CCometElm& other);
    ~CCometElm() override = default;

    // The element text in the layout of the Minor Planet Center's element
    // blocks, lines ending in CR LF. precision is the number of decimals of
    // the angles (3 to 6; fewer give 3, more 6). A minor planet ('M') with
    // 0 < a < 100 AU is written with its mean anomaly, mean motion and
    // semimajor axis; any other orbit with its perihelion time and distance
    // (a minor planet beyond 100 AU adds 1/a).
    CString FormatElements(int precision) const;

    CString m_strName;  // the designations the orbit links
};
