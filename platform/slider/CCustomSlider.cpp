/*
 * Draws a slider with two handles and turns mouse drags into whole positions, on a Qt widget
 * attached to the CWnd-style window. The slider object holds the range, both positions, the scale
 * and the handle being dragged; the nested widget holds none of these and reads them through a
 * back pointer that is cleared before the slider goes away. A press or move travels from pixel
 * through XToPos to MoveHandle, which limits the position, stores it, repaints and messages the
 * parent. The setters, and the Custom* functions that reach them by window handle, store and
 * repaint without telling the parent.
 */
#include "CCustomSlider.h"

#include "CWndWidget.h"
#include "WindowDefs.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMargin = 6;     // track ends from the window's sides
constexpr int kHandleHalf = 5;

}  // namespace

class CCustomSlider::Widget : public CWndWidget {
public:
    Widget(CCustomSlider* owner, QWidget* parent) : CWndWidget(owner, parent, Qt::Widget), slider_(owner)
    {
        setMouseTracking(false);
    }
    ~Widget() override = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // The pointer is cleared first, so a paint or mouse event arriving from here on finds null and
    // leaves the slider alone.
    void Release() { slider_ = nullptr; CWndWidget::Release(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!slider_) {
            return;
        }
        QPainter painter(this);
        const QPalette& pal = palette();
        // Centres the 4-pixel track: a height of 30 puts it on rows 13 to 16.
        const int trackY = height() / 2 - 2;
        painter.fillRect(rect(), pal.window());
        // Track, and the chosen span between the handles.
        painter.fillRect(QRect(kMargin, trackY, std::max(0, width() - 2 * kMargin), 4), pal.mid());
        const int x1 = slider_->PosToX(slider_->m_nPos1);
        const int x2 = slider_->PosToX(slider_->m_nPos2);
        // Positions set by code may cross, hence the minimum and the absolute width. The extra
        // pixel keeps the span visible when both handles share one x.
        painter.fillRect(QRect(std::min(x1, x2), trackY, std::abs(x2 - x1) + 1, 4), pal.highlight());
        // A step of zero or less must not reach the loop, which would then never pass the maximum.
        if (slider_->m_bScale && slider_->m_nScaleStep > 0) {
            painter.setPen(pal.color(QPalette::WindowText));
            for (int p = slider_->m_nMin; p <= slider_->m_nMax; p += slider_->m_nScaleStep) {
                const int x = slider_->PosToX(p);
                painter.drawLine(x, height() - 3, x, height() - 1);
            }
        }
        // Handle 1 points right, handle 2 points left.
        painter.setPen(pal.color(QPalette::Shadow));
        painter.setBrush(pal.button());
        const int top = trackY - kHandleHalf;
        const int bottom = trackY + 4 + kHandleHalf;
        // The flat edge stands on the position's x and the tip lies 8 pixels outward, left for
        // handle 1 and right for handle 2, so handles at the same position stay distinguishable.
        const QPoint first[3] = {QPoint(x1, top), QPoint(x1, bottom), QPoint(x1 - 2 * kHandleHalf + 2, (top + bottom) / 2)};
        const QPoint second[3] = {QPoint(x2, top), QPoint(x2, bottom), QPoint(x2 + 2 * kHandleHalf - 2, (top + bottom) / 2)};
        painter.drawPolygon(first, 3);
        painter.drawPolygon(second, 3);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (!slider_ || event->button() != Qt::LeftButton) {
            CWndWidget::mousePressEvent(event);
            return;
        }
        const int x = static_cast<int>(event->position().x());
        const int d1 = std::abs(x - slider_->PosToX(slider_->m_nPos1));
        const int d2 = std::abs(x - slider_->PosToX(slider_->m_nPos2));
        // Equal distances (handles on top of each other): the side of the
        // press chooses.
        int handle = d1 < d2 ? 1 : 2;
        // This also covers a press midway between separate handles: at 40 and 60, a press at 50
        // takes handle 2.
        if (d1 == d2) {
            handle = x < slider_->PosToX(slider_->m_nPos1) ? 1 : 2;
        }
        // Set before MoveHandle, which sends the parent a message. The press itself already moves
        // the handle to the pointer.
        slider_->m_nDragging = handle;
        slider_->MoveHandle(handle, slider_->XToPos(x));
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (slider_ && slider_->m_nDragging) {
            slider_->MoveHandle(slider_->m_nDragging, slider_->XToPos(static_cast<int>(event->position().x())));
            event->accept();
            return;
        }
        CWndWidget::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (slider_) {
            slider_->m_nDragging = 0;
        }
        CWndWidget::mouseReleaseEvent(event);
    }

private:
    CCustomSlider* slider_;
};

CCustomSlider::CCustomSlider() = default;

CCustomSlider::~CCustomSlider()
{
    // The widget has to let go of the slider before DestroyWindow, so that events during teardown
    // don't reach an object being destroyed. The cast gives null when no window was created.
    if (auto* w = dynamic_cast<Widget*>(GetWidget())) {
        w->Release();
    }
    DestroyWindow();
}

