// The project bar's tree: the lazy tree of the search root, marking the
// open project, the context menu's entries, renaming a project folder,
// deleting folders, copying and renaming files, double clicks, and the
// frame's messages that keep the tree in step.
#include "CDlgEditFileName.h"
#include "ClippedText.h"
#include "CDlgRenameSearch.h"
#include "CLantrimDoc.h"
#include "CMainFrame.h"
#include "CMenu.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CProjectTree.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "MainMessages.h"
#include "MenuChoice.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "ScreenUser.h"
#include "ShellOpen.h"
#include "StringTable.h"
#include "NonRegularFiles.h"
#include "TempDir.h"
#include "VrkappStart.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes the parent folders too, so a test can name a deep path in one call. A file already there
// is truncated and written anew.
void Touch(const fs::path& file, const std::string& text = "x")
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Makes root/search/id/id.qpx and returns its path; folder, file and stored ID share one name. The
// check is an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one.
std::string MakeProject(const fs::path& root, const std::string& search, const std::string& id)
{
    const fs::path dir = root / search / id;
    fs::create_directories(dir);
    const std::string path = (dir / (id + ".qpx")).string();
    CZelFile project;
    EXPECT_TRUE(project.New(CString(path), CString(id), CString("")));
    return path;
}

// Runs the program with its frame shown and works on a data folder of its own. UseRoot points the
// tree at that folder after a test has laid out its files. Listed, MenuFor and Choose then stand
// for the user who opens folders, looks at the menu and picks an entry. Item handles belong to the
// tree, so tests look them up again by path after a change on disk.
class ProjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = dir_.path() / "data";
        fs::create_directories(root_);
        // The configuration lives beside the data folder, not in it, so the program's own settings
        // do not turn up among the children a test counts.
        ASSERT_TRUE(StartVrkapp(dir_.file("config"), &app_, &frame_));
        frame_->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The project and log 1 are closed through the frame, so this has to come before
        // DestroyWindow; the application object goes last.
        if (frame_ && CWnd::FromHandle(frame_->GetSafeHwnd())) {
            frame_->GetZelFile().Close();
            frame_->GetLogBar().CloseLogFile(1);
            frame_->DestroyWindow();
        }
        app_.reset();
        CRegistry::SetConfigFolder("");
    }
    CProjectTree& Tree() { return frame_->GetProjectBar().GetTree(); }
    void UseRoot() { frame_->GetProjectBar().SetRoot(root_.string().c_str()); }
    HTREEITEM Item(const fs::path& path)
    {
        return Tree().FindItemByPath(path.string().c_str());
    }
    // The item of a path, its folders listed first as a user opens them.
    HTREEITEM Listed(const fs::path& path)
    {
        // Works from the path upwards: for data/Search/DEF/DEF.qpx with only the root listed, it
        // recurses to Search, which is there, expands it to get DEF, then expands DEF to get the
        // file. Recursion ends at the first item found or at root_. A path missing on disk gives
        // null after its parent was expanded.
        if (HTREEITEM item = Item(path)) {
            return item;
        }
        if (path == root_ || !path.has_parent_path()) {
            return nullptr;
        }
        if (HTREEITEM parent = Listed(path.parent_path())) {
            Tree().Expand(parent, TVE_EXPAND);
        }
        return Item(path);
    }
    std::vector<std::string> Children(HTREEITEM parent)
    {
        std::vector<std::string> names;
        // Names come in the order the tree holds them, so callers can check the sorting as well as
        // the contents. Only children already listed are seen: an unexpanded folder gives an empty
        // list.
        for (HTREEITEM i = Tree().GetChildItem(parent); i; i = Tree().GetNextSiblingItem(i)) {
            names.push_back(Tree().GetItemText(i).GetString());
        }
        return names;
    }
    // The enabled entries and the default entry of the menu for an item.
    std::pair<std::set<UINT>, UINT> MenuFor(HTREEITEM item)
    {
        CMenu* menu = Tree().PrepareContextMenu(item);
        std::set<UINT> enabled;
        // Walks the tree commands as one range of ids, so a new entry has to lie between
        // ID_TREE_EXPAND and ID_TREE_REFRESH to be seen by the tests.
        for (UINT id = ID_TREE_EXPAND; id <= ID_TREE_REFRESH; ++id) {
            if (!(menu->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED)) {
                enabled.insert(id);
            }
        }
        return {enabled, menu->GetDefaultItem()};
    }
    // Runs a context-menu command on an item as a right click does.
    void Choose(HTREEITEM item, UINT command)
    {
        RECT rect {};
        // The item is scrolled into view before its rectangle is asked for, since the click goes
        // to the middle of that rectangle.
        Tree().EnsureVisible(item);
        ASSERT_TRUE(Tree().GetItemRect(item, &rect, TRUE));
        CScopedPopupMenuAnswer answer([command](CMenu&) { return command; });
        Tree().ClickRight(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
        ASSERT_EQ(answer.Count(), 1);
    }

    TempDir dir_;
    fs::path root_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(ProjectTreeTest, SearchAndObjectComeFirstInAnyLetterCase)
{
    // The letter cases are mixed on purpose, and aaa holds a second "search" to show that the
    // special treatment depends on the level as well as the name.
    fs::create_directories(root_ / "aaa" / "search");
    fs::create_directories(root_ / "oBJECT");
    fs::create_directories(root_ / "SeArCh");
    Touch(root_ / "00.txt");
    UseRoot();
    const HTREEITEM root = Tree().GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(Tree().GetItemText(root)), root_.string());
    // By plain name 00.txt would come first. The expected order is the search folder, the object
    // folder, the other folders and then the files, with names kept in the letter case they have
    // on disk.
    EXPECT_EQ(Children(root), (std::vector<std::string>{"SeArCh", "oBJECT", "aaa", "00.txt"}));
    EXPECT_EQ(Tree().GetItemData(Item(root_ / "SeArCh")), kTreeSearchFolder);
    EXPECT_EQ(Tree().GetItemData(Item(root_ / "oBJECT")), kTreeObjectFolder);
    // Deeper down "search" is an ordinary folder, and an empty folder
    // loses its expand button once listed.
    const HTREEITEM aaa = Item(root_ / "aaa");
    Tree().Expand(aaa, TVE_EXPAND);
    EXPECT_EQ(Tree().GetItemData(Item(root_ / "aaa" / "search")), 0);
    const HTREEITEM object = Item(root_ / "oBJECT");
    // Before it is listed, the empty folder still shows a button, because the tree has not yet
    // looked inside; the expansion below finds nothing and takes the button away.
    EXPECT_TRUE(Tree().ItemHasChildren(object));
    Tree().Expand(object, TVE_EXPAND);
    EXPECT_FALSE(Tree().ItemHasChildren(object));

    // Paths compare whole components: /data/Sea is not /data/Search.
    EXPECT_EQ(Tree().FindItemByPath((root_.string() + "/SEARCH").c_str()), Item(root_ / "SeArCh"));
    // The added x makes a path beside the root that merely begins with the same characters, so a
    // plain prefix comparison would wrongly accept it.
    EXPECT_EQ(Tree().FindItemByPath((root_.string() + "x/SeArCh").c_str()), nullptr);
    EXPECT_FALSE(CProjectTree::IsInside("/data/Search/a", "/data/Sea"));
    EXPECT_TRUE(CProjectTree::IsInside("/data/Search/a", "/DATA/search"));

    // A root that is no folder leaves the tree empty.
    frame_->GetProjectBar().SetRoot((root_ / "00.txt").string().c_str());
    EXPECT_EQ(Tree().GetRootItem(), nullptr);
}

