// A list box of text lines, in the order they were added.
#pragma once

#include "CWnd.h"

class CListBox : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The index of the new line, LB_ERR without a window.
    int AddString(LPCTSTR text);
    int GetCount() const;
    // The length of the line, LB_ERR for an index outside the list.
    int GetText(int index, CString& text) const;
    void ResetContent();
    // The selected line, LB_ERR for none.
    int GetCurSel() const;
    // -1 clears the selection; LB_ERR for an index outside the list.
    int SetCurSel(int index);
};
