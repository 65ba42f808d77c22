/*
 * Turns a list box into a table with one current cell, editable by keys, clipboard and drag and
 * drop. The texts live in m_rows, while the list's own items are blank and only provide rows to
 * scroll and select. RowDelegate sends painting to DrawItem, and TableFilter sends keys, mouse and
 * drops to the box's methods. Most of them work on m_nCurRow and m_nCurColumn, and changes of text
 * go through InsertString. User actions end in SelChange, which tells the parent window.
 */
#include "CTableBox.h"

#include "CDC.h"
#include "COmbImageIO.h"
#include "Kernel.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// These are the key codes VKeyToItemWith understands. Its range test uses kVkLeft and kVkX as the
// lowest and highest, so a code outside them needs that test changed too.
constexpr UINT kVkLeft = 37;
constexpr UINT kVkUp = 38;
constexpr UINT kVkRight = 39;
constexpr UINT kVkDown = 40;
constexpr UINT kVkDelete = 46;
constexpr UINT kVkC = 'C';
constexpr UINT kVkV = 'V';
constexpr UINT kVkX = 'X';

// The helpers keep the window handle and look the box up for each event. The result is null when
// the handle no longer belongs to a table box, and callers must test for that.
CTableBox* BoxOf(HWND hwnd)
{
    return dynamic_cast<CTableBox*>(CWnd::FromHandle(hwnd));
}

int ItemHeightOf(const QWidget* list)
{
    return list->fontMetrics().height() + 4;
}

// Paints each row through its table box.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(HWND box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (CTableBox* box = BoxOf(box_)) {
            CDC dc(painter);
            const QRect r = option.rect;
            // QRect::right() is the last pixel inside, while CRect wants the edge after it, so the
            // edges are computed from the size. For left 0 and width 100 that is 100, not 99.
            box->DrawItem(&dc, index.row(), CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), option.widget ? ItemHeightOf(option.widget) : 16);
    }

private:
    HWND box_;
};

