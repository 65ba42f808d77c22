#include "CEdit.h"

#include <QLineEdit>

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* edit = new QLineEdit(parent->GetWidget());
    edit->setReadOnly((style & ES_READONLY) != 0);
    AttachWidget(edit, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    edit->setVisible((style & WS_VISIBLE) != 0);
    const HWND self = m_hWnd;
    const HWND owner = parent->GetSafeHwnd();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [self, owner, id] {
        ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_CHANGE), reinterpret_cast<LPARAM>(self));
    });
    return TRUE;
}
