// The FITS depth of an image being saved: data type (integer or real) and
// bits. Integer offers 8, 16 and 32 bits, real 32 and 64. The window keeps
// its position under "Dialog\SaveFits".
#pragma once

#include "CDialog.h"

class CDlgSaveFits : public CDialog {
public:
    explicit CDlgSaveFits(CWnd* parent = nullptr);
    ~CDlgSaveFits() override;

    // In: the preset bits per pixel (8, 16, 32, -32 or -64; any other value
    // starts at real 32 bits). Out after OK: the choice.
    int m_nBitsPixel = -32;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // Integer rules out 64 bits, real rules out 8 and 16; a ruled-out
    // choice becomes 32 bits.
    void ApplyDataType();
};
