/*
 * Shows a folder on disk as a tree and runs the menu commands on its files and project folders. An
 * item stores its name, not its path: the path is joined from the texts of its ancestors, and the
 * root item holds the full root path. Children are read when an item first expands, and
 * TVIS_EXPANDEDONCE records that, which lookups, refreshes and inserts depend on. SetUp comes
 * before SetRoot; after that, mouse and menu events lead to RunCommand, which mostly works on the
 * selected item. Commands that change files first ask whether the project may be changed, then
 * bring the items in line with the disk.
 */
#include "CProjectTree.h"

#include "AtomicFile.h"
#include "AtomicGroup.h"
#include "CDlgEditFileName.h"
#include "CDlgRenameSearch.h"
#include "CImageList.h"
#include "CLogBar.h"
#include "CMainFrame.h"
#include "CRecentFileList.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "FileGate.h"
#include "FileioMsgBox.h"
#include "MessageBox.h"
#include "OutsideFile.h"
#include "OwnFolder.h"
#include "Resource.h"
#include "ShellOpen.h"
#include "StringTable.h"
#include "ZelFileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr UINT IDS_DUPLICATE_CAPTION = 1816;
constexpr UINT IDS_RENAME_CAPTION = 1817;
constexpr UINT IDS_EXPAND = 1821;
constexpr UINT IDS_OPEN = 1822;
constexpr UINT IDS_DUPLICATE = 1823;
constexpr UINT IDS_RENAME = 1824;
constexpr UINT IDS_DELETE = 1825;
constexpr UINT IDS_NEW_SEARCH = 1826;
constexpr UINT IDS_STAR_CHART = 1827;
constexpr UINT IDS_COLLAPSE = 1828;
constexpr UINT IDS_REFRESH = 1829;
constexpr UINT IDS_COPY_PREFIX = 1830;
constexpr UINT IDS_COPY_EXISTS = 1831;
constexpr UINT IDS_COPY_FAILED = 1832;
constexpr UINT IDS_COPY_SAME = 1833;
constexpr UINT IDS_RENAME_SAME = 1834;
constexpr UINT IDS_RENAME_FAILED = 1835;
constexpr UINT IDS_DELETE_QUESTION = 1836;
constexpr UINT IDS_NOT_FOUND = 1837;
constexpr UINT IDS_FOLDER_NOT_DELETED = 1838;
constexpr UINT IDS_FILE_NOT_DELETED = 1839;
constexpr UINT IDS_NAME_EXISTS = 1840;
constexpr UINT IDS_DELETE_PROJECT_QUESTION = 1845;
constexpr UINT IDS_OPEN_SEARCH = 1846;
constexpr UINT IDS_RENAME_PROJECT_QUESTION = 1858;

