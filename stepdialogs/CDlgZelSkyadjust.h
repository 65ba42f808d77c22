// The sky-level dialog "ｽｶｲﾚﾍﾞﾙ調整": modeless, over the step image (the
// project's first image, opened by the main window and bound with Set).
// The user selects a star-free rectangle in the image (its selection) or
// lets the dialog find one; the dialog shows the rectangle, the median of
// the images' sky levels there and the mean of their deviations, and runs
// the sky-level step (CSkyAdjust) on the project. It reads the project's
// images when it opens; when that fails or is cancelled it closes (once,
// by posting UM_CLOSE_STEP_DIALOG to the main window). The main window's
// bars and menus stay locked while the dialog is open.
//
// Settings under "Dialog\SkyAdjust": the window position.
#pragma once

#include "CString.h"
#include "CZelDialog.h"

class CDlgProgress;

class CDlgZelSkyadjust : public CZelDialog {
public:
    explicit CDlgZelSkyadjust(CWnd* mainWnd);
    ~CDlgZelSkyadjust() override;

    // The modeless window for one project; 0 when it cannot be made, the
    // project lists no image (the user is told) or its images cannot be
    // read (the dialog has closed itself).
    int Create(CZelInfo* info, CZelFile* file, CWnd* mainWnd);
    // The sky values of the step image's selection (nothing while switched
    // off); the view calls it when the user finishes a selection.
    void Update();

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;
    int ImageProc(CRect* area, int final) override;

    void SetParam();
    void EnableStatus(int enable);
    void OnBtnAuto();

    CString m_strRect;
    CString m_strMedian;
    CString m_strDeviation;
    int m_bUpdate = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CDlgProgress* m_pProgress = nullptr;
    bool m_bLoadFailed = false;
};
