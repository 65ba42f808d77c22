/*
 * Runs a tree control on a QTreeWidget, with item handles that are the addresses of its
 * QTreeWidgetItems and per-item values kept in data roles. Calls check a handle with Owns before
 * they use its item. Mouse and expansion events travel from the inner Widget through the window
 * handle to the CTreeCtrl, and Notify offers them first to the control's own OnChildNotify, then
 * to the parent as WM_NOTIFY. Two counters tie this together: m_nGuard silences expansion signals
 * the code causes itself, and m_nDeletions lets a caller notice that a handler has removed items.
 */
#include "CTreeCtrl.h"

#include "CImageList.h"
#include "OwnFolder.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

// These four are markers, not addresses of items. They may be compared but never followed, which
// is why IsSpecial filters them out before a handle is treated as a pointer.
const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

namespace {

// Per-item values beyond the text.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
// Decides whether Expand sends its notifications: they go out while this is false. SetItemState
// can clear it, and the next Expand then announces itself again.
constexpr int kExpandedOnceRole = Qt::UserRole + 3;
constexpr int kChildrenRole = Qt::UserRole + 4;  // -1 or absent: not set
// The text as the program gave it, byte for byte; the item shows it with
// its control characters drawn (a tab in a file name is seen, not hidden).
constexpr int kTextRole = Qt::UserRole + 5;

// A handle is the item's address and nothing more, so it stays good just as long as the item
// exists; deleting a parent ends the handles of its whole subtree too.
QTreeWidgetItem* Q(HTREEITEM item)
{
    return reinterpret_cast<QTreeWidgetItem*>(item);
}

HTREEITEM H(QTreeWidgetItem* item)
{
    return reinterpret_cast<HTREEITEM>(item);
}

// Writes two versions of the text that must stay in step: the exact bytes, which GetItemText and
// GetItem return, and the shown form, which the view paints and TVI_SORT compares. Null counts as
// empty. Calling setText directly would leave the stored bytes out of date.
void SetText(QTreeWidgetItem* item, const char* text)
{
    const QByteArray bytes(text ? text : "");
    item->setData(0, kTextRole, bytes);
    item->setText(0, QString::fromStdString(own_folder::ShownName(bytes.toStdString())));
}

QByteArray Text(const QTreeWidgetItem* item)
{
    return item->data(0, kTextRole).toByteArray();
}

bool IsSpecial(HTREEITEM item)
{
    return item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST || item == TVI_SORT;
}

// Whether item belongs to tree (handles of deleted items are not looked at:
// the caller must not pass them, as with the system's control).
bool Owns(const QTreeWidget* tree, HTREEITEM item)
{
    // The order matters: null and the TVI_ markers must be ruled out before treeWidget() reads
    // through the pointer. A live item of another tree, or one not yet inserted, gives false.
    return tree && item && !IsSpecial(item) && Q(item)->treeWidget() == tree;
}

}  // namespace