const StringTableEntry kStrings[] = {
    {IDS_DUPLICATE_CAPTION, "ﾌｧｲﾙの複製"},
    {IDS_RENAME_CAPTION, "名前の変更"},
    {IDS_EXPAND, "展開(&A)"},
    {IDS_OPEN, "開く(&O)"},
    {IDS_DUPLICATE, "複製(&T)"},
    {IDS_RENAME, "名前の変更(&M)"},
    {IDS_DELETE, "削除(&D)"},
    {IDS_NEW_SEARCH, "探索ﾌｫﾙﾀﾞの新規作成(&N)"},
    {IDS_STAR_CHART, "星図表示(&C)"},
    {IDS_COLLAPSE, "折りたたみ(&A)"},
    {IDS_REFRESH, "最新の情報に更新(&R)"},
    {IDS_COPY_PREFIX, "ｺﾋﾟｰ "},
    {IDS_COPY_EXISTS, "すでに同名のファイルまたはフォルダが存在します。複製を実行しますか？"},
    {IDS_COPY_FAILED, "ファイルのコピーに失敗しました。"},
    {IDS_COPY_SAME, "コピー元とコピー先が同じです。"},
    {IDS_RENAME_SAME, "変更前と同じ名前です。"},
    {IDS_RENAME_FAILED, "名前の変更に失敗しました。"},
    {IDS_DELETE_QUESTION, "%s を削除します。"},
    {IDS_NOT_FOUND, "ファイルが見つかりません。"},
    {IDS_FOLDER_NOT_DELETED, "フォルダﾞが削除できません。"},
    {IDS_FILE_NOT_DELETED, "ファイルが削除できません。"},
    {IDS_NAME_EXISTS, "同名のファイルまたはフォルダが存在します。"},
    {IDS_DELETE_PROJECT_QUESTION, "IDフォルダ(%s)を削除します。"},
    {IDS_OPEN_SEARCH, "探索を開く(&S)"},
    {IDS_RENAME_PROJECT_QUESTION,
     "同定ファイル(identify.txt)は削除されます。名前の変更を実行しますか？\n検出天体フォルダには、変更の結果は反映されません"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

const char* const kImageExtensions[] = {".fts", ".fit", ".fits", ".st4", ".stx", ".st5", ".st6", ".st7", ".st8",
                                        ".st9", ".stk", ".st2k", ".2k", ".stv", ".237", ".255", ".r",   ".g",
                                        ".b",   ".ccd", ".drk", ".flt", ".fdk", ".mtf", ".bin", ".jpg", ".jpeg"};
const char* const kTextExtensions[] = {".txt", ".log"};

// An id without a string gives an empty text, so callers can pass the result straight on without a
// null check.
CString Text(UINT id)
{
    const char* text = FindString(id);
    return CString(text ? text : "");
}

// The extension of a file name from its last ".", or empty.
std::string Extension(const char* path)
{
    const std::string p = path ? path : "";
    const auto slash = p.find_last_of("/\\");
    const auto dot = p.find_last_of('.');
    // A dot before the last separator belongs to a folder name: "a.b/c" has its dot at 1 and its
    // slash at 3, so it has no extension. "x.tar.gz" gives ".gz", with the dot kept.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    return p.substr(dot);
}

// Compares the whole extension, dot included and letter case aside, so "M31.FIT" matches ".fit". A
// name without a dot gives an empty extension, which equals no entry of the two lists; entries
// added to them need their leading dot.
template <std::size_t N>
BOOL HasExtension(const char* path, const char* const (&list)[N])
{
    const std::string ext = Extension(path);
    for (const char* e : list) {
        if (strcasecmp(ext.c_str(), e) == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

// Path components with "/" and "\" as separators, empty ones skipped.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    // The last component has no separator after it, so the loop leaves it in part. "/a//b/" and
    // "a/b" both come out as "a", "b".
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}

// The components of path below root, when path lies in root (whole
// components, any case; both taken as given, "." and ".." not resolved).
bool BelowRoot(const std::string& path, const std::string& root, std::vector<std::string>* rest)
{
    // Components drops a leading separator, so "/a/b" and "a/b" would look alike there. Comparing
    // this flag first keeps absolute and relative paths apart.
    const bool absPath = !path.empty() && (path[0] == '/' || path[0] == '\\');
    const bool absRoot = !root.empty() && (root[0] == '/' || root[0] == '\\');
    if (absPath != absRoot) {
        return false;
    }
    const std::vector<std::string> p = Components(path);
    const std::vector<std::string> r = Components(root);
    if (p.size() < r.size()) {
        return false;
    }
    // Comparing component by component keeps "/data/proj2" out of the root "/data/proj", which a
    // plain prefix test would let in. For "/data/proj/search/A" under that root, rest becomes
    // "search", "A"; a path equal to the root succeeds with rest empty.
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (strcasecmp(p[i].c_str(), r[i].c_str()) != 0) {
            return false;
        }
    }
    if (rest) {
        rest->assign(p.begin() + static_cast<std::ptrdiff_t>(r.size()), p.end());
    }
    return true;
}

// A folder that already ends in a separator gets no second one, so "/" and "a" give "/a". An empty
// folder gives the name alone, which keeps a relative name relative.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

// The folder part of a path: without its last component and trailing
// separators.
std::string FolderOf(const std::string& path)
{
    std::string p = path;
    const auto slash = p.find_last_of("/\\");
    if (slash == std::string::npos) {
        return std::string();
    }
    // Cuts at the last separator: "/a//b" becomes "/a/" and the loop then shortens it to "/a". For
    // "/a" nothing is left after the cut, and the last line turns that into "/". A name without a
    // separator has already returned an empty folder.
    p.erase(slash);
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) {
        p.pop_back();
    }
    return p.empty() ? std::string("/") : p;
}

std::string LastName(const std::string& path)
{
    const std::vector<std::string> parts = Components(path);
    return parts.empty() ? std::string() : parts.back();
}

// lstat looks at the name itself, so a link whose target is gone still exists here. That matters
// both for asking whether a name is taken and for deciding whether an item has lost its entry on
// disk.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The identification file of a project folder, as the rename of the
// search removes it (CZelFile::RenameSearch): anything at its name but a
// folder.
bool HoldsIdentification(const std::string& folder)
{
    struct stat st {};
    return ::lstat(JoinPath(folder, "identify.txt").c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Unlike Exists, this follows links: a link to a folder counts as a folder. A path that cannot be
// examined counts as none.
bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Larger data sorts first and equal data gives 0. The values are compared rather than subtracted,
// because the difference of two LPARAMs need not fit in an int.
int ByDataDescending(LPARAM a, LPARAM b, LPARAM)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

// Copies a file; the target is replaced whole (never written through a
// link that stands at its name).
bool CopyWhole(const std::string& from, const std::string& to)
{
    const int in = outside_file::Open(from.c_str());
    if (in < 0) {
        return false;
    }
    CAtomicFile out(to.c_str());
    bool ok = out.IsReady();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A read broken off by a signal has lost nothing and is simply tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A count of 0 is the end of the file and a success; a negative one is a read error.
            // The error leaves ok false, so Commit is not reached and a half-read copy does not
            // take the target's name.
            ok = n == 0;
            break;
        }
        ok = out.Write(buffer, static_cast<std::size_t>(n));
    }
    ::close(in);
    return ok && out.Commit();
}

}  // namespace

CProjectTree::CProjectTree() = default;

CProjectTree::~CProjectTree() = default;

BOOL CProjectTree::IsImageFile(const char* path)
{
    return HasExtension(path, kImageExtensions);
}

BOOL CProjectTree::IsTextFile(const char* path)
{
    return HasExtension(path, kTextExtensions);
}

BOOL CProjectTree::IsProjectFile(const char* path)
{
    return strcasecmp(Extension(path).c_str(), ".qpx") == 0 ? TRUE : FALSE;
}

// Besides the extension, both the file's own name and the name of the folder that holds it must
// pass IsPlainName. Opening, the star chart and the menu entries for them all go through this one
// test.
BOOL CProjectTree::IsOpenableProject(const char* path)
{
    const fs::path file(path ? path : "");
    return IsProjectFile(file.string().c_str()) && own_folder::IsPlainName(file.filename().string()) &&
                   own_folder::IsPlainName(file.parent_path().filename().string())
               ? TRUE
               : FALSE;
}

// The folder does not count as inside itself: equal paths leave rest empty and give FALSE. The
// comparison is made on the text of the paths, without looking at the disk.
BOOL CProjectTree::IsInside(const char* path, const char* folder)
{
    std::vector<std::string> rest;
    return BelowRoot(path ? path : "", folder ? folder : "", &rest) && !rest.empty() ? TRUE : FALSE;
}

void CProjectTree::SetUp()
{
    // Without a window nothing is done and m_bSetUp stays false, so a later call can still do the
    // work. Once set, the flag keeps the menu from being created a second time.
    if (m_bSetUp || !m_hWnd) {
        return;
    }
    m_bSetUp = true;
    SetImageList(GetSystemImageList(), TVSIL_NORMAL);
    if (m_menu.CreatePopupMenu()) {
        // The order here is only the order on screen: PrepareContextMenu addresses the entries by
        // id. It does walk the ids from ID_TREE_EXPAND to ID_TREE_REFRESH, so a new entry's id has
        // to lie in that range to be greyed, and OnCommand accepts just that range too.
        m_menu.AppendMenu(MF_STRING, ID_TREE_EXPAND, Text(IDS_EXPAND));
        m_menu.AppendMenu(MF_SEPARATOR);
        m_menu.AppendMenu(MF_STRING, ID_TREE_OPEN, Text(IDS_OPEN));
        m_menu.AppendMenu(MF_STRING, ID_TREE_DUPLICATE, Text(IDS_DUPLICATE));
        m_menu.AppendMenu(MF_STRING, ID_TREE_RENAME, Text(IDS_RENAME));
        m_menu.AppendMenu(MF_STRING, ID_TREE_DELETE, Text(IDS_DELETE));
        m_menu.AppendMenu(MF_SEPARATOR);
        m_menu.AppendMenu(MF_STRING, ID_TREE_NEW_SEARCH, Text(IDS_NEW_SEARCH));
        m_menu.AppendMenu(MF_SEPARATOR);
        m_menu.AppendMenu(MF_STRING, ID_TREE_OPEN_SEARCH, Text(IDS_OPEN_SEARCH));
        m_menu.AppendMenu(MF_STRING, ID_TREE_STAR_CHART, Text(IDS_STAR_CHART));
        m_menu.AppendMenu(MF_SEPARATOR);
        m_menu.AppendMenu(MF_STRING, ID_TREE_REFRESH, Text(IDS_REFRESH));
    }
}

// --- Building -----------------------------------------------------------------

bool CProjectTree::ListFolder(const std::string& path, std::vector<Entry>* entries)
{
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    // A folder that cannot be opened gives false, while an empty one gives true with no entries.
    // OnItemExpanding and RefreshItem treat the two differently.
    if (ec) {
        return false;
    }
    for (const fs::directory_entry& e : it) {
        const std::string name = e.path().filename().string();
        if (name == "." || name == "..") {
            continue;
        }
        // With an error code passed, is_directory gives false instead of throwing, so an entry
        // whose kind cannot be read is listed as a file.
        std::error_code kind;
        entries->push_back({name, e.is_directory(kind)});
    }
    // The names in the order a folder listing gives them on the system
    // the projects come from: by name, letter case aside.
    std::sort(entries->begin(), entries->end(),
              [](const Entry& a, const Entry& b) { return ZelNameBefore(a.name, b.name); });
    return true;
}

// Appends at the end, so the order of the calls is the order shown. A folder gets cChildren = 1,
// which shows its expand button without reading the disk; OnItemExpanding takes the button away
// again if nothing is found inside. The path is needed only for the icons, because the item itself
// gets the bare name.
HTREEITEM CProjectTree::InsertEntry(HTREEITEM parent, const std::string& name, bool folder, LPARAM data)
{
    const std::string path = JoinPath(parent ? GetItemPath(parent).str() : std::string(), name);
    m_tvins.hParent = parent ? parent : TVI_ROOT;
    m_tvins.hInsertAfter = TVI_LAST;
    m_tvins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    m_tvins.item.pszText = const_cast<char*>(name.c_str());
    m_tvins.item.iImage = GetFileIconIndex(path.c_str(), FALSE);
    m_tvins.item.iSelectedImage = GetFileIconIndex(path.c_str(), folder ? TRUE : FALSE);
    m_tvins.item.cChildren = folder ? 1 : 0;
    m_tvins.item.lParam = data;
    const HTREEITEM item = InsertItem(&m_tvins);
    // m_tvins is a member and outlives name, so the pointer is cleared once the insert is done.
    m_tvins.item.pszText = nullptr;
    return item;
}

void CProjectTree::SetRoot(const char* path)
{
    if (!m_hWnd) {
        return;
    }
    DeleteAllItems();
    // DeleteAllItems has ended every item handle, the marked one included. The mark is not
    // restored here: SelectPath has to be called again for that.
    m_hMarked = nullptr;
    const std::string root = path ? path : "";
    // With no usable root the tree stays empty, and Refresh and FindItemByPath then find no root
    // item.
    if (root.empty() || !IsFolder(root)) {
        return;
    }
    m_tvins.hParent = TVI_ROOT;
    m_tvins.hInsertAfter = TVI_LAST;
    m_tvins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    // The root item shows the full path, where other items show a single name. GetItemPath relies
    // on this to produce complete paths, and FindItemByPath and Refresh read the root back from
    // this text.
    m_tvins.item.pszText = const_cast<char*>(root.c_str());
    m_tvins.item.iImage = GetFileIconIndex(root.c_str(), FALSE);
    m_tvins.item.iSelectedImage = GetFileIconIndex(root.c_str(), TRUE);
    m_tvins.item.cChildren = 1;
    m_tvins.item.lParam = 0;
    const HTREEITEM item = InsertItem(&m_tvins);
    m_tvins.item.pszText = nullptr;
    if (item) {
        // Expanding leads to OnItemExpanding, which reads the first level and marks the search and
        // object folders.
        Expand(item, TVE_EXPAND);
    }
}

// Collects the texts from the item up to the root and joins them in reverse: "A", "search",
// "/data/p" give "/data/p/search/A". A null item gives an empty path.
CString CProjectTree::GetItemPath(HTREEITEM item) const
{
    std::vector<std::string> texts;
    for (HTREEITEM i = item; i; i = GetParentItem(i)) {
        texts.push_back(GetItemText(i).str());
    }
    std::string path;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        path = path.empty() && it == texts.rbegin() ? *it : JoinPath(path, *it);
    }
    return CString(path);
}

