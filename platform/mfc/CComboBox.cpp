#include "CComboBox.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* combo = new QComboBox(parent->GetWidget());
    combo->setEditable((style & 0x3) == CBS_DROPDOWN);
    // A Windows combo box takes what is typed as it is: nothing is
    // completed from the list while the user types. Only an editable one
    // has a completer (Qt refuses one on a list without an edit).
    if (combo->isEditable()) {
        combo->setCompleter(nullptr);
    }
    combo->setInsertPolicy(QComboBox::NoInsert);
    AttachWidget(combo, parent, id, style | WS_CHILD);
    // The template's height includes the dropped-down list; the field keeps
    // its own height.
    MoveWindow(rect.left, rect.top, rect.right - rect.left, combo->sizeHint().height(), FALSE);
    combo->setVisible((style & WS_VISIBLE) != 0);
    // Only a line the user chooses is reported; SetCurSel stays quiet.
    const HWND self = m_hWnd;
    const HWND owner = parent->GetSafeHwnd();
    QObject::connect(combo, &QComboBox::activated, combo, [self, owner, id] {
        ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE), reinterpret_cast<LPARAM>(self));
    });
    return TRUE;
}

int CComboBox::AddString(LPCTSTR text)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo) {
        return CB_ERR;
    }
    const int current = combo->currentIndex();
    combo->addItem(QString::fromUtf8(text ? text : ""));
    // Adding a line selects nothing.
    if (current == -1 && combo->currentIndex() != -1) {
        const QString edit = combo->isEditable() ? combo->currentText() : QString();
        combo->setCurrentIndex(-1);
        if (combo->isEditable()) {
            combo->setEditText(edit);
        }
    }
    return combo->count() - 1;
}

int CComboBox::GetCount() const
{
    const auto* combo = qobject_cast<const QComboBox*>(GetWidget());
    return combo ? combo->count() : CB_ERR;
}

int CComboBox::GetLBText(int index, CString& text) const
{
    const auto* combo = qobject_cast<const QComboBox*>(GetWidget());
    if (!combo || index < 0 || index >= combo->count()) {
        return CB_ERR;
    }
    text = combo->itemText(index).toUtf8().toStdString();
    return text.GetLength();
}

void CComboBox::ResetContent()
{
    if (auto* combo = qobject_cast<QComboBox*>(GetWidget())) {
        combo->clear();
        if (combo->isEditable()) {
            combo->setEditText(QString());
        }
    }
}

int CComboBox::GetCurSel() const
{
    const auto* combo = qobject_cast<const QComboBox*>(GetWidget());
    return (combo && combo->currentIndex() >= 0) ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo) {
        return CB_ERR;
    }
    if (index < -1 || index >= combo->count()) {
        return CB_ERR;
    }
    combo->setCurrentIndex(index);
    return index == -1 ? CB_ERR : index;
}

BOOL CComboBox::SetEditSel(int start, int end)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    QLineEdit* edit = combo ? combo->lineEdit() : nullptr;
    if (!edit) {
        return CB_ERR;
    }
    const int length = static_cast<int>(edit->text().size());
    if (start < 0) {
        edit->deselect();
        return TRUE;
    }
    start = std::min(start, length);
    end = end < 0 ? length : std::min(std::max(end, start), length);
    edit->setSelection(start, end - start);
    return TRUE;
}

int CComboBox::InsertString(int index, LPCTSTR text)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo || index < -1 || index > combo->count()) {
        return CB_ERR;
    }
    if (index == -1) {
        index = combo->count();
    }
    const int selected = combo->currentIndex();
    combo->insertItem(index, QString::fromUtf8(text ? text : ""));
    // Inserting never chooses a line.
    if (selected == -1) {
        combo->setCurrentIndex(-1);
    }
    return index;
}

int CComboBox::DeleteString(UINT index)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo || index >= static_cast<UINT>(combo->count())) {
        return CB_ERR;
    }
    combo->removeItem(static_cast<int>(index));
    return combo->count();
}

int CComboBox::SetItemData(int index, std::uintptr_t data)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo || index < 0 || index >= combo->count()) {
        return CB_ERR;
    }
    combo->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

std::uintptr_t CComboBox::GetItemData(int index) const
{
    const auto* combo = qobject_cast<const QComboBox*>(GetWidget());
    if (!combo || index < 0 || index >= combo->count()) {
        return 0;
    }
    return static_cast<std::uintptr_t>(combo->itemData(index).toULongLong());
}
