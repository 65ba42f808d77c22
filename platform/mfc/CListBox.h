// A list box of text lines, in the order they were added. With
// LBS_EXTENDEDSEL the user selects several lines (Shift and Ctrl clicks);
// otherwise one at most.
//
// Owner-drawn lines (LBS_OWNERDRAWFIXED): the object behind the list's
// handle draws each line in DrawItem, on a CDC in the list's font, and
// gives the height of every line in MeasureItem, asked once when a line is
// first laid out (SetItemHeight changes it). A class that takes over a
// template's list with SubclassDlgItem draws from then on. Keys pressed in
// any list box are offered to VKeyToItem first.
#pragma once

#include "CWnd.h"
#include "OwnerDraw.h"

constexpr DWORD LBS_EXTENDEDSEL = 0x0800;

class CListBox : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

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

    // The line with the keyboard focus (the caret), LB_ERR for none.
    int GetCaretIndex() const;
    // The rectangle of a line in the list's client area; LB_ERR outside
    // the list.
    int GetItemRect(int index, RECT* rect) const;
    // The height of the lines of an owner-drawn list (all share one): set,
    // or read (measured with MeasureItem when not known yet).
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;

    // Draws a line of an owner-drawn list; the base draws its text in the
    // colours of its state.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);
    // The height of the lines of an owner-drawn list; the base gives the
    // line height of the list's font.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT measureItem);
    // A key pressed in the list (a virtual-key code; caretIndex the line
    // with the focus): -1 lets the list do what the key does, -2 means the
    // key was handled, an index moves the caret and the selection there as
    // a user's move does. The base answers -1.
    virtual int VKeyToItem(UINT key, UINT caretIndex);

private:
    int m_nExtent = 0;
};
