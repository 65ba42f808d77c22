// A list box of text lines, in the order they were added. With
// LBS_EXTENDEDSEL the user selects several lines (Shift and Ctrl clicks);
// otherwise one at most. With LBS_OWNERDRAWFIXED every line is painted by
// the list object's DrawItem (the object that holds the window then, a
// subclass included), in lines of one height; the lines keep their texts.
#pragma once

#include "CWnd.h"
#include "LogFont.h"

class CDC;

constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;

// What to paint of an owner-drawn line.
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODT_LISTBOX = 2;

// One owner-drawn line: the surface to paint on (pDC, in the list's client
// coordinates), the line's index and rectangle, what to paint (itemAction)
// and the line's state (itemState).
struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_LISTBOX;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    HWND hwndItem = nullptr;
    CDC* pDC = nullptr;
    RECT rcItem{0, 0, 0, 0};
    std::uintptr_t itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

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

    // The font of the lines (pixel height from lfHeight, weight, face; a
    // fixed pitch or the modern family asks for a fixed-pitch face), and
    // the font's record back (lfHeight negative, in pixels; lfWidth the
    // average character width).
    void SetFont(const LOGFONT& font);
    BOOL GetFont(LOGFONT* font) const;
    // Owner-drawn lines: their height in pixels (index is not used: one
    // height for all); LB_ERR without a window.
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    // The rectangle of a line in the list's client area; LB_ERR outside the
    // list.
    int GetItemRect(int index, RECT* rect) const;
    // Paints one owner-drawn line; the base paints nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);

private:
    int m_nExtent = 0;
    int m_nItemHeight = 0;
};
