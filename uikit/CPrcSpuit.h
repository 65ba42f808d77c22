// The eyedropper: seven sample slots, each holding four values measured on
// an image (the value of plane 0 twice, then planes 1 and 2; on a grey
// image the value of plane 0 in all four) and a flag that it was set.
#pragma once

#include "CObject.h"
#include "CRect.h"

class COmbImage;

class CPrcSpuit : public CObject {
public:
    static constexpr int kSlots = 7;

    CPrcSpuit();

    // Every slot unset, its first three values 0.
    void Clear();
    // Measures the square of side size about the point, or the rectangle:
    // kind 0 the maximum, 1 the minimum, 2 the mean, 3 the median. The slot
    // is held within 0 .. 6; another kind stores nothing.
    void Set(COmbImage* image, CPoint point, int size, int kind, int slot);
    void Set(COmbImage* image, CRect rect, int kind, int slot);
    // The four values of the slot held within 0 .. 6.
    void Get(double* out0, double* out1, double* out2, double* out3, int slot) const;
    // The flag of a slot in 0 .. 6; 0 for any other index.
    int Exist(int slot) const;
    // The number of slots offered to the user.
    static int GetNum() { return 5; }

private:
    void Store(const COmbImage* image, const double* max, const double* min, const double* mean,
               const double* median, int kind, int slot);

    float m_values[kSlots][4] = {};
    int m_exist[kSlots] = {};
};
