// A tree control: items with a text, a picture of an image list (another
// one while the item is selected), a number kept with the item, a bold
// state and a children flag that decides whether the item shows an expand
// button before it has children (so children can be inserted when it is
// first expanded). The text is kept byte for byte as the program gave it
// (GetItemText gives it back so) and shown with its control characters
// drawn as their pictures (own_folder::ShownName), so that two names that
// differ by a tab do not look alike.
//
// Notifications go to the control itself first (OnChildNotify, as the
// framework reflects them to a control class), then as WM_NOTIFY to the
// parent: NM_DBLCLK and NM_RCLICK (the point of the click is
// GetNotifyPoint), TVN_ITEMEXPANDING before an item expands or collapses
// (an NMTREEVIEW with the action and the item; for Expand called by the
// program only while the item has never been expanded), TVN_ITEMEXPANDED
// after it, and TVN_BEGINDRAG is never sent (items are not dragged).
//
// Item handles stay valid until their item is deleted.
#pragma once

#include "CWnd.h"

class CImageList;

struct TREEITEM;
using HTREEITEM = TREEITEM*;

// Places of InsertItem and the root of GetNextItem.
extern const HTREEITEM TVI_ROOT;
extern const HTREEITEM TVI_FIRST;
extern const HTREEITEM TVI_LAST;
extern const HTREEITEM TVI_SORT;

// Styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

// Fields of TVITEM.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

// Item states.
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;

// Expand actions.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;

// GetNextItem relations.
constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_CARET = 0x0009;

// HitTest flags.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;

constexpr int TVSIL_NORMAL = 0;

// Notification codes.
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT TVN_ITEMEXPANDING = static_cast<UINT>(-405);
constexpr UINT TVN_ITEMEXPANDED = static_cast<UINT>(-406);
constexpr UINT TVN_BEGINDRAG = static_cast<UINT>(-407);

struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    LPSTR pszText = nullptr;  // in: UTF-8 text; out: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};

struct TVINSERTSTRUCT {
    HTREEITEM hParent = nullptr;
    HTREEITEM hInsertAfter = nullptr;
    TVITEM item;
};

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};

// Compares the item data of two items (the third argument is the caller's);
// negative when the first comes first.
using PFNTVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);
struct TVSORTCB {
    HTREEITEM hParent;
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
};

class CTreeCtrl : public CWnd {
protected:
    // CWnd's Create of a plain window, kept out of view by the one below
    // (this class makes its window that way).
    using CWnd::Create;

public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Null when the parent is not an item of this tree (or without a
    // window). hInsertAfter: TVI_FIRST, TVI_LAST, TVI_SORT (by text) or a
    // child of the parent.
    HTREEITEM InsertItem(const TVINSERTSTRUCT* insert);
    HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    // The item and all of its children.
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();

    // The fields named by mask of item.hItem.
    BOOL GetItem(TVITEM* item) const;
    BOOL SetItem(const TVITEM* item);
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCTSTR text);
    LPARAM GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, LPARAM data);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    // The children flag when it was set, else whether the item has
    // children.
    BOOL ItemHasChildren(HTREEITEM item) const;

    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    UINT GetCount() const;

    BOOL SelectItem(HTREEITEM item);
    BOOL Expand(HTREEITEM item, UINT code);
    // Expands the item's ancestors and scrolls it into view.
    BOOL EnsureVisible(HTREEITEM item);
    // Sorts the children of hParent (TVI_ROOT: the top items) by the
    // compare function on their item data, keeping the order of equals.
    BOOL SortChildrenCB(const TVSORTCB* sort);
    // The item at a point of the client area, or null; flags tell where.
    HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
    // The item's rectangle in client coordinates; FALSE when it is not
    // shown (its parent is collapsed).
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;

    CImageList* SetImageList(CImageList* list, int which);
    CImageList* GetImageList(int which) const;

    // The client point of the mouse event behind the notification being
    // sent (NM_RCLICK, NM_DBLCLK).
    CPoint GetNotifyPoint() const { return m_ptNotify; }

    // What a user's click does, for tests and the keyboard: a right click
    // or a double click at a client point, an expand button click.
    void ClickRight(CPoint point);
    void DoubleClick(CPoint point);
    void ClickExpandButton(HTREEITEM item);

protected:
    // Notifications reach the control first; TRUE (with *result) when it
    // handled them, so the parent is not told.
    virtual BOOL OnChildNotify(NMHDR* header, LRESULT* result);

private:
    class Widget;
    friend class Widget;
    LRESULT Notify(UINT code, HTREEITEM item, UINT action);
    void UserExpanded(HTREEITEM item, bool expanded);
    void ApplyImage(HTREEITEM item) const;

    CImageList* m_pImageList = nullptr;
    CPoint m_ptNotify;
    int m_nGuard = 0;  // inside the program's own expand
    // Counts deletions, so a handler that deleted items while a
    // notification ran is noticed before an item handle is used again.
    unsigned m_nDeletions = 0;
};
