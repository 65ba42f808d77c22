// Asks for a line of text with its font and an anti-aliasing choice: the
// font chooser with a template of its own that adds a text field and an
// anti-aliasing check box. Its results are what the text drawing of the
// image library takes: m_strText, the font record handed to the
// constructor (filled in on OK) and m_bAntiAlias. Whatever flags are
// passed, the chooser offers no colour, underline or strike-out.
#pragma once

#include "CFontDialog.h"
#include "CString.h"

class CDlgTextBox : public CFontDialog {
public:
    explicit CDlgTextBox(LOGFONT* font, DWORD flags = CF_EFFECTS | CF_SCREENFONTS, CDC* printerDC = nullptr,
                         CWnd* parent = nullptr);
    ~CDlgTextBox() override;

    CString m_strText;
    int m_bAntiAlias = 0;

    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
    void OnDestroy() override;
};