// The Qt side of the control. It turns signals and mouse events into calls on the CTreeCtrl, which
// it looks up anew each time through the handle, so that an event finding no such object is
// dropped.
class CTreeCtrl::Widget : public QTreeWidget {
public:
    explicit Widget(QWidget* parent) : QTreeWidget(parent)
    {
        setColumnCount(1);
        header()->hide();
        setUniformRowHeights(true);
        setDragEnabled(false);
        setExpandsOnDoubleClick(true);
        // Qt emits this for setExpanded calls as well as for clicks, so UserExpanded has to tell
        // the two apart by m_nGuard.
        QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
            if (CTreeCtrl* tree = Tree()) {
                tree->UserExpanded(H(item), true);
            }
        });
        QObject::connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
            if (CTreeCtrl* tree = Tree()) {
                tree->UserExpanded(H(item), false);
            }
        });
        // An item's icon depends on whether it is the current one, so both the item left and the
        // item entered are redrawn. Either may be null, and the one left may no longer belong to
        // this tree.
        QObject::connect(this, &QTreeWidget::currentItemChanged, this,
                         [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                             if (CTreeCtrl* tree = Tree()) {
                                 if (before && before->treeWidget() == this) {
                                     tree->ApplyImage(H(before));
                                 }
                                 if (now) {
                                     tree->ApplyImage(H(now));
                                 }
                             }
                         });
    }

    void SetHandle(HWND self) { self_ = self; }
    CTreeCtrl* Tree() const { return self_ ? dynamic_cast<CTreeCtrl*>(CWnd::FromHandle(self_)) : nullptr; }
    QPoint ToClient(const QPoint& viewportPoint) const { return viewport()->mapTo(this, viewportPoint); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Button and position are read before the base class handles the event. Notify comes last
        // because its handler may run a menu or close the control, and nothing of the widget is
        // used after it. The point is moved from the viewport to the widget, the coordinates
        // HitTest expects.
        const Qt::MouseButton button = e->button();
        const QPoint p = ToClient(e->position().toPoint());
        QTreeWidget::mouseReleaseEvent(e);
        if (button == Qt::RightButton) {
            if (CTreeCtrl* tree = Tree()) {
                tree->m_ptNotify = CPoint(p.x(), p.y());
                tree->Notify(NM_RCLICK, nullptr, 0);
            }
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        const QPoint p = ToClient(e->position().toPoint());
        const bool left = e->button() == Qt::LeftButton;
        QTreeWidget::mouseDoubleClickEvent(e);
        if (left) {
            if (CTreeCtrl* tree = Tree()) {
                tree->m_ptNotify = CPoint(p.x(), p.y());
                tree->Notify(NM_DBLCLK, nullptr, 0);
            }
        }
    }

private:
    HWND self_ = nullptr;
};

CTreeCtrl::CTreeCtrl() = default;

CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (m_hWnd || !CanCreateWidgets() || !parent || !parent->GetWidget()) {
        return FALSE;
    }
    auto* widget = new Widget(parent->GetWidget());
    widget->setRootIsDecorated((style & (TVS_LINESATROOT | TVS_HASBUTTONS)) != 0);
    // This gives m_hWnd its value, so SetHandle has to follow it. Until then Tree() returns null
    // and signals of the widget go nowhere.
    AttachWidget(widget, parent, id, style | WS_CHILD);
    // The widget finds its object through the handle, whichever object
    // holds it later (a control class that subclasses this one).
    widget->SetHandle(m_hWnd);
    MoveWindow(&rect, FALSE);
    widget->setVisible((style & WS_VISIBLE) != 0);
    return TRUE;
}

namespace {

QTreeWidget* TreeOf(const CWnd* wnd)
{
    return qobject_cast<QTreeWidget*>(wnd->GetWidget());
}

}  // namespace

