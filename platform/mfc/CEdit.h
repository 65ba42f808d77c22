// An edit control: one line, or with ES_MULTILINE several lines (not
// wrapped; the text holds them with CR LF). Every change of its text, by
// the user or by the program, sends EN_CHANGE to the parent. The text
// limit and the selection calls serve one-line controls only.
#pragma once

#include "CWnd.h"

class CEdit : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    // ES_READONLY: the user cannot change the text.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The most characters the user may enter. The limit restricts typing
    // and pasting only: the program's own texts (SetWindowText) are never
    // cut, and a new limit leaves a longer text as it is. The limit reads
    // back as it was set; 0 stands for the largest limit (32767).
    void SetLimitText(UINT maxChars);
    UINT GetLimitText() const;
    // The selection in characters: start and end (end = start: the caret
    // alone). SetSel clamps to the text and brings the caret into view.
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end);

private:
    BOOL CreateMultiLine(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    UINT m_limit = kDefaultLimit;
    static constexpr UINT kDefaultLimit = 32767;
};
