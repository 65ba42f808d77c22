#include "CListBox.h"

#include <QListWidget>

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* list = new QListWidget(parent->GetWidget());
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    AttachWidget(list, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    list->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

int CListBox::AddString(LPCTSTR text)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) {
        return LB_ERR;
    }
    list->addItem(QString::fromUtf8(text ? text : ""));
    return list->count() - 1;
}

int CListBox::GetCount() const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    return list ? list->count() : LB_ERR;
}

int CListBox::GetText(int index, CString& text) const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) {
        return LB_ERR;
    }
    text = list->item(index)->text().toUtf8().toStdString();
    return text.GetLength();
}

void CListBox::ResetContent()
{
    if (auto* list = qobject_cast<QListWidget*>(GetWidget())) {
        list->clear();
    }
}

int CListBox::GetCurSel() const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list) {
        return LB_ERR;
    }
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? LB_ERR : list->row(selected.front());
}

int CListBox::SetCurSel(int index)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) {
        return LB_ERR;
    }
    if (index == -1) {
        list->clearSelection();
        return LB_ERR;
    }
    if (index < 0 || index >= list->count()) {
        return LB_ERR;
    }
    list->setCurrentRow(index);
    return index;
}