// Builds the item outside the tree, works out its index among the siblings, inserts it, and then
// applies what needs an item in the tree. A parent handle that isn't of this tree fails before
// anything is allocated; a null parent means the top level, like TVI_ROOT.
HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert)
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree || !insert) {
        return nullptr;
    }
    QTreeWidgetItem* parent = nullptr;
    if (insert->hParent && insert->hParent != TVI_ROOT) {
        if (!Owns(tree, insert->hParent)) {
            return nullptr;
        }
        parent = Q(insert->hParent);
    }
    auto* item = new QTreeWidgetItem;
    const TVITEM& tv = insert->item;
    // Fields missing from the mask get fixed defaults instead of whatever the struct holds: empty
    // text, data 0 and image 0 for both icons.
    SetText(item, (tv.mask & TVIF_TEXT) ? tv.pszText : nullptr);
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>((tv.mask & TVIF_PARAM) ? tv.lParam : 0));
    item->setData(0, kImageRole, (tv.mask & TVIF_IMAGE) ? tv.iImage : 0);
    item->setData(0, kSelectedImageRole, (tv.mask & TVIF_SELECTEDIMAGE) ? tv.iSelectedImage : 0);
    item->setData(0, kExpandedOnceRole, false);
    item->setData(0, kChildrenRole, -1);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);

    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    int index = count;
    if (insert->hInsertAfter == TVI_FIRST) {
        index = 0;
    } else if (insert->hInsertAfter == TVI_SORT) {
        // Walks past siblings that sort before or equal to the new text, ignoring case. With
        // "Alpha", "beta", "Delta" and a new "Beta", it passes the first two and stops at index 2,
        // so equal names keep their order of insertion. The siblings must already be in this order
        // for the result to be sorted.
        index = 0;
        while (index < count) {
            QTreeWidgetItem* other = parent ? parent->child(index) : tree->topLevelItem(index);
            if (QString::compare(other->text(0), item->text(0), Qt::CaseInsensitive) > 0) {
                break;
            }
            ++index;
        }
    } else if (insert->hInsertAfter && insert->hInsertAfter != TVI_LAST && Owns(tree, insert->hInsertAfter)) {
        QTreeWidgetItem* after = Q(insert->hInsertAfter);
        // The index is -1 when the item named isn't a child of the same parent; the new item then
        // goes last. A sibling found at 2 gives index 3.
        const int at = parent ? parent->indexOfChild(after) : tree->indexOfTopLevelItem(after);
        if (at >= 0) {
            index = at + 1;
        }
    }
    if (parent) {
        parent->insertChild(index, item);
    } else {
        tree->insertTopLevelItem(index, item);
    }
    // State and children wait until now because SetItem accepts just items that Owns finds in the
    // tree, and expansion and selection belong to the view. The other fields are masked out, as
    // they were set above.
    TVITEM rest = tv;
    rest.hItem = H(item);
    rest.mask &= (TVIF_STATE | TVIF_CHILDREN);
    if (rest.mask) {
        SetItem(&rest);
    }
    // Comes after SetItem, whose state may have made the item the current one and so changed which
    // icon it needs.
    ApplyImage(H(item));
    return H(item);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT;
    // The const is cast away just to fit the struct; InsertItem reads the text and does not write
    // to it.
    insert.item.pszText = const_cast<LPSTR>(text);
    return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<LPSTR>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    return InsertItem(&insert);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item)
{
    QTreeWidget* tree = TreeOf(this);
    if (item == TVI_ROOT) {
        return DeleteAllItems();
    }
    if (!Owns(tree, item)) {
        return FALSE;
    }
    // One count covers the item and its whole subtree, which is deleted with it. DoubleClick
    // compares the count to learn whether its handle can still be used, so code that removes items
    // must raise it.
    ++m_nDeletions;
    delete Q(item);
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree) {
        return FALSE;
    }
    ++m_nDeletions;
    tree->clear();
    return TRUE;
}

// Fills in the fields named by the mask and leaves the rest of the struct alone. Text is copied
// into the caller's buffer; with a null buffer or a size of 0 it is skipped and the call still
// succeeds.
BOOL CTreeCtrl::GetItem(TVITEM* tv) const
{
    QTreeWidget* tree = TreeOf(this);
    if (!tv || !Owns(tree, tv->hItem)) {
        return FALSE;
    }
    QTreeWidgetItem* item = Q(tv->hItem);
    if (tv->mask & TVIF_TEXT) {
        if (tv->pszText && tv->cchTextMax > 0) {
            const QByteArray text = Text(item);
            // One byte is kept for the terminator: 10 bytes of text with cchTextMax 8 copy 7 and
            // put the zero at index 7. The cut counts bytes, so it can fall inside a UTF-8
            // character.
            const int n = std::min<int>(static_cast<int>(text.size()), tv->cchTextMax - 1);
            std::memcpy(tv->pszText, text.constData(), static_cast<std::size_t>(n));
            tv->pszText[n] = '\0';
        }
    }
    if (tv->mask & TVIF_PARAM) {
        tv->lParam = static_cast<LPARAM>(item->data(0, kDataRole).toLongLong());
    }
    if (tv->mask & TVIF_IMAGE) {
        tv->iImage = item->data(0, kImageRole).toInt();
    }
    if (tv->mask & TVIF_SELECTEDIMAGE) {
        tv->iSelectedImage = item->data(0, kSelectedImageRole).toInt();
    }
    if (tv->mask & TVIF_CHILDREN) {
        tv->cChildren = ItemHasChildren(tv->hItem) ? 1 : 0;
    }
    if (tv->mask & TVIF_STATE) {
        // A stateMask of 0 asks for all states here, whereas in SetItem a mask of 0 changes none.
        tv->state = GetItemState(tv->hItem, tv->stateMask ? tv->stateMask : 0xFFFFFFFFu);
    }
    return TRUE;
}

