#include "CListBox.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QSignalBlocker>

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* list = new QListWidget(parent->GetWidget());
    list->setSelectionMode((style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    AttachWidget(list, parent, id, style | WS_CHILD);
    MoveWindow(&rect, FALSE);
    list->setVisible((style & WS_VISIBLE) != 0);
    // The program's own changes block the list's signals, so only the user's
    // choices reach the parent.
    const HWND self = m_hWnd;
    const HWND owner = parent->GetSafeHwnd();
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [self, owner, id] {
        ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), LBN_SELCHANGE), reinterpret_cast<LPARAM>(self));
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [self, owner, id] {
        ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), LBN_DBLCLK), reinterpret_cast<LPARAM>(self));
    });
    return TRUE;
}

int CListBox::AddString(LPCTSTR text)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) {
        return LB_ERR;
    }
    const QSignalBlocker quiet(list);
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
        const QSignalBlocker quiet(list);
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
    const QSignalBlocker quiet(list);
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

int CListBox::GetSelCount() const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    return list ? static_cast<int>(list->selectedItems().size()) : LB_ERR;
}

int CListBox::GetSelItems(int maxItems, int* items) const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list) {
        return LB_ERR;
    }
    int n = 0;
    for (int i = 0; i < list->count() && n < maxItems; ++i) {
        if (list->item(i)->isSelected()) {
            items[n++] = i;
        }
    }
    return n;
}

int CListBox::SetSel(int index, BOOL select)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index < -1 || index >= list->count()) {
        return LB_ERR;
    }
    const QSignalBlocker quiet(list);
    if (index == -1) {
        if (select) {
            list->selectAll();
        } else {
            list->clearSelection();
        }
        return 0;
    }
    list->item(index)->setSelected(select != FALSE);
    return 0;
}

int CListBox::GetSel(int index) const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) {
        return LB_ERR;
    }
    return list->item(index)->isSelected() ? 1 : 0;
}

int CListBox::InsertString(int index, LPCTSTR text)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index < -1 || index > list->count()) {
        return LB_ERR;
    }
    const QSignalBlocker quiet(list);
    if (index == -1) {
        index = list->count();
    }
    list->insertItem(index, QString::fromUtf8(text ? text : ""));
    return index;
}

int CListBox::DeleteString(UINT index)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index >= static_cast<UINT>(list->count())) {
        return LB_ERR;
    }
    const QSignalBlocker quiet(list);
    delete list->takeItem(static_cast<int>(index));
    return list->count();
}

int CListBox::SetItemData(int index, std::uintptr_t data)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) {
        return LB_ERR;
    }
    list->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

std::uintptr_t CListBox::GetItemData(int index) const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) {
        return 0;
    }
    return static_cast<std::uintptr_t>(list->item(index)->data(Qt::UserRole).toULongLong());
}

void CListBox::SetHorizontalExtent(int width)
{
    m_nExtent = width;
    if (auto* list = qobject_cast<QListWidget*>(GetWidget())) {
        list->setHorizontalScrollBarPolicy(width > list->viewport()->width() ? Qt::ScrollBarAsNeeded
                                                                            : Qt::ScrollBarAlwaysOff);
    }
}

int CListBox::GetTextWidth(LPCTSTR text) const
{
    const QWidget* list = GetWidget();
    if (!list) {
        return 0;
    }
    return QFontMetrics(list->font()).horizontalAdvance(QString::fromUtf8(text ? text : ""));
}
