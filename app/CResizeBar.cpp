/*
 * Implements the strip that the user drags to resize a bar. The widget turns mouse events into
 * screen points and passes them to BeginDrag, DragTo and EndDrag, which move a rubber band while
 * the bar itself keeps its size. Only the end of the drag posts the distance to the owning bar,
 * which then changes its thickness. The direction set by SetVertical decides the cursor, the
 * painted edges and the axis that counts.
 */
#include "CResizeBar.h"

#include "CDC.h"
#include "CResizableBar.h"
#include "CWinApp.h"
#include "CWndWidget.h"
#include "RegisteredMessages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>

namespace {

// Distance in pixels that a drag point keeps from the edges of the main window's client area.
constexpr int kMarginX = 32;
constexpr int kMarginY = 40;

// The strip: paints its raised edges and hands the mouse to the gripper.
class CResizeBarWidget : public CWndWidget {
public:
    CResizeBarWidget(CResizeBar* owner, QWidget* parent) : CWndWidget(owner, parent, Qt::Widget) {}
    void SetHandle(HWND hwnd) { hwnd_ = hwnd; }

protected:
    // Looked up through the handle on each use; the result is null before SetHandle has run, so
    // every handler tests it.
    CResizeBar* Gripper() const { return dynamic_cast<CResizeBar*>(CWnd::FromHandle(hwnd_)); }
    static CPoint Screen(const QMouseEvent* e)
    {
        const QPointF p = e->globalPosition();
        return CPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
    }
    void paintEvent(QPaintEvent*) override
    {
        CResizeBar* g = Gripper();
        if (!g) {
            return;
        }
        QPainter painter(this);
        CDC dc(&painter);
        const int w = width();
        const int h = height();
        dc.FillSolidRect(0, 0, w, h, GetSysColor(COLOR_BTNFACE));
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
        // Each long edge gets two one-pixel lines, which leaves two pixels of plain face in a
        // strip six pixels thick.
        if (g->IsVertical()) {
            dc.FillSolidRect(0, 0, w, 1, shadow);
            dc.FillSolidRect(0, 1, w, 1, light);
            dc.FillSolidRect(0, h - 2, w, 1, shadow);
            dc.FillSolidRect(0, h - 1, w, 1, dark);
        } else {
            dc.FillSolidRect(0, 0, 1, h, shadow);
            dc.FillSolidRect(1, 0, 1, h, light);
            dc.FillSolidRect(w - 2, 0, 1, h, shadow);
            dc.FillSolidRect(w - 1, 0, 1, h, dark);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (CResizeBar* g = Gripper(); g && e->button() == Qt::LeftButton) {
            g->BeginDrag(Screen(e));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (CResizeBar* g = Gripper(); g && g->IsDragging()) {
            g->DragTo(Screen(e));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (CResizeBar* g = Gripper(); g && g->IsDragging() && e->button() == Qt::LeftButton) {
            g->EndDrag(Screen(e));
            return;
        }
        CWndWidget::mouseReleaseEvent(e);
    }

private:
    HWND hwnd_ = nullptr;
};

}  // namespace

CResizeBar::CResizeBar() = default;

CResizeBar::~CResizeBar()
{
    DestroyWindow();
}

BOOL CResizeBar::Create(CResizableBar* bar, UINT id)
{
    if (m_hWnd || !bar || !bar->GetWidget() || !CanCreateWidgets()) {
        return FALSE;
    }
    m_pBar = bar;
    auto* widget = new CResizeBarWidget(this, bar->GetWidget());
    AttachWidget(widget, bar, id, WS_CHILD | WS_VISIBLE);
    // The handle exists only once AttachWidget has run, so the widget cannot receive it in its
    // constructor.
    widget->SetHandle(m_hWnd);
    SetVertical(TRUE);
    widget->show();
    return TRUE;
}

void CResizeBar::SetVertical(BOOL vertical)
{
    m_bVertical = vertical != FALSE;
    if (QWidget* w = GetWidget()) {
        w->setCursor(m_bVertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        w->update();
    }
}

CPoint CResizeBar::ClampToFrame(CPoint p) const
{
    CWnd* frame = AfxGetMainWnd();
    if (!frame) {
        return p;
    }
    CRect client;
    frame->GetClientRect(&client);
    frame->ClientToScreen(&client);
    const int left = client.left + kMarginX;
    // std::clamp needs a lower bound no greater than the upper one. In a client area from 0 to 50,
    // left is 32 and right would be 18, so right is raised to 32.
    const int right = std::max(left, static_cast<int>(client.right) - kMarginX);
    const int top = client.top + kMarginY;
    const int bottom = std::max(top, static_cast<int>(client.bottom) - kMarginY);
    return CPoint(std::clamp(static_cast<int>(p.x), left, right), std::clamp(static_cast<int>(p.y), top, bottom));
}

void CResizeBar::BeginDrag(CPoint screenPoint)
{
    if (!GetWidget()) {
        return;
    }
    GetWindowRect(&m_dragRect);
    // The dragged rectangle is the strip less 2 pixels on both sides across
    // the drag direction.
    if (m_bVertical) {
        m_dragRect.left += 2;
        m_dragRect.right -= 2;
    } else {
        m_dragRect.top += 2;
        m_dragRect.bottom -= 2;
    }
    m_start = screenPoint;
    m_bDragging = true;
    if (!m_pBand) {
        // Without a parent the band is a top-level window, so it takes screen coordinates and can
        // leave the narrow strip.
        m_pBand = new QRubberBand(QRubberBand::Rectangle, nullptr);
    }
    DragTo(screenPoint);
}

void CResizeBar::DragTo(CPoint screenPoint)
{
    if (!m_bDragging || !m_pBand) {
        return;
    }
    const CPoint p = ClampToFrame(screenPoint);
    // Each move starts again from the rectangle saved at the press, so offsets do not add up. A
    // press at y 500 and a pointer at 530 put the band 30 pixels below the strip.
    CRect r = m_dragRect;
    if (m_bVertical) {
        r.OffsetRect(0, p.y - m_start.y);
    } else {
        r.OffsetRect(p.x - m_start.x, 0);
    }
    m_pBand->setGeometry(r.left, r.top, r.Width(), r.Height());
    m_pBand->show();
}

void CResizeBar::EndDrag(CPoint screenPoint)
{
    if (!m_bDragging) {
        return;
    }
    // Cleared first, so further moves are ignored; the band is dropped as well, and the next drag
    // creates a new one.
    m_bDragging = false;
    if (m_pBand) {
        m_pBand->hide();
        m_pBand->deleteLater();
        m_pBand = nullptr;
    }
    const CPoint p = ClampToFrame(screenPoint);
    // Movement along the strip is reported as 0, so only the distance across it reaches the bar.
    const int dx = m_bVertical ? 0 : p.x - m_start.x;
    const int dy = m_bVertical ? p.y - m_start.y : 0;
    if (m_pBar && m_pBar->GetSafeHwnd()) {
        // Posting lets the mouse release finish before the bar lays out again. Each distance is
        // packed as a signed 16-bit value, which the bar's WindowProc unpacks.
        m_pBar->PostMessage(ResizeBarMovedMessage(), 0,
                            MAKELPARAM(static_cast<WORD>(static_cast<short>(dx)), static_cast<WORD>(static_cast<short>(dy))));
    }
}