BOOL CTreeCtrl::SetItem(const TVITEM* tv)
{
    QTreeWidget* tree = TreeOf(this);
    if (!tv || !Owns(tree, tv->hItem)) {
        return FALSE;
    }
    QTreeWidgetItem* item = Q(tv->hItem);
    if (tv->mask & TVIF_TEXT) {
        SetText(item, tv->pszText);
    }
    if (tv->mask & TVIF_PARAM) {
        item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(tv->lParam));
    }
    if (tv->mask & TVIF_IMAGE) {
        item->setData(0, kImageRole, tv->iImage);
    }
    if (tv->mask & TVIF_SELECTEDIMAGE) {
        item->setData(0, kSelectedImageRole, tv->iSelectedImage);
    }
    if (tv->mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
        ApplyImage(tv->hItem);
    }
    if (tv->mask & TVIF_CHILDREN) {
        // Any value but 0 counts as 1. With 1 the expand button shows even on an item without
        // children, so a handler of TVN_ITEMEXPANDING can insert them when the user opens it; with
        // 0 the button appears once real children exist.
        const int children = tv->cChildren != 0 ? 1 : 0;
        item->setData(0, kChildrenRole, children);
        item->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator
                                               : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    if (tv->mask & TVIF_STATE) {
        SetItemState(tv->hItem, tv->state, tv->stateMask);
    }
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    return Owns(TreeOf(this), item) ? CString(Text(Q(item)).toStdString()) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text)
{
    if (!Owns(TreeOf(this), item)) {
        return FALSE;
    }
    SetText(Q(item), text);
    return TRUE;
}

