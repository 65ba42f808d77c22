// The small dialog that edits one card of a FITS header: a line of up to
// 80 characters. OK takes printable ASCII only (a text with any other
// character is refused with a message and the dialog stays open) and
// stores the text padded with blanks to exactly 80 characters.
#pragma once

#include "CDialog.h"
#include "CString.h"

class CDlgEditHeaderEdit : public CDialog {
public:
    explicit CDlgEditHeaderEdit(CWnd* parent = nullptr);
    ~CDlgEditHeaderEdit() override;

    CString m_strCard;     // the card text, shown when the dialog opens
    CString m_strCaption;  // the window caption

    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
    void OnDestroy() override;
};
