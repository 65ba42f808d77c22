// A scroll bar control (SBS_HORZ or SBS_VERT). The user's actions reach the
// parent as WM_HSCROLL or WM_VSCROLL: the low word of wParam is the code
// (SB_LINEUP ... SB_ENDSCROLL), the high word the thumb position for
// SB_THUMBPOSITION and SB_THUMBTRACK, lParam the bar's handle. As with the
// system's bars, the position moves only when the parent sets it.
#pragma once

#include "CWnd.h"

constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

class CScrollBar : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int* minPos, int* maxPos) const;
    // The previous position; the position is kept within the range.
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    int GetScrollPos() const { return m_pos; }
    BOOL IsVertical() const { return m_bVertical ? TRUE : FALSE; }

    // What the user's action does: the message to the parent.
    void Scroll(UINT code, int thumbPos = 0);

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    bool m_bVertical = false;
};
