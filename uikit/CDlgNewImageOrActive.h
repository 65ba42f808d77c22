// The dialog that asks whether an operation writes into the active window
// (target 0) or into a new image of a given title (target 1). The title is
// asked only for a new image and must not be the title of an open
// document. The choice is remembered ("Dialog\NewImageOrActive", "Active").
#pragma once

#include "CPymDialog.h"
#include "CString.h"

class CDlgNewImageOrActive : public CPymDialog {
public:
    explicit CDlgNewImageOrActive(CWnd* parent = nullptr);
    ~CDlgNewImageOrActive() override;

    int m_nTarget = -1;  // 0 active window, 1 new image
    CString m_strTitle;
    CString m_strCaptionPrefix;  // shown as "<prefix> : <caption>" when not empty

    // The title and its label are enabled only for a new image.
    void UpdateStatus();

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
};
