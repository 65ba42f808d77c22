#include "CDataExchange.h"

#include "CWnd.h"

#include <QLineEdit>
#include <QWidget>

#include <cstdio>

CDataExchange::CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd)
{
}

CWnd* CDataExchange::PrepareCtrl(int id)
{
    CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!control) {
        std::fprintf(stderr, "data exchange: no control %d in the window\n", id);
        m_idLastControl = 0;
        Fail();
    }
    m_idLastControl = static_cast<UINT>(id);
    m_bEditLastControl = FALSE;
    return control;
}

CWnd* CDataExchange::PrepareEditCtrl(int id)
{
    CWnd* control = PrepareCtrl(id);
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_idLastControl != 0 && m_pDlgWnd) {
        if (CWnd* control = m_pDlgWnd->GetDlgItem(static_cast<int>(m_idLastControl))) {
            if (QWidget* w = control->GetWidget()) {
                w->setFocus(Qt::OtherFocusReason);
                if (auto* edit = qobject_cast<QLineEdit*>(w); edit && m_bEditLastControl) {
                    edit->selectAll();
                }
            }
        }
    }
    throw CUserException();
}
