#include "CCmdUI.h"

#include "CMenu.h"
#include "CWnd.h"

#include <QAction>

void CCmdUI::Enable(BOOL on)
{
    m_bEnableChanged = TRUE;
    m_bEnabled = on ? TRUE : FALSE;
    if (m_pMenu) {
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
    if (m_pAction) {
        m_pAction->setEnabled(on != FALSE);
    }
    if (m_pOther) {
        m_pOther->EnableWindow(on);
    }
}

void CCmdUI::SetCheck(int check)
{
    m_nCheck = check;
    if (m_pMenu) {
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
    // An item that has never carried a check mark stays a plain item when
    // it is unchecked, as a menu draws nothing beside an unchecked item (a
    // checkable one would draw an empty box).
    if (m_pAction && (check || m_pAction->isCheckable())) {
        m_pAction->setCheckable(true);
        m_pAction->setChecked(check != 0);
    }
}

void CCmdUI::SetText(LPCTSTR text)
{
    if (m_pMenu) {
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING, m_nID, text);
    }
    // A toolbar button keeps its own text (menu texts carry mnemonics and
    // shortcuts).
    if (m_pOther) {
        m_pOther->SetWindowText(text);
    }
}