TEST_F(ProjectTreeTest, OpeningAProjectMarksItsFolderBeforeSearchWasListed)
{
    const std::string path = MakeProject(root_, "search", "ABC");
    CScopedMessageBoxAnswer boxes(IDOK);
    // UseRoot is not called here: opening data/search/ABC/ABC.qpx must itself make data the
    // project folder and list the tree down to ABC.
    ASSERT_TRUE(app_->OpenSearchFile(path.c_str()));
    EXPECT_EQ(std::string(frame_->GetZelInfo().m_ProjectDir), root_.string());
    const HTREEITEM folder = Item(root_ / "search" / "ABC");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(Tree().GetMarkedItem(), folder);
    // The state is masked to these two bits, so equality means that both are set: the open
    // project's folder is bold and also expanded.
    EXPECT_EQ(Tree().GetItemState(folder, TVIS_BOLD | TVIS_EXPANDED), TVIS_BOLD | TVIS_EXPANDED);
    // Closing the project unmarks it.
    frame_->CloseSearchProject();
    EXPECT_EQ(Tree().GetItemState(folder, TVIS_BOLD), 0u);
    EXPECT_EQ(Tree().GetMarkedItem(), nullptr);
    // The frame's message marks a path and says whether it was found.
    EXPECT_EQ(frame_->SendMessage(UM_SELECT_PROJECT_PATH, reinterpret_cast<WPARAM>(path.c_str()), 1), 1);
    EXPECT_EQ(frame_->SendMessage(UM_SELECT_PROJECT_PATH, reinterpret_cast<WPARAM>("/elsewhere/x.qpx"), 1), 0);
}

