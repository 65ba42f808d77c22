#include "CSpinButtonCtrl.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* box = new QWidget(parent->GetWidget());
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(box);
    auto* down = new QToolButton(box);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    AttachWidget(box, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    box->setVisible((style & WS_VISIBLE) != 0);

    const HWND self = m_hWnd;
    QObject::connect(up, &QToolButton::clicked, box, [self] {
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(CWnd::FromHandle(self))) {
            s->ClickArrow(1);
        }
    });
    QObject::connect(down, &QToolButton::clicked, box, [self] {
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(CWnd::FromHandle(self))) {
            s->ClickArrow(-1);
        }
    });
    return TRUE;
}

void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::SetPos32(int pos)
{
    const int previous = m_pos;
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    return previous;
}

void CSpinButtonCtrl::ClickArrow(int delta)
{
    if (!m_hWnd || !IsWindowEnabled() || !GetParent()) {
        return;
    }
    NMUPDOWN notify{};
    notify.hdr.hwndFrom = m_hWnd;
    notify.hdr.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID());
    notify.hdr.code = UDN_DELTAPOS;
    notify.iPos = m_pos;
    notify.iDelta = delta;
    const HWND self = m_hWnd;
    const LRESULT refused = GetParent()->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()),
                                                     reinterpret_cast<LPARAM>(&notify));
    if (!refused && CWnd::FromHandle(self) == this) {
        SetPos32(m_pos + delta);
    }
}