void CProjectTree::OnItemExpanding(HTREEITEM item)
{
    // The children are read on the first expansion only; later changes on disk reach the tree
    // through Refresh. Reading again here would insert each child twice.
    if (GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) {
        return;
    }
    const std::string path = GetItemPath(item).str();
    std::vector<Entry> entries;
    if (!ListFolder(path, &entries)) {
        return;  // shown without children
    }
    const bool isRoot = GetParentItem(item) == nullptr;
    int inserted = 0;
    // Two passes over the sorted list put the folders before the files, each group keeping its
    // order by name.
    for (const Entry& e : entries) {
        if (!e.folder) {
            continue;
        }
        LPARAM data = 0;
        // Only direct children of the root get this data; a folder called "search" further down
        // stays at 0. Later tests go by the data and not by the name.
        if (isRoot) {
            if (strcasecmp(e.name.c_str(), "search") == 0) {
                data = kTreeSearchFolder;
            } else if (strcasecmp(e.name.c_str(), "object") == 0) {
                data = kTreeObjectFolder;
            }
        }
        inserted += InsertEntry(item, e.name, true, data) ? 1 : 0;
    }
    for (const Entry& e : entries) {
        if (!e.folder) {
            inserted += InsertEntry(item, e.name, false, 0) ? 1 : 0;
        }
    }
    // The item was given an expand button before anyone had looked inside. Now that nothing was
    // inserted, the button is removed.
    if (inserted == 0) {
        TVITEM tv;
        tv.mask = TVIF_CHILDREN;
        tv.hItem = item;
        tv.cChildren = 0;
        SetItem(&tv);
    }
    // Data other than 0 is given only to children of the root, so no other level needs this second
    // sort.
    if (isRoot) {
        TVSORTCB sort {item, ByDataDescending, 0};
        SortChildrenCB(&sort);
    }
}

