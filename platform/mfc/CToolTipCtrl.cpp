/*
 * Keeps a control's tip as its Qt widget's own tool tip, so AddTool and UpdateTipText write the
 * same single string: a later text replaces the earlier one, and null text clears it.
 */
#include "CToolTipCtrl.h"

#include "CWnd.h"

#include <QWidget>

BOOL CToolTipCtrl::Create(CWnd* parent)
{
    m_pParent = parent;
    return parent && parent->GetSafeHwnd() ? TRUE : FALSE;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, const char* text)
{
    if (!tool || !tool->GetWidget()) {
        return FALSE;
    }
    UpdateTipText(text, tool);
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* tool)
{
    if (tool && tool->GetWidget()) {
        tool->GetWidget()->setToolTip(QString::fromUtf8(text ? text : ""));
    }
}

CString CToolTipCtrl::GetTipText(const CWnd* tool)
{
    if (!tool || !tool->GetWidget()) {
        return CString();
    }
    return CString(tool->GetWidget()->toolTip().toUtf8().toStdString());
}