// Keys, clicks, drags out and drops of a table box.
class TableFilter : public QObject {
public:
    TableFilter(HWND box, QListWidget* list) : QObject(list), box_(box), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        CTableBox* box = BoxOf(box_);
        if (!box) {
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
        case QEvent::KeyPress: {
            // The filter sits on both the list and its viewport. Keys are taken from the list
            // only, and presses and drags from the viewport only, whose coordinates GetRowColumn
            // expects.
            if (watched != list_) {
                break;
            }
            auto* key = static_cast<QKeyEvent*>(event);
            const UINT vk = VirtualKey(key->key());
            // The result -2 means the box has dealt with the key, so the list must not see it. For
            // -1 the event goes on to the list's normal handling.
            if (vk != 0 && box->VKeyToItemWith(vk, (key->modifiers() & Qt::ControlModifier) != 0) == -2) {
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (watched == list_->viewport() && mouse->button() == Qt::LeftButton) {
                start_ = mouse->position().toPoint();
                pressed_ = true;
                // The box sets the row and column itself, and the event is swallowed so that the
                // list does not apply its own selection on top.
                box->OnLButtonDown(start_.x(), start_.y());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            pressed_ = false;
            break;
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (pressed_ && watched == list_->viewport() &&
                (mouse->position().toPoint() - start_).manhattanLength() >= QApplication::startDragDistance()) {
                pressed_ = false;
                // The press has already made the cell under the mouse current, so this is that
                // cell's text. An empty cell gives null and starts no drag.
                if (QMimeData* data = box->SaveText()) {
                    auto* drag = new QDrag(list_);
                    drag->setMimeData(data);
                    drag->exec(Qt::CopyAction);
                }
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events derive from QDropEvent, so one cast serves both. They are
            // accepted whatever they carry; data without text is dropped later by DoPasteText.
            auto* drag = static_cast<QDropEvent*>(event);
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QPoint at = drop->position().toPoint();
            box->DoPasteTextAt(at.x(), at.y(), drop->mimeData());
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Pasting does not notify the parent by itself, so the drop does it here.
            box->SelChange();
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static UINT VirtualKey(int key)
    {
        switch (key) {
        case Qt::Key_Left: return kVkLeft;
        case Qt::Key_Up: return kVkUp;
        case Qt::Key_Right: return kVkRight;
        case Qt::Key_Down: return kVkDown;
        case Qt::Key_Delete: return kVkDelete;
        case Qt::Key_C: return kVkC;
        case Qt::Key_V: return kVkV;
        case Qt::Key_X: return kVkX;
        default: return 0;
        }
    }

    HWND box_;
    QListWidget* list_;
    QPoint start_;
    bool pressed_ = false;
};

QListWidget* ListOf(const CWnd* box)
{
    return qobject_cast<QListWidget*>(box->GetWidget());
}

}  // namespace

CTableBox::CTableBox() = default;

CTableBox::~CTableBox() = default;

BOOL CTableBox::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!CListBox::SubclassDlgItem(id, parent)) {
        return FALSE;
    }
    InstallHooks();
    return TRUE;
}

void CTableBox::Initialize()
{
    // SubclassDlgItem has normally done this already; InstallHooks returns early when m_pFilter is
    // set.
    InstallHooks();
    FillBlankData(0);
}

void CTableBox::InstallHooks()
{
    QListWidget* list = ListOf(this);
    if (!list || m_pFilter) {
        return;
    }
    // Rows of equal height are also what GetRowColumn relies on when it divides y by the item
    // height.
    list->setUniformItemSizes(true);
    list->setItemDelegate(new RowDelegate(m_hWnd, list));
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    auto* filter = new TableFilter(m_hWnd, list);
    list->installEventFilter(filter);
    list->viewport()->installEventFilter(filter);
    m_pFilter = filter;
}

// A changed cell alters m_rows but not the list's items, so Qt does not know that it must redraw.
// Code that changes a cell or the current position has to call this.
void CTableBox::Repaint()
{
    if (QListWidget* list = ListOf(this)) {
        list->viewport()->update();
    }
}

int CTableBox::GetItemHeight() const
{
    const QListWidget* list = ListOf(this);
    // This must be the same height that RowDelegate::sizeHint reports, or clicks would land in the
    // wrong row.
    return list ? ItemHeightOf(list) : 16;
}

int CTableBox::GetTopIndex() const
{
    const QListWidget* list = ListOf(this);
    if (!list) {
        return 0;
    }
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

int CTableBox::GetColumnWidth() const
{
    const QListWidget* list = ListOf(this);
    return list ? list->viewport()->width() / kColumns : 0;
}

void CTableBox::SetCurSel(int row, int column)
{
    m_nCurRow = row;
    m_nCurColumn = column;
    CListBox::SetCurSel(row);
}

// Adds blank items until the list reaches one viewport beyond the given row. With 10 visible rows,
// an empty list and row 0 get 0 + 10 - 0 + 1 = 11 items; row 5 then needs 5 + 10 - 11 + 1 = 5
// more. When there are enough items, the result is zero or negative and nothing is added.
int CTableBox::FillBlankData(int row)
{
    const QListWidget* list = ListOf(this);
    if (!list) {
        return 0;
    }
    const int visible = list->viewport()->height() / GetItemHeight();
    const int n = row + visible - GetCount() + 1;
    for (int i = 0; i < n; ++i) {
        AddString("");
    }
    return n;
}

// Stores a text in a cell, makes that cell current and extends both m_rows and the list as far as
// needed. A position out of range is ignored. The result is 0 in either case, so it does not tell
// whether the text was stored.
int CTableBox::InsertString(int row, int column, const char* text, int select)
{
    if (row < 0 || column < 0 || column >= kColumns) {
        return 0;
    }
    if (static_cast<int>(m_rows.size()) <= row) {
        m_rows.resize(static_cast<std::size_t>(row) + 1);
    }
    // The reference stays valid to the end because m_rows is not resized again below;
    // FillBlankData adds list items only.
    std::vector<CString>& cells = m_rows[static_cast<std::size_t>(row)];
    if (static_cast<int>(cells.size()) < kColumns) {
        cells.resize(kColumns);
    }
    cells[static_cast<std::size_t>(column)] = text ? text : "";
    m_nCurRow = row;
    m_nCurColumn = column;
    FillBlankData(row);
    while (GetCount() <= row) {
        AddString("");
    }
    if (select) {
        CListBox::SetCurSel(row);
    }
    // A text put in column 0 is copied to column 3 while that is empty. After "a.fit" both hold
    // it; putting "b.fit" in column 0 later leaves "a.fit" in column 3. The index needs kColumns
    // to be at least 4.
    if (column == 0 && cells[3].IsEmpty()) {
        cells[3] = cells[0];
    }
    Repaint();
    return 0;
}

int CTableBox::SetString(const char* text)
{
    return InsertString(m_nCurRow, m_nCurColumn, text, 1);
}

int CTableBox::GetString(CString& text) const
{
    return GetString(m_nCurRow, m_nCurColumn, text);
}

int CTableBox::GetString(int row, int column, CString& text) const
{
    // Blank rows in the list may have no entry in m_rows. Such a cell reads as empty, and the
    // result is 1 all the same.
    text.Empty();
    if (row >= 0 && row < static_cast<int>(m_rows.size()) && column >= 0 &&
        column < static_cast<int>(m_rows[static_cast<std::size_t>(row)].size())) {
        text = m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    return 1;
}

// Converts a viewport point to a cell. With row height 20, top row 3 and y 45 the row is 3 + 2 =
// 5. The row is not limited to the existing ones, while the column is kept in range, so pixels
// left over by the division count as the last column.
int CTableBox::GetRowColumn(int x, int y, int* row, int* column) const
{
    *row = GetTopIndex() + y / GetItemHeight();
    const int width = GetColumnWidth();
    *column = width > 0 ? std::min(x / width, kColumns - 1) : 0;
    *column = std::max(*column, 0);
    return 1;
}

// The caller must pass the returned object on to an owner, as the drag and the clipboard are here.
// An empty cell gives null, so copying it leaves the clipboard as it was.
QMimeData* CTableBox::SaveText(int row, int column) const
{
    CString text;
    GetString(row, column, text);
    if (text.IsEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(text.GetString()));
    return data;
}

QMimeData* CTableBox::SaveText() const
{
    return SaveText(m_nCurRow, m_nCurColumn);
}

int CTableBox::DoPasteText(int row, int column, const QMimeData* data)
{
    if (!data || !data->hasText()) {
        return 0;
    }
    // The converted bytes are a temporary that lives until this call ends; InsertString puts the
    // text into the cell before then.
    InsertString(row, column, data->text().toUtf8().constData(), 1);
    return 1;
}

int CTableBox::DoPasteText(const QMimeData* data)
{
    return DoPasteText(m_nCurRow, m_nCurColumn, data);
}

int CTableBox::DoPasteTextAt(int x, int y, const QMimeData* data)
{
    int row = 0;
    int column = 0;
    GetRowColumn(x, y, &row, &column);
    return DoPasteText(row, column, data);
}

void CTableBox::ResetContent()
{
    m_rows.clear();
    CListBox::ResetContent();
    m_nCurRow = 0;
    m_nCurColumn = 0;
    // The list needs its blank rows back at once, since they are what the user clicks and drops
    // on.
    FillBlankData(0);
}

void CTableBox::OnCopy()
{
    if (QMimeData* data = SaveText()) {
        QGuiApplication::clipboard()->setMimeData(data);
    }
}

void CTableBox::OnPaste()
{
    DoPasteText(QGuiApplication::clipboard()->mimeData());
}

void CTableBox::SelChange()
{
    if (CWnd* parent = GetParent()) {
        // The parent gets the usual selection message even if only the column or the text has
        // changed, so its handler must not assume a new row.
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), LBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(m_hWnd));
    }
    if (QWidget* w = GetWidget()) {
        // TableFilter handles keys only when the list receives them, so the focus is brought back
        // after the parent's handler has run.
        w->setFocus();
    }
}

int CTableBox::VKeyToItem(UINT key, int)
{
    // The high bit of the key state means the key is down now. TableFilter does not come this way
    // but passes the modifier of its own event.
    return VKeyToItemWith(key, (GetKeyState(VK_CONTROL) & 0x8000) != 0);
}

// Applies a key to the current cell: arrows move it within the table, Delete empties it, and C, V
// and X act only with Ctrl. Handled keys reach the common end, which repaints, notifies the parent
// and gives -2; others give -1.
int CTableBox::VKeyToItemWith(UINT key, bool control)
{
    if (key < kVkLeft || key > kVkX) {
        return -1;
    }
    switch (key) {
    case kVkLeft:
        m_nCurColumn = std::max(0, m_nCurColumn - 1);
        break;
    case kVkUp:
        m_nCurRow = std::max(0, m_nCurRow - 1);
        CListBox::SetCurSel(m_nCurRow);
        break;
    case kVkRight:
        m_nCurColumn = std::min(kColumns - 1, m_nCurColumn + 1);
        break;
    // With no rows at all, min gives -1 and the outer max brings the row back to 0.
    case kVkDown:
        // The last row is as far as the cell goes.
        m_nCurRow = std::max(0, std::min(m_nCurRow + 1, GetCount() - 1));
        CListBox::SetCurSel(m_nCurRow);
        break;
    case kVkC:
        if (!control) {
            return -1;
        }
        OnCopy();
        break;
    case kVkV:
        if (!control) {
            return -1;
        }
        OnPaste();
        break;
    case kVkX:
        if (!control) {
            return -1;
        }
        SetString("");
        break;
    case kVkDelete:
        SetString("");
        break;
    default:
        return -1;
    }
    Repaint();
    SelChange();
    return -2;
}

void CTableBox::OnLButtonDown(int x, int y)
{
    int row = 0;
    int column = 0;
    GetRowColumn(x, y, &row, &column);
    m_nCurRow = row;
    m_nCurColumn = column;
    // A click below the last item still moves the current cell there, but the list has no row to
    // select.
    if (row < GetCount()) {
        CListBox::SetCurSel(row);
    }
    Repaint();
    SelChange();
}

CString CTableBox::DisplayText(const CString& text)
{
    // Only the display is shortened to the file name. The cell keeps its full text, and copying or
    // dragging uses that.
    return COmbImageIO::GetFileName(text);
}

void CTableBox::DrawItem(CDC* dc, int row, const CRect& rect)
{
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    const QListWidget* list = ListOf(this);
    if (!painter || !list) {
        return;
    }
    const QPalette& palette = list->palette();
    painter->save();
    painter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), palette.color(QPalette::Base));
    painter->setPen(palette.color(QPalette::Text));
    painter->drawLine(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1);
    // This divides by kColumns as GetColumnWidth does, so the drawn columns agree with those a
    // click is assigned to.
    const int width = rect.Width() / kColumns;
    for (int i = 1; i < kColumns; ++i) {
        painter->drawLine(rect.left + i * width, rect.top, rect.left + i * width, rect.bottom);
    }
    for (int c = 0; c < kColumns; ++c) {
        // The cell is inset so that filling it leaves the grid lines alone. With left 0 and width
        // 100, column 1 covers x 102 to 198, between the lines at 100 and 200.
        const QRect cell(rect.left + c * width + 2, rect.top + 1, width - 3, rect.Height() - 2);
        // The highlight follows the current cell and not the list's selection, so a single cell is
        // marked rather than a whole row.
        const bool current = row == m_nCurRow && c == m_nCurColumn;
        painter->fillRect(cell, palette.color(current ? QPalette::Highlight : QPalette::Base));
        CString text;
        GetString(row, c, text);
        painter->setPen(palette.color(current ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(cell.adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromUtf8(DisplayText(text).GetString()));
    }
    painter->restore();
}