BOOL CProjectTree::OnChildNotify(NMHDR* header, LRESULT* result)
{
    *result = 0;
    switch (header->code) {
    case TVN_ITEMEXPANDING: {
        auto* nm = reinterpret_cast<NMTREEVIEW*>(header);
        // Collapsing arrives with the same notification code, but needs nothing read.
        if (nm->action == TVE_EXPAND) {
            OnItemExpanding(nm->itemNew.hItem);
        }
        return TRUE;
    }
    case NM_DBLCLK:
        OnDblClk(GetNotifyPoint());
        return TRUE;
    case NM_RCLICK:
        // The result of 1 set after this call tells the control that the click is dealt with, so
        // its own handling is left out.
        OnRClick(GetNotifyPoint());
        *result = 1;
        return TRUE;
    case TVN_BEGINDRAG:
        return TRUE;  // items are not dragged
    default:
        return FALSE;
    }
}

// --- Looking up -----------------------------------------------------------------

HTREEITEM CProjectTree::FindChild(HTREEITEM parent, const std::string& name) const
{
    // An exact match wins wherever it stands; the first name that differs only in case is kept as
    // a fallback. With the siblings "abc" and "ABC" in that order, "ABC" finds the second and
    // "Abc" the first.
    HTREEITEM nocase = nullptr;
    for (HTREEITEM i = GetChildItem(parent); i; i = GetNextSiblingItem(i)) {
        const CString text = GetItemText(i);
        if (text.str() == name) {
            return i;
        }
        if (!nocase && strcasecmp(text.GetString(), name.c_str()) == 0) {
            nocase = i;
        }
    }
    return nocase;
}

// Finds only items that are already in the tree. A path below a folder whose children have not
// been read gives null even if it exists on disk, so a null result does not mean that the file is
// missing. The root's own path gives the root item.
HTREEITEM CProjectTree::FindItemByPath(const char* path) const
{
    const HTREEITEM root = GetRootItem();
    std::vector<std::string> rest;
    if (!root || !path || !BelowRoot(path, GetItemText(root).str(), &rest)) {
        return nullptr;
    }
    HTREEITEM item = root;
    for (const std::string& part : rest) {
        item = FindChild(item, part);
        if (!item) {
            return nullptr;
        }
    }
    return item;
}

HTREEITEM CProjectTree::SearchFolderItem() const
{
    const HTREEITEM root = GetRootItem();
    for (HTREEITEM i = root ? GetChildItem(root) : nullptr; i; i = GetNextSiblingItem(i)) {
        if (GetItemData(i) == kTreeSearchFolder) {
            return i;
        }
    }
    return nullptr;
}

// Makes sure the children of an item have been read, by expanding and collapsing it with drawing
// switched off. An item that was expanded before returns at once, so a folder the user has open is
// not closed by this.
void CProjectTree::ListOnce(HTREEITEM item)
{
    if (!item || (GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE)) {
        return;
    }
    SetRedraw(FALSE);
    Expand(item, TVE_EXPAND);
    Expand(item, TVE_COLLAPSE);
    SetRedraw(TRUE);
}

int CProjectTree::SelectPath(const char* path, int flag)
{
    if (!m_hWnd) {
        return 1;
    }
    // Project folders stand one level below the search folder, so its children must be read before
    // the lookup can find one.
    ListOnce(SearchFolderItem());
    // path names the project file and the mark goes to its folder: "/data/p/search/A/A.qpx" marks
    // the item "A".
    const HTREEITEM item = FindItemByPath(FolderOf(path ? path : "").c_str());
    if (!item) {
        return 0;
    }
    // The old mark is taken off before the new one is set. When both are the same item, the other
    // order would leave it without its bold text.
    if (m_hMarked) {
        SetItemState(m_hMarked, 0, TVIS_BOLD);
    }
    SetItemState(item, flag ? TVIS_BOLD : 0, TVIS_BOLD);
    // Only the open project's folder stays marked: an unmarked folder is
    // an ordinary one again (it may be deleted).
    m_hMarked = flag ? item : nullptr;
    if (flag) {
        Expand(item, TVE_EXPAND);
    }
    EnsureVisible(item);
    return 1;
}

