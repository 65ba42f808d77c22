#include "CListBox.h"

#include "CCheckListBox.h"
#include "CDC.h"
#include "CView.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// The height of an owner-drawn list's lines, kept with the widget (0: not
// measured yet), so it survives a change of the object behind the handle.
constexpr const char* kItemHeight = "vkItemHeight";
CListBox* ListOf(HWND hwnd)
{
    return dynamic_cast<CListBox*>(CWnd::FromHandle(hwnd));
}

bool IsOwnerDrawn(const CListBox* box)
{
    return box && (box->GetStyle() & LBS_OWNERDRAWFIXED) != 0;
}

// The row of a check list whose check box lies under a point of the
// viewport; -1 elsewhere.
int CheckBoxRowAt(QListWidget* list, const CCheckListBox* box, const QPoint& p)
{
    const QModelIndex index = list->indexAt(p);
    if (!index.isValid()) {
        return -1;
    }
    const QRect r = list->visualRect(index);
    return p.x() < r.left() + box->GetCheckAreaWidth() ? index.row() : -1;
}

// Ticks or unticks an enabled line as the user does and tells the parent.
void ToggleByUser(CCheckListBox* box, int row)
{
    if (row < 0 || !box->IsEnabled(row)) {
        return;
    }
    box->SetCheck(row, box->GetCheck(row) ? 0 : 1);
    if (CWnd* parent = box->GetParent()) {
        ::SendMessage(parent->GetSafeHwnd(), WM_COMMAND,
                      MAKEWPARAM(static_cast<WORD>(box->GetDlgCtrlID()), CLBN_CHKCHANGE),
                      reinterpret_cast<LPARAM>(box->GetSafeHwnd()));
    }
}

// Draws the lines of owner-drawn lists through the object behind the
// list's handle, with the check boxes of a check list.
class ListBoxDelegate : public QStyledItemDelegate {
public:
    ListBoxDelegate(HWND hwnd, QObject* parent) : QStyledItemDelegate(parent), hwnd_(hwnd) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        CListBox* box = ListOf(hwnd_);
        if (!IsOwnerDrawn(box)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QWidget* widget = option.widget;
        painter->save();
        painter->setFont(widget ? widget->font() : option.font);
        CDC dc(painter);
        DRAWITEMSTRUCT draw;
        draw.CtlID = static_cast<UINT>(box->GetDlgCtrlID());
        draw.itemID = static_cast<UINT>(index.row());
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hwndItem = hwnd_;
        draw.pDC = &dc;
        draw.rcItem = CRect(option.rect.left(), option.rect.top(), option.rect.right() + 1, option.rect.bottom() + 1);
        draw.itemData = box->GetItemData(index.row());
        if (option.state & QStyle::State_Selected) {
            draw.itemState |= ODS_SELECTED;
        }
        if (option.state & QStyle::State_HasFocus) {
            draw.itemState |= ODS_FOCUS;
        }
        if (!(option.state & QStyle::State_Enabled)) {
            draw.itemState |= ODS_DISABLED;
        }
        if (auto* check = dynamic_cast<CCheckListBox*>(box)) {
            const int width = check->GetCheckAreaWidth();
            const bool enabled = check->IsEnabled(index.row()) && (option.state & QStyle::State_Enabled);
            if (!enabled) {
                draw.itemState |= ODS_DISABLED;
            }
            if (check->GetCheck(index.row())) {
                draw.itemState |= ODS_CHECKED;
            }
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), width, option.rect.height()),
                              option.palette.color(QPalette::Base));
            QStyleOptionButton button;
            const QStyle* style = widget ? widget->style() : QApplication::style();
            const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
            button.rect = QRect(option.rect.left() + (width - side) / 2, option.rect.top() + (option.rect.height() - side) / 2,
                                side, side);
            button.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) |
                           (check->GetCheck(index.row()) ? QStyle::State_On : QStyle::State_Off);
            button.palette = option.palette;
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &button, painter, widget);
            draw.rcItem.left += width;
        }
        box->DrawItem(&draw);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        CListBox* box = ListOf(hwnd_);
        if (!IsOwnerDrawn(box)) {
            return QStyledItemDelegate::sizeHint(option, index);
        }
        return QSize(option.rect.width() > 0 ? option.rect.width() : 1, box->GetItemHeight(index.row()));
    }

private:
    HWND hwnd_;
};

