// The position-adjust dialog "位置合わせ": modeless, over the step image
// (the project's first image, opened by the main window and bound with
// Set). The user marks the reference star in the image (reference point 0)
// or lets the dialog pick one from the matching result, sets the search
// box, and runs the position-adjust step (CPositionAdjust) on the project.
// The main window's bars and menus stay locked while the dialog is open.
// It ends by posting UM_CLOSE_STEP_DIALOG to the main window, which closes
// the step image and with it the dialog's window.
//
// Settings under "Dialog\PositionAdjust": "SearchPixel" (default 10) and
// the window position.
#pragma once

#include "CZelDialog.h"

class CDlgProgress;

class CDlgZelPositionadjust : public CZelDialog {
public:
    explicit CDlgZelPositionadjust(CWnd* mainWnd);
    ~CDlgZelPositionadjust() override;

    // The modeless window for one project; 0 when it cannot be made or the
    // project lists no image (the user is told).
    int Create(CZelInfo* info, CZelFile* file, CWnd* mainWnd);

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;
    int ImageProc(CRect* area, int final) override;

    void SetParam();
    void UpdateStatus();
    void EnableStatus(int enable);
    void OnBtnAuto();
    void OnDeltaposSpnPixel(int delta);

    int m_nSearchPixel = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CDlgProgress* m_pProgress = nullptr;
};