LPARAM CTreeCtrl::GetItemData(HTREEITEM item) const
{
    return Owns(TreeOf(this), item) ? static_cast<LPARAM>(Q(item)->data(0, kDataRole).toLongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, LPARAM data)
{
    if (!Owns(TreeOf(this), item)) {
        return FALSE;
    }
    Q(item)->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    return TRUE;
}

// The state isn't stored as one value but put together at each call: bold from the font, expanded
// from the view, expanded-once from its role, and selected from being the tree's current item.
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const
{
    QTreeWidget* tree = TreeOf(this);
    if (!Owns(tree, item)) {
        return 0;
    }
    QTreeWidgetItem* q = Q(item);
    UINT state = 0;
    if (q->font(0).bold()) {
        state |= TVIS_BOLD;
    }
    if (q->isExpanded()) {
        state |= TVIS_EXPANDED;
    }
    if (q->data(0, kExpandedOnceRole).toBool()) {
        state |= TVIS_EXPANDEDONCE;
    }
    if (tree->currentItem() == q) {
        state |= TVIS_SELECTED;
    }
    return state & mask;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
    QTreeWidget* tree = TreeOf(this);
    if (!Owns(tree, item)) {
        return FALSE;
    }
    QTreeWidgetItem* q = Q(item);
    if (mask & TVIS_BOLD) {
        QFont font = q->font(0);
        font.setBold((state & TVIS_BOLD) != 0);
        q->setFont(0, font);
    }
    if (mask & TVIS_EXPANDEDONCE) {
        q->setData(0, kExpandedOnceRole, (state & TVIS_EXPANDEDONCE) != 0);
    }
    if (mask & TVIS_EXPANDED) {
        // The state alone, as the system's control sets it: no
        // notification.
        ++m_nGuard;
        q->setExpanded((state & TVIS_EXPANDED) != 0);
        --m_nGuard;
    }
    // Acts on setting alone; a cleared TVIS_SELECTED bit leaves the current item as it is.
    // SelectItem with null is what removes the selection.
    if ((mask & TVIS_SELECTED) && (state & TVIS_SELECTED)) {
        tree->setCurrentItem(q);
    }
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const
{
    if (!Owns(TreeOf(this), item)) {
        return FALSE;
    }
    image = Q(item)->data(0, kImageRole).toInt();
    selectedImage = Q(item)->data(0, kSelectedImageRole).toInt();
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    TVITEM tv;
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    tv.iImage = image;
    tv.iSelectedImage = selectedImage;
    return SetItem(&tv);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const
{
    if (!Owns(TreeOf(this), item)) {
        return FALSE;
    }
    // An answer given through TVIF_CHILDREN wins over the real number of children, so an item
    // flagged 1 reports children while it has none yet. InsertItem stores -1, which leads to the
    // count below.
    const int flag = Q(item)->data(0, kChildrenRole).toInt();
    if (flag >= 0) {
        return flag != 0 ? TRUE : FALSE;
    }
    return Q(item)->childCount() > 0 ? TRUE : FALSE;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree) {
        return nullptr;
    }
    // These two codes ignore the item, so they are answered before the handle is checked and work
    // with a null one.
    switch (code) {
    case TVGN_ROOT: return tree->topLevelItemCount() > 0 ? H(tree->topLevelItem(0)) : nullptr;
    case TVGN_CARET: return H(tree->currentItem());
    default: break;
    }
    if (code == TVGN_CHILD && (item == nullptr || item == TVI_ROOT)) {
        return tree->topLevelItemCount() > 0 ? H(tree->topLevelItem(0)) : nullptr;
    }
    if (!Owns(tree, item)) {
        return nullptr;
    }
    QTreeWidgetItem* q = Q(item);
    QTreeWidgetItem* parent = q->parent();
    const int index = parent ? parent->indexOfChild(q) : tree->indexOfTopLevelItem(q);
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    // Bounds are checked here so that stepping off either end gives null: for the last of 3
    // siblings index is 2, and TVGN_NEXT asks for 3.
    auto sibling = [&](int i) -> HTREEITEM {
        if (i < 0 || i >= count) {
            return nullptr;
        }
        return H(parent ? parent->child(i) : tree->topLevelItem(i));
    };
    switch (code) {
    case TVGN_NEXT: return sibling(index + 1);
    case TVGN_PREVIOUS: return sibling(index - 1);
    // For a top-level item this is null, not TVI_ROOT, so a loop climbing up the tree ends on
    // null.
    case TVGN_PARENT: return H(parent);
    case TVGN_CHILD: return q->childCount() > 0 ? H(q->child(0)) : nullptr;
    default: return nullptr;
    }
}

UINT CTreeCtrl::GetCount() const
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree) {
        return 0;
    }
    UINT n = 0;
    // Walks the tree with a stack of its own instead of recursion, so depth costs no call stack.
    // Children of collapsed items are counted too.
    std::vector<QTreeWidgetItem*> stack;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        stack.push_back(tree->topLevelItem(i));
    }
    while (!stack.empty()) {
        QTreeWidgetItem* q = stack.back();
        stack.pop_back();
        ++n;
        for (int i = 0; i < q->childCount(); ++i) {
            stack.push_back(q->child(i));
        }
    }
    return n;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item)
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree) {
        return FALSE;
    }
    if (!item) {
        tree->setCurrentItem(nullptr);
        return TRUE;
    }
    if (!Owns(tree, item)) {
        return FALSE;
    }
    tree->setCurrentItem(Q(item));
    return TRUE;
}

