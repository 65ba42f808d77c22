// The dialog that asks for a new image: its title, colour or monochrome,
// width and height. A plain framework dialog; the caller sets the four
// members before DoModal and reads them after OK. OK refuses a title that
// an open document already has and a width or height below 1.
#pragma once

#include "CDialog.h"
#include "CString.h"

class CDlgCreateNew : public CDialog {
public:
    explicit CDlgCreateNew(CWnd* parent = nullptr);
    ~CDlgCreateNew() override;

    CString m_strTitle;
    int m_bColor = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;

    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
    void OnDestroy() override;
};