TEST_F(ProjectTreeTest, ContextMenuEntriesFollowTheItem)
{
    const std::string open = MakeProject(root_, "Search", "ABC");
    const std::string done = MakeProject(root_, "Search", "DEF");
    // This key in DEF's project file is what earns it the star chart entry in the table below; ABC
    // has no such key and gets none.
    WritePrivateProfileString("Astrometry", "Astrometry", "yes", done.c_str());
    fs::create_directories(root_ / "Search" / "PLAIN");
    fs::create_directories(root_ / "Object" / "O1" / "deep");
    fs::create_directories(root_ / "other");
    Touch(root_ / "Search" / "DEF" / "notes.txt");
    Touch(root_ / "Search" / "DEF" / "field.FITS");
    Touch(root_ / "Search" / "DEF" / "data.bin2");
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(app_->OpenSearchFile(open.c_str()));
    // Opens the project's log, which gives the table a file that the program itself is holding.
    frame_->GetLogBar().OpenLogFile(1, frame_->GetZelFile().GetLogFileName());

    using S = std::set<UINT>;
    // The default entry expected when nothing can be opened: the menu reports no default item as
    // -1.
    const UINT none = static_cast<UINT>(-1);
    const S always {ID_TREE_NEW_SEARCH, ID_TREE_REFRESH};
    // Adds the two entries that do not depend on the item, so each row of the table lists only
    // what is special to it. The set is taken by value and the caller's own is left alone.
    auto with = [&](S extra) {
        extra.insert(always.begin(), always.end());
        return extra;
    };
    struct Case {
        fs::path path;
        S enabled;
        UINT def;
    };
    const fs::path s = root_ / "Search";
    // Neighbouring rows differ in one condition. ABC is the open project, so it can be renamed but
    // not deleted; DEF is closed and can be both. PLAIN has no project file, so there is nothing
    // to open. Search, Object and "other" can only be expanded, while folders below Object can be
    // deleted. field.FITS opens in spite of its capitals, and data.bin2 can be copied, renamed and
    // deleted but not opened.
    const Case cases[] = {
        {s, with({ID_TREE_EXPAND}), ID_TREE_EXPAND},
        {s / "ABC", with({ID_TREE_EXPAND, ID_TREE_RENAME, ID_TREE_OPEN_SEARCH}), ID_TREE_EXPAND},
        {s / "DEF", with({ID_TREE_EXPAND, ID_TREE_RENAME, ID_TREE_DELETE, ID_TREE_OPEN_SEARCH, ID_TREE_STAR_CHART}),
         ID_TREE_EXPAND},
        {s / "PLAIN", with({ID_TREE_EXPAND, ID_TREE_RENAME, ID_TREE_DELETE}), ID_TREE_EXPAND},
        {root_ / "Object", with({ID_TREE_EXPAND}), ID_TREE_EXPAND},
        {root_ / "Object" / "O1", with({ID_TREE_EXPAND, ID_TREE_DELETE}), ID_TREE_EXPAND},
        {root_ / "Object" / "O1" / "deep", with({ID_TREE_EXPAND, ID_TREE_DELETE}), ID_TREE_EXPAND},
        {root_ / "other", with({ID_TREE_EXPAND}), ID_TREE_EXPAND},
        {s / "DEF" / "DEF.qpx", with({ID_TREE_OPEN_SEARCH, ID_TREE_STAR_CHART}), ID_TREE_OPEN_SEARCH},
        {s / "ABC" / "ABC.qpx", with({ID_TREE_OPEN_SEARCH}), ID_TREE_OPEN_SEARCH},
        {s / "DEF" / "notes.txt", with({ID_TREE_OPEN, ID_TREE_DUPLICATE, ID_TREE_RENAME, ID_TREE_DELETE}),
         ID_TREE_OPEN},
        // The open project's log is held open: no rename, no delete.
        {s / "ABC" / "ABC.log", with({ID_TREE_OPEN, ID_TREE_DUPLICATE}), ID_TREE_OPEN},
        {s / "DEF" / "field.FITS", with({ID_TREE_OPEN}), ID_TREE_OPEN},
        {s / "DEF" / "data.bin2", with({ID_TREE_DUPLICATE, ID_TREE_RENAME, ID_TREE_DELETE}), none},
    };
    Tree().Refresh(nullptr);  // the log file made since the project opened
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Expands the folders on the way, so a row may name a file in a folder no earlier row has
        // opened.
        const HTREEITEM item = Listed(c.path);
        ASSERT_NE(item, nullptr);
        const auto [enabled, def] = MenuFor(item);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(def, c.def);
    }
    // A null item stands for a click beside the items; only the two general entries remain.
    EXPECT_EQ(MenuFor(nullptr).first, always);
    // The expand entry says what it will do.
    Tree().Expand(Item(s), TVE_EXPAND);
    // The menu has to be prepared again after the expansion, because its text follows the item's
    // state: an open folder is offered for folding.
    Tree().PrepareContextMenu(Item(s));
    CString text;
    Tree().GetContextMenu()->GetMenuString(ID_TREE_EXPAND, text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), "折りたたみ(&A)");
}

// 名前の変更 on a project folder as a user takes it: the ID dialog comes up
// at its own size with every text whole (「新しいID(N)：」 on one line), the
// new ID typed into it and OK clicked; the folder and its project file
// take the new ID.
TEST_F(ProjectTreeTest, TheIdDialogShowsItsTextsWholeAndTakesATypedId)
{
    MakeProject(root_, "Search", "ABC");
    UseRoot();
    const HTREEITEM folder = Listed(root_ / "Search" / "ABC");
    ASSERT_NE(folder, nullptr);
    // Both are filled by the dialog's handler while Choose runs and are checked after it, when the
    // dialog is gone.
    std::vector<std::string> cut;
    std::string labelLines;
    // The user's steps are laid down before the menu command, since Choose comes back only after
    // the rename dialog has been dealt with.
    ScreenUser user;
    user.Dialog(IDD_RENAME_SEARCH, [&](CDialog& d) {
        cut = clipped_text::ClippedTexts(d.GetWidget());
        for (QLabel* label : d.GetWidget()->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("新しいID"))) {
                // The '&' marks the access key and is not drawn as a letter, so it is removed
                // before measuring. A label of width 90 whose text needs 100 px would fail here.
                // labelLines keeps the same numbers for the failure message below.
                const QFontMetrics fm(label->font());
                labelLines = std::to_string(label->height() / fm.lineSpacing()) + " line(s) of " +
                             std::to_string(fm.horizontalAdvance(QString(label->text()).remove('&'))) + " px in " +
                             std::to_string(label->width());
                EXPECT_LE(fm.horizontalAdvance(QString(label->text()).remove('&')), label->width());
            }
        }
        // A picture is saved only when the variable names a folder; an unset or empty one skips
        // this.
        if (const char* shots = std::getenv("VRKAPP_TEST_SCREENSHOT"); shots && *shots) {
            d.GetWidget()->grab().save(QString::fromUtf8(shots) + QStringLiteral("/rename-search.png"), "PNG");
        }
        QWidget* edit = d.GetDlgItem(IDC_RENAME_NEW_ID)->GetWidget();
        // The click gives the edit box the focus before the keys are sent, as a user would do it.
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("NEW8"));
        QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
    });
    Choose(folder, ID_TREE_RENAME);
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    EXPECT_EQ(cut, std::vector<std::string>{}) << labelLines;
    // Stays empty if no label begins with the expected words. Without this check the width test in
    // the loop could pass by never having run.
    EXPECT_FALSE(labelLines.empty()) << "the label of the new ID";
    EXPECT_TRUE(fs::exists(root_ / "Search" / "NEW8" / "NEW8.qpx"));
    EXPECT_FALSE(fs::exists(root_ / "Search" / "ABC"));
}