BOOL CCustomSlider::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* widget = new Widget(this, parent->GetWidget());
    AttachWidget(widget, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    widget->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

int CCustomSlider::Clamp(int pos) const
{
    // std::clamp requires its lower bound not to exceed the upper one; the inner maximum
    // guarantees that.
    return std::clamp(pos, m_nMin, std::max(m_nMin, m_nMax));
}

void CCustomSlider::Repaint(BOOL repaint)
{
    if (repaint && GetWidget()) {
        GetWidget()->update();
    }
}

void CCustomSlider::SetRange(int minimum, int maximum, BOOL repaint)
{
    m_nMin = minimum;
    // A reversed range shrinks to its minimum: 10 to 3 becomes 10 to 10. Both positions are then
    // pulled into the new range.
    m_nMax = std::max(minimum, maximum);
    m_nPos1 = Clamp(m_nPos1);
    m_nPos2 = Clamp(m_nPos2);
    Repaint(repaint);
}

void CCustomSlider::SetPos1(int pos, BOOL repaint)
{
    m_nPos1 = Clamp(pos);
    Repaint(repaint);
}

void CCustomSlider::SetPos2(int pos, BOOL repaint)
{
    m_nPos2 = Clamp(pos);
    Repaint(repaint);
}

void CCustomSlider::ShowScale(BOOL show, BOOL repaint)
{
    m_bScale = show ? TRUE : FALSE;
    Repaint(repaint);
}

void CCustomSlider::SetScale(int step, BOOL repaint)
{
    m_nScaleStep = step;
    Repaint(repaint);
}

void CCustomSlider::MoveHandle(int handle, int pos)
{
    pos = Clamp(pos);
    int& current = handle == 1 ? m_nPos1 : m_nPos2;
    // The other handle is the second limit, after the range. With handles at 20 and 60, dragging
    // handle 1 to 75 stores 60; dragging it further changes nothing and sends no message.
    pos = handle == 1 ? std::min(pos, m_nPos2) : std::max(pos, m_nPos1);
    if (pos == current) {
        return;
    }
    current = pos;
    Repaint(TRUE);
    // The position is stored before this call, so a parent that asks the slider while handling the
    // message gets the new value. The message carries only its low 16 bits.
    if (CWnd* parent = GetParent(); parent && parent->GetSafeHwnd()) {
        ::SendMessage(parent->GetSafeHwnd(), handle == 1 ? UM_SLIDER_POS1 : UM_SLIDER_POS2,
                      MAKEWPARAM(static_cast<WORD>(pos), 0), reinterpret_cast<LPARAM>(m_hWnd));
    }
}

int CCustomSlider::PosToX(int pos) const
{
    const int width = GetWidget() ? GetWidget()->width() : 0;
    const int track = std::max(0, width - 2 * kMargin);
    const int span = m_nMax - m_nMin;
    // A range of one position has no span to divide by; it sits at the left end of the track.
    if (span <= 0) {
        return kMargin;
    }
    // For a width of 112 and a range of 0 to 100 the track is 100 pixels, so position 25 lands on
    // x 31. The product is taken in 64 bits because range times track can exceed an int.
    return kMargin + static_cast<int>(static_cast<long long>(Clamp(pos) - m_nMin) * track / span);
}

int CCustomSlider::XToPos(int x) const
{
    const int width = GetWidget() ? GetWidget()->width() : 0;
    // At least 1, since the track is the divisor below, even before a window exists.
    const int track = std::max(1, width - 2 * kMargin);
    const int span = m_nMax - m_nMin;
    // Points outside the track count as its nearer end. With a 50-pixel track and a range of 0 to
    // 10, x 23 gives offset 17 and (170 + 25) / 50 = 3.
    const long long offset = std::clamp(x - kMargin, 0, track);
    // Round to the nearest position.
    return Clamp(m_nMin + static_cast<int>((offset * span + track / 2) / track));
}

namespace {

CCustomSlider* SliderOf(HWND hwnd)
{
    // Null for a window of another class, which is how the functions below come to return FALSE.
    return dynamic_cast<CCustomSlider*>(CWnd::FromHandle(hwnd));
}

}  // namespace

BOOL CustomSetSliderRange(HWND slider, int minimum, int maximum, BOOL repaint)
{
    CCustomSlider* s = SliderOf(slider);
    if (!s) {
        return FALSE;
    }
    s->SetRange(minimum, maximum, repaint);
    return TRUE;
}

BOOL CustomSetSliderPos1(HWND slider, int pos, BOOL repaint)
{
    CCustomSlider* s = SliderOf(slider);
    if (!s) {
        return FALSE;
    }
    // TRUE only says that a slider was found; the position may have been clamped to the range.
    s->SetPos1(pos, repaint);
    return TRUE;
}

BOOL CustomSetSliderPos2(HWND slider, int pos, BOOL repaint)
{
    CCustomSlider* s = SliderOf(slider);
    if (!s) {
        return FALSE;
    }
    s->SetPos2(pos, repaint);
    return TRUE;
}

BOOL CustomShowSliderScale(HWND slider, BOOL show, BOOL repaint)
{
    CCustomSlider* s = SliderOf(slider);
    if (!s) {
        return FALSE;
    }
    s->ShowScale(show, repaint);
    return TRUE;
}

BOOL CustomSetSliderScale(HWND slider, int step, BOOL repaint)
{
    CCustomSlider* s = SliderOf(slider);
    if (!s) {
        return FALSE;
    }
    s->SetScale(step, repaint);
    return TRUE;
}
