// The project tree of the project bar: the search root folder as a tree,
// built lazily (the root at SetRoot, a folder's children when it first
// expands, missing pieces by Refresh). The folder "Search" directly under
// the root (item data 2) comes first, "Object" (item data 1) second, in any
// letter case; the open project's folder is shown in bold.
//
// The context menu opens, duplicates, renames and deletes files and
// folders, makes a new search, opens a search and starts the star chart;
// a double click opens a file. Every file operation that fails tells the
// user and leaves the tree as it was.
//
// Paths: an item's path is the texts of its ancestors joined with "/" (the
// root item's text is the root path as given). "Begins with the root"
// compares whole path components without regard to case; a name is looked
// up among the children exactly first, then without regard to case.
//
// Safety: deleting never follows a symbolic link (the link goes, its
// target stays whole); files inside the open project's folder (its log,
// the result files and observations the program writes) are neither
// renamed nor deleted while the project is open.
#pragma once

#include "CMenu.h"
#include "CTreeCtrl.h"

#include <string>
#include <vector>

// Context-menu commands.
constexpr UINT ID_TREE_EXPAND = 10001;
constexpr UINT ID_TREE_OPEN = 10002;
constexpr UINT ID_TREE_DUPLICATE = 10003;
constexpr UINT ID_TREE_RENAME = 10004;
constexpr UINT ID_TREE_DELETE = 10005;
constexpr UINT ID_TREE_NEW_SEARCH = 10006;
constexpr UINT ID_TREE_OPEN_SEARCH = 10007;
constexpr UINT ID_TREE_STAR_CHART = 10008;
constexpr UINT ID_TREE_REFRESH = 10009;

// Item data of the two special folders directly under the root.
constexpr LPARAM kTreeSearchFolder = 2;
constexpr LPARAM kTreeObjectFolder = 1;

class CProjectTree : public CTreeCtrl {
public:
    CProjectTree();
    ~CProjectTree() override;

    // The picture list and the context menu; once, after the control has
    // its window.
    void SetUp();

    // Every item goes; a folder path gets one root item, expanded.
    void SetRoot(const char* path);
    // Re-reads the part of the tree at path (null: the root) from the disk:
    // 1 done, -1 a folder that cannot be listed, 0 a path outside the root.
    int Refresh(const char* path);
    // Marks (flag 1: bold, expanded, scrolled into view) or unmarks (0) the
    // folder of path; 1 when its item was found.
    int SelectPath(const char* path, int flag);

    CString GetItemPath(HTREEITEM item) const;
    // The item of a path under the root among the items made so far.
    HTREEITEM FindItemByPath(const char* path) const;
    HTREEITEM GetMarkedItem() const { return m_hMarked; }

    // The context menu as it is shown for an item (null: no item):
    // entries enabled, the expand entry's text and the default entry set.
    CMenu* PrepareContextMenu(HTREEITEM item);
    CMenu* GetContextMenu() { return &m_menu; }

    // The commands of the context menu on the selected item.
    void RunCommand(UINT id);

    // Classification of files by extension (any case).
    static BOOL IsImageFile(const char* path);
    static BOOL IsTextFile(const char* path);
    static BOOL IsProjectFile(const char* path);
    // A project file the tree opens (探索を開く, 星図表示): its name and its
    // folder's name are names the program's own folders take
    // (own_folder::IsPlainName). A folder named with a tab or a line break
    // is shown as it is and can be renamed or deleted, but is not opened as
    // a project: the ID in its file cannot hold that character, so the
    // project would name another folder.
    static BOOL IsOpenableProject(const char* path);
    // Whether path lies in folder (whole components, any case).
    static BOOL IsInside(const char* path, const char* folder);
    // Deletes a folder with everything in it, links removed and never
    // followed; read-only files lose that state first. FALSE at the first
    // failure.
    static BOOL DeleteFolder(const char* path);

protected:
    BOOL OnChildNotify(NMHDR* header, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct Entry {
        std::string name;
        bool folder;
    };
    static bool ListFolder(const std::string& path, std::vector<Entry>* entries);

    void OnItemExpanding(HTREEITEM item);
    void OnDblClk(CPoint point);
    void OnRClick(CPoint point);
    HTREEITEM InsertEntry(HTREEITEM parent, const std::string& name, bool folder, LPARAM data);
    void UpdateItem(HTREEITEM item, const std::string& path);
    int RefreshItem(HTREEITEM item, const std::string& path);
    HTREEITEM FindChild(HTREEITEM parent, const std::string& name) const;
    HTREEITEM SearchFolderItem() const;
    // Expands and collapses a never expanded folder with repainting held
    // back, so its children exist as items.
    void ListOnce(HTREEITEM item);
    BOOL IsFolderItem(HTREEITEM item) const;
    BOOL IsProjectFolder(HTREEITEM item);
    BOOL IsBelowObject(HTREEITEM item) const;
    // The project file of a folder item (folder name + ".qpx"), or empty.
    CString ProjectFileOf(HTREEITEM item);
    // A file of the open project's folder: kept from rename and delete.
    BOOL IsHeldByOpenProject(const CString& path) const;
    void FocusAndSelect(HTREEITEM item);

    void OnOpen(HTREEITEM item);
    void OnDuplicate(HTREEITEM item);
    void OnRename(HTREEITEM item);
    void OnRenameProject(HTREEITEM item);
    void OnDelete(HTREEITEM item);
    void OnOpenSearch(HTREEITEM item);
    void OnStarChart(HTREEITEM item);

    CMenu m_menu;
    HTREEITEM m_hMarked = nullptr;
    TVINSERTSTRUCT m_tvins;
    bool m_bSetUp = false;
};