// Builds the message on the stack and sends it at once, so a receiver must not keep the pointer.
// Mouse notifications pass a null item, and itemNew stays zero; the receiver finds the item from
// ptDrag, which carries the last mouse point. A nonzero result from the receiver goes back to the
// caller, which Expand takes as a refusal.
LRESULT CTreeCtrl::Notify(UINT code, HTREEITEM item, UINT action)
{
    NMTREEVIEW nm {};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.action = action;
    if (item) {
        nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN;
        nm.itemNew.hItem = item;
        nm.itemNew.stateMask = 0xFFFFFFFFu;
        GetItem(&nm.itemNew);
    }
    nm.ptDrag = m_ptNotify;
    LRESULT result = 0;
    const HWND self = m_hWnd;
    if (OnChildNotify(&nm.hdr, &result)) {
        return result;
    }
    // The object is looked up again by the saved handle, since OnChildNotify may have closed the
    // control. Members must not be relied on from here.
    CWnd* me = CWnd::FromHandle(self);
    if (me && me->GetParent()) {
        return me->GetParent()->SendMessage(WM_NOTIFY, static_cast<WPARAM>(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm));
    }
    return 0;
}

BOOL CTreeCtrl::OnChildNotify(NMHDR*, LRESULT*)
{
    return FALSE;
}

// Opens, closes or toggles an item for the program. The first opening sends TVN_ITEMEXPANDING
// before and TVN_ITEMEXPANDED after; closing and later openings are silent. A nonzero answer to
// the first message leaves the item closed and its expanded-once flag unset, so the next attempt
// asks again.
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code)
{
    QTreeWidget* tree = TreeOf(this);
    if (!Owns(tree, item)) {
        return FALSE;
    }
    QTreeWidgetItem* q = Q(item);
    bool expand = q->isExpanded();
    // Just the low two bits choose the action; further flags in code are ignored, and a code with
    // both bits clear fails.
    switch (code & 0x3) {
    case TVE_EXPAND: expand = true; break;
    case TVE_COLLAPSE: expand = false; break;
    case TVE_TOGGLE: expand = !expand; break;
    default: return FALSE;
    }
    const UINT action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    const bool first = expand && !q->data(0, kExpandedOnceRole).toBool();
    // The program's own expansion is announced only the first time.
    if (first && Notify(TVN_ITEMEXPANDING, item, action) != 0) {
        return FALSE;
    }
    if (!Owns(TreeOf(this), item)) {
        return FALSE;  // the handler deleted it
    }
    if (expand) {
        q->setData(0, kExpandedOnceRole, true);
    }
    // Without the guard, setExpanded would come back through the widget's signal into UserExpanded
    // and announce the same change a second time.
    ++m_nGuard;
    q->setExpanded(expand);
    --m_nGuard;
    if (first) {
        Notify(TVN_ITEMEXPANDED, item, action);
    }
    return TRUE;
}

