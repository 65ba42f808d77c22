#include "CCheckListBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

namespace {

// Where the check states and the disabled flags of the lines are kept (the
// list widget's items, so they stay with the list whichever object is
// behind its handle).
constexpr int kCheckRole = Qt::UserRole + 1;
constexpr int kDisabledRole = Qt::UserRole + 2;

QListWidgetItem* ItemOf(const CWnd* wnd, int index)
{
    auto* list = qobject_cast<QListWidget*>(wnd->GetWidget());
    return list && index >= 0 && index < list->count() ? list->item(index) : nullptr;
}

}  // namespace

BOOL CCheckListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CListBox::Create(style | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, rect, parent, id);
}

int CCheckListBox::SetCheck(int index, int check)
{
    QListWidgetItem* item = ItemOf(this, index);
    if (!item) {
        return LB_ERR;
    }
    item->setData(kCheckRole, check ? 1 : 0);
    return 0;
}

int CCheckListBox::GetCheck(int index) const
{
    const QListWidgetItem* item = ItemOf(this, index);
    return item ? item->data(kCheckRole).toInt() : LB_ERR;
}

void CCheckListBox::Enable(int index, BOOL enabled)
{
    if (QListWidgetItem* item = ItemOf(this, index)) {
        item->setData(kDisabledRole, enabled ? 0 : 1);
    }
}

BOOL CCheckListBox::IsEnabled(int index) const
{
    const QListWidgetItem* item = ItemOf(this, index);
    return item && item->data(kDisabledRole).toInt() == 0 ? TRUE : FALSE;
}

int CCheckListBox::GetCheckAreaWidth() const
{
    const QWidget* list = GetWidget();
    const QStyle* style = list ? list->style() : QApplication::style();
    return style ? style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 6 : 19;
}

int CCheckListBox::CalcMinimumItemHeight() const
{
    const QWidget* list = GetWidget();
    if (!list) {
        return 0;
    }
    const int box = list->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, list) + 2;
    return std::max(QFontMetrics(list->font()).height(), box);
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    if (measure) {
        measure->itemHeight = static_cast<UINT>(CalcMinimumItemHeight());
    }
}

void CCheckListBox::ClickCheckBox(int index, bool doubleClick)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    QListWidgetItem* item = ItemOf(this, index);
    if (!list || !item) {
        return;
    }
    list->scrollToItem(item);
    const QRect r = list->visualItemRect(item);
    const QPointF at(r.left() + GetCheckAreaWidth() / 2, r.center().y());
    const QPointF global = list->viewport()->mapToGlobal(at);
    auto send = [&](QEvent::Type type) {
        QMouseEvent event(type, at, global, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
    }
}
