// A one-line edit control. Every change of its text, by the user or by the
// program, sends EN_CHANGE to the parent.
#pragma once

#include "CWnd.h"

class CEdit : public CWnd {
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
    UINT m_limit = kDefaultLimit;
    static constexpr UINT kDefaultLimit = 32767;
};