// Handles expansion signals that arrive while the guard is down. Unlike Expand it sends both
// messages at each opening and closing, not just the first, and it takes no notice of the answer.
void CTreeCtrl::UserExpanded(HTREEITEM item, bool expanded)
{
    if (m_nGuard > 0 || !Owns(TreeOf(this), item)) {
        return;
    }
    const UINT action = expanded ? TVE_EXPAND : TVE_COLLAPSE;
    // Qt has expanded the item already; children inserted now appear under
    // it at once.
    Notify(TVN_ITEMEXPANDING, item, action);
    if (!Owns(TreeOf(this), item)) {
        return;
    }
    if (expanded) {
        Q(item)->setData(0, kExpandedOnceRole, true);
    }
    Notify(TVN_ITEMEXPANDED, item, action);
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item)
{
    QTreeWidget* tree = TreeOf(this);
    if (!Owns(tree, item)) {
        return FALSE;
    }
    // Ancestors are gathered from the nearest upwards and opened in reverse, from the top down.
    // For an item under A, then B, the list is B, A and the order of opening A, B. Going through
    // Expand means that a level opened for the first time sends its notifications.
    std::vector<HTREEITEM> ancestors;
    for (QTreeWidgetItem* p = Q(item)->parent(); p; p = p->parent()) {
        ancestors.push_back(H(p));
    }
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        if (!Q(*it)->isExpanded()) {
            Expand(*it, TVE_EXPAND);
        }
    }
    if (Owns(TreeOf(this), item)) {
        tree->scrollToItem(Q(item));
    }
    return TRUE;
}

BOOL CTreeCtrl::SortChildrenCB(const TVSORTCB* sort)
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree || !sort || !sort->lpfnCompare) {
        return FALSE;
    }
    QTreeWidgetItem* parent = nullptr;
    if (sort->hParent && sort->hParent != TVI_ROOT) {
        if (!Owns(tree, sort->hParent)) {
            return FALSE;
        }
        parent = Q(sort->hParent);
    }
    QList<QTreeWidgetItem*> items;
    if (parent) {
        items = parent->takeChildren();
    } else {
        // Always taking index 0 empties the top level in its present order, which the stable sort
        // then keeps for equal items.
        while (tree->topLevelItemCount() > 0) {
            items.push_back(tree->takeTopLevelItem(0));
        }
    }
    // Expansion lives in the view; it comes back after the items do.
    std::vector<std::pair<QTreeWidgetItem*, bool>> expanded;
    std::vector<QTreeWidgetItem*> stack(items.begin(), items.end());
    while (!stack.empty()) {
        QTreeWidgetItem* q = stack.back();
        stack.pop_back();
        expanded.emplace_back(q, q->isExpanded());
        for (int i = 0; i < q->childCount(); ++i) {
            stack.push_back(q->child(i));
        }
    }
    // The callback sees the items' data values and the caller's lParam, not handles, and a
    // negative result puts a first. Just the direct children are ordered; each carries its subtree
    // along unsorted. The callback must be consistent, because std::stable_sort requires a strict
    // weak ordering.
    std::stable_sort(items.begin(), items.end(), [sort](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return sort->lpfnCompare(static_cast<LPARAM>(a->data(0, kDataRole).toLongLong()),
                                 static_cast<LPARAM>(b->data(0, kDataRole).toLongLong()), sort->lParam) < 0;
    });
    if (parent) {
        parent->addChildren(items);
    } else {
        tree->addTopLevelItems(items);
    }
    ++m_nGuard;
    for (const auto& [q, open] : expanded) {
        q->setExpanded(open);
    }
    --m_nGuard;
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const
{
    auto* tree = dynamic_cast<Widget*>(TreeOf(this));
    if (flags) {
        *flags = TVHT_NOWHERE;
    }
    if (!tree) {
        return nullptr;
    }
    // The point comes in widget coordinates, while Qt looks up items in those of the viewport.
    const QPoint inViewport = tree->viewport()->mapFrom(tree, QPoint(point.x, point.y));
    QTreeWidgetItem* item = tree->itemAt(inViewport);
    if (item && flags) {
        // The rectangle of an item starts after its indentation. With left at 40, x = 45 is on the
        // item, and x = 25 on the same row counts as its button.
        const QRect r = tree->visualItemRect(item);
        *flags = inViewport.x() >= r.left() ? TVHT_ONITEM : TVHT_ONITEMBUTTON;
    }
    return H(item);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL) const
{
    auto* tree = dynamic_cast<Widget*>(TreeOf(this));
    if (!rect || !tree || !Owns(tree, item)) {
        return FALSE;
    }
    const QRect r = tree->visualItemRect(Q(item));
    // An item inside a collapsed parent has no rectangle in the view, so the call fails and the
    // caller's rect stays untouched.
    if (!r.isValid()) {
        return FALSE;
    }
    const QPoint topLeft = tree->ToClient(r.topLeft());
    *rect = CRect(topLeft.x(), topLeft.y(), topLeft.x() + r.width(), topLeft.y() + r.height());
    return TRUE;
}

