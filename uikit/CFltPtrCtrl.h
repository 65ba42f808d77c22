// Decimal text of a value shown with a step: as many decimals d as the
// step needs, d = max(0, floor(log10(1 / step))), so a step of 0.1 or 0.05
// gives 1, 0.25 gives 0, 0.001 gives 3 and 10 gives 0 (at most 15).
// A step that is not greater than 0 has no decimals to give: the value is
// then shown and kept at full precision (15 significant digits).
#pragma once

#include "CString.h"

class CFltPtrCtrl {
public:
    CFltPtrCtrl() = default;
    CFltPtrCtrl(const CFltPtrCtrl& other) = default;
    CFltPtrCtrl& operator=(const CFltPtrCtrl& other) = default;

    // The value with d decimals, rounded to the nearest. The text stays in
    // the object until the next call.
    const CString& Str(double value, double step);
    // The value cut down to d decimals (toward minus infinity: -12.7 with
    // no decimals gives -13). A value that lies on a decimal of d places up
    // to the error of its binary form counts as lying on it (0.29 stays
    // 0.29 with 2 decimals).
    static double V(double value, double step);

    // The decimals of a step; -1 when the step is not greater than 0.
    static int Decimals(double step);

private:
    CString m_str;
};
