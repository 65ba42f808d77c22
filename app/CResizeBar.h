// The gripper strip of a resizable bar: a thin strip along the bar's inner
// edge that the user drags to make the bar thicker or thinner. While the
// button is down a rectangle of the strip's size follows the pointer along
// the drag direction only, kept inside the main window's client area less
// 32 pixels at the left and right and 40 at the top and bottom; on release
// the bar is told the distance ("TREVIK:ResizeBarMoved", posted).
#pragma once

#include "CWnd.h"

class CResizableBar;
class QRubberBand;

class CResizeBar : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (the grip is made on its bar).
    using CWnd::Create;

public:
    CResizeBar();
    ~CResizeBar() override;

    // A child of the bar with the gripper's control id.
    BOOL Create(CResizableBar* bar, UINT id);
    // TRUE: the strip runs left to right and is dragged up and down
    // (north-south cursor); FALSE: it runs top to bottom and is dragged
    // sideways.
    void SetVertical(BOOL vertical);
    BOOL IsVertical() const { return m_bVertical ? TRUE : FALSE; }

    // The drag, in screen coordinates (the widget calls these; tests too).
    void BeginDrag(CPoint screenPoint);
    void DragTo(CPoint screenPoint);
    void EndDrag(CPoint screenPoint);
    BOOL IsDragging() const { return m_bDragging ? TRUE : FALSE; }
    // A screen point kept inside the main window's client area less the
    // margins.
    CPoint ClampToFrame(CPoint screenPoint) const;

private:
    CResizableBar* m_pBar = nullptr;
    bool m_bVertical = true;
    bool m_bDragging = false;
    CPoint m_start;
    CRect m_dragRect;
    QRubberBand* m_pBand = nullptr;
};
