#include "CScrollBar.h"

#include <QScrollBar>

#include <algorithm>

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    m_bVertical = (style & SBS_VERT) != 0;
    auto* bar = new QScrollBar(m_bVertical ? Qt::Vertical : Qt::Horizontal, parent->GetWidget());
    bar->setRange(m_min, m_max);
    bar->setPageStep(1);
    AttachWidget(bar, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    bar->setVisible((style & WS_VISIBLE) != 0);
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar](int action) {
        UINT code = SB_ENDSCROLL;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: return;
        }
        const int thumb = bar->sliderPosition();
        // The parent decides where the bar goes.
        bar->setSliderPosition(m_pos);
        Scroll(code, thumb);
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar,
                     [this, bar] { Scroll(SB_THUMBPOSITION, bar->sliderPosition()); });
    return TRUE;
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL)
{
    m_min = minPos;
    m_max = std::max(minPos, maxPos);
    m_pos = std::clamp(m_pos, m_min, m_max);
    if (auto* bar = qobject_cast<QScrollBar*>(GetWidget())) {
        const QSignalBlocker block(bar);
        bar->setRange(m_min, m_max);
        bar->setValue(m_pos);
    }
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const
{
    if (minPos) {
        *minPos = m_min;
    }
    if (maxPos) {
        *maxPos = m_max;
    }
}

int CScrollBar::SetScrollPos(int pos, BOOL)
{
    const int previous = m_pos;
    m_pos = std::clamp(pos, m_min, m_max);
    if (auto* bar = qobject_cast<QScrollBar*>(GetWidget())) {
        const QSignalBlocker block(bar);
        bar->setValue(m_pos);
    }
    return previous;
}

void CScrollBar::Scroll(UINT code, int thumbPos)
{
    CWnd* parent = GetParent();
    if (!parent) {
        return;
    }
    parent->SendMessage(m_bVertical ? WM_VSCROLL : WM_HSCROLL,
                        MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(thumbPos)),
                        reinterpret_cast<LPARAM>(m_hWnd));
}