TEST_F(ProjectTreeTest, RenamingTheOpenProjectFolderRenamesEverythingAndRefreshesTheTree)
{
    const std::string path = MakeProject(root_, "Search", "ABC");
    Touch(root_ / "Search" / "ABC" / "identify.txt");
    // Both questions of this rename have to be answered Yes for it to go on; plain messages get
    // OK.
    CScopedMessageBoxAnswer boxes([](const MessageBoxRequest& r) {
        return (r.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    ASSERT_TRUE(app_->OpenSearchFile(path.c_str()));
    const HTREEITEM folder = Item(root_ / "Search" / "ABC");
    ASSERT_NE(folder, nullptr);
    // Opening the project made its log, so the rename has a third kind of file to deal with
    // besides the project file and identify.txt.
    ASSERT_TRUE(fs::exists(root_ / "Search" / "ABC" / "ABC.log"));

    CScopedDialogAnswer answer([](CDialog& d) {
        if (d.GetTemplateId() == IDD_RENAME_SEARCH) {
            // The blanks around the ID are there to be trimmed: the folder expected below is
            // "NEW7", not "  NEW7  ".
            d.SetDlgItemText(IDC_RENAME_NEW_ID, "  NEW7  ");
        }
        return IDOK;
    });
    Choose(folder, ID_TREE_RENAME);

    // The project was closed first, then everything renamed.
    EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
    EXPECT_FALSE(fs::exists(root_ / "Search" / "ABC"));
    const fs::path renamed = root_ / "Search" / "NEW7";
    EXPECT_TRUE(fs::exists(renamed / "NEW7.qpx"));
    EXPECT_TRUE(fs::exists(renamed / "NEW7.log"));
    // identify.txt is not carried over to the new name; the rename removes it, which is why the
    // user is asked first.
    EXPECT_FALSE(fs::exists(renamed / "identify.txt"));
    CZelFile project;
    // Reads the renamed file afresh, because the ID stored inside must change along with the names
    // on disk.
    ASSERT_EQ(project.Open((renamed / "NEW7.qpx").string().c_str()), 1);
    EXPECT_EQ(std::string(project.m_Param.m_ID), "NEW7");
    EXPECT_EQ(Item(root_ / "Search" / "ABC"), nullptr);
    EXPECT_NE(Item(renamed), nullptr);
    // Exactly one dialog, so the ID was accepted at the first try and nothing else was asked in a
    // dialog.
    EXPECT_EQ(answer.Asked(), std::vector<UINT>{IDD_RENAME_SEARCH});
    // The questions: the identify note, then the open project.
    ASSERT_GE(boxes.Count(), 2);
    // The order matters: the identify.txt question comes while the project is still open, and the
    // question about closing follows it.
    EXPECT_NE(boxes.Asked()[0].text.find("identify.txt"), std::string::npos);
    EXPECT_NE(boxes.Asked()[1].text.find("ABC.qpx"), std::string::npos);
}

// 名前の変更 on a project folder, chosen from the tree's menu (the popup's
// own loop stood in: the offscreen display shows no popup), every question
// and the ID dialog answered in their windows. The rename removes the
// project's identify.txt: the user is warned only where there is one (a
// folder at its name stays, and is no file to lose). The open project is
// closed after its own question, which names its file with the tab written
// out.
TEST_F(ProjectTreeTest, RenamingFromAStoodInMenuWarnsOfIdentifyTxtOnlyWhereThereIsOne)
{
    const fs::path search = root_ / "Search";
    // One row per situation: prepare adds to the folder before the tree lists it, answers holds
    // the buttons in the order of the questions, and said holds the exact texts expected. With
    // renamed false no ID dialog is expected, since the user has said No before it.
    struct Case {
        const char* what;
        std::string id;
        std::function<void(const fs::path&)> prepare;
        bool open;
        std::vector<QMessageBox::StandardButton> answers;
        std::vector<std::string> said;
        bool renamed;
    };
    const std::string warning = FindString(1858);
    const Case cases[] = {
        {"no identify.txt", "NONE", [](const fs::path&) {}, false, {}, {}, true},
        {"identify.txt, いいえ", "KEEP", [](const fs::path& f) { Touch(f / "identify.txt", "JQ0001 = KEEP-001\r\n"); },
         false, {QMessageBox::No}, {warning}, false},
        {"identify.txt, はい", "IDENT", [](const fs::path& f) { Touch(f / "identify.txt", "JQ0001 = IDENT-001\r\n"); },
         false, {QMessageBox::Yes}, {warning}, true},
        {"a folder named identify.txt", "DIR", [](const fs::path& f) { fs::create_directories(f / "identify.txt"); },
         false, {}, {}, true},
        {"the open project named with a tab", "DEMO\t", [](const fs::path&) {}, true, {QMessageBox::Yes},
         {"探索IDファイル DEMO\\t.qpx は開かれています。閉じて名前の変更を続行しますか？"}, true},
    };
    // All folders are made before the tree gets its root, so the first listing of Search already
    // holds every case.
    for (const Case& c : cases) {
        const fs::path folder = search / c.id;
        Touch(folder / (c.id + ".qpx"),
              "[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n[General]\r\nID=" + c.id + "\r\n");
        c.prepare(folder);
    }
    UseRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = search / c.id;
        const std::string project = (folder / (c.id + ".qpx")).string();
        // Opening the project with a tab in its name brings up one question of its own. It gets a
        // separate user in an inner scope, so that it is not counted among the questions of the
        // rename.
        if (c.open) {
            ScreenUser user;  // the ID question of the tab, answered OK
            user.Message([](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
            ASSERT_TRUE(app_->OpenSearchFile(project.c_str()));
            ASSERT_EQ(user.Faults(), std::vector<std::string>{});
        }
        const HTREEITEM item = Listed(folder);
        ASSERT_NE(item, nullptr);

        std::vector<std::string> said;
        // The row's index makes the new IDs differ, from R0 for the first row to R4 for the last,
        // so no rename runs into the result of an earlier one. This needs c to be a reference into
        // the array; a copy would have an unrelated address.
        const std::string newId = "R" + std::to_string(&c - cases);
        ScreenUser user;
        for (const QMessageBox::StandardButton answer : c.answers) {
            // The button is captured by value because the loop variable is gone by the time the
            // box appears; said outlives the menu command and is captured by reference.
            user.Message([&said, answer](QMessageBox& box) {
                said.push_back(box.text().toStdString());
                if (const char* shots = std::getenv("VRKAPP_TEST_SCREENSHOT"); shots && *shots) {
                    box.grab().save(QString::fromUtf8(shots) + "/rename-question.png", "PNG");
                }
                QTest::mouseClick(box.button(answer), Qt::LeftButton);
            });
        }
        // The dialog step is added after the messages because the questions come first. For the
        // row answered No it is left out altogether.
        if (c.renamed) {
            user.Dialog(IDD_RENAME_SEARCH, [&newId](CDialog& d) {
                QWidget* edit = d.GetDlgItem(IDC_RENAME_NEW_ID)->GetWidget();
                QTest::mouseClick(edit, Qt::LeftButton);
                QTest::keyClicks(edit, QString::fromStdString(newId));
                QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
            });
        }
        // Everything the user will do is prepared by now; this call runs the whole rename,
        // questions and dialog included.
        Choose(item, ID_TREE_RENAME);
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(user.AgreedMessages(), std::vector<std::string>{}) << "no other question";
        // The new project file and the old folder are checked as opposites: a finished rename
        // leaves only the new one, a refused one only the old.
        EXPECT_EQ(fs::exists(search / newId / (newId + ".qpx")), c.renamed);
        EXPECT_EQ(fs::exists(folder), !c.renamed);
        if (c.renamed) {
            // The IDENT row had a file there and loses it, and the DIR row keeps its folder. The
            // other renamed rows never had either, so false is right for them too.
            EXPECT_EQ(fs::exists(search / newId / "identify.txt"), c.id == "DIR") << "only a folder stays";
        } else {
            // Only the KEEP row comes here; saying No must leave its identify.txt in place.
            EXPECT_TRUE(fs::exists(folder / "identify.txt"));
        }
        // Holds for every row: the open project was closed by its rename, and the others were
        // never opened.
        EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
    }
}

// A folder "DEMO<TAB>" made beside "DEMO" outside the program, with its own
// project file (whose ID, read back, has lost its tab: "DEMO") and its own
// observations. The tree shows the two apart, offers neither 探索を開く nor
// 星図表示 for the one the program's folders cannot take (either would name
// DEMO's folder through the ID), keeps DEMO's entries, and its rename,
// delete and the questions of both name the folder as it is.
TEST_F(ProjectTreeTest, AFolderNamedWithATabIsShownAsItIsAndNeverOpensItsNamesake)
{
    const std::string demo = MakeProject(root_, "Search", "DEMO");
    // Marks DEMO as ready for the star chart, so its menu has the very entries that its namesake
    // must not get.
    WritePrivateProfileString("Astrometry", "Astrometry", "yes", demo.c_str());
    const fs::path tabbed = root_ / "Search" / "DEMO\t";
    fs::create_directories(tabbed);
    const std::string tabbedProject = (tabbed / "DEMO\t.qpx").string();
    // This project file carries the same Astrometry mark as DEMO's. If its star chart entry is
    // missing, the reason is the folder's name and not a missing mark.
    Touch(tabbedProject, "[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n[General]\r\nID=DEMO\t\r\n"
                         "[Astrometry]\r\nAstrometry=yes\r\n");
    Touch(tabbed / "obs.txt", "TAB0001\r\n");
    // The star chart the tree starts: a script that writes down its
    // argument.
    const fs::path started = dir_.path() / "started.txt";
    const fs::path chart = dir_.path() / "chart.sh";
    // The script appends one line per start, so a chart started by mistake for the tabbed folder
    // would leave a line of its own and show up in the final comparison.
    Touch(chart, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + started.string() + "'\n");
    // The script is started as a program, so it needs the execute permission, which a newly
    // written file lacks.
    fs::permissions(chart, fs::perms::owner_all);
    CRegistry::Write("General", "vrkmap", chart.string().c_str());
    UseRoot();
    const fs::path search = root_ / "Search";
    // Looking up both files also expands Search and the two folders, which the plain Item calls
    // below rely on.
    ASSERT_NE(Listed(tabbed / "DEMO\t.qpx"), nullptr);
    ASSERT_NE(Listed(search / "DEMO" / "DEMO.qpx"), nullptr);

    // What the user reads: the two names apart, the tab seen.
    std::vector<std::string> shown;
    for (HTREEITEM i = Tree().GetChildItem(Item(search)); i; i = Tree().GetNextSiblingItem(i)) {
        // Reads the text of the Qt item itself, which is what is drawn. GetItemText, used by
        // Children, gives the real name, so the two lists differ only in how the tab appears.
        shown.push_back(reinterpret_cast<QTreeWidgetItem*>(i)->text(0).toStdString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"DEMO", "DEMO\\t"}));
    EXPECT_EQ(Children(Item(search)), (std::vector<std::string>{"DEMO", "DEMO\t"})) << "the names themselves";
    EXPECT_EQ(reinterpret_cast<QTreeWidgetItem*>(Item(tabbed / "DEMO\t.qpx"))->text(0).toStdString(), "DEMO\\t.qpx");

    using S = std::set<UINT>;
    const S always {ID_TREE_NEW_SEARCH, ID_TREE_REFRESH};
    // Renaming and deleting stay possible, because both act on the folder itself and do not go
    // through the ID.
    EXPECT_EQ(MenuFor(Item(tabbed)).first, (S {ID_TREE_EXPAND, ID_TREE_RENAME, ID_TREE_DELETE, ID_TREE_NEW_SEARCH,
                                               ID_TREE_REFRESH}));
    EXPECT_EQ(MenuFor(Item(tabbed / "DEMO\t.qpx")).first, always);
    EXPECT_EQ(MenuFor(Item(search / "DEMO")).first,
              (S {ID_TREE_EXPAND, ID_TREE_RENAME, ID_TREE_DELETE, ID_TREE_OPEN_SEARCH, ID_TREE_STAR_CHART,
                  ID_TREE_NEW_SEARCH, ID_TREE_REFRESH}));
    // Runs only when a picture folder is set and there is a screen. It changes no file, so the
    // checks that follow are the same with or without it.
    if (const char* folder = std::getenv("VRKAPP_TEST_SCREENSHOT"); folder && QGuiApplication::primaryScreen()) {
        // The menu as the user sees it on DEMO<TAB>.
        Tree().SelectItem(Item(tabbed));
        CScopedPopupMenuAnswer look([&](CMenu& menu) {
            RECT rect {};
            Tree().GetItemRect(Item(tabbed), &rect, TRUE);
            menu.GetQMenu()->popup(Tree().GetWidget()->mapToGlobal(QPoint(rect.right, rect.bottom)));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu.GetQMenu()));
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/vrkapp-tree-tab.png");
            menu.GetQMenu()->hide();
            return 0u;
        });
        RECT rect {};
        ASSERT_TRUE(Tree().GetItemRect(Item(tabbed), &rect, TRUE));
        Tree().ClickRight(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    }

    // The user tries them anyway: the greyed entries, a double click on the
    // project file. Nothing opens and nothing asks.
    CScopedMessageBoxAnswer boxes(IDCANCEL);
    // Choose sends the command although the entry is greyed, so this checks that the command
    // itself refuses and not just that the menu looks right.
    Choose(Item(tabbed), ID_TREE_OPEN_SEARCH);
    Choose(Item(tabbed), ID_TREE_STAR_CHART);
    {
        const HTREEITEM file = Item(tabbed / "DEMO\t.qpx");
        Tree().EnsureVisible(file);
        RECT rect {};
        ASSERT_TRUE(Tree().GetItemRect(file, &rect, TRUE));
        Tree().DoubleClick(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    }
    EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
    EXPECT_EQ(boxes.Count(), 0);
    // DEMO's own chart still starts, with DEMO's file.
    Choose(Item(search / "DEMO"), ID_TREE_STAR_CHART);
    // The stand-in chart writes its line and ends.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string text = fs::exists(started) ? TempDir::ReadBytes(started.string()) : "";
            return !text.empty() && text.back() == '\n';
        },
        60000));
    std::ifstream in(started);
    std::string line;
    std::vector<std::string> charts;
    while (std::getline(in, line)) {
        charts.push_back(line);
    }
    // One line with DEMO's path proves two things: DEMO's chart started, and the earlier attempt
    // on the tabbed folder started none.
    EXPECT_EQ(charts, std::vector<std::string>{demo});

    // Delete asks about the folder as it is; Cancel keeps it.
    Choose(Item(tabbed), ID_TREE_DELETE);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().text, "IDフォルダ(" + (search / "DEMO\\t").string() + ")を削除します。");
    // The boxes answer is Cancel, so the folder must survive its own delete question.
    EXPECT_TRUE(fs::exists(tabbed));

    // The way out: the folder renamed to an ID the program takes, shown
    // as it is in the rename dialog.
    CScopedMessageBoxAnswer yes(IDYES);
    std::string current;
    CScopedDialogAnswer rename([&](CDialog& d) {
        CString text;
        d.GetDlgItemText(IDC_RENAME_CURRENT_ID, text);
        // Takes down the current ID as the dialog shows it before the new one is typed; the check
        // after the command expects the tab written out as a backslash and t.
        current = text.GetString();
        d.SetDlgItemText(IDC_RENAME_NEW_ID, "DEMO2");
        return IDOK;
    });
    Choose(Item(tabbed), ID_TREE_RENAME);
    EXPECT_EQ(current, "DEMO\\t");
    EXPECT_FALSE(fs::exists(tabbed));
    CZelFile renamed;
    // The project must open under its new name, with the new ID stored inside, which shows that
    // the rename reached the file's contents.
    ASSERT_EQ(renamed.Open(CString((search / "DEMO2" / "DEMO2.qpx").string())), 1);
    EXPECT_EQ(std::string(renamed.m_Param.m_ID), "DEMO2");
    // rfind with position 0 tests only the start of the text, so 0 means that the file begins with
    // the tabbed folder's own line and not DEMO's.
    EXPECT_EQ(TempDir::ReadBytes((search / "DEMO2" / "obs.txt").string()).rfind("TAB0001", 0), 0u) << "its own lines";
    // The namesake's project file must not have picked up the new ID.
    EXPECT_EQ(TempDir::ReadBytes((search / "DEMO" / "DEMO.qpx").string()).find("DEMO2"), std::string::npos);
    // With an ID the program accepts, the star chart entry appears; the Astrometry mark came along
    // with the renamed project file.
    EXPECT_TRUE(MenuFor(Listed(search / "DEMO2")).first.count(ID_TREE_STAR_CHART));
}

