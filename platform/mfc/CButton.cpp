#include "CButton.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    const QString text = QString::fromUtf8(caption ? caption : "");
    QAbstractButton* button = nullptr;
    switch (style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
        button = new QCheckBox(text, parent->GetWidget());
        break;
    case BS_AUTORADIOBUTTON: {
        auto* radio = new QRadioButton(text, parent->GetWidget());
        radio->setAutoExclusive(false);  // groups follow WS_GROUP, not the Qt parent
        button = radio;
        break;
    }
    default: {
        auto* push = new QPushButton(text, parent->GetWidget());
        push->setAutoDefault(false);
        push->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        button = push;
        break;
    }
    }
    AttachWidget(button, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    button->setVisible((style & WS_VISIBLE) != 0);

    const HWND self = m_hWnd;
    const HWND owner = parent->GetSafeHwnd();
    const bool radio = (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
    QObject::connect(button, &QAbstractButton::clicked, button, [self, owner, id, radio] {
        if (radio) {
            if (auto* b = dynamic_cast<CButton*>(CWnd::FromHandle(self))) {
                b->SetCheck(BST_CHECKED);
                b->ClearOtherRadioButtons();
            }
        }
        ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(self));
    });
    return TRUE;
}

int CButton::GetCheck() const
{
    const auto* button = qobject_cast<const QAbstractButton*>(GetWidget());
    return (button && button->isCheckable() && button->isChecked()) ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int check)
{
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    if (button && button->isCheckable()) {
        button->setChecked(check != BST_UNCHECKED);
    }
}

UINT CButton::GetButtonStyle() const
{
    return GetSafeHwnd() ? (GetStyle() & BS_TYPEMASK) : 0;
}

void CButton::ClearOtherRadioButtons()
{
    // Back to the start of the group, then forward to its end.
    CWnd* first = this;
    while (!(first->GetStyle() & WS_GROUP)) {
        CWnd* previous = first->GetWindow(GW_HWNDPREV);
        if (!previous) {
            break;
        }
        first = previous;
    }
    for (CWnd* w = first; w; w = w->GetWindow(GW_HWNDNEXT)) {
        if (w != first && (w->GetStyle() & WS_GROUP)) {
            break;
        }
        auto* b = dynamic_cast<CButton*>(w);
        if (b && b != this && b->GetButtonStyle() == BS_AUTORADIOBUTTON) {
            b->SetCheck(BST_UNCHECKED);
        }
    }
}
