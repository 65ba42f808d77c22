/*
 * Gives a QListWidget the interface of a Win32 list box: each call fetches the widget, checks the
 * index and returns LB_ERR, or another failure value, when it cannot act. Create must succeed
 * first; it attaches the widget, then links the user's selection changes and double clicks to
 * WM_COMMAND messages for the parent. With LBS_OWNERDRAWFIXED a delegate takes over, asking
 * GetItemHeight for the row size and passing each row to DrawItem, which a derived class
 * overrides. Item texts, selection and item data live in the widget itself, while the row height
 * and horizontal extent are members.
 */
#include "CListBox.h"

#include "CDC.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Hands the painting of every line to the list object that holds the
// window now.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(HWND box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Looked up again at each paint, since by then the handle may belong to no CListBox; the
        // row is then left unpainted.
        auto* box = dynamic_cast<CListBox*>(CWnd::FromHandle(box_));
        if (!box || !box->GetWidget()) {
            return;
        }
        painter->save();
        painter->setFont(box->GetWidget()->font());
        CDC dc(painter);
        DRAWITEMSTRUCT dis;
        dis.CtlID = static_cast<UINT>(box->GetDlgCtrlID());
        dis.itemID = static_cast<UINT>(index.row());
        dis.itemAction = ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected) {
            dis.itemState |= ODS_SELECTED;
        }
        if (!(option.state & QStyle::State_Enabled)) {
            dis.itemState |= ODS_DISABLED;
        }
        if ((option.state & QStyle::State_HasFocus) && box->GetWidget()->hasFocus()) {
            dis.itemState |= ODS_FOCUS;
            dis.itemAction |= ODA_FOCUS;
        }
        dis.hwndItem = box->GetSafeHwnd();
        dis.pDC = &dc;
        const QRect r = option.rect;
        // A RECT's right and bottom lie one past the last pixel, whereas QRect::right() is the
        // last pixel itself. A row at left 0 with width 100 gives right 100, not 99.
        dis.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        dis.itemData = box->GetItemData(index.row());
        box->DrawItem(&dis);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        auto* box = dynamic_cast<CListBox*>(CWnd::FromHandle(box_));
        const int height = box ? box->GetItemHeight(0) : 16;
        // Without a list object the row is 16 pixels high, and a negative or zero height is raised
        // to 1 so that no row vanishes.
        return QSize(option.rect.width(), std::max(1, height));
    }

private:
    HWND box_;
};

}  // namespace

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* list = new QListWidget(parent->GetWidget());
    list->setSelectionMode((style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    // Has to come before the delegate is made and the signals are connected, because both take the
    // handle m_hWnd.
    AttachWidget(list, parent, id, style | WS_CHILD);
    if (style & LBS_OWNERDRAWFIXED) {
        list->setUniformItemSizes(true);
        list->setItemDelegate(new OwnerDrawDelegate(m_hWnd, list));
    }
    MoveWindow(&rect, FALSE);
    list->setVisible((style & WS_VISIBLE) != 0);
    // The program's own changes block the list's signals, so only the user's
    // choices reach the parent.
    const HWND self = m_hWnd;
    // The lambdas hold handles and the id, not object pointers, and with the list as context the
    // connections end when the list is destroyed.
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

// Goes by the selected items, not by Qt's current row, since a row can be current without being
// selected. Nothing selected gives LB_ERR, the same answer as a missing widget.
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
    // Clearing the selection also returns LB_ERR, as in Win32, so for -1 that value is no sign of
    // failure.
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

// Walks the rows from the top, so the indices come out in ascending order, and stops when maxItems
// are stored. With rows 1, 3 and 4 selected and maxItems 2, items receives 1 and 3 and the result
// is 2.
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
    // Index -1 addresses all rows at once; it has to be handled before item(index), which has no
    // row for it.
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

// An index equal to the count is allowed and appends, as does -1. In a list of 3 rows both put the
// text at index 3 and return 3.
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
    // The comparison is unsigned, so a -1 passed by a caller becomes a huge value and is refused.
    if (!list || index >= static_cast<UINT>(list->count())) {
        return LB_ERR;
    }
    const QSignalBlocker quiet(list);
    // takeItem hands ownership of the item to the caller, so it must be deleted here. The rows
    // below move up by one, and the result is the number of rows left.
    delete list->takeItem(static_cast<int>(index));
    return list->count();
}

int CListBox::SetItemData(int index, std::uintptr_t data)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) {
        return LB_ERR;
    }
    // The value belongs to the item, not to the row number, so it moves along when rows are
    // inserted or deleted above it.
    list->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

