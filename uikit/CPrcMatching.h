// Alignment of two images with the user's remembered settings, under the
// key "PrcMatching": "MaxGap", the largest shift searched (10), and
// "CalcSubpixel", whether the sub-pixel grids run (1).
#pragma once

#include "CObject.h"

class COmbImage;

class CPrcMatching : public CObject {
public:
    // Reads the settings; the destructor writes them.
    CPrcMatching();
    CPrcMatching(const CPrcMatching&) = default;
    CPrcMatching& operator=(const CPrcMatching&) = default;
    ~CPrcMatching() override;

    // The shift of reference on image (CImgMatching), from the shift in
    // dx, dy; the image reports progress to the main window. 1 with dx, dy
    // set; 0 with them unchanged.
    int Calc(COmbImage* image, COmbImage* reference, double* dx, double* dy, int progress);

    // The matching dialog with the two settings; OK keeps them. The
    // dialog's result.
    int Dialog();

    int GetMaxGap() const { return m_nMaxGap; }
    void SetMaxGap(int gap) { m_nMaxGap = gap; }
    int GetSubPixel() const { return m_bSubPixel; }
    void SetSubPixel(int subPixel) { m_bSubPixel = subPixel; }

    void UpdateRegistry(int save);

private:
    int m_nMaxGap = 10;
    int m_bSubPixel = 1;
};
