// A list box of text lines, in the order they were added. With
// LBS_EXTENDEDSEL the user selects several lines (Shift and Ctrl clicks);
// otherwise one at most.
#pragma once

#include "CWnd.h"

constexpr DWORD LBS_EXTENDEDSEL = 0x0800;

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

    // Several selected lines (LBS_EXTENDEDSEL): how many, their indexes in
    // ascending order (at most maxItems; the number written), and one
    // line's selection added or taken away (-1: every line). LB_ERR without
    // a window or for an index outside the list.
    int GetSelCount() const;
    int GetSelItems(int maxItems, int* items) const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSel(int index) const;

    // Inserts at index (-1: at the end); the index, LB_ERR outside the list.
    int InsertString(int index, LPCTSTR text);
    // The lines left, LB_ERR for an index outside the list.
    int DeleteString(UINT index);
    // A number kept with each line (0 for a new line).
    int SetItemData(int index, std::uintptr_t data);
    std::uintptr_t GetItemData(int index) const;
    // The width in pixels that the list scrolls horizontally over.
    void SetHorizontalExtent(int width);
    int GetHorizontalExtent() const { return m_nExtent; }
    // The width in pixels of a text in the list's font; 0 without a window.
    int GetTextWidth(LPCTSTR text) const;

private:
    int m_nExtent = 0;
};