TEST_F(ProjectTreeTest, DeletingAFolderRemovesReadOnlyFilesAndLinksButNeverWhatALinkPointsTo)
{
    const fs::path outside = dir_.path() / "outside";
    Touch(outside / "keep.fts", "keep");
    const fs::path doomed = root_ / "Object" / "O1";
    Touch(doomed / "orbit.txt");
    Touch(doomed / "sub" / "locked.txt");
    ::chmod((doomed / "sub" / "locked.txt").c_str(), 0444);
    // The link leads out of the doomed folder. Deleting must remove the link itself; following it
    // would take keep.fts along.
    fs::create_directory_symlink(outside, doomed / "link");
    UseRoot();
    Tree().Expand(Item(root_ / "Object"), TVE_EXPAND);
    const HTREEITEM item = Item(doomed);
    ASSERT_NE(item, nullptr);

    {
        // The first round answers Cancel, in a scope of its own, so that its one question is not
        // counted with those of the real delete.
        CScopedMessageBoxAnswer cancel(IDCANCEL);
        Choose(item, ID_TREE_DELETE);
        EXPECT_EQ(cancel.Count(), 1);
    }
    EXPECT_TRUE(fs::exists(doomed));

    CScopedMessageBoxAnswer boxes(IDOK);
    Choose(item, ID_TREE_DELETE);
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_TRUE(fs::exists(outside / "keep.fts"));
    // Existence alone is not enough: the contents show that the file behind the link was not
    // emptied or rewritten either.
    EXPECT_EQ(TempDir::ReadBytes((outside / "keep.fts").string()), "keep");
    EXPECT_EQ(Item(doomed), nullptr);
    ASSERT_EQ(boxes.Count(), 1);  // the question only
    EXPECT_NE(boxes.Last().text.find(doomed.string()), std::string::npos);
}

