// The object-information dialog: the text about a clicked object in a
// read-only box of a fixed-pitch font (no context menu over it), a copy
// button and a close button; its place is kept in the settings.
#pragma once

#include "CDialog.h"

class QPlainTextEdit;

class CObjectInfoDlg : public CDialog {
public:
    explicit CObjectInfoDlg(CWnd* parent);

    CString m_strText;
    CString m_strCaption;
    // The text the box shows (for tests).
    CString GetShownText() const;
    // Copies the box's text to the clipboard; FALSE when it could not.
    BOOL CopyText();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

private:
    void SetFixedFont();
    QPlainTextEdit* m_box = nullptr;
};
