// The tree control (items, children flag, bold, expansion notifications,
// sorting, hit test, reflection to a control class), the desktop's file
// pictures, the mouse capture, cursors, popup menus answered by a test,
// the default menu item and the desktop's "open".
#include "CDialog.h"
#include "CImageList.h"
#include "CMenu.h"
#include "CTreeCtrl.h"
#include "CView.h"
#include "Cursors.h"
#include "DialogTemplate.h"
#include "QtTestApp.h"
#include "ShellOpen.h"
#include "TempDir.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr UINT IDD_TREE = 29601;
constexpr int IDC_TREE = 1800;

const DialogItemTemplate kItems[] = {
    {IDC_TREE, DialogItemKind::TreeView, "", WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 160, 200},
};
const DialogTemplate kTemplates[] = {
    {IDD_TREE, WS_POPUP | WS_CAPTION, 0, 0, 160, 200, "Tree", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// A control class that takes over the template's tree and fills a folder
// item with two children on its first expansion.
class LazyTree : public CTreeCtrl {
public:
    std::vector<std::pair<UINT, UINT>> seen;  // code, action

protected:
    BOOL OnChildNotify(NMHDR* header, LRESULT* result) override
    {
        if (header->code != TVN_ITEMEXPANDING && header->code != NM_RCLICK) {
            return FALSE;
        }
        auto* nm = reinterpret_cast<NMTREEVIEW*>(header);
        seen.emplace_back(header->code, nm->action);
        if (header->code == TVN_ITEMEXPANDING && nm->action == TVE_EXPAND &&
            !(GetItemState(nm->itemNew.hItem, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) &&
            GetItemData(nm->itemNew.hItem) == 7) {
            InsertItem("b", nm->itemNew.hItem);
            InsertItem("a", nm->itemNew.hItem);
        }
        *result = 0;
        return TRUE;
    }
};

// Records the notifications that reach the parent.
class TreeHost : public CDialog {
public:
    TreeHost() : CDialog(IDD_TREE) {}
    std::vector<UINT> codes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            codes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

HTREEITEM Folder(CTreeCtrl& tree, const char* text, HTREEITEM parent, LPARAM data, int children)
{
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.lParam = data;
    insert.item.cChildren = children;
    return tree.InsertItem(&insert);
}

std::vector<std::string> Children(CTreeCtrl& tree, HTREEITEM parent)
{
    std::vector<std::string> names;
    for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) {
        names.push_back(tree.GetItemText(i).GetString());
    }
    return names;
}

int ByDataDescending(LPARAM a, LPARAM b, LPARAM)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

TEST(TreeCtrlTest, ItemsDataBoldAndSortingOfChildren)
{
    TreeHost host;
    ASSERT_TRUE(host.Create(IDD_TREE));
    auto* tree = dynamic_cast<CTreeCtrl*>(host.GetDlgItem(IDC_TREE));
    ASSERT_NE(tree, nullptr);
    const HTREEITEM root = Folder(*tree, "/data/root", TVI_ROOT, 0, 1);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(tree->ItemHasChildren(root));  // the flag, before any child
    const HTREEITEM other = Folder(*tree, "other", root, 0, 1);
    const HTREEITEM object = Folder(*tree, "Object", root, 1, 1);
    const HTREEITEM search = Folder(*tree, "SEARCH", root, 2, 1);
    const HTREEITEM file = Folder(*tree, "z.txt", root, 0, 0);
    EXPECT_EQ(tree->GetCount(), 5u);
    EXPECT_EQ(Children(*tree, root), (std::vector<std::string>{"other", "Object", "SEARCH", "z.txt"}));
    EXPECT_FALSE(tree->ItemHasChildren(file));
    EXPECT_EQ(tree->GetParentItem(search), root);
    EXPECT_EQ(tree->GetRootItem(), root);

    // Larger item data first; equals keep their order.
    TVSORTCB sort {root, ByDataDescending, 0};
    ASSERT_TRUE(tree->SortChildrenCB(&sort));
    EXPECT_EQ(Children(*tree, root), (std::vector<std::string>{"SEARCH", "Object", "other", "z.txt"}));
    EXPECT_EQ(tree->GetItemData(search), 2);
    EXPECT_EQ(tree->GetItemData(object), 1);

    tree->SetItemState(search, TVIS_BOLD, TVIS_BOLD);
    EXPECT_EQ(tree->GetItemState(search, TVIS_BOLD), TVIS_BOLD);
    EXPECT_EQ(tree->GetItemState(object, TVIS_BOLD), 0u);
    tree->SetItemState(search, 0, TVIS_BOLD);
    EXPECT_EQ(tree->GetItemState(search, TVIS_BOLD), 0u);

    tree->SetItemText(other, "renamed");
    EXPECT_EQ(std::string(tree->GetItemText(other)), "renamed");
    char buffer[5] = {};
    TVITEM item;
    item.mask = TVIF_TEXT | TVIF_CHILDREN;
    item.hItem = other;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    ASSERT_TRUE(tree->GetItem(&item));
    EXPECT_STREQ(buffer, "rena");  // cut to the buffer
    EXPECT_EQ(item.cChildren, 1);

    // The children flag can be taken away.
    item.mask = TVIF_CHILDREN;
    item.cChildren = 0;
    tree->SetItem(&item);
    EXPECT_FALSE(tree->ItemHasChildren(other));

    ASSERT_TRUE(tree->SelectItem(object));
    EXPECT_EQ(tree->GetSelectedItem(), object);
    ASSERT_TRUE(tree->DeleteItem(object));
    EXPECT_EQ(tree->GetCount(), 4u);
    ASSERT_TRUE(tree->DeleteAllItems());
    EXPECT_EQ(tree->GetCount(), 0u);
    EXPECT_EQ(tree->GetRootItem(), nullptr);
}

TEST(TreeCtrlTest, FirstExpansionIsAnnouncedToTheControlClass)
{
    TreeHost host;
    ASSERT_TRUE(host.Create(IDD_TREE));
    LazyTree tree;
    ASSERT_TRUE(tree.SubclassDlgItem(IDC_TREE, &host));
    host.ShowWindow(SW_SHOW);
    const HTREEITEM folder = Folder(tree, "folder", TVI_ROOT, 7, 1);

    // The program's expand: announced once, the children come in.
    ASSERT_TRUE(tree.Expand(folder, TVE_EXPAND));
    EXPECT_EQ(Children(tree, folder), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(tree.GetItemState(folder, TVIS_EXPANDED | TVIS_EXPANDEDONCE), TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    tree.Expand(folder, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetItemState(folder, TVIS_EXPANDED), 0u);
    tree.Expand(folder, TVE_TOGGLE);
    EXPECT_EQ(tree.GetItemState(folder, TVIS_EXPANDED), TVIS_EXPANDED);
    EXPECT_EQ(Children(tree, folder).size(), 2u);
    ASSERT_EQ(tree.seen.size(), 1u);
    EXPECT_EQ(tree.seen[0], std::make_pair(TVN_ITEMEXPANDING, TVE_EXPAND));

    // A user's click on the button of a fresh folder is announced too;
    // the notifications went to the control, not to the parent.
    const HTREEITEM second = Folder(tree, "second", TVI_ROOT, 7, 1);
    tree.ClickExpandButton(second);
    EXPECT_EQ(Children(tree, second).size(), 2u);
    EXPECT_TRUE(host.codes.empty() || host.codes.back() == TVN_ITEMEXPANDED);
    for (UINT code : host.codes) {
        EXPECT_NE(code, TVN_ITEMEXPANDING);
    }

    // The control's own double click opens a folder with children.
    tree.Expand(second, TVE_COLLAPSE);
    RECT rect {};
    ASSERT_TRUE(tree.GetItemRect(second, &rect, TRUE));
    const CPoint inside((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    EXPECT_EQ(tree.HitTest(inside), second);
    tree.DoubleClick(inside);
    EXPECT_EQ(tree.GetSelectedItem(), second);
    EXPECT_EQ(tree.GetItemState(second, TVIS_EXPANDED), TVIS_EXPANDED);
    EXPECT_EQ(tree.HitTest(CPoint(5, 190)), nullptr);

    tree.ClickRight(inside);
    EXPECT_EQ(tree.seen.back().first, NM_RCLICK);
    EXPECT_EQ(tree.GetNotifyPoint(), inside);
}

TEST(TreeCtrlTest, FilePicturesComeOncePerKind)
{
    TempDir dir;
    const std::string a = dir.file("a.txt");
    const std::string b = dir.file("b.txt");
    std::ofstream(a) << "x";
    std::ofstream(b) << "y";
    const int folder = GetFileIconIndex(dir.path().string().c_str(), FALSE);
    const int open = GetFileIconIndex(dir.path().string().c_str(), TRUE);
    const int textA = GetFileIconIndex(a.c_str(), FALSE);
    EXPECT_EQ(GetFileIconIndex(b.c_str(), FALSE), textA);
    EXPECT_EQ(GetFileIconIndex(dir.path().string().c_str(), FALSE), folder);
    EXPECT_NE(folder, textA);
    EXPECT_NE(folder, open);
    EXPECT_GT(GetSystemImageList()->GetImageCount(), std::max({folder, open, textA}));
}

// A view that records its cursor requests.
class CursorView : public CView {
public:
    UINT lastHit = 0;
    BOOL OnSetCursor(UINT hitTest, UINT) override
    {
        lastHit = hitTest;
        SetCursor(LoadCursor(4711));
        return TRUE;
    }
};

TEST(MouseTest, CaptureAndCursors)
{
    RegisterCursorResource(4711, [] { return QCursor(Qt::CrossCursor); });
    CDialog host(IDD_TREE);
    ASSERT_TRUE(host.Create(IDD_TREE));
    host.ShowWindow(SW_SHOW);
    CWnd* tree = host.GetDlgItem(IDC_TREE);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(tree->SetCapture(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), tree);
    EXPECT_EQ(host.SetCapture(), tree);
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    // A window that goes takes its capture with it.
    tree->SetCapture();
    host.DestroyWindow();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    const HCURSOR cross = LoadCursor(4711);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(LoadCursor(4711), cross);  // made once
    EXPECT_EQ(GetCursorId(cross), 4711u);
    EXPECT_EQ(LoadCursor(4712), nullptr);
    EXPECT_EQ(GetCursorId(LoadStandardCursor(IDC_ARROW)), IDC_ARROW);

    // Inside the window's cursor request the pointer goes to its widget.
    CDialog other(IDD_TREE);
    ASSERT_TRUE(other.Create(IDD_TREE));
    {
        const CCursorTarget target(other.GetWidget());
        SetCursor(cross);
    }
    EXPECT_EQ(other.GetWidget()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(GetCursor(), cross);
}

TEST(MenuTest, PopupAnswersDefaultItemAndGreyedItems)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 101, "one");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 102, "two");
    ASSERT_TRUE(menu.SetDefaultItem(101));
    EXPECT_EQ(menu.GetDefaultItem(), 101u);
    EXPECT_FALSE(menu.SetDefaultItem(1, TRUE));  // a separator
    ASSERT_TRUE(menu.SetDefaultItem(static_cast<UINT>(-1)));
    EXPECT_EQ(menu.GetDefaultItem(), static_cast<UINT>(-1));

    TreeHost host;
    ASSERT_TRUE(host.Create(IDD_TREE));
    UINT choose = 102;
    CScopedPopupMenuAnswer answer([&](CMenu& shown) {
        EXPECT_EQ(&shown, &menu);
        return choose;
    });
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &host), 0u);  // greyed
    choose = 101;
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &host), 101u);
    EXPECT_EQ(answer.Count(), 2);
}

TEST(ShellOpenTest, TheDesktopCanBeReplaced)
{
    std::vector<std::string> opened;
    {
        CScopedShellOpen shell([&](const char* path) {
            opened.emplace_back(path);
            return true;
        });
        EXPECT_TRUE(ShellOpenFile("/tmp/a.txt"));
        EXPECT_FALSE(ShellOpenFile(""));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"/tmp/a.txt"}));
}

}  // namespace