TEST_F(ProjectTreeTest, DuplicatingAFifoOrADeviceComesBackWithoutACopy)
{
    // Both kinds are planted at the same path, one after the other, and the tree is given its root
    // again each time so that it lists the new entry.
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        const fs::path special = root_ / "special.txt";
        ASSERT_TRUE(non_regular_files::Plant(special.string(), kind));
        UseRoot();
        const HTREEITEM item = Item(special);
        ASSERT_NE(item, nullptr);
        // On POSIX, opening a FIFO for reading waits until someone writes to it, so a plain copy
        // could hang the whole test run. The command is therefore tried under a time limit first.
        EXPECT_TRUE(non_regular_files::EndsWithin([&] {
            CScopedDialogAnswer answer([](CDialog&) { return IDOK; });
            CScopedMessageBoxAnswer boxes(IDOK);
            Choose(item, ID_TREE_DUPLICATE);
        })) << non_regular_files::Name(kind);
        // The same command runs a second time outside the time limit, where the message boxes can
        // be counted and the folder looked at.
        CScopedDialogAnswer answer([](CDialog&) { return IDOK; });
        CScopedMessageBoxAnswer boxes(IDOK);
        Choose(item, ID_TREE_DUPLICATE);
        EXPECT_FALSE(fs::exists(root_ / "ｺﾋﾟｰ special.txt")) << non_regular_files::Name(kind);
        EXPECT_EQ(boxes.Count(), 1) << "the copy is said to have failed";
    }
}