// --- Refreshing -------------------------------------------------------------------

void CProjectTree::UpdateItem(HTREEITEM item, const std::string& path)
{
    const bool folder = IsFolder(path);
    // A folder that already has children keeps its icon and button. In other cases they are set
    // from what stands at the path now, since a name may have changed from a file to a folder or
    // back.
    if (folder && ItemHasChildren(item)) {
        return;
    }
    TVITEM tv;
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    tv.hItem = item;
    tv.iImage = GetFileIconIndex(path.c_str(), FALSE);
    tv.iSelectedImage = GetFileIconIndex(path.c_str(), folder ? TRUE : FALSE);
    tv.cChildren = folder ? 1 : 0;
    SetItem(&tv);
}

int CProjectTree::RefreshItem(HTREEITEM item, const std::string& path)
{
    // A folder that was never expanded has no child items to compare. Its own look is updated, and
    // its contents are read when it first opens.
    if (!(GetItemState(item, TVIS_EXPANDED | TVIS_EXPANDEDONCE) & (TVIS_EXPANDED | TVIS_EXPANDEDONCE))) {
        UpdateItem(item, path);
        return 1;
    }
    for (HTREEITEM child = GetChildItem(item); child;) {
        // The next sibling is fetched first, because the child's handle may be gone after
        // DeleteItem.
        const HTREEITEM next = GetNextSiblingItem(child);
        const std::string childPath = JoinPath(path, GetItemText(child).str());
        if (!Exists(childPath)) {
            if (child == m_hMarked) {
                m_hMarked = nullptr;
            }
            DeleteItem(child);
        } else {
            UpdateItem(child, childPath);
        }
        child = next;
    }
    std::vector<Entry> entries;
    // The result -1 says that the folder could not be listed; items whose entries are gone from
    // disk have already been removed by then.
    if (!ListFolder(path, &entries)) {
        return -1;
    }
    const bool isRoot = GetParentItem(item) == nullptr;
    for (const Entry& e : entries) {
        const HTREEITEM child = FindChild(item, e.name);
        if (e.folder) {
            if (child) {
                // The descent goes only through folders that have been expanded, because
                // RefreshItem returns early for the others. The result is dropped, so one
                // unreadable subfolder does not stop the rest of the refresh.
                RefreshItem(child, JoinPath(path, e.name));
            } else {
                LPARAM data = 0;
                // A search or object folder created after the root was read needs the same data as
                // in OnItemExpanding, or SearchFolderItem and the menu would not recognise it.
                if (isRoot) {
                    if (strcasecmp(e.name.c_str(), "search") == 0) {
                        data = kTreeSearchFolder;
                    } else if (strcasecmp(e.name.c_str(), "object") == 0) {
                        data = kTreeObjectFolder;
                    }
                }
                InsertEntry(item, e.name, true, data);
            }
        }
    }
    // New files come after new folders, and both are added behind the children already there.
    for (const Entry& e : entries) {
        if (!e.folder && !FindChild(item, e.name)) {
            InsertEntry(item, e.name, false, 0);
        }
    }
    return 1;
}

