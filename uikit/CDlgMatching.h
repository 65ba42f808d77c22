// The settings of the matching tool: the largest shift searched (0..3000
// pixels; the spin steps 1, or 10 with Shift held) and the sub-pixel flag.
#pragma once

#include "CPymDialog.h"

class CDlgMatching : public CPymDialog {
public:
    explicit CDlgMatching(CWnd* parent = nullptr);
    ~CDlgMatching() override;

    static constexpr int kMaxGapLimit = 3000;

    int m_nMaxGap = 0;
    int m_bSubpixel = 0;

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