// Returns 0 for a bad index and also for an item whose data was never set, so a caller that stores
// 0 cannot tell these apart.
std::uintptr_t CListBox::GetItemData(int index) const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) {
        return 0;
    }
    return static_cast<std::uintptr_t>(list->item(index)->data(Qt::UserRole).toULongLong());
}

// The scroll bar is allowed only if the extent exceeds the viewport's width at the time of the
// call: 300 in a 200 pixel viewport allows it, 150 turns it off. The extent is stored even without
// a widget.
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

void CListBox::SetFont(const LOGFONT& font)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) {
        return;
    }
    // Starts from the present font, so an empty face name, a height of 0 or a weight of 0 leaves
    // that property as it was. Italic is set either way.
    QFont f = list->font();
    if (font.lfFaceName[0]) {
        f.setFamily(QString::fromUtf8(font.lfFaceName));
    }
    // The high four bits of lfPitchAndFamily hold the family and the low two the pitch; either one
    // is enough to ask for a fixed-pitch font.
    if ((font.lfPitchAndFamily & 0xF0) == FF_MODERN || (font.lfPitchAndFamily & 0x03) == FIXED_PITCH) {
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    }
    if (font.lfHeight != 0) {
        // The sign is dropped, so -13 and 13 both give 13 pixels.
        f.setPixelSize(std::max(1, std::abs(static_cast<int>(font.lfHeight))));
    }
    if (font.lfWeight > 0) {
        // Held to the range 100 to 900: 50 becomes 100 and 1000 becomes 900.
        f.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(font.lfWeight, 100, 900)));
    }
    f.setItalic(font.lfItalic != 0);
    list->setFont(f);
    // Lays the rows out again, as their heights may depend on the font.
    list->doItemsLayout();
}

BOOL CListBox::GetFont(LOGFONT* font) const
{
    const QWidget* list = GetWidget();
    if (!list || !font) {
        return FALSE;
    }
    const QFont f = list->font();
    *font = LOGFONT{};
    // pixelSize() is -1 for a font sized in points; ascent plus descent then stands in for it.
    const int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).ascent() + QFontMetrics(f).descent();
    // Negative marks a character height in LOGFONT. SetFont takes the absolute value, so 13 pixels
    // leave as -13 and come back as 13.
    font->lfHeight = -pixels;
    font->lfWidth = QFontMetrics(f).averageCharWidth();
    font->lfWeight = static_cast<LONG>(f.weight());
    font->lfItalic = f.italic() ? 1 : 0;
    const QByteArray face = f.family().toUtf8();
    // Copies at most LF_FACESIZE - 1 bytes, so the last byte keeps the zero from the reset above
    // and ends a long name.
    std::strncpy(font->lfFaceName, face.constData(), LF_FACESIZE - 1);
    return TRUE;
}

// One height serves all rows, so the index is ignored. Values above 255 are cut to 255, and 0
// makes GetItemHeight fall back to the font's height.
int CListBox::SetItemHeight(int, UINT height)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) {
        return LB_ERR;
    }
    m_nItemHeight = static_cast<int>(std::min<UINT>(height, 255));
    list->doItemsLayout();
    return 0;
}

int CListBox::GetItemHeight(int) const
{
    const QWidget* list = GetWidget();
    if (!list) {
        return LB_ERR;
    }
    return m_nItemHeight > 0 ? m_nItemHeight : QFontMetrics(list->font()).height();
}

// The rectangle is in the coordinates of the list's viewport, so it shifts as the list scrolls;
// right and bottom lie one past the row.
int CListBox::GetItemRect(int index, RECT* rect) const
{
    const auto* list = qobject_cast<const QListWidget*>(GetWidget());
    if (!list || !rect || index < 0 || index >= list->count()) {
        return LB_ERR;
    }
    const QRect r = list->visualItemRect(list->item(index));
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return 0;
}

// Paints nothing by default. The delegate does no drawing of its own, so an owner-drawn box shows
// blank rows until a derived class overrides this.
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
