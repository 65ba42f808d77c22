// The settings of the pen tool: what the pen writes (0 foreground colour,
// 1 background colour, 2 mean, 3 median), the strength of the mean (0..2,
// the spin steps 0.1) and the radius codes of mean and median (0 small,
// 1 medium, 2 large). The controls of the mean are enabled only for the
// mean pen, those of the median only for the median pen.
#pragma once

#include "CPymDialog.h"

class CDlgSetPen : public CPymDialog {
public:
    explicit CDlgSetPen(CWnd* parent = nullptr);
    ~CDlgSetPen() override;

    int m_nPenType = 0;
    double m_dMeanStrong = 1.0;
    int m_nMeanR = 0;
    int m_nMedianR = 0;

    // Reads the controls and enables the controls of the chosen pen.
    void UpdateStatus();

    void UpdateRegistry(int save, const char* key) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