TEST_F(ProjectTreeTest, DuplicateAndRenameOfFiles)
{
    Touch(root_ / "notes.txt", "abc");
    Touch(root_ / "other.txt", "other");
    UseRoot();
    const HTREEITEM notes = Item(root_ / "notes.txt");
    ASSERT_NE(notes, nullptr);

    // Duplicate: the proposed name is "ｺﾋﾟｰ " and the name.
    std::string proposed;
    {
        // The handler only reads the proposed name and presses OK, so the copy is made under the
        // program's own proposal.
        CScopedDialogAnswer answer([&](CDialog& d) {
            CString name;
            d.GetDlgItemText(IDC_EDIT_FILE_NAME, name);
            proposed = name.GetString();
            return IDOK;
        });
        Choose(notes, ID_TREE_DUPLICATE);
    }
    EXPECT_EQ(proposed, "ｺﾋﾟｰ notes.txt");
    EXPECT_EQ(TempDir::ReadBytes((root_ / "ｺﾋﾟｰ notes.txt").string()), "abc");
    // The new copy must also be the selected item, so the user sees where it went.
    EXPECT_EQ(Tree().GetSelectedItem(), Item(root_ / "ｺﾋﾟｰ notes.txt"));

    // Over an existing file only after Yes; the old file is replaced, not
    // written through a link standing at its name.
    const fs::path target = dir_.path() / "target.txt";
    Touch(target, "target");
    // The name chosen for the next copy is a link to a file outside the root; writing through it
    // would overwrite target.txt.
    fs::create_symlink(target, root_ / "linked.txt");
    {
        CScopedDialogAnswer answer([](CDialog& d) {
            d.SetDlgItemText(IDC_EDIT_FILE_NAME, "linked.txt");
            return IDOK;
        });
        CScopedMessageBoxAnswer yes(IDYES);
        Choose(Item(root_ / "notes.txt"), ID_TREE_DUPLICATE);
        EXPECT_EQ(yes.Count(), 1);
    }
    // Three checks belong together: the name is no longer a link, it holds the copied text, and
    // the file the link led to still has its own.
    EXPECT_FALSE(fs::is_symlink(root_ / "linked.txt"));
    EXPECT_EQ(TempDir::ReadBytes((root_ / "linked.txt").string()), "abc");
    EXPECT_EQ(TempDir::ReadBytes(target.string()), "target");

    // Rename to the same name in other letter case: refused.
    struct Case {
        const char* name;
        UINT message;
    };
    // Two different refusals: NOTES.TXT differs from notes.txt only in letter case, and other.txt
    // is another file that already exists. Each has its own message.
    const Case refusals[] = {{"NOTES.TXT", 1834}, {"other.txt", 1840}};
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        CScopedDialogAnswer answer([&](CDialog& d) {
            d.SetDlgItemText(IDC_EDIT_FILE_NAME, c.name);
            return IDOK;
        });
        CScopedMessageBoxAnswer boxes(IDOK);
        // The item is looked up by path again instead of reusing the first handle, so the test
        // does not depend on that handle outliving the tree's updates.
        Choose(Item(root_ / "notes.txt"), ID_TREE_RENAME);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().text, FindString(c.message));
        // Checked after both refusals, so a rename that complained but still replaced other.txt
        // would be caught.
        EXPECT_EQ(TempDir::ReadBytes((root_ / "other.txt").string()), "other");
    }
    {
        CScopedDialogAnswer answer([](CDialog& d) {
            d.SetDlgItemText(IDC_EDIT_FILE_NAME, "renamed.txt");
            return IDOK;
        });
        Choose(Item(root_ / "notes.txt"), ID_TREE_RENAME);
    }
    EXPECT_FALSE(fs::exists(root_ / "notes.txt"));
    EXPECT_EQ(TempDir::ReadBytes((root_ / "renamed.txt").string()), "abc");
    EXPECT_NE(Item(root_ / "renamed.txt"), nullptr);
}