// Offers keys to VKeyToItem, and the clicks on check boxes and the space
// bar to a check list.
class ListBoxInput : public QObject {
public:
    ListBoxInput(HWND hwnd, QListWidget* list) : QObject(list), hwnd_(hwnd), list_(list)
    {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CListBox* box = ListOf(hwnd_);
        if (!box) {
            return false;
        }
        auto* check = dynamic_cast<CCheckListBox*>(box);
        if (watched == list_->viewport() && check &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                return false;
            }
            const int row = CheckBoxRowAt(list_, check, mouse->position().toPoint());
            if (row < 0) {
                return false;
            }
            // A click on the box of a disabled line is lost; on an enabled
            // line it selects the line, as any click does, and then ticks
            // or unticks it. A double click on the box is a second click on
            // it, not a double click on the line.
            if (check->IsEnabled(row)) {
                list_->setCurrentRow(row);
                ToggleByUser(check, row);
            }
            return true;
        }
        if (watched == list_ && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const UINT vk = VirtualKeyFromQtKey(key->key());
            const int caret = box->GetCaretIndex();
            if (vk != 0) {
                const int answer = box->VKeyToItem(vk, caret < 0 ? 0u : static_cast<UINT>(caret));
                if (answer == -2) {
                    return true;
                }
                if (answer >= 0 && answer < list_->count()) {
                    list_->setCurrentRow(answer);
                    return true;
                }
            }
            if (check && vk == VK_SPACE && caret >= 0) {
                ToggleByUser(check, caret);
                return true;
            }
        }
        return false;
    }

private:
    HWND hwnd_;
    QListWidget* list_;
};

void InstallListBoxHandlers(QListWidget* list, HWND hwnd)
{
    list->setItemDelegate(new ListBoxDelegate(hwnd, list));
    new ListBoxInput(hwnd, list);
}

}  // namespace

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
    if (style & LBS_OWNERDRAWFIXED) {
        list->setUniformItemSizes(true);
    }
    InstallListBoxHandlers(list, m_hWnd);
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

int CListBox::GetCaretIndex() const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list) {
        return LB_ERR;
    }
    const int row = list->currentRow();
    return row < 0 ? LB_ERR : row;
}

int CListBox::GetItemRect(int index, RECT* rect) const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list || !rect || index < 0 || index >= list->count()) {
        return LB_ERR;
    }
    const QRect r = list->visualItemRect(list->item(index));
    *rect = CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    return 0;
}

int CListBox::SetItemHeight(int index, UINT height)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || height == 0 || height > 255 || index < -1) {
        return LB_ERR;
    }
    list->setProperty(kItemHeight, static_cast<int>(height));
    list->doItemsLayout();
    return 0;
}

int CListBox::GetItemHeight(int) const
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) {
        return LB_ERR;
    }
    int height = list->property(kItemHeight).toInt();
    if (height <= 0) {
        MEASUREITEMSTRUCT measure;
        measure.CtlID = static_cast<UINT>(GetDlgCtrlID());
        const_cast<CListBox*>(this)->MeasureItem(&measure);
        height = std::max<int>(1, static_cast<int>(measure.itemHeight));
        list->setProperty(kItemHeight, height);
    }
    return height;
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT draw)
{
    if (!draw || !draw->pDC) {
        return;
    }
    CDC* dc = draw->pDC;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    const bool disabled = (draw->itemState & ODS_DISABLED) != 0;
    dc->SetTextColor(disabled ? GetSysColor(COLOR_GRAYTEXT)
                              : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc->SetBkColor(GetSysColor(selected && !disabled ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    CString text;
    GetText(static_cast<int>(draw->itemID), text);
    const int top = draw->rcItem.top +
                    std::max<int>(0, (draw->rcItem.bottom - draw->rcItem.top - dc->GetTextExtent("A").cy) / 2);
    dc->ExtTextOut(draw->rcItem.left + 2, top, ETO_OPAQUE | ETO_CLIPPED, &draw->rcItem, text);
    if (draw->itemState & ODS_FOCUS) {
        dc->DrawFocusRect(&draw->rcItem);
    }
}

void CListBox::MeasureItem(LPMEASUREITEMSTRUCT measure)
{
    const QWidget* list = GetWidget();
    if (measure && list) {
        measure->itemHeight = static_cast<UINT>(QFontMetrics(list->font()).height());
    }
}

int CListBox::VKeyToItem(UINT, UINT)
{
    return -1;
}
