#include "CStatic.h"

#include <QLabel>

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* label = new QLabel(QString::fromUtf8(text ? text : ""), parent->GetWidget());
    label->setTextFormat(Qt::PlainText);
    Qt::Alignment horizontal = Qt::AlignLeft;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER: horizontal = Qt::AlignHCenter; break;
    case SS_RIGHT: horizontal = Qt::AlignRight; break;
    default: break;
    }
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setWordWrap((style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP);
    AttachWidget(label, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    label->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}
