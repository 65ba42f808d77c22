// Dialogs that name the output image of an operation.
//
// CDlgNewImage asks for the title of a new image; OK refuses a title that
// an open document already has. A caption set in m_strCaptionText replaces
// the dialog's caption. CDlgNewImageWithSize adds a width and a height
// (spins step 1 within 0..10000) and refuses a size that is not above 0 in
// place of the title test.
#pragma once

#include "CPymDialog.h"
#include "CString.h"

class CDlgNewImage : public CPymDialog {
public:
    explicit CDlgNewImage(CWnd* parent = nullptr);
    CDlgNewImage(UINT templateId, CWnd* parent);
    ~CDlgNewImage() override;

    CString m_strTitle;
    CString m_strCaptionText;  // replaces the caption when not empty

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

class CDlgNewImageWithSize : public CDlgNewImage {
public:
    explicit CDlgNewImageWithSize(CWnd* parent = nullptr);
    ~CDlgNewImageWithSize() override;

    int m_nWidth = 0;
    int m_nHeight = 0;

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
