// The two-handle slider window ("CustomSlider"): a horizontal track over a
// range of whole positions with a lower handle (1) and an upper handle (2)
// and an optional scale of ticks. Code drives it with the Custom* calls on
// its handle; when the user drags a handle, the slider sends its parent
// UM_SLIDER_POS1 or UM_SLIDER_POS2 with the new position in the low word
// of wParam and the slider's handle in lParam. A handle dragged by the
// user stops at the other one; positions set by code are only held in the
// range.
#pragma once

#include "CWnd.h"

constexpr UINT UM_SLIDER_POS1 = 0x2402;
constexpr UINT UM_SLIDER_POS2 = 0x3403;

class CCustomSlider : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    CCustomSlider();
    ~CCustomSlider() override;

    // A child window of parent (WS_CHILD is implied).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetRange(int minimum, int maximum, BOOL repaint);
    void SetPos1(int pos, BOOL repaint);
    void SetPos2(int pos, BOOL repaint);
    void ShowScale(BOOL show, BOOL repaint);
    void SetScale(int step, BOOL repaint);

    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    int GetPos1() const { return m_nPos1; }
    int GetPos2() const { return m_nPos2; }
    BOOL IsScaleShown() const { return m_bScale; }
    int GetScaleStep() const { return m_nScaleStep; }

    // What a drag of handle 1 or 2 to pos does: the handle moves (held in
    // the range and on its side of the other handle) and, when it moved,
    // the parent is told.
    void MoveHandle(int handle, int pos);

    // Geometry of the track in the window, for painting and the mouse.
    int PosToX(int pos) const;
    int XToPos(int x) const;

private:
    class Widget;
    friend class Widget;
    void Repaint(BOOL repaint);
    int Clamp(int pos) const;

    int m_nMin = 0;
    int m_nMax = 100;
    int m_nPos1 = 0;
    int m_nPos2 = 100;
    BOOL m_bScale = FALSE;
    int m_nScaleStep = 10;
    int m_nDragging = 0;  // the handle being dragged, 0 for none
};

// The calls on a slider's handle; FALSE when the handle is not a slider.
BOOL CustomSetSliderRange(HWND slider, int minimum, int maximum, BOOL repaint);
BOOL CustomSetSliderPos1(HWND slider, int pos, BOOL repaint);
BOOL CustomSetSliderPos2(HWND slider, int pos, BOOL repaint);
BOOL CustomShowSliderScale(HWND slider, BOOL show, BOOL repaint);
BOOL CustomSetSliderScale(HWND slider, int step, BOOL repaint);