TEST_F(ProjectTreeTest, DoubleClickOpensImagesProjectsAndTextFiles)
{
    // Registers the document type for images first; the double click on the FITS file is expected
    // to open a document of the program.
    app_->AddImageTemplate();
    {
        // A small FITS file in capital letters.
        COmbImage image(-32, 8, 6, 1, 1.0, 0.0, 1, nullptr, "");
        image.SetLevel(0, 0.0, 1.0);
        ASSERT_TRUE(COmbImageIO::WriteImageFile(&image, (root_ / "FIELD.FITS").string().c_str(), 0));
    }
    Touch(root_ / "read.txt");
    const std::string project = MakeProject(root_, "Search", "P1");
    UseRoot();
    std::vector<std::string> shell;
    // Takes the place of the desktop's opener, so no outside program starts. The paths are kept,
    // and true reports each opening as a success.
    CScopedShellOpen desktop([&](const char* path) {
        shell.emplace_back(path);
        return true;
    });
    CScopedMessageBoxAnswer boxes(IDOK);
    // Clicks the middle of the item as a user would, after listing its folders and scrolling it
    // into view.
    auto doubleClick = [&](const fs::path& path) {
        const HTREEITEM item = Listed(path);
        ASSERT_NE(item, nullptr);
        Tree().EnsureVisible(item);
        RECT rect {};
        ASSERT_TRUE(Tree().GetItemRect(item, &rect, TRUE));
        Tree().DoubleClick(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    };
    doubleClick(root_ / "FIELD.FITS");
    EXPECT_EQ(app_->CountDocuments(), 1);
    doubleClick(root_ / "read.txt");
    // The list holds exactly one path, so the image opened before it went to the program itself
    // and was not handed to the desktop as well.
    EXPECT_EQ(shell, std::vector<std::string>{(root_ / "read.txt").string()});
    doubleClick(root_ / "Search" / "P1" / "P1.qpx");
    EXPECT_EQ(std::string(frame_->GetZelFile().GetOpenFileName()), project);
}

TEST_F(ProjectTreeTest, RefreshFollowsTheDiskAndF5RefreshesEverything)
{
    fs::create_directories(root_ / "Search");
    UseRoot();
    const HTREEITEM search = Item(root_ / "Search");
    // Expanding the empty folder marks it as listed, which is the condition for the later message
    // to add LATE to it at once.
    Tree().Expand(search, TVE_EXPAND);
    EXPECT_TRUE(Children(search).empty());
    MakeProject(root_, "Search", "LATE");
    // A path under a folder that was never listed is left for its first
    // expansion; one under a listed folder appears at once.
    EXPECT_EQ(frame_->SendMessage(UM_PROJECT_CHANGED,
                                  reinterpret_cast<WPARAM>((root_ / "Search" / "LATE" / "LATE.qpx").string().c_str()), 0),
              1);
    // The message answered 1 because the path lies inside the root, yet no item is made: LATE
    // itself is not in the tree so far, only its parent has been listed.
    EXPECT_EQ(Item(root_ / "Search" / "LATE" / "LATE.qpx"), nullptr);
    EXPECT_EQ(frame_->SendMessage(UM_PROJECT_CHANGED,
                                  reinterpret_cast<WPARAM>((root_ / "Search" / "LATE").string().c_str()), 0),
              1);
    ASSERT_NE(Item(root_ / "Search" / "LATE"), nullptr);
    // The first expansion reads the folder from disk, so LATE.qpx appears now without another
    // message.
    Tree().Expand(Item(root_ / "Search" / "LATE"), TVE_EXPAND);
    EXPECT_EQ(Children(Item(root_ / "Search" / "LATE")), std::vector<std::string>{"LATE.qpx"});
    // Outside the root: nothing.
    EXPECT_EQ(frame_->SendMessage(UM_PROJECT_CHANGED, reinterpret_cast<WPARAM>("/nowhere/else"), 0), 0);

    // Both changes are made behind the tree's back, one removal and one new file at different
    // levels, so a refresh of a single folder would miss one of them.
    fs::remove_all(root_ / "Search" / "LATE");
    Touch(root_ / "new.txt");
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_PROJECT_REFRESH));
    EXPECT_EQ(Item(root_ / "Search" / "LATE"), nullptr);
    EXPECT_NE(Item(root_ / "new.txt"), nullptr);

    // The project bar's menu item shows and hides it.
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_VIEW_PROJECTBAR));
    EXPECT_FALSE(frame_->GetProjectBar().IsBarVisible());
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_VIEW_PROJECTBAR));
    EXPECT_TRUE(frame_->GetProjectBar().IsBarVisible());
}

}  // namespace
