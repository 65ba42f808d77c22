#include "CSliderCtrl.h"

#include "CScrollBar.h"

#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* slider = new QSlider(Qt::Horizontal, parent->GetWidget());
    slider->setRange(m_min, m_max);
    slider->setValue(m_pos);
    AttachWidget(slider, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    slider->setVisible((style & WS_VISIBLE) != 0);
    const HWND self = m_hWnd;
    QObject::connect(slider, &QSlider::valueChanged, slider, [self](int value) {
        if (auto* s = dynamic_cast<CSliderCtrl*>(CWnd::FromHandle(self))) {
            s->MoveByUser(value);
        }
    });
    return TRUE;
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL)
{
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
    m_pos = std::clamp(m_pos, m_min, m_max);
    if (auto* slider = qobject_cast<QSlider*>(GetWidget())) {
        const QSignalBlocker quiet(slider);
        slider->setRange(m_min, m_max);
        slider->setValue(m_pos);
    }
}

void CSliderCtrl::SetPos(int pos)
{
    m_pos = std::clamp(pos, m_min, m_max);
    if (auto* slider = qobject_cast<QSlider*>(GetWidget())) {
        const QSignalBlocker quiet(slider);
        slider->setValue(m_pos);
    }
}

void CSliderCtrl::MoveByUser(int pos)
{
    if (!m_hWnd || !IsWindowEnabled()) {
        return;
    }
    SetPos(pos);
    if (CWnd* parent = GetParent()) {
        parent->SendMessage(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(TB_THUMBTRACK), static_cast<WORD>(m_pos)),
                            reinterpret_cast<LPARAM>(m_hWnd));
    }
}
