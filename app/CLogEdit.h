// A read-mostly text pane of several lines for the log bar: lines are
// appended at the end, the pane scrolls to them, and the user may select and
// copy.
#pragma once

#include "CWnd.h"

class QPlainTextEdit;

class CLogEdit : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    CLogEdit() = default;
    ~CLogEdit() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Puts the caret at the end, scrolls it into view and inserts the text
    // there (the text's "\r\n" become line ends).
    void AppendText(const CString& text);
    void Clear();
    CString GetText() const;
    BOOL HasFocus() const;

private:
    QPlainTextEdit* Edit() const;
};
