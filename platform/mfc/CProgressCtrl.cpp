#include "CProgressCtrl.h"

#include <QProgressBar>

#include <algorithm>

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* bar = new QProgressBar(parent->GetWidget());
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    AttachWidget(bar, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    bar->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

int CProgressCtrl::SetPos(int pos)
{
    auto* bar = qobject_cast<QProgressBar*>(GetWidget());
    if (!bar) {
        return 0;
    }
    const int previous = bar->value();
    bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
    return previous;
}

int CProgressCtrl::GetPos() const
{
    const auto* bar = qobject_cast<const QProgressBar*>(GetWidget());
    return bar ? bar->value() : 0;
}