// Brings one path, or the whole tree for null, in line with the disk: a path that is gone loses
// its item, a folder is compared with its contents, a file gets its icon renewed. The result is 0
// without a root item or for a path outside the root, -1 when the folder cannot be listed, and
// otherwise 1, even if there is nothing to show yet.
int CProjectTree::Refresh(const char* path)
{
    const HTREEITEM root = GetRootItem();
    if (!root) {
        return 0;
    }
    const std::string rootPath = GetItemText(root).str();
    const std::string target = path ? std::string(path) : rootPath;
    if (!BelowRoot(target, rootPath, nullptr)) {
        return 0;
    }
    const HTREEITEM item = FindItemByPath(target.c_str());
    if (!Exists(target)) {
        if (item) {
            if (item == m_hMarked) {
                m_hMarked = nullptr;
            }
            DeleteItem(item);
        }
        return 1;
    }
    if (item) {
        if (IsFolder(target)) {
            // target may spell the root in another letter case or with a trailing separator, since
            // BelowRoot accepts both. The root item's own text is used then, so child paths are
            // built as elsewhere.
            return RefreshItem(item, item == root ? rootPath : target);
        }
        UpdateItem(item, target);
        return 1;
    }
    // No item yet: one is made only under a parent item whose children
    // have been read; otherwise the path appears when its parent first
    // expands (an item made elsewhere would stand twice, or at a wrong
    // place).
    const HTREEITEM parent = FindItemByPath(FolderOf(target).c_str());
    if (!parent || !(GetItemState(parent, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE)) {
        return 1;
    }
    InsertEntry(parent, LastName(target), IsFolder(target), 0);
    return 1;
}

// --- Mouse ------------------------------------------------------------------------

BOOL CProjectTree::IsFolderItem(HTREEITEM item) const
{
    return item && IsFolder(GetItemPath(item).str()) ? TRUE : FALSE;
}

void CProjectTree::OnDblClk(CPoint point)
{
    const HTREEITEM item = HitTest(point);
    if (!item) {
        return;
    }
    // RunCommand works on the selected item, so the item that was hit must be selected before a
    // command is run.
    SelectItem(item);
    const CString path = GetItemPath(item);
    // Folders are sorted out first, because the tests below look only at the name and a folder
    // could well be called "x.txt".
    if (IsFolderItem(item)) {
        return;  // the control opens or closes it
    }
    if (IsProjectFile(path)) {
        RunCommand(ID_TREE_OPEN_SEARCH);
    } else if (IsTextFile(path) || IsImageFile(path)) {
        RunCommand(ID_TREE_OPEN);
    }
}

BOOL CProjectTree::IsProjectFolder(HTREEITEM item)
{
    const HTREEITEM parent = item ? GetParentItem(item) : nullptr;
    // The parent must carry the search data and stand directly under the root, as in root,
    // "search", "A". The test for the project file comes last, because it may have to read the
    // folder from disk.
    if (!parent || GetItemData(parent) != kTreeSearchFolder || !GetParentItem(parent) ||
        GetParentItem(GetParentItem(parent)) != nullptr) {
        return FALSE;
    }
    return ProjectFileOf(item).IsEmpty() ? FALSE : TRUE;
}

BOOL CProjectTree::IsBelowObject(HTREEITEM item) const
{
    // The walk starts at the parent, so the object folder itself is not below itself. Any depth
    // under it counts.
    for (HTREEITEM p = item ? GetParentItem(item) : nullptr; p; p = GetParentItem(p)) {
        const HTREEITEM grand = GetParentItem(p);
        if (grand && !GetParentItem(grand) && GetItemData(p) == kTreeObjectFolder) {
            return TRUE;
        }
    }
    return FALSE;
}

CString CProjectTree::ProjectFileOf(HTREEITEM item)
{
    if (!item) {
        return CString();
    }
    // A folder "A" is a project folder when it holds a file "A.qpx"; a folder of that name does
    // not count. The lookup goes through the items, so the children must be read first, and a mere
    // query can therefore add items to the tree.
    ListOnce(item);
    const HTREEITEM file = FindChild(item, GetItemText(item).str() + ".qpx");
    return file && !IsFolderItem(file) ? GetItemPath(file) : CString();
}

BOOL CProjectTree::IsHeldByOpenProject(const CString& path) const
{
    CMainFrame* frame = GetMainFrame();
    if (!frame) {
        return FALSE;
    }
    const CString open = frame->GetZelFile().GetOpenFileName();
    // Covers what lies within the open project's folder, but not that folder itself: IsInside is
    // false for equal paths. OnDelete therefore adds a test of its own for the folder.
    return !open.IsEmpty() && IsInside(path, FolderOf(open.str()).c_str()) ? TRUE : FALSE;
}

CMenu* CProjectTree::PrepareContextMenu(HTREEITEM item)
{
    if (!m_menu.IsMenu()) {
        return nullptr;
    }
    const bool expanded = item && (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED);
    m_menu.ModifyMenu(ID_TREE_EXPAND, MF_BYCOMMAND | MF_STRING, ID_TREE_EXPAND,
                      Text(expanded ? IDS_COLLAPSE : IDS_EXPAND));
    // One menu serves all items, so whatever the previous item enabled is greyed first. From here
    // on, entries are only switched on.
    for (UINT id = ID_TREE_EXPAND; id <= ID_TREE_REFRESH; ++id) {
        m_menu.EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    }
    m_menu.EnableMenuItem(ID_TREE_NEW_SEARCH, MF_BYCOMMAND | MF_ENABLED);
    m_menu.EnableMenuItem(ID_TREE_REFRESH, MF_BYCOMMAND | MF_ENABLED);
    // The value -1 means no default entry and clears the one left from the previous item.
    m_menu.SetDefaultItem(static_cast<UINT>(-1));
    if (!item) {
        return &m_menu;
    }
    auto enable = [this](std::initializer_list<UINT> ids) {
        for (UINT id : ids) {
            m_menu.EnableMenuItem(id, MF_BYCOMMAND | MF_ENABLED);
        }
    };
    const CString path = GetItemPath(item);
    if (IsFolderItem(item)) {
        enable({ID_TREE_EXPAND});
        m_menu.SetDefaultItem(ID_TREE_EXPAND);
        const HTREEITEM parent = GetParentItem(item);
        const bool underRoot = parent && !GetParentItem(parent);
        if (underRoot && GetItemData(item) == kTreeSearchFolder) {
            enable({ID_TREE_NEW_SEARCH});
        } else if (parent && GetItemData(parent) == kTreeSearchFolder && GetParentItem(parent) &&
                   !GetParentItem(GetParentItem(parent))) {
            enable({ID_TREE_RENAME});
            const CString project = ProjectFileOf(item);
            if (!project.IsEmpty()) {
                // The marked folder belongs to the open project and keeps Delete greyed.
                if (item != m_hMarked) {
                    enable({ID_TREE_DELETE});
                }
                if (IsOpenableProject(project)) {
                    enable({ID_TREE_OPEN_SEARCH});
                    if (CMainFrame::IsAstrometryDone(project)) {
                        enable({ID_TREE_STAR_CHART});
                    }
                }
            } else {
                enable({ID_TREE_DELETE});
            }
        } else if (IsBelowObject(item)) {
            enable({ID_TREE_DELETE});
        }
        return &m_menu;
    }
    const bool held = IsHeldByOpenProject(path) != FALSE;
    // A project file gets no copy, rename or delete of its own: its name has to match its folder's
    // for ProjectFileOf to find it. Renaming and deleting are offered on the folder.
    if (IsProjectFile(path)) {
        if (IsOpenableProject(path)) {
            enable({ID_TREE_OPEN_SEARCH});
            m_menu.SetDefaultItem(ID_TREE_OPEN_SEARCH);
            if (CMainFrame::IsAstrometryDone(path)) {
                enable({ID_TREE_STAR_CHART});
            }
        }
    } else if (IsTextFile(path)) {
        enable({ID_TREE_OPEN, ID_TREE_DUPLICATE});
        // Inside the open project, rename and delete stay greyed, while opening and duplicating
        // remain possible.
        if (!held) {
            enable({ID_TREE_RENAME, ID_TREE_DELETE});
        }
        m_menu.SetDefaultItem(ID_TREE_OPEN);
    } else if (IsImageFile(path)) {
        enable({ID_TREE_OPEN});
        m_menu.SetDefaultItem(ID_TREE_OPEN);
    } else {
        enable({ID_TREE_DUPLICATE});
        if (!held) {
            enable({ID_TREE_RENAME, ID_TREE_DELETE});
        }
    }
    return &m_menu;
}

void CProjectTree::OnRClick(CPoint point)
{
    const HTREEITEM item = HitTest(point);
    // The chosen command comes back through OnCommand and runs on the selection, so the clicked
    // item is selected first. A click beside the items still brings up the menu, with only the new
    // search and the refresh enabled; neither needs an item.
    if (item) {
        SelectItem(item);
    }
    CMenu* menu = PrepareContextMenu(item);
    if (!menu) {
        return;
    }
    CPoint screen = point;
    ClientToScreen(&screen);
    menu->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BOOL CProjectTree::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // A high word of 0 marks a menu command; notifications from controls carry their code there
    // and go on to the base class.
    if (HIWORD(wParam) == 0 && id >= ID_TREE_EXPAND && id <= ID_TREE_REFRESH) {
        RunCommand(id);
        return TRUE;
    }
    return CTreeCtrl::OnCommand(wParam, lParam);
}

// --- Commands -----------------------------------------------------------------------

void CProjectTree::RunCommand(UINT id)
{
    // This command and the refresh do not depend on the selection, so they come before the test
    // for a selected item. Creating a search is left to the main window.
    if (id == ID_TREE_NEW_SEARCH) {
        if (CWnd* main = AfxGetMainWnd()) {
            main->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_SEARCH_NEW), 0), 0);
        }
        return;
    }
    if (id == ID_TREE_REFRESH) {
        Refresh(nullptr);
        return;
    }
    const HTREEITEM item = GetSelectedItem();
    if (!item) {
        return;
    }
    switch (id) {
    case ID_TREE_EXPAND: Expand(item, TVE_TOGGLE); break;
    case ID_TREE_OPEN: OnOpen(item); break;
    case ID_TREE_DUPLICATE: OnDuplicate(item); break;
    case ID_TREE_RENAME:
        // The same menu entry serves both kinds, but a project folder has more to it than a new
        // name, so it has its own routine.
        if (IsFolderItem(item)) {
            OnRenameProject(item);
        } else {
            OnRename(item);
        }
        break;
    case ID_TREE_DELETE: OnDelete(item); break;
    case ID_TREE_OPEN_SEARCH: OnOpenSearch(item); break;
    case ID_TREE_STAR_CHART: OnStarChart(item); break;
    default: break;
    }
}

