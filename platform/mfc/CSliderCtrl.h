// A horizontal track bar over a range of whole positions. When the user
// moves it, the parent receives WM_HSCROLL with TB_THUMBTRACK and the new
// position in wParam and the slider's handle in lParam (a CWnd that is no
// scroll bar: a parent that tells its sliders apart overrides WindowProc).
// Positions set by code send nothing.
#pragma once

#include "CWnd.h"

constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_ENDTRACK = 8;

class CSliderCtrl : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    // Held to the range.
    void SetPos(int pos);
    int GetPos() const { return m_pos; }

    // What a user's drag to pos does: the position moves (held to the
    // range) and the parent is told.
    void MoveByUser(int pos);

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
};
