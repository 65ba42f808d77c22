// The astrometry dialog "精測": how the positions of the second search's
// objects are measured (at the first and last image of a high-precision
// search, or two positions an interval apart about the middle of the
// series, with a correction of the observation times), then CAstrometry
// writes the project's obs.txt anew or appends to it.
//
// Settings under "Dialog\Astrometry": the window position.
#pragma once

#include "CString.h"
#include "CZelDialog.h"

class CDlgZelAstrometry : public CZelDialog {
public:
    CDlgZelAstrometry(CZelInfo* info, CZelFile* file, CWnd* parent);
    ~CDlgZelAstrometry() override;

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;
    // Runs the astrometry step; 0 when it wrote nothing.
    int ImageProc(CRect* area, int final) override;

    void SetParam();
    void GetParam() {}
    void UpdateStatus();
    void CalcParamAstrometryArc();
    // The observing span in whole minutes, for the interval check.
    static int WholeMinutes(double minutes);

    double m_dCorrectSec = 0.0;
    int m_bMeasureFirstLast = 0;
    int m_nAstrometryArc = 20;
    CString m_strSpan;
    int m_bHighPrec = 0;
    double m_dSpanMinutes = 0.0;
    int m_bCreateNew = 1;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