void CProjectTree::FocusAndSelect(HTREEITEM item)
{
    if (QWidget* widget = GetWidget()) {
        widget->setFocus();
    }
    // A null item only moves the focus to the tree, which the project rename uses around a refresh
    // that may remove its item.
    if (item) {
        SelectItem(item);
    }
}

void CProjectTree::OnOpen(HTREEITEM item)
{
    const CString path = GetItemPath(item);
    if (IsFolderItem(item)) {
        return;
    }
    if (IsImageFile(path)) {
        if (CVrkappApp* app = GetVrkappApp()) {
            app->m_ReadParam.SetFileTypeDefaulted(path);
            app->OpenDocumentFile(path);
        }
        return;
    }
    ShellOpenFile(path);
}

void CProjectTree::OnDuplicate(HTREEITEM item)
{
    if (IsFolderItem(item)) {
        return;
    }
    const std::string path = GetItemPath(item).str();
    const std::string name = GetItemText(item).str();
    // The copy goes beside the file: a project another program has is
    // refused before the name is asked.
    if (ZelRefusesChange(CString(path))) {
        return;
    }
    CDlgEditFileName dlg(Text(IDS_DUPLICATE_CAPTION), 0, AfxGetMainWnd());
    dlg.m_strName = Text(IDS_COPY_PREFIX) + CString(name);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    // Letter case is ignored, so copying "A.txt" to "a.txt" is refused as the same file.
    if (strcasecmp(dlg.m_strName.GetString(), name.c_str()) == 0) {
        AfxMessageBox(IDS_COPY_SAME, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::string target = JoinPath(FolderOf(path), dlg.m_strName.str());
    const bool existed = Exists(target);
    if (existed && AfxMessageBox(IDS_COPY_EXISTS, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    // A yes to the question does not cover everything: a folder, or a link to one, is not
    // replaced, and nothing is written into the open project. These tests must stand before
    // CopyWhole, which replaces its target; all three failures share one message.
    if (IsFolder(target) || IsHeldByOpenProject(CString(target)) || !CopyWhole(path, target)) {
        AfxMessageBox(IDS_COPY_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const HTREEITEM parent = GetParentItem(item);
    // A file that was replaced may already have its item, and inserting another would show it
    // twice.
    HTREEITEM copy = existed ? FindChild(parent, dlg.m_strName.str()) : nullptr;
    if (!copy) {
        copy = InsertEntry(parent, dlg.m_strName.str(), false, 0);
    }
    FocusAndSelect(copy);
}

void CProjectTree::OnRename(HTREEITEM item)
{
    const std::string path = GetItemPath(item).str();
    const std::string name = GetItemText(item).str();
    // The menu greys this entry for such files, but RunCommand does not look at the menu's state,
    // so the test is made here as well.
    if (IsHeldByOpenProject(CString(path))) {
        AfxMessageBox(IDS_RENAME_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (ZelRefusesChange(CString(path))) {
        return;
    }
    CDlgEditFileName dlg(Text(IDS_RENAME_CAPTION), 0, AfxGetMainWnd());
    dlg.m_strName = CString(name);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    if (strcasecmp(dlg.m_strName.GetString(), name.c_str()) == 0) {
        AfxMessageBox(IDS_RENAME_SAME, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::string target = JoinPath(FolderOf(path), dlg.m_strName.str());
    if (Exists(target)) {
        AfxMessageBox(IDS_NAME_EXISTS, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!file_gate::MoveNoReplace(path, target)) {
        // The name was free when Exists looked, but may have been taken since. The move then fails
        // with EEXIST and the user gets the same message as above.
        AfxMessageBox(errno == EEXIST ? IDS_NAME_EXISTS : IDS_RENAME_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Paths are built from the item texts, so the new text alone makes the item refer to the
    // renamed file.
    SetItemText(item, dlg.m_strName);
    FocusAndSelect(item);
}

void CProjectTree::OnRenameProject(HTREEITEM item)
{
    const CString project = ProjectFileOf(item);
    if (project.IsEmpty()) {
        return;
    }
    const std::string folder = GetItemPath(item).str();
    // A project another program has, or this one shows only, is refused
    // before anything is asked or closed.
    if (ZelRefusesChange(CString(folder))) {
        return;
    }
    // The rename removes the project's identification file (the objects'
    // folders keep the old names): the user is warned of that only where
    // there is such a file to lose.
    if (HoldsIdentification(folder) &&
        AfxMessageBox(IDS_RENAME_PROJECT_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    const std::string id = GetItemText(item).str();
    CMainFrame* frame = GetMainFrame();
    // Only the project being renamed has to be closed first; another open project stays as it is.
    // Both names go through FullPath before they are compared, letter case aside.
    if (frame && !frame->GetZelFile().GetOpenFileName().IsEmpty() &&
        strcasecmp(CRecentFileList::FullPath(frame->GetZelFile().GetOpenFileName()),
                   CRecentFileList::FullPath(project)) == 0) {
        CString text;
        text.Format(IDS_SEARCH_OPEN_RENAME, frame->ShownProjectFileName().c_str());
        if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
        if (frame->IsStepRunning()) {
            return;  // the project stays while a step works on it
        }
        frame->CloseSearchProject();
        frame->UpdateCaption();
        frame->GetLogBar().CloseLogFile(1);
        FocusAndSelect(nullptr);
        // The refresh may delete items, so item must not be used below this point. The folder
        // path, the project path and the id were copied out beforehand for that reason.
        Refresh(nullptr);
    }
    CDlgRenameSearch dlg(AfxGetMainWnd());
    dlg.m_strCurrentID = CString(own_folder::ShownName(id));
    if (dlg.DoModal() != IDOK) {
        return;
    }
    // The new folder stands beside the old one: with folder "/d/search/A" and the new ID "B",
    // target is "/d/search/B".
    const std::string target = JoinPath(FolderOf(folder), dlg.m_strNewID.str());
    if (Exists(target)) {
        AfxMessageBox(IDS_NAME_EXISTS, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!CZelFile::RenameSearch(CString(folder), CString(target))) {
        AfxMessageBox(IDS_RENAME_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    FocusAndSelect(nullptr);
    // The old item's path no longer exists, so the refresh removes it and inserts the new folder,
    // provided the parent's children have been read.
    Refresh(nullptr);
}

BOOL CProjectTree::DeleteFolder(const char* path)
{
    return path && file_gate::RemoveFolder(path) ? TRUE : FALSE;
}

void CProjectTree::OnDelete(HTREEITEM item)
{
    const CString path = GetItemPath(item);
    struct stat st {};
    // A link is deleted as a link: lstat sees it before it is followed, folder becomes false, and
    // RemoveFile gets the link's own name. Otherwise a link to a folder would be handled as that
    // folder.
    const bool link = ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
    const bool folder = !link && IsFolderItem(item);
    // A project another program has, or this one shows only, is refused
    // before the question.
    if (ZelRefusesChange(path)) {
        return;
    }
    CString text;
    // The path as it is, a tab in it seen: the question names the one
    // folder of two that look alike.
    text.Format(folder && !ProjectFileOf(item).IsEmpty() ? IDS_DELETE_PROJECT_QUESTION : IDS_DELETE_QUESTION,
                own_folder::ShownName(path.str()).c_str());
    if (AfxMessageBox(text, MB_OKCANCEL) != IDOK) {
        return;
    }
    // The entry may have vanished while the question was on screen.
    if (!Exists(path.str())) {
        AfxMessageBox(IDS_NOT_FOUND, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The open project, and what the program writes inside it, stay.
    CMainFrame* frame = GetMainFrame();
    const CString open = frame ? frame->GetZelFile().GetOpenFileName() : CString();
    // Looks in both directions. With "/d/search/A/A.qpx" open, deleting "/d/search/A" is caught by
    // the first test and "/d/search/A/x.txt" by the second. ok then stays false, so the user sees
    // the message that it was not deleted.
    const bool holdsOpen = !open.IsEmpty() && (IsInside(open, path) || IsHeldByOpenProject(path));
    bool ok = false;
    if (!holdsOpen) {
        ok = folder ? DeleteFolder(path) != FALSE : CAtomicGroup::RemoveFile(path.str());
    }
    if (!ok) {
        AfxMessageBox(folder ? IDS_FOLDER_NOT_DELETED : IDS_FILE_NOT_DELETED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // DeleteItem ends the handle, and the next SelectPath would still use it to clear the bold
    // text.
    if (item == m_hMarked) {
        m_hMarked = nullptr;
    }
    DeleteItem(item);
}

void CProjectTree::OnOpenSearch(HTREEITEM item)
{
    CString project = GetItemPath(item);
    // The command accepts the project file or its folder. A folder without a project file gives an
    // empty path, which the next test turns away.
    if (IsFolderItem(item)) {
        project = ProjectFileOf(item);
    }
    if (!IsOpenableProject(project)) {
        return;
    }
    CVrkappApp* app = GetVrkappApp();
    // QueryCloseSearch comes last, so it is not called for a project that is already open.
    if (!app || app->IsSearchOpen(project) || !app->QueryCloseSearch()) {
        return;
    }
    app->OpenSearchFile(project);
}

void CProjectTree::OnStarChart(HTREEITEM item)
{
    CString project = GetItemPath(item);
    // As in OnOpenSearch, a folder stands for the project file inside it.
    if (IsFolderItem(item)) {
        project = ProjectFileOf(item);
    }
    if (!IsOpenableProject(project)) {
        return;
    }
    if (CMainFrame* frame = GetMainFrame()) {
        frame->StartStarChart(project);
    }
}