// Replaces the list and redraws the icons of the whole tree, collapsed parts included. The old
// list is handed back, not deleted. The new one must stay alive while it is set, because
// ApplyImage reads it again whenever the current item changes.
CImageList* CTreeCtrl::SetImageList(CImageList* list, int which)
{
    if (which != TVSIL_NORMAL) {
        return nullptr;
    }
    CImageList* previous = m_pImageList;
    m_pImageList = list;
    if (QTreeWidget* tree = TreeOf(this)) {
        std::vector<QTreeWidgetItem*> stack;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            stack.push_back(tree->topLevelItem(i));
        }
        while (!stack.empty()) {
            QTreeWidgetItem* q = stack.back();
            stack.pop_back();
            ApplyImage(H(q));
            for (int i = 0; i < q->childCount(); ++i) {
                stack.push_back(q->child(i));
            }
        }
    }
    return previous;
}

CImageList* CTreeCtrl::GetImageList(int which) const
{
    return which == TVSIL_NORMAL ? m_pImageList : nullptr;
}

// Picks the icon from the item's two stored image numbers: the selected one for the current item,
// the normal one otherwise. Without an image list the icon is cleared, but the numbers stay and
// take effect when a list is set.
void CTreeCtrl::ApplyImage(HTREEITEM item) const
{
    QTreeWidget* tree = TreeOf(this);
    if (!Owns(tree, item)) {
        return;
    }
    QTreeWidgetItem* q = Q(item);
    if (!m_pImageList) {
        q->setIcon(0, QIcon());
        return;
    }
    const bool selected = tree->currentItem() == q;
    q->setIcon(0, m_pImageList->GetIcon(q->data(0, selected ? kSelectedImageRole : kImageRole).toInt()));
}

// Sends the same notification as a real right click, with the point in client coordinates, and
// leaves the current item unchanged.
void CTreeCtrl::ClickRight(CPoint point)
{
    if (!m_hWnd) {
        return;
    }
    m_ptNotify = point;
    Notify(NM_RCLICK, nullptr, 0);
}

void CTreeCtrl::DoubleClick(CPoint point)
{
    auto* tree = dynamic_cast<Widget*>(TreeOf(this));
    if (!tree) {
        return;
    }
    const HWND self = m_hWnd;
    const HTREEITEM item = HitTest(point);
    if (item) {
        // The item becomes current before the notification, so a handler that asks for the
        // selection gets the one that was clicked.
        tree->setCurrentItem(Q(item));
    }
    m_ptNotify = point;
    const unsigned deletions = m_nDeletions;
    Notify(NM_DBLCLK, nullptr, 0);
    // The control's own handling of a double click on an item with
    // children: it opens or closes. The handler may have closed the
    // control or rebuilt its items (opening a project refreshes the tree),
    // and then the item is gone.
    if (CWnd::FromHandle(self) == this && m_nDeletions == deletions && item && Owns(TreeOf(this), item) &&
        ItemHasChildren(item)) {
        // The guard is left down on purpose of the signal: UserExpanded then sends the
        // notifications, just as when the user opens the item.
        Q(item)->setExpanded(!Q(item)->isExpanded());
    }
}

// Toggles through Qt without raising the guard, so the change is announced as a user's click would
// be, not silenced as in Expand.
void CTreeCtrl::ClickExpandButton(HTREEITEM item)
{
    if (Owns(TreeOf(this), item)) {
        Q(item)->setExpanded(!Q(item)->isExpanded());
    }
}
