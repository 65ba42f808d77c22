// The main program's start, main frame, message hub, progress display, log
// bar and recent-file list.
#include "CCmdUI.h"
#include "CChildFrame.h"
#include "CDocTemplate.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CDlgProgress.h"
#include "CDlgSaveFits.h"
#include "CDlgSplash.h"
#include "CFileDialog.h"
#include "CImgDrawText.h"
#include "CLantrimDoc.h"
#include "CLantrimView.h"
#include "CMDIChildWnd.h"
#include "CLogBar.h"
#include "CMainFrame.h"
#include "CProjectBar.h"
#include "CMenu.h"
#include "CQtEventHooks.h"
#include "CRecentSearchList.h"
#include "CommandIcons.h"
#include "StringTable.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "CScopedDialogAnswer.h"
#include "DcmResource.h"
#include "IoDialogResource.h"
#include "MainMessages.h"
#include "MenuChoice.h"
#include "MessageBox.h"
#include "QtTestApp.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QListView>
#include <QPushButton>
#include "RegisteredMessages.h"
#include "Resource.h"
#include "NonRegularFiles.h"
#include "TempDir.h"
#include "ScreenUser.h"
#include "UserInput.h"
#include "VrkappStart.h"

#include <QColor>
#include <QDockWidget>
#include <QFileDialog>
#include <QImage>
#include <QKeySequence>
#include <QMainWindow>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QAbstractButton>
#include <QTest>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A search project at <root>/<search>/<folder>/<file>.qpx whose project
// file says ID id.
std::string MakeProject(const fs::path& root, const std::string& search, const std::string& folder,
                        const std::string& file, const std::string& id)
{
    // With root, "Search", "ABC", "ABC" the file becomes root/Search/ABC/ABC.qpx. The caller picks
    // folder, file name and ID separately, so that a test can make them disagree.
    const fs::path dir = root / search / folder;
    fs::create_directories(dir);
    const std::string path = (dir / (file + ".qpx")).string();
    CZelFile project;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this one
    // returns the path even when New failed.
    EXPECT_TRUE(project.New(CString(path), CString(id), CString("")));
    return path;
}

// An application with its main frame, settings in a folder of the test.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // StartVrkapp fills app_ and frame_ through the pointers. If it fails, frame_ may still be
        // null, which is why hwnd() and TearDown check it.
        ASSERT_TRUE(StartVrkapp(dir_.path().string(), &app_, &frame_));
        frame_->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // Tests that end the program close the frame themselves and set frame_ to null. The handle
        // lookup also covers a frame whose window has gone while the pointer was kept.
        if (frame_ && CWnd::FromHandle(hwnd())) {
            frame_->DestroyWindow();
        }
        app_.reset();
        // The folder is set through a static call and outlives the fixture, so it is reset before
        // dir_ is destroyed and the next test starts.
        CRegistry::SetConfigFolder("");
    }
    HWND hwnd() const { return frame_ ? frame_->GetSafeHwnd() : nullptr; }
    // The frame's answer is handed back because it matters to the sender: 0 means go on, and a
    // value other than 0 means that the user cancelled in the attached progress dialog.
    LRESULT Progress(WPARAM code, LPARAM value) { return frame_->SendMessage(UM_MAIN_PROGRESS, code, value); }
    LRESULT ProgressText(WPARAM code, const char* text)
    {
        // The text travels as a bare pointer in LPARAM. That works because SendMessage returns
        // only after the frame has handled the message, so the string is alive throughout.
        return frame_->SendMessage(UM_MAIN_PROGRESS, code, reinterpret_cast<LPARAM>(text));
    }

    TempDir dir_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
};

// --- Recent files ------------------------------------------------------------

TEST(RecentSearchListTest, ProjectsAndImagesAreSeparateMostRecentFirstHalves)
{
    // The list has ten slots in two halves: projects in 0 to 4 and images in 5 to 9. The extension
    // decides the half, and neither half spills into the other.
    CRecentSearchList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d");
    for (int i = 1; i <= 6; ++i) {
        list.Add(("/s/Search/P" + std::to_string(i) + "/P" + std::to_string(i) + ".qpx").c_str());
    }
    list.Add("/img/a.fts");
    list.Add("/img/b.fts");
    // Six projects leave the last five, newest first; P1 dropped out.
    const char* expected[] = {"/s/Search/P6/P6.qpx", "/s/Search/P5/P5.qpx", "/s/Search/P4/P4.qpx",
                              "/s/Search/P3/P3.qpx", "/s/Search/P2/P2.qpx", "/img/b.fts",
                              "/img/a.fts",          "",                    "",
                              ""};
    // The slots left empty are compared too: with two images, 7 to 9 must hold empty strings.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list[i], expected[i]) << "slot " << i;
    }
    // Opening a listed project again moves it to the top without a copy.
    list.Add("/S/search/p3/P3.QPX");
    // Names are compared without regard to case, but the new spelling is stored. P3 stood in slot
    // 2, so P6 and P5 each move down by one, while P4 and P2 below it stay in 3 and 4.
    EXPECT_EQ(list[0], "/S/search/p3/P3.QPX");
    EXPECT_EQ(list[1], "/s/Search/P6/P6.qpx");
    EXPECT_EQ(list[3], "/s/Search/P4/P4.qpx");
    EXPECT_EQ(list[4], "/s/Search/P2/P2.qpx");
}

// Remove takes a slot index over both halves and closes the gap inside the half concerned. The
// image in slot 5 must not slide up into the project slots.
TEST(RecentSearchListTest, RemovingAProjectKeepsImagesInTheirHalf)
{
    CRecentSearchList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d");
    list.Add("/p/Search/A/A.qpx");
    list.Add("/p/Search/B/B.qpx");
    list.Add("/i/a.fts");
    // B was added last and so holds slot 0; removing it brings A up from slot 1.
    list.Remove(0);
    EXPECT_EQ(list[0], "/p/Search/A/A.qpx");
    EXPECT_TRUE(list[1].IsEmpty());
    EXPECT_TRUE(list[4].IsEmpty());
    EXPECT_EQ(list[5], "/i/a.fts");
    // Slot 5 is the first image slot, so this removes a.fts and leaves the image half empty.
    list.Remove(5);
    EXPECT_TRUE(list[5].IsEmpty());
}

TEST(RecentSearchListTest, ReadingPutsEachEntryIntoItsHalf)
{
    TempDir dir;
    CRegistry::SetConfigFolder(dir.path().string().c_str());
    // Projects and images are mixed on purpose, with an empty entry between them. Reading must
    // sort them by kind, keep their stored order within each half and skip the empty one: A and B
    // go to 0 and 1, the images to 5 and 6.
    const char* stored[] = {"/i/1.fts", "/p/A.qpx", "/i/2.fts", "", "/p/B.qpx"};
    for (int i = 0; i < 5; ++i) {
        // Entries are stored under File1 to File5, counting from one as the "File%d" pattern does,
        // while the slots count from zero.
        CRegistry::Write("Recent File List", ("File" + std::to_string(i + 1)).c_str(), stored[i]);
    }
    CRecentSearchList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d");
    list.ReadList();
    EXPECT_EQ(list[0], "/p/A.qpx");
    EXPECT_EQ(list[1], "/p/B.qpx");
    EXPECT_TRUE(list[2].IsEmpty());
    EXPECT_EQ(list[5], "/i/1.fts");
    EXPECT_EQ(list[6], "/i/2.fts");
    // Plain TEST without a fixture, so the process-wide folder is put back here, before dir
    // removes the folder itself.
    CRegistry::SetConfigFolder("");
}

// The texts of a menu from position first on, "-" for a separator.
std::vector<std::string> MenuTexts(CMenu& menu)
{
    std::vector<std::string> texts;
    // The walk starts at position 0 and takes in the whole menu. Texts are fetched by position,
    // since separators have no ID of their own to look them up by.
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        CString text;
        menu.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        // An item ID of 0 marks a separator; its text is not used.
        texts.push_back(menu.GetMenuItemID(i) == 0 ? std::string("-") : text.str());
    }
    return texts;
}

// The list writes its block in place of the menu item that carries the first recent-file ID. Items
// before and after that place must survive each rebuild, so the whole menu is compared every time.
TEST(RecentSearchListTest, MenuNumbersProjectsFromOneAndImagesFromSix)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_SEARCH_OPEN, "Open");
    menu.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_APP_EXIT, "Exit");
    CRecentSearchList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d");
    // Does what the framework does before a menu is shown: it hands the list an update object
    // pointing at the recent-file item. The index stays 1 in each call because "Open" above it
    // never moves.
    const auto update = [&] {
        CCmdUI ui;
        ui.m_pMenu = &menu;
        ui.m_nIndex = 1;
        ui.m_nID = ID_FILE_MRU_FILE1;
        list.UpdateMenu(&ui);
    };

    // Empty: the item's own text, disabled.
    update();
    // With nothing to list, the placeholder keeps its text and is grayed so that it cannot be
    // chosen.
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"Open", "Recent", "-", "Exit"}));
    EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);

    // Images only: the disabled header, a separator, images from 6.
    list.Add("/i/a.fts");
    list.Add("/i/b.fts");
    update();
    // The number in front is the slot plus one, so images start at 6 even when there are no
    // projects. The header stands where the projects would be, and the menu's own separator still
    // precedes "Exit".
    EXPECT_EQ(MenuTexts(menu),
              (std::vector<std::string>{"Open", "最新の探索", "-", "&6 /i/b.fts", "&7 /i/a.fts", "-", "Exit"}));
    EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);

    // Projects and images; rebuilding replaces the block.
    list.Add("/p/Search/A/A.qpx");
    // Four more images after a and b make six, one more than the half holds. The newest five stay,
    // 3, 2, 1, 0 and b, and a drops out.
    for (int i = 0; i < 4; ++i) {
        list.Add(("/i/" + std::to_string(i) + ".fts").c_str());
    }
    update();
    // The header has gone because there is now a project to show. The tenth slot, holding b.fts,
    // gets the key 0, since an access key is a single character.
    EXPECT_EQ(MenuTexts(menu),
              (std::vector<std::string>{"Open", "&1 /p/Search/A/A.qpx", "-", "&6 /i/3.fts", "&7 /i/2.fts", "&8 /i/1.fts",
                                        "&9 /i/0.fts", "&0 /i/b.fts", "-", "Exit"}));
}

// --- Command line --------------------------------------------------------------

TEST(CommandLineTest, SplashAndSwitches)
{
    struct Case {
        std::vector<CString> args;
        BOOL splash;
    };
    // Only a /q in first place, in either case, suppresses the splash. The same switch after a
    // file name does not count, and neither does the form with a dash.
    const Case cases[] = {
        {{}, TRUE},
        {{"/q"}, FALSE},
        {{"/Q", "a.fts"}, FALSE},
        {{"a.fts", "/Q"}, TRUE},
        {{"-q"}, TRUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CVrkappApp::ShowsSplash(c.args), c.splash) << (c.args.empty() ? "" : c.args[0].GetString());
    }
    // File names given on the command line may be absolute and then begin with a slash like a
    // switch, so the slash alone cannot decide. "/Q" is a switch, while a path with further
    // folders is not.
    EXPECT_TRUE(CVrkappApp::IsSwitch("/Q"));
    EXPECT_TRUE(CVrkappApp::IsSwitch("-nologo"));
    EXPECT_FALSE(CVrkappApp::IsSwitch("/home/user/Search/A/A.qpx"));
    EXPECT_FALSE(CVrkappApp::IsSwitch("A.qpx"));
}

// Opening from the command line goes all the way: the project file, its log file and the recent
// list are each checked. The second part starts with the first project still open.
TEST_F(MainFrameTest, CommandLineOpensOneProjectAndASecondEndsTheStart)
{
    const std::string a = MakeProject(dir_.path(), "Search", "AAA", "AAA", "AAA");
    const std::string b = MakeProject(dir_.path(), "Search", "BBB", "BBB", "BBB");

    // The switch comes first and must be passed over, so that the project is found as the second
    // argument.
    app_->SetCommandLine(std::vector<CString>{"/Q", CString(a)});
    EXPECT_TRUE(app_->ProcessCommandLine());
    EXPECT_EQ(frame_->GetZelFile().GetOpenFileName(), a);
    EXPECT_TRUE(frame_->GetLogBar().IsLogFileOpen());
    EXPECT_EQ((*app_->m_pRecentFileList)[0], a);

    // Yes is the answer to each box, so a question about the open project does not by itself stop
    // the second start.
    CScopedMessageBoxAnswer answers(IDYES);
    app_->SetCommandLine(std::vector<CString>{CString(b), CString(a)});
    EXPECT_FALSE(app_->ProcessCommandLine());
    // At least one box is required, not exactly one; what counts is that the last one names the
    // duplicate.
    ASSERT_GE(answers.Count(), 1);
    EXPECT_EQ(answers.Last().text, "Duplicate open of .qpx file");
}

// A project whose parent folder has the wrong name is refused. The refusal must leave no trace: no
// open project, no recent entry and no log file.
TEST_F(MainFrameTest, CommandLineProjectThatFailsEndsTheStartAndIsNotListed)
{
    const std::string bad = MakeProject(dir_.path(), "Searches", "AAA", "AAA", "AAA");
    CScopedMessageBoxAnswer answers(IDOK);
    app_->SetCommandLine(std::vector<CString>{CString(bad)});
    EXPECT_FALSE(app_->ProcessCommandLine());
    EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
    EXPECT_TRUE((*app_->m_pRecentFileList)[0].IsEmpty());
    EXPECT_FALSE(frame_->GetLogBar().IsLogFileOpen());

    // An empty command line is a normal start. It succeeds with no document opened, even after the
    // failed attempt before it.
    app_->SetCommandLine(std::vector<CString>{});
    EXPECT_TRUE(app_->ProcessCommandLine());
    EXPECT_EQ(app_->CountDocuments(), 0);
}

// --- Opening a project -------------------------------------------------------

TEST_F(MainFrameTest, OpenSearchProjectChecksTheFolders)
{
    struct Case {
        const char* search;
        const char* folder;
        const char* file;
        const char* id;
        int answer;
        int result;
        UINT message;  // 0: none
    };
    // The search folder's name is matched without regard to case but in full, so "Searches" is
    // refused outright. A folder that disagrees with the ID in the file is only questioned, and
    // the user's answer decides: OK opens it, Cancel does not.
    const Case cases[] = {
        {"Search", "ABC", "ABC", "ABC", IDOK, 1, 0},
        {"search", "ABC", "ABC", "ABC", IDOK, 1, 0},
        {"Searches", "ABC", "ABC", "ABC", IDOK, 0, IDS_SEARCH_NOT_IN_SEARCH},
        {"Search", "XYZ", "XYZ", "ABC", IDCANCEL, 0, IDS_SEARCH_ID_MISMATCH},
        {"Search", "XYZ", "XYZ", "ABC", IDOK, 1, IDS_SEARCH_ID_MISMATCH},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own root, because several cases would otherwise write the same project
        // path.
        const fs::path root = dir_.path() / ("root" + std::to_string(n++));
        const std::string path = MakeProject(root, c.search, c.folder, c.file, c.id);
        CScopedMessageBoxAnswer answers(c.answer);
        EXPECT_EQ(frame_->OpenSearchProject(path.c_str()), c.result) << path;
        // The expected text is built from the same string resource with the path filled in, so the
        // test follows a change of wording.
        if (c.message) {
            CString expected;
            expected.Format(c.message, path.c_str());
            ASSERT_EQ(answers.Count(), 1) << path;
            EXPECT_EQ(answers.Last().text, expected.str());
        } else {
            EXPECT_EQ(answers.Count(), 0) << path;
        }
        if (c.result) {
            EXPECT_EQ(frame_->GetZelFile().GetOpenFileName(), path);
            // The project directory is the folder above the search folder: for
            // root/Search/ABC/ABC.qpx it is root, three levels up from the file.
            EXPECT_EQ(frame_->GetZelInfo().m_ProjectDir, root.string());
            EXPECT_EQ(frame_->CloseSearchProject(), 1);
        } else {
            EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty()) << path;
        }
    }
    // The return value tells whether there was something to close: 1 in the loop with a project
    // open, 0 here with none.
    EXPECT_EQ(frame_->CloseSearchProject(), 0);
}

// Three ways for a project file to be unusable. Each is refused with result 0, and none may leave
// a project open.
TEST_F(MainFrameTest, MissingReadOnlyAndForeignFilesAreRefused)
{
    const std::string path = MakeProject(dir_.path(), "Search", "ABC", "ABC", "ABC");
    ::chmod(path.c_str(), 0444);
    {
        // The block ends this answer object before the next one is made, so that the later count
        // starts from zero.
        CScopedMessageBoxAnswer answers(IDOK);
        EXPECT_EQ(frame_->OpenSearchProject(path.c_str()), 0);
        CString expected;
        expected.Format(IDS_SEARCH_READ_ONLY, path.c_str());
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_EQ(answers.Last().text, expected.str());
    }
    const std::string missing = (dir_.path() / "Search" / "NONE" / "NONE.qpx").string();
    const std::string foreign = (dir_.path() / "Search" / "ABC" / "ABC2.qpx").string();
    // The ID agrees with the file name, but the [File] section that a real project file carries is
    // absent. The file is therefore refused for its format and not for its ID.
    TempDir::WriteBytes(foreign, "[General]\r\nID=ABC2\r\n");
    CScopedMessageBoxAnswer answers(IDOK);
    EXPECT_EQ(frame_->OpenSearchProject(missing.c_str()), 0);
    EXPECT_EQ(frame_->OpenSearchProject(foreign.c_str()), 0);
    // One box for each of the two files; the second one's text is compared below.
    ASSERT_EQ(answers.Count(), 2);
    CString expected;
    expected.Format(IDS_SEARCH_BAD_FORMAT, foreign.c_str());
    EXPECT_EQ(answers.Last().text, expected.str());
    EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
}

TEST_F(MainFrameTest, AFifoOrADeviceAsProjectRecentFileOrResultFileIsRefusedAtOnce)
{
    // Opening a FIFO for reading normally blocks until something writes to it, so a careless open
    // would hang the program. Each way in is therefore run under a time limit: the project itself,
    // the recent list, the result file and the image message.
    const std::string project = MakeProject(dir_.path(), "Search", "ABC", "ABC", "ABC");
    const std::string image = (dir_.path() / "image.fts").string();
    const std::string result = (dir_.path() / "Search" / "ABC" / "result.txt").string();
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        // The three paths are planted again for each kind, so that each round meets the kind under
        // test.
        for (const std::string& path : {project, image, result}) {
            ASSERT_TRUE(non_regular_files::Plant(path, kind));
        }
        EXPECT_TRUE(non_regular_files::EndsWithin([&] {
            // The answer object lives inside the timed call, so a message box does not hold up the
            // call until the limit.
            CScopedMessageBoxAnswer answers(IDOK);
            frame_->OpenSearchProject(project.c_str());
        })) << "the project a " << non_regular_files::Name(kind);
        EXPECT_TRUE(non_regular_files::EndsWithin([&] {
            CScopedMessageBoxAnswer answers(IDOK);
            app_->AddToRecentFileList(image.c_str());
            app_->OnOpenRecentFile(ID_FILE_MRU_FILE1);
            app_->AddToRecentFileList(project.c_str());
            app_->OnOpenRecentFile(ID_FILE_MRU_FILE1);
        })) << "a recent file a " << non_regular_files::Name(kind);
        EXPECT_TRUE(non_regular_files::EndsWithin([&] {
            frame_->SendMessage(UM_MAIN_SHOW_RESULT_FILE, reinterpret_cast<WPARAM>(result.c_str()), 0);
            frame_->SendMessage(UM_OPEN_IMAGE, reinterpret_cast<WPARAM>(image.c_str()), 0);
        })) << "the result file or an image a " << non_regular_files::Name(kind);
        CScopedMessageBoxAnswer answers(IDOK);
        // The timed call above shows only that opening returns. This one checks what it returns,
        // and that no project counts as open afterwards.
        EXPECT_EQ(frame_->OpenSearchProject(project.c_str()), 0) << non_regular_files::Name(kind);
        EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
    }
}

// Follows one project through open, refused close and accepted close. The caption and the log file
// must change with the project.
TEST_F(MainFrameTest, ClosingTheProjectAsksAndUpdatesCaptionAndLog)
{
    const std::string path = MakeProject(dir_.path(), "Search", "ABC", "ABC", "ABC");
    ASSERT_TRUE(app_->OpenSearchFile(path.c_str()));
    CString caption;
    frame_->GetWindowText(caption);
    // An open project adds its file name, without the folder, to the program's name; closing takes
    // it off again.
    EXPECT_EQ(caption, "Varkolin Pro - ABC.qpx");
    {
        CScopedMessageBoxAnswer no(IDNO);
        EXPECT_EQ(app_->QueryCloseSearch(), 0);
        EXPECT_FALSE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
    }
    {
        CScopedMessageBoxAnswer info(IDOK);
        // The name suggests a plain query, but it also tells the user: it returns 1 and puts up
        // one box when the path is the open project.
        EXPECT_EQ(app_->IsSearchOpen(path.c_str()), 1);
        EXPECT_EQ(info.Count(), 1);
    }
    CScopedMessageBoxAnswer yes(IDYES);
    EXPECT_EQ(app_->QueryCloseSearch(), 1);
    EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
    EXPECT_FALSE(frame_->GetLogBar().IsLogFileOpen());
    frame_->GetWindowText(caption);
    EXPECT_EQ(caption, "Varkolin Pro");
    EXPECT_EQ(app_->QueryCloseSearch(), 1);  // nothing open: no question
    // Still one: the second query with nothing open returned 1 without putting up a box.
    EXPECT_EQ(yes.Count(), 1);
}

// A project in a folder named with a tab (made outside the program),
// started from the command line and its ID question answered OK: every
// question about the open project names its file with the tab written out,
// as the caption does, never with a raw tab (which the box shows as a
// blank). The recent list's entry of the open project says it is open;
// ﾌｧｲﾙ > 探索を閉じる asks before it closes.
TEST_F(MainFrameTest, TheQuestionsAboutAnOpenProjectNamedWithATabShowTheTab)
{
    // Both the folder and the file name end in a real tab character, as does the ID written below.
    const fs::path folder = dir_.path() / "Search" / "DEMO\t";
    fs::create_directories(folder);
    const std::string path = (folder / "DEMO\t.qpx").string();
    // The file is written by hand with the [File] section, which the program needs to accept it as
    // a project.
    TempDir::WriteBytes(path, "[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n[General]\r\nID=DEMO\t\r\n");
    app_->SetCommandLine(std::vector<CString>{"/Q", CString(path)});
    {
        // This user answers just the question at the start and ends with the block; a second one
        // takes over for the menu commands.
        ScreenUser user;
        user.Message([](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
        ASSERT_TRUE(app_->ProcessCommandLine());
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    }
    ASSERT_EQ(std::string(frame_->GetZelFile().GetOpenFileName()), path);
    CString caption;
    frame_->GetWindowText(caption);
    // The doubled backslash in the literal stands for the two characters backslash and t, so the
    // caption shows the escape and not a blank.
    EXPECT_EQ(caption, "Varkolin Pro - DEMO\\t.qpx");

    // ﾌｧｲﾙ > 1 (the open project), then ﾌｧｲﾙ > 探索を閉じる: いいえ keeps it,
    // はい closes it.
    std::vector<std::string> said;
    // Makes the handler for one box: it notes the text and then clicks the given button. The
    // answer and the picture name are captured by value because the handler runs long after this
    // call has returned; said is shared by reference and declared before the user.
    const auto read = [&said](QMessageBox::StandardButton answer, const char* picture) {
        return [&said, answer, picture](QMessageBox& box) {
            said.push_back(box.text().toStdString());
            // A picture is taken only when the environment variable names a folder and the box was
            // given a file name.
            if (const char* shots = std::getenv("VRKAPP_TEST_SCREENSHOT"); shots && *shots && picture) {
                box.grab().save(QString::fromUtf8(shots) + "/" + picture, "PNG");
            }
            QTest::mouseClick(box.button(answer), Qt::LeftButton);
        };
    };
    ScreenUser user;
    // The answers are used in the order in which the boxes come: OK for the notice that the
    // project is open, No for the first closing question, Yes for the second.
    user.Message(read(QMessageBox::Ok, nullptr));
    user.Message(read(QMessageBox::No, "vrkapp-close-tab.png"));
    user.Message(read(QMessageBox::Yes, nullptr));
    // The key 1 is the access key of the first recent entry, which is the open project itself.
    ASSERT_TRUE(user_input::ChooseByKey(frame_, QStringLiteral("ﾌｧｲﾙ(F)"), Qt::Key_1));
    EXPECT_EQ(std::string(frame_->GetZelFile().GetOpenFileName()), path);
    ASSERT_TRUE(user_input::ChooseByKey(frame_, QStringLiteral("ﾌｧｲﾙ(F)"), Qt::Key_C));
    EXPECT_EQ(std::string(frame_->GetZelFile().GetOpenFileName()), path) << "いいえ keeps it open";
    ASSERT_TRUE(user_input::ChooseByKey(frame_, QStringLiteral("ﾌｧｲﾙ(F)"), Qt::Key_C));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    EXPECT_EQ(said, (std::vector<std::string>{"探索IDファイル DEMO\\t.qpx は開かれています。",
                                              "探索IDファイル DEMO\\t.qpx を閉じますか？",
                                              "探索IDファイル DEMO\\t.qpx を閉じますか？"}));
    EXPECT_TRUE(frame_->GetZelFile().GetOpenFileName().IsEmpty());
    EXPECT_FALSE(frame_->GetLogBar().IsLogFileOpen());
}

// ﾌｧｲﾙ > 探索を開く as a user takes it: the file dialog starts in the search
// root's Search folder; Cancel there leaves the open project open and asks
// nothing; the project open already is only named; another one chosen asks
// to close the open one first and opens.
TEST_F(MainFrameTest, OpenSearchAsksToCloseOnlyOnceAnotherProjectIsChosen)
{
    // File > Open is driven through the real file dialog. What the user sees is checked in three
    // places: the messages, the project open afterwards and the log file.
    const std::string a = MakeProject(dir_.path(), "Search", "AAA", "AAA", "AAA");
    const std::string b = MakeProject(dir_.path(), "Search", "BBB", "BBB", "BBB");
    ASSERT_TRUE(app_->OpenSearchFile(a.c_str()));
    const std::string searchFolder = (dir_.path() / "Search").string();

    const auto choose = [](const std::string& path) {
        // The path is captured by value, since the handler is returned and runs after choose has
        // ended.
        return [path](QFileDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            // The user goes to the project's folder, waits for its list,
            // and types the file's whole path.
            dialog.setDirectory(QString::fromStdString(fs::path(path).parent_path().string()));
            auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_TRUE(list && list->model());
            // Typing waits until the folder's list has at least one row, for at most five seconds.
            EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) > 0; }, 5000));
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, QString::fromStdString(path));
            QTest::qWait(50);
            // The dialog's open button, and again while the name field's
            // completion list took the click (the list comes up whenever
            // the folder model has loaded, and a click closes it first).
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(buttons, nullptr);
            QPushButton* open = buttons->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            // The number of tries is limited so that a dialog that refuses to close ends in a
            // failed check and not in an endless loop.
            for (int tries = 0; tries < 5 && dialog.isVisible(); ++tries) {
                if (QCompleter* completer = edit->completer(); completer && completer->popup()->isVisible()) {
                    completer->popup()->hide();
                }
                QTest::mouseClick(open, Qt::LeftButton);
                QCoreApplication::processEvents();
            }
        };
    };
    struct Case {
        const char* what;
        std::string chosen;  // empty: Cancel
        std::vector<std::string> messages;
        std::string openAfter;
    };
    // The cases build on each other. The first two must leave project a open, because each later
    // case expects it at its start; the third replaces it by b and so has to come last.
    const Case cases[] = {
        {"Cancel", "", {}, a},
        {"the open project", a, {"探索IDファイル AAA.qpx は開かれています。"}, a},
        {"another project", b, {"探索IDファイル AAA.qpx を閉じますか？"}, b},
    };
    for (const Case& c : cases) {
        std::string startedIn;
        ScreenUser user;
        user.File([&](QFileDialog& dialog) {
            // Noted first, before the handler changes the folder itself.
            startedIn = dialog.directory().absolutePath().toStdString();
            if (c.chosen.empty()) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                choose(c.chosen)(dialog);
            }
        });
        ASSERT_TRUE(user_input::ChooseByKey(frame_, QStringLiteral("ﾌｧｲﾙ(F)"), Qt::Key_O)) << c.what;
        EXPECT_EQ(user.Faults(), std::vector<std::string>{}) << c.what;
        // Checked for the first case only: after that a remembered folder may be where the dialog
        // starts.
        if (&c == &cases[0]) {
            EXPECT_EQ(startedIn, searchFolder) << "nothing remembered yet";
        }
        EXPECT_EQ(user.AgreedMessages(), c.messages) << c.what;
        EXPECT_EQ(std::string(frame_->GetZelFile().GetOpenFileName()), c.openAfter) << c.what;
        EXPECT_TRUE(frame_->GetLogBar().IsLogFileOpen()) << c.what;
    }
}

// Both paths arrive in one drop. The first becomes the open project, and no answers are set up for
// a question about the second.
TEST_F(MainFrameTest, DroppingTwoProjectsOpensTheFirstOnly)
{
    const std::string a = MakeProject(dir_.path(), "Search", "AAA", "AAA", "AAA");
    const std::string b = MakeProject(dir_.path(), "Search", "BBB", "BBB", "BBB");
    frame_->OnDropFiles({CString(a), CString(b)});
    EXPECT_EQ(frame_->GetZelFile().GetOpenFileName(), a);
}

// --- Star chart --------------------------------------------------------------

TEST(StarChartTest, ProgramBesideTheProgramsFolderUnlessConfigured)
{
    // With nothing configured the path is worked out from the running program:
    // /opt/varkolin/vrkapp/vrkapp goes up two levels to /opt/varkolin, and vrkmap/vrkmap is added.
    // A configured path is used as it stands.
    EXPECT_EQ(CMainFrame::StarChartProgram("", "/opt/varkolin/vrkapp/vrkapp"), "/opt/varkolin/vrkmap/vrkmap");
    EXPECT_EQ(CMainFrame::StarChartProgram("/usr/bin/chart", "/opt/varkolin/vrkapp/vrkapp"), "/usr/bin/chart");
}

TEST_F(MainFrameTest, StarChartThatCannotStartIsReported)
{
    // The configured program lies in the test's folder and does not exist, so starting it must
    // fail.
    CRegistry::Write("General", "vrkmap", (dir_.path() / "no-such-program").string().c_str());
    CScopedMessageBoxAnswer answers(IDOK);
    EXPECT_EQ(frame_->StartStarChart("/p/Search/A/A.qpx"), 0);
    ASSERT_EQ(answers.Count(), 1);
    // The box has to name the program, so that the user can see which path is wrong in the
    // settings.
    EXPECT_NE(answers.Last().text.find("no-such-program"), std::string::npos);
    EXPECT_EQ(answers.Last().type & MB_ICONMASK, MB_ICONEXCLAMATION);

    // A program that exists and ends at once is enough here, since the result says that it was
    // started and not what it did.
    CRegistry::Write("General", "vrkmap", "/bin/true");
    EXPECT_EQ(frame_->StartStarChart("/p/Search/A/A.qpx"), 1);
}

TEST(StarChartTest, AstrometryDoneReadsTheProjectFile)
{
    TempDir dir;
    const std::string path = dir.file("A.qpx");
    // The value is read without regard to case. A file without the section counts as not done, as
    // does an empty path.
    const std::pair<const char*, int> cases[] = {
        {"[Astrometry]\r\nAstrometry=yes\r\n", 1},
        {"[Astrometry]\r\nAstrometry=YES\r\n", 1},
        {"[Astrometry]\r\nAstrometry=no\r\n", 0},
        {"[General]\r\nID=A\r\n", 0},
    };
    for (const auto& [text, done] : cases) {
        TempDir::WriteBytes(path, text);
        EXPECT_EQ(CMainFrame::IsAstrometryDone(path.c_str()), done) << text;
    }
    EXPECT_EQ(CMainFrame::IsAstrometryDone(""), 0);
}

// --- Progress ------------------------------------------------------------------

TEST_F(MainFrameTest, StatusBarProgressWithoutADialog)
{
    // Outside a run a percent moves the bar too.
    EXPECT_EQ(Progress(PROGRESS_PERCENT, 40), 0);
    EXPECT_EQ(frame_->GetProgressDrawCount(), 1);
    EXPECT_EQ(frame_->GetLastPercent(), 40);
    EXPECT_TRUE(frame_->GetStatusBar().HasPanePixmap(1));

    EXPECT_EQ(ProgressText(PROGRESS_START, "読み込み中"), 0);
    // The start changes the text but does not draw: the count is still 1 when the steps below
    // begin.
    EXPECT_EQ(frame_->GetStatusBar().GetPaneText(0), "読み込み中");
    EXPECT_TRUE(frame_->GetStatusBar().HasPanePixmap(1));

    struct Step {
        LPARAM sent;
        int shown;
        int draws;
    };
    // The counts run on from the one draw made above. 150 is held to 100 and makes the second;
    // sending it again changes nothing; 30 makes the third and -5, held to 0, the fourth.
    const Step steps[] = {
        {150, 100, 2},  // held to 100
        {150, 100, 2},  // the same percent draws nothing
        {30, 30, 3},
        {-5, 0, 4},     // held to 0: the area is cleared
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Progress(PROGRESS_PERCENT, s.sent), 0);
        EXPECT_EQ(frame_->GetLastPercent(), s.shown) << s.sent;
        EXPECT_EQ(frame_->GetProgressDrawCount(), s.draws) << s.sent;
    }
    // A status text is painted at once, before the event loop runs again.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison counts as 1 or 0, and returning false lets the event go on to the
            // widget as usual.
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // Paints still waiting are done first, so that they are not counted as the status text's own.
    QCoreApplication::processEvents();  // the window is on the screen
    frame_->GetStatusBar().GetWidget()->installEventFilter(&counter);
    ProgressText(PROGRESS_TEXT, "2枚目");
    // Removed at once, with no event loop in between, so a paint that was counted happened inside
    // the progress message itself.
    frame_->GetStatusBar().GetWidget()->removeEventFilter(&counter);
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(frame_->GetStatusBar().GetPaneText(0), "2枚目");
    EXPECT_TRUE(frame_->GetStatusBar().HasPanePixmap(1));
    // The plain end brings back the ready text and takes the bar away, whereas the second form of
    // the end leaves its own text standing.
    EXPECT_EQ(Progress(PROGRESS_END, 0), 0);
    EXPECT_EQ(frame_->GetStatusBar().GetPaneText(0), "レディ");
    EXPECT_FALSE(frame_->GetStatusBar().HasPanePixmap(1));
    ProgressText(PROGRESS_END2, "完了");
    EXPECT_EQ(frame_->GetStatusBar().GetPaneText(0), "完了");
}

// Reads the drawing pixel by pixel. A block is 10 pixels wide and followed by a gap of 2, so
// blocks begin every 12 pixels from the left edge, which is inset by 1.
TEST_F(MainFrameTest, ProgressGrowsInWholeBlocksFromTheLeft)
{
    ProgressText(PROGRESS_START, nullptr);
    Progress(PROGRESS_PERCENT, 50);
    const QImage image = frame_->GetProgressPixmap().toImage();
    ASSERT_GT(image.width(), 40);
    const int left = 1;
    const int right = image.width() - 1;
    // For a picture 102 wide, left is 1 and right is 101, so half way is 1 + 100 * 50 / 100 = 51.
    const int x = left + (right - left) * 50 / 100;  // the end point, rounded as MulDiv does for even widths
    const QColor blue(0, 0, 255);
    const int y = image.height() / 2;
    EXPECT_EQ(image.pixelColor(left, y), blue);
    EXPECT_EQ(image.pixelColor(left + 9, y), blue);
    EXPECT_NE(image.pixelColor(left + 10, y), blue);  // the first gap
    EXPECT_EQ(image.pixelColor(left + 12, y), blue);
    // Nothing at or beyond the end point, and the last block stops at a
    // whole block.
    for (int px = x; px < right; ++px) {
        ASSERT_NE(image.pixelColor(px, y), blue) << px;
    }
    // The 2 is added because the last block needs no gap behind it. With x = 51 this gives 52 / 12
    // = 4 blocks, and the fourth ends at 1 + 48 - 3 = 46.
    const int blocks = (x - left + 2) / 12;
    EXPECT_EQ(image.pixelColor(left + blocks * 12 - 3, y), blue);
}

TEST_F(MainFrameTest, AttachedDialogTakesTheProgressAndGivesItsCancel)
{
    CQtEventHooks hooks;
    // Made on the heap so that it can be deleted in mid-test, after which the frame has to manage
    // without it.
    auto* dialog = new CDlgProgress(frame_);
    ASSERT_TRUE(dialog->Create(0, frame_, IDD_PROGRESS));
    EXPECT_EQ(Progress(PROGRESS_PERCENT, 30), 0);
    // The count stays at 0 because the percent went to the dialog; the status bar was not drawn.
    EXPECT_EQ(frame_->GetProgressDrawCount(), 0);  // the dialog has it
    {
        // Cancel asks for confirmation first, so the click has an effect only with this Yes in
        // place.
        CScopedMessageBoxAnswer yes(IDYES);
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    ASSERT_NE(dialog->IsCanceled(), 0);
    // The cancel reaches whoever sends progress through the return value of the next message;
    // there is no separate notice.
    EXPECT_NE(Progress(PROGRESS_PERCENT, 40), 0);

    // Detached, the status bar draws again and nothing can be cancelled.
    dialog->DestroyWindow();
    // The window goes before the object. With the dialog gone the frame must no longer pass
    // progress to it.
    delete dialog;
    ProgressText(PROGRESS_START, nullptr);
    EXPECT_EQ(Progress(PROGRESS_PERCENT, 40), 0);
    // One draw in the whole test: the earlier percents went to the dialog and left no mark here.
    EXPECT_EQ(frame_->GetProgressDrawCount(), 1);
}

// Handling a percent lets waiting messages run while the sender is still at work. If a close got
// through at that moment, the frame would be destroyed under the code that is reporting progress.
TEST_F(MainFrameTest, MessagesPumpedInsideProgressCannotCloseTheFrame)
{
    CQtEventHooks hooks;
    CDlgProgress dialog(frame_);
    ASSERT_TRUE(dialog.Create(0, frame_, IDD_PROGRESS));
    // Yes to any question, so the frame cannot owe its survival to a refused one.
    CScopedMessageBoxAnswer answers(IDYES);
    // Posted, not sent: the close waits in the queue until the progress message below lets it run.
    frame_->PostMessage(WM_CLOSE);
    Progress(PROGRESS_PERCENT, 10);
    EXPECT_NE(CWnd::FromHandle(hwnd()), nullptr);
    EXPECT_FALSE(frame_->IsClosing());
    // Closed explicitly while the frame is still there, before the local object goes out of scope.
    dialog.DestroyWindow();
}

// --- Log bar -----------------------------------------------------------------

TEST(LogLineTest, TimeStampInTheCLocale)
{
    // The value is copied at once, because the pointer from getenv may become invalid when setenv
    // changes the variable.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Time 0 in UTC gives the first second of 1970. The zone is set for the test, so the expected
    // text is the same on any machine. A line ends in CR LF, as in the log file.
    EXPECT_EQ(CLogBar::FormatLogLine(0, "[1ST] start"), "Jan 01 1970 00:00:00 [1ST] start\r\n");
    EXPECT_EQ(CLogBar::FormatLogLine(1700000000, "x"), "Nov 14 2023 22:13:20 x\r\n");
    // A variable that was not set is removed again and not set to an empty text, since the two can
    // mean different zones.
    if (previous) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

// A log line goes to two places: the pane, with or without a file, and the file if one is open.
// Opening, adding, clearing and closing are taken in that order.
TEST_F(MainFrameTest, LogLinesGoToThePaneAndTheOpenLogFile)
{
    CLogBar& bar = frame_->GetLogBar();
    // There is no pane 3, so both adding and opening return 0. An empty file name is refused for
    // pane 1 as well.
    EXPECT_EQ(bar.AddLogLine(3, "nowhere"), 0);
    EXPECT_EQ(bar.OpenLogFile(3, dir_.file("x.log").c_str()), 0);
    EXPECT_EQ(bar.OpenLogFile(1, ""), 0);

    // Without a file the pane still shows the line.
    const char* tag = "1ST";
    const char* text = "候補 12";
    frame_->SendMessage(UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>(tag), reinterpret_cast<LPARAM>(text));
    // The pane ends its lines with a bare line feed, while the file has CR LF. The time itself is
    // matched by shape, since it is the moment of the call.
    const std::regex line(R"([A-Z][a-z]{2} \d{2} \d{4} \d{2}:\d{2}:\d{2} \[1ST\] 候補 12\n)");
    EXPECT_TRUE(std::regex_match(bar.GetPaneText(1).str(), line)) << bar.GetPaneText(1).str();

    // The file has a line already, and it must still be there after opening: new lines are added
    // at the end.
    const std::string log = dir_.file("ABC.log");
    TempDir::WriteBytes(log, "old line\r\n");
    ASSERT_EQ(bar.OpenLogFile(1, log.c_str()), 1);
    EXPECT_TRUE(bar.GetPaneText(1).IsEmpty());  // opening empties the pane
    bar.AddLogLine(1, "next");
    // Read while the log is still open, so the line must have reached the file and not wait in a
    // buffer.
    const std::string bytes = TempDir::ReadBytes(log);
    EXPECT_EQ(bytes.substr(0, 10), "old line\r\n");
    // Seven bytes: a space, the four letters of "next", CR and LF.
    EXPECT_EQ(bytes.substr(bytes.size() - 7), " next\r\n");

    // The clear button empties pane and file; without a file it is off.
    frame_->OnIdleUpdateCmdUI();
    EXPECT_TRUE(bar.GetDlgItem(IDC_LOGBAR_CLEAR)->IsWindowEnabled());
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LOGBAR_CLEAR, BN_CLICKED), 0);
    EXPECT_TRUE(bar.GetPaneText(1).IsEmpty());
    bar.AddLogLine(1, "after");
    // The pattern must match the whole file, and its dot does not match CR or LF. One single line
    // is therefore left, and the earlier ones are gone.
    EXPECT_TRUE(std::regex_match(TempDir::ReadBytes(log), std::regex(R"([A-Z][a-z]{2} .* after\r\n)")));
    EXPECT_EQ(bar.CloseLogFile(1), 1);
    frame_->OnIdleUpdateCmdUI();
    EXPECT_FALSE(bar.GetDlgItem(IDC_LOGBAR_CLEAR)->IsWindowEnabled());
}

TEST_F(MainFrameTest, ALogFileNameThatIsALinkIsNotWrittenThrough)
{
    // The name given for the log is a symbolic link to another file. Opening must fail, and the
    // file behind the link must keep its exact bytes.
    const std::string target = dir_.file("elsewhere.txt");
    TempDir::WriteBytes(target, "not a log\n");
    const std::string log = dir_.file("LINK.log");
    fs::create_symlink(target, log);
    CLogBar& bar = frame_->GetLogBar();
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(bar.OpenLogFile(1, log.c_str()), 0);
    EXPECT_EQ(answer.Count(), 1);  // the log cannot be opened, as for any other reason
    // Adding a line after the failed open must not reach the target either.
    bar.AddLogLine(1, "line");
    EXPECT_EQ(TempDir::ReadBytes(target), "not a log\n");
}

TEST_F(MainFrameTest, OnlyALogFileOverFiveMegabytesAsks)
{
    struct Case {
        std::size_t size;
        int answer;
        int questions;
        std::size_t sizeAfter;
    };
    // 0x500000 is 5 * 1024 * 1024 = 5242880 bytes. A file of exactly that size is opened without a
    // question, and one byte more brings it. No keeps the contents, Yes empties the file.
    const Case cases[] = {
        {0x500000, IDYES, 0, 0x500000},
        {0x500001, IDNO, 1, 0x500001},
        {0x500001, IDYES, 1, 0},
    };
    CLogBar& bar = frame_->GetLogBar();
    for (const Case& c : cases) {
        const std::string log = dir_.file("big.log");
        // Written anew for each case, because the one before has added a line or emptied the file.
        TempDir::WriteBytes(log, std::string(c.size, 'x'));
        CScopedMessageBoxAnswer answers(c.answer);
        // The result is 1 whatever the answer is: the question is about clearing the file, not
        // about opening it.
        ASSERT_EQ(bar.OpenLogFile(1, log.c_str()), 1);
        EXPECT_EQ(answers.Count(), c.questions) << c.size;
        if (c.questions) {
            EXPECT_EQ(answers.Last().text, "ログファイルが5MBを超えています。クリアしますか？");
            // The second button, No, is the default, so a hasty Enter does not lose the log.
            EXPECT_EQ(answers.Last().type & MB_DEFMASK, MB_DEFBUTTON2);
        }
        EXPECT_EQ(fs::file_size(log), c.sizeAfter);
        bar.AddLogLine(1, "line");
        // The time stamp has a fixed width, so the length comes out the same even if the clock
        // moves on by a second between the two calls.
        EXPECT_EQ(fs::file_size(log), c.sizeAfter + CLogBar::FormatLogLine(std::time(nullptr), "line").GetLength());
        bar.CloseLogFile(1);
    }
}

// At the start the main window is not on the screen yet when a project of
// the command line asks about its large log file: the box stands on its
// own (not held to the hidden window), has the keyboard, and the keys the
// user types reach it (Enter: the default answer, いいえ).
TEST_F(MainFrameTest, TheStartsFirstBoxHasTheKeyboard)
{
    const std::string path = MakeProject(dir_.path(), "Search", "BIG", "BIG", "BIG");
    // The project's log lies beside it under the same name, BIG.log. It is made one byte too large
    // before the project is opened, so that opening leads to the question.
    const std::string log = (dir_.path() / "Search" / "BIG" / "BIG.log").string();
    TempDir::WriteBytes(log, std::string(0x500001, 'x'));
    // Puts the frame back into the state it has during the start, since SetUp has shown it.
    frame_->ShowWindow(SW_HIDE);
    app_->SetCommandLine(std::vector<CString>{"/Q", CString(path)});

    // These flags start with the value that fails, so the test also fails if the box never comes
    // and the handler does not run.
    bool heldToAHiddenWindow = true;
    bool active = false;
    std::string text;
    ScreenUser user;
    user.Message([&](QMessageBox& box) {
        text = box.text().toStdString();
        // A box without a parent passes, as does one with a visible parent; only a parent that is
        // hidden is ruled out.
        heldToAHiddenWindow = box.parentWidget() && !box.parentWidget()->isVisible();
        // The box is activated once it is on the screen; the user looks
        // at it before typing.
        active = QTest::qWaitForWindowActive(&box, 5000) && QApplication::activeWindow() == &box;
        // The key goes to the widget that really has the focus and not straight to the box.
        // Sending it to the box would succeed even if the user's typing went elsewhere.
        QWidget* keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr) << "no widget has the keyboard";
        QTest::keyClick(keys, Qt::Key_Return);
    });
    EXPECT_TRUE(app_->ProcessCommandLine());
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    EXPECT_EQ(text, "ログファイルが5MBを超えています。クリアしますか？");
    EXPECT_FALSE(heldToAHiddenWindow);
    EXPECT_TRUE(active);
    // The size is unchanged: the log was kept, and opening it wrote nothing.
    EXPECT_EQ(fs::file_size(log), 0x500001u) << "Enter chose いいえ";
    EXPECT_EQ(std::string(frame_->GetZelFile().GetOpenFileName()), path);
}

// The splash window is up, and has the keyboard, when a project of the
// command line asks about its large log file: the splash, which stays above
// every window, gives way to the box, the box is not held to it, and the
// splash's end on its own timer while the box waits takes nothing along; a
// click on いいえ answers the box.
TEST_F(MainFrameTest, TheStartsFirstBoxIsNotUnderTheSplash)
{
    const std::string path = MakeProject(dir_.path(), "Search", "BIG", "BIG", "BIG");
    const std::string log = (dir_.path() / "Search" / "BIG" / "BIG.log").string();
    TempDir::WriteBytes(log, std::string(0x500001, 'x'));
    frame_->ShowWindow(SW_HIDE);
    app_->SetCommandLine(std::vector<CString>{CString(path)});
    CDlgSplash splash;
    ASSERT_TRUE(splash.Create());
    // A QPointer turns null when the widget is deleted, so the handler can ask about the splash
    // window even after it has gone.
    QPointer<QWidget> splashWindow = splash.GetWidget();
    ASSERT_TRUE(splashWindow && splashWindow->isVisible());
    // Makes the splash the active window, and thereby the one a message box would most easily take
    // as its parent.
    splashWindow->activateWindow();
    QApplication::setActiveWindow(splashWindow);

    bool splashShown = true;
    bool heldToTheSplash = true;
    ScreenUser user;
    user.Message([&](QMessageBox& box) {
        // Looked at while the box is up, before the splash is destroyed below; afterwards it would
        // be hidden in any case.
        splashShown = splashWindow && splashWindow->isVisible();
        heldToTheSplash = splashWindow && box.parentWidget() == splashWindow.data();
        // Stands in for the splash's timer running out while the box waits. A box that was a child
        // of the splash would be destroyed with it, and the click below would find no button.
        splash.DestroyWindow();
        QCoreApplication::processEvents();
        QAbstractButton* no = box.button(QMessageBox::No);
        ASSERT_NE(no, nullptr);
        QTest::mouseClick(no, Qt::LeftButton);
    });
    EXPECT_TRUE(app_->ProcessCommandLine());
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    EXPECT_FALSE(splashShown);
    EXPECT_FALSE(heldToTheSplash);
    EXPECT_EQ(fs::file_size(log), 0x500001u) << "いいえ keeps the log";
    EXPECT_EQ(std::string(frame_->GetZelFile().GetOpenFileName()), path);
}

// The whole file is read into pane 2, each line with a time stamp in front.
TEST_F(MainFrameTest, ResultFileFillsTheResultsPane)
{
    const std::string file = dir_.file("obs.txt");
    TempDir::WriteBytes(file, "one\r\ntwo\r\nthree\r\n");
    frame_->SendMessage(UM_MAIN_SHOW_RESULT_FILE, reinterpret_cast<WPARAM>(file.c_str()), 0);
    const std::string pane = frame_->GetLogBar().GetPaneText(2).str();
    // The stamp takes 20 characters, as in "Jan 01 1970 00:00:00". Then come a space and the line
    // without its CR. The pattern must cover the pane in full, so there are exactly three lines.
    EXPECT_TRUE(std::regex_match(pane, std::regex(R"((.{20} (one|two|three)\n){3})"))) << pane;
    const std::string missing = dir_.file("none.txt");
    // A file that does not exist changes nothing: the pane keeps the earlier result and is not
    // emptied.
    frame_->SendMessage(UM_MAIN_SHOW_RESULT_FILE, reinterpret_cast<WPARAM>(missing.c_str()), 0);
    EXPECT_EQ(frame_->GetLogBar().GetPaneText(2).str(), pane);
}

// --- Other messages ----------------------------------------------------------

TEST_F(MainFrameTest, LockThenUnlockLeavesEveryMenuItemEnabled)
{
    CMenu* menu = frame_->GetMenu();
    ASSERT_NE(menu, nullptr);
    // WPARAM 1 locks and 0 unlocks. Locking also sets the frame's mark that a step is running, and
    // disables the bars along with the menu.
    frame_->SendMessage(UM_LOCK_MAIN_UI, 1, 0);
    EXPECT_TRUE(frame_->IsStepRunning());
    EXPECT_FALSE(frame_->GetLogBar().IsWindowEnabled());
    EXPECT_FALSE(frame_->GetFileBar().IsWindowEnabled());
    // These are the items of the menu bar itself; graying them closes off the menus below.
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        EXPECT_EQ(menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
    }
    frame_->SendMessage(UM_LOCK_MAIN_UI, 0, 0);
    EXPECT_FALSE(frame_->IsStepRunning());
    EXPECT_TRUE(frame_->GetLogBar().IsWindowEnabled());
    // Checked item by item, so one that was grayed and then forgotten by the unlocking would show.
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        EXPECT_EQ(menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED, 0u);
    }
}

// The frame keeps plain pointers to step dialogs under a number. Ending them must destroy those
// that have a window and pass over one that was never created.
TEST_F(MainFrameTest, EndStepDialogsDestroysOnlyDialogsWithAWindow)
{
    CDlgProgress withWindow(frame_);
    ASSERT_TRUE(withWindow.Create(0, frame_, IDD_PROGRESS));
    CDlgProgress without(frame_);
    frame_->SetStepDialog(1, &withWindow);
    frame_->SetStepDialog(2, &without);
    frame_->SendMessage(UM_END_STEP_DIALOGS, 7, 0);
    EXPECT_EQ(withWindow.GetSafeHwnd(), nullptr);
    EXPECT_EQ(without.GetSafeHwnd(), nullptr);
    // The dialogs are locals of this test, so the frame's pointers are cleared before the objects
    // go out of scope.
    frame_->SetStepDialog(1, nullptr);
    frame_->SetStepDialog(2, nullptr);

    // Closing a step dialog also brings back the view tool that was saved earlier.
    frame_->m_nSavedViewTool = 8;
    frame_->SendMessage(UM_CLOSE_STEP_DIALOG, 0, 0);
    EXPECT_EQ(frame_->m_nViewTool, 8);
}

// An image is looked up among the open documents by path, without regard to case, before a file is
// read.
TEST_F(MainFrameTest, OpenImageMessageActivatesAnOpenImageInAnyCase)
{
    app_->AddImageTemplate();
    COmbImage image(-32, 40, 30, 1, 1.0, 0.0, 1, nullptr, nullptr);
    const std::string path = dir_.file("Field.fts");
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 0), 1);
    frame_->SendMessage(UM_OPEN_IMAGE, reinterpret_cast<WPARAM>(path.c_str()), 0);
    ASSERT_EQ(app_->CountDocuments(), 1);
    CString caption;
    frame_->MDIGetActive()->GetWindowText(caption);
    // Searching backwards from position 0 tests for a prefix. The zoom that follows the bracket is
    // left open, since it depends on the window.
    EXPECT_EQ(caption.str().rfind("Field.fts ﾓﾉｸﾛ (", 0), 0u) << caption.str();

    // The same path in capitals. No second file is written for it, so a count that stays at 1
    // together with a successful lookup shows that the open document was taken.
    const std::string other = dir_.file("FIELD.FTS");
    frame_->SendMessage(UM_OPEN_IMAGE, reinterpret_cast<WPARAM>(other.c_str()), 0);
    EXPECT_EQ(app_->CountDocuments(), 1);
    EXPECT_NE(app_->FindDocument(other.c_str()), nullptr);
}

// Closing the frame asks about the open project, and No stops the close altogether. After Yes the
// settings are on disk and can be read back without the frame.
TEST_F(MainFrameTest, ClosingTheFrameClosesTheProjectAndWritesTheSettings)
{
    const std::string path = MakeProject(dir_.path(), "Search", "ABC", "ABC", "ABC");
    ASSERT_TRUE(app_->OpenSearchFile(path.c_str()));
    {
        CScopedMessageBoxAnswer no(IDNO);
        frame_->SendMessage(WM_CLOSE);
        ASSERT_NE(CWnd::FromHandle(hwnd()), nullptr);  // the user kept the project
    }
    CScopedMessageBoxAnswer yes(IDYES);
    // Taken before closing, because frame_ must not be used to get the handle afterwards.
    const HWND before = hwnd();
    frame_->SendMessage(WM_CLOSE);
    EXPECT_EQ(CWnd::FromHandle(before), nullptr);
    // Tells TearDown that the frame has gone.
    frame_ = nullptr;
    int count = 0;
    // The default is 0, so 1 shows that the program wrote its count when it closed.
    CRegistry::Read("General", "vrkappCount", 0, &count);
    EXPECT_EQ(count, 1);
    CString root;
    CRegistry::Read("Setting", "ProjectDir", "", root);
    EXPECT_EQ(root, dir_.path().string());
    int showLog = 0;
    CRegistry::Read("DlgBar", "ShowLog", 0, &showLog);
    EXPECT_EQ(showLog, 1);
}

// --- The file menu -------------------------------------------------------------

// A float FITS field of width x height in the test's folder: pixel (x, y) =
// 100 + x + 10 y.
std::string WriteField(const TempDir& dir, const char* name, int width, int height)
{
    COmbImage image(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each pixel's value follows from its place: (5, 7) holds 100 + 5 + 70 = 175. A test
            // can so tell a changed pixel from an untouched one without keeping a copy.
            image.SetPixelGrayRaw(x, y, static_cast<float>(100 + x + 10 * y), 0);
        }
    }
    const std::string path = dir.file(name);
    EXPECT_EQ(COmbImageIO::WriteImageFile(&image, path.c_str(), 0), 1);
    return path;
}

// Opens the files through File > Open images, answering the file dialog.
void OpenThroughTheMenu(CMainFrame* frame, const std::string& folder, const std::string& names)
{
    // Stands in for the user in the file dialog. Several files are given in one text, each name in
    // double quotes, as a file dialog takes them.
    CScopedFileDialogAnswer answer([&](CFileDialog& d) {
        d.SetCurrentFolder(folder.c_str());
        d.SetCurrentFileName(names.c_str());
        return IDOK;
    });
    ASSERT_TRUE(ChooseMenuItem(frame, ID_FILE_OPEN));
    // Exactly one dialog must have come up; otherwise the menu command did not take the expected
    // way.
    ASSERT_EQ(answer.Count(), 1);
}

COmbImage ReadBack(const std::string& path)
{
    COmbImage image;
    CReadParam param;
    // The reading options follow from the file's type, so the helper needs nothing but the path.
    param.SetFileTypeDefaulted(path.c_str());
    int autoLevel = 0;
    // Asks for float pixels whatever the file holds, so a file saved as integers can be compared
    // with the same kind of values. EXPECT is used because the function returns the image.
    EXPECT_EQ(COmbImageIO::ReadFile(&image, path.c_str(), &param, -32, &autoLevel), 1) << path;
    return image;
}

// The application installs a save-dialog provider and a text rasteriser in global places. The test
// checks that they are there, that the rasteriser works, and that both are taken out again when
// the application ends.
TEST_F(MainFrameTest, StartUpInstallsTheSaveDialogsAndTheTextRasteriser)
{
    EXPECT_NE(dynamic_cast<CSaveImageDialogs*>(GetSaveImageChoices()), nullptr);
    EXPECT_NE(dynamic_cast<CQtTextRasteriser*>(CImgDrawText::GetTextRasteriser()), nullptr);
    // Text drawn into an image through the short form now lands.
    COmbImage image(-32, 60, 24, 1, 1.0, 0.0, 1, nullptr, nullptr);
    // Levels from 0 to 255 are set so that white text gives values near the top of that range.
    image.SetLevel(0, 0.0, 255.0);
    LOGFONT font{};
    font.lfHeight = 16;
    EXPECT_EQ(CImgDrawText(image).Do(&image, CPoint(2, 2), "M31", &font, RGB(255, 255, 255), 0), 1);
    float brightest = 0.0f;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 60; ++x) {
            brightest = std::max(brightest, image.GetPixelGrayRaw(x, y, 0));
        }
    }
    // One bright pixel is enough. The edges of the letters may be dimmer, so the brightest pixel
    // is looked at and not a particular one.
    EXPECT_GT(brightest, 200.0f);
    // The application hands back what it replaced.
    app_.reset();
    EXPECT_EQ(GetSaveImageChoices(), nullptr);
    EXPECT_EQ(CImgDrawText::GetTextRasteriser(), nullptr);
    // A new application is put in place so that TearDown can close the frame and release the
    // application as in other tests.
    app_ = std::make_unique<CVrkappApp>();
    app_->SetMainWnd(frame_);
}

// One image goes through the whole file menu: open, Save As, Save, a cancelled Save, Close, Exit.
// Each part relies on the state the one before has left, so the order matters.
TEST_F(MainFrameTest, ImageIsSavedAsThroughTheSaveOptionsThenSavedClosedAndTheProgramExits)
{
    app_->AddImageTemplate();
    const std::string original = WriteField(dir_, "field.fts", 60, 40);
    // Without an image window the image commands are not offered.
    EXPECT_FALSE(IsMenuItemEnabled(frame_, ID_FILE_SAVE_AS));

    OpenThroughTheMenu(frame_, dir_.path().string(), "field.fts");
    ASSERT_EQ(app_->CountDocuments(), 1);
    auto* doc = dynamic_cast<CLantrimDoc*>(app_->FindDocument(original.c_str()));
    ASSERT_NE(doc, nullptr);
    for (UINT id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE}) {
        EXPECT_TRUE(IsMenuItemEnabled(frame_, id)) << id;
    }

    // A change, saved as 16-bit integers under a new name: the name comes
    // from the file dialog, the depth from the save-option dialog.
    doc->GetImage()->SetPixelGrayRaw(5, 7, 1234.0f, 0);
    doc->SetModifiedFlag(TRUE);
    const std::string copy = dir_.file("copy.fts");
    {
        CScopedFileDialogAnswer file([&](CFileDialog& d) {
            d.SetCurrentFolder(dir_.path().string().c_str());
            d.SetCurrentFileName("copy.fts");
            return IDOK;
        });
        // Any dialog other than the save options is cancelled, so an unexpected one cannot pass
        // unnoticed as an accepted choice.
        CScopedDialogAnswer options([](CDialog& d) {
            if (!dynamic_cast<CDlgSaveFits*>(&d)) {
                return IDCANCEL;
            }
            d.CheckRadioButton(IDC_SAVE_FITS_INTEGER, IDC_SAVE_FITS_REAL, IDC_SAVE_FITS_INTEGER);
            d.CheckDlgButton(IDC_SAVE_FITS_32, BST_UNCHECKED);
            d.CheckDlgButton(IDC_SAVE_FITS_16, BST_CHECKED);
            return IDOK;
        });
        ASSERT_TRUE(ChooseMenuItem(frame_, ID_FILE_SAVE_AS));
        EXPECT_EQ(file.Count(), 1);
        // Precisely one dialog, the save options, was put up besides the file dialog.
        EXPECT_EQ(options.Asked(), std::vector<UINT>{IDD_SAVE_FITS});
    }
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), copy);
    EXPECT_EQ(doc->GetTitle(), "copy.fts");
    {
        const COmbImage back = ReadBack(copy);
        EXPECT_EQ(back.GetOrgBitsPixel(), 16);
        EXPECT_EQ(back.GetPixelGrayRaw(5, 7, 0), 1234.0f);
        // The last pixel of the 60 x 40 field: 100 + 59 + 390 = 549. Checking the far corner shows
        // that the whole image was written.
        EXPECT_EQ(back.GetPixelGrayRaw(59, 39, 0), 100.0f + 59 + 390);
        EXPECT_EQ(ReadBack(original).GetPixelGrayRaw(5, 7, 0), 175.0f);  // the original is untouched
    }

    // File > Save writes the saved file again; the depth is asked again
    // and the last choice is offered.
    doc->GetImage()->SetPixelGrayRaw(6, 7, -321.0f, 0);
    doc->SetModifiedFlag(TRUE);
    {
        int offered = 0;
        CScopedDialogAnswer options([&](CDialog& d) {
            // Read from the dialog's own field, so this is the depth it proposes before anything
            // is changed: 16, from the Save As above.
            offered = dynamic_cast<CDlgSaveFits&>(d).m_nBitsPixel;
            return IDOK;
        });
        // There to catch a file dialog that should not come: Save knows the path already, so the
        // count must be 0.
        CScopedFileDialogAnswer noFileDialog([](CFileDialog&) { return IDCANCEL; });
        ASSERT_TRUE(ChooseMenuItem(frame_, ID_FILE_SAVE));
        EXPECT_EQ(noFileDialog.Count(), 0);
        EXPECT_EQ(offered, 16);
    }
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(ReadBack(copy).GetPixelGrayRaw(6, 7, 0), -321.0f);

    // Cancel in the save-option dialog writes nothing and keeps the change.
    doc->GetImage()->SetPixelGrayRaw(6, 7, 5.0f, 0);
    doc->SetModifiedFlag(TRUE);
    {
        CScopedDialogAnswer cancel(IDCANCEL);
        ASSERT_TRUE(ChooseMenuItem(frame_, ID_FILE_SAVE));
    }
    // The change is still unsaved in memory, and the file holds -321 from the save before.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(ReadBack(copy).GetPixelGrayRaw(6, 7, 0), -321.0f);

    // File > Close image asks about the change; No closes without saving.
    {
        CScopedMessageBoxAnswer no(IDNO);
        ASSERT_TRUE(ChooseMenuItem(frame_, ID_FILE_CLOSE));
        EXPECT_EQ(no.Count(), 1);
        // The question must name the file, so that the user knows which image is meant.
        EXPECT_NE(no.Last().text.find("copy.fts"), std::string::npos);
    }
    EXPECT_EQ(app_->CountDocuments(), 0);
    // The value 5 set last was thrown away together with the document.
    EXPECT_EQ(ReadBack(copy).GetPixelGrayRaw(6, 7, 0), -321.0f);

    const HWND before = hwnd();
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_APP_EXIT));
    EXPECT_EQ(CWnd::FromHandle(before), nullptr);
    frame_ = nullptr;
}

// The plainest exit: no image and no project, so no question is expected and none is answered
// here.
TEST_F(MainFrameTest, ExitThroughTheMenuWithoutImagesEndsTheProgram)
{
    const HWND before = hwnd();
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_APP_EXIT));
    EXPECT_EQ(CWnd::FromHandle(before), nullptr);
    frame_ = nullptr;
    int count = 0;
    CRegistry::Read("General", "vrkappCount", 0, &count);
    EXPECT_EQ(count, 1);
}

// Two images are open and one is marked as changed. The number of questions shows that the
// untouched one is closed in silence.
TEST_F(MainFrameTest, ExitThroughTheMenuWithImagesAsksForTheChangedOnesOnly)
{
    app_->AddImageTemplate();
    WriteField(dir_, "a.fts", 30, 20);
    WriteField(dir_, "b.fts", 30, 20);
    OpenThroughTheMenu(frame_, dir_.path().string(), "\"a.fts\" \"b.fts\"");
    ASSERT_EQ(app_->CountDocuments(), 2);
    CDocument* changed = app_->FindDocument(dir_.file("b.fts").c_str());
    ASSERT_NE(changed, nullptr);
    changed->SetModifiedFlag(TRUE);

    // Cancel in the closing question keeps everything open.
    {
        // Cancel stops the exit as a whole. Both images stay, including the one that would have
        // closed without a question.
        CScopedDialogAnswer cancel(IDCANCEL);
        ASSERT_TRUE(ChooseMenuItem(frame_, ID_APP_EXIT));
        EXPECT_EQ(cancel.Asked(), std::vector<UINT>{IDD_SAVE_QUESTION});
    }
    ASSERT_NE(CWnd::FromHandle(hwnd()), nullptr);
    // The closing mark must be taken back after the cancel, or the frame would go on behaving as
    // if it were about to end.
    EXPECT_FALSE(frame_->IsClosing());
    EXPECT_EQ(app_->CountDocuments(), 2);

    // No closes the program without writing the changed image.
    const auto written = fs::last_write_time(dir_.file("b.fts"));
    const HWND before = hwnd();
    {
        CScopedDialogAnswer no(IDNO);
        ASSERT_TRUE(ChooseMenuItem(frame_, ID_APP_EXIT));
        EXPECT_EQ(no.Asked(), std::vector<UINT>{IDD_SAVE_QUESTION});
    }
    EXPECT_EQ(CWnd::FromHandle(before), nullptr);
    frame_ = nullptr;
    EXPECT_EQ(app_->CountDocuments(), 0);
    EXPECT_EQ(fs::last_write_time(dir_.file("b.fts")), written);
}

TEST_F(MainFrameTest, NoToAllAtExitClosesTheRestWithoutAsking)
{
    app_->AddImageTemplate();
    WriteField(dir_, "a.fts", 30, 20);
    WriteField(dir_, "b.fts", 30, 20);
    WriteField(dir_, "c.fts", 30, 20);
    OpenThroughTheMenu(frame_, dir_.path().string(), "\"a.fts\" \"b.fts\" \"c.fts\"");
    ASSERT_EQ(app_->CountDocuments(), 3);
    // All three are marked, so without the answer below there would be three questions.
    for (const char* name : {"a.fts", "b.fts", "c.fts"}) {
        app_->FindDocument(dir_.file(name).c_str())->SetModifiedFlag(TRUE);
    }
    bool offered = false;
    CScopedDialogAnswer answer([&](CDialog& d) {
        // The state of the button is noted while the dialog is up; by the time the menu call
        // returns it has gone.
        offered = d.GetDlgItem(IDC_NO_TO_ALL)->IsWindowEnabled() != FALSE;
        return IDC_NO_TO_ALL;
    });
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_APP_EXIT));
    // One question for three changed images: the answer holds for the rest as well.
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_TRUE(offered);
    frame_ = nullptr;
    EXPECT_EQ(app_->CountDocuments(), 0);
}

TEST_F(MainFrameTest, WithOneImageNoToAllIsNotOffered)
{
    app_->AddImageTemplate();
    WriteField(dir_, "a.fts", 30, 20);
    OpenThroughTheMenu(frame_, dir_.path().string(), "a.fts");
    app_->FindDocument(dir_.file("a.fts").c_str())->SetModifiedFlag(TRUE);
    // Starts as true, the value that fails, so the handler must have run for the check to pass.
    bool offered = true;
    CScopedDialogAnswer answer([&](CDialog& d) {
        offered = d.GetDlgItem(IDC_NO_TO_ALL)->IsWindowEnabled() != FALSE;
        return IDCANCEL;
    });
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_APP_EXIT));
    EXPECT_FALSE(offered);
    EXPECT_EQ(app_->CountDocuments(), 1);
}

TEST_F(MainFrameTest, CascadeLeavesImageWindowsLargerThanTheirTitleBars)
{
    app_->AddImageTemplate();
    // A fixed frame size gives the cascade the same kind of room in each run, large enough for the
    // small image and far too small for the 3000 x 2000 one.
    frame_->MoveWindow(0, 0, 1000, 760);
    WriteField(dir_, "small.fts", 200, 150);
    WriteField(dir_, "tiny.fts", 3, 2);
    WriteField(dir_, "large.fts", 3000, 2000);
    OpenThroughTheMenu(frame_, dir_.path().string(), "\"small.fts\" \"tiny.fts\" \"large.fts\"");
    ASSERT_EQ(app_->CountDocuments(), 3);
    QCoreApplication::processEvents();  // the frame's layout has settled, as before a user's click
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_WINDOW_CASCADE));

    QMdiArea* area = frame_->GetMdiArea();
    ASSERT_NE(area, nullptr);
    const QSize room = area->viewport()->size();
    // Gives null when the document is not open under that name, so the caller can check once
    // before using the view.
    auto viewOf = [&](const char* name) {
        CDocument* doc = app_->FindDocument(dir_.file(name).c_str());
        return doc ? dynamic_cast<CLantrimView*>(doc->GetViewObjects().at(0)) : nullptr;
    };
    for (const char* name : {"small.fts", "tiny.fts", "large.fts"}) {
        SCOPED_TRACE(name);
        CLantrimView* view = viewOf(name);
        ASSERT_NE(view, nullptr);
        const QWidget* inside = view->GetWidget();
        const QMdiSubWindow* window = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())->GetSubWindow();
        // The 3 x 2 image is the reason for this lower limit: a window fitted to it would be
        // little more than a title bar.
        EXPECT_GE(inside->width(), CLantrimView::kMinHintWidth);
        EXPECT_GE(inside->height(), CLantrimView::kMinHintHeight);
        // The 3000 x 2000 image is the reason for this upper limit: its window has to stay within
        // the work area.
        EXPECT_LE(window->width(), room.width());
        EXPECT_LE(window->height(), room.height());
    }
    // An image that fits is shown whole at 100 %.
    EXPECT_EQ(viewOf("small.fts")->GetWidget()->width(), 200);
    EXPECT_EQ(viewOf("small.fts")->GetWidget()->height(), 150);
}

// Image windows opened one after the other step down and right from the
// top-left corner of the work area, each whole inside it and as wide as its
// image asks, not squeezed against the area's right edge.
TEST_F(MainFrameTest, NewImageWindowsStepDownFromTheTopLeftWholeInTheArea)
{
    app_->AddImageTemplate();
    frame_->MoveWindow(0, 0, 1000, 760);
    QCoreApplication::processEvents();
    for (const char* name : {"one.fts", "two.fts", "three.fts"}) {
        WriteField(dir_, name, 300, 200);
        OpenThroughTheMenu(frame_, dir_.path().string(), name);
    }
    ASSERT_EQ(app_->CountDocuments(), 3);
    QMdiArea* area = frame_->GetMdiArea();
    const auto placesNow = [&] {
        // Collected afresh on each call, because the windows are still changing size while the
        // test waits. A window that is not found gives an empty rectangle.
        std::vector<QRect> places;
        for (const char* name : {"one.fts", "two.fts", "three.fts"}) {
            CDocument* doc = app_->FindDocument(dir_.file(name).c_str());
            auto* view = doc ? dynamic_cast<CLantrimView*>(doc->GetViewObjects().at(0)) : nullptr;
            auto* child = view ? dynamic_cast<CMDIChildWnd*>(view->GetParentFrame()) : nullptr;
            places.push_back(child && child->GetSubWindow() ? child->GetSubWindow()->geometry() : QRect());
        }
        return places;
    };
    // The windows take their images' size when the loop runs.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The images are equal in size, so the windows have settled once the second and third
            // match the first.
            const std::vector<QRect> p = placesNow();
            return p[1].size() == p[0].size() && p[2].size() == p[0].size();
        },
        5000));
    const QSize room = area->viewport()->size();
    const std::vector<QRect> places = placesNow();
    for (const QRect& place : places) {
        EXPECT_GE(place.left(), 0);
        EXPECT_GE(place.top(), 0);
        EXPECT_LE(place.right(), room.width());
        EXPECT_LE(place.bottom(), room.height());
    }
    EXPECT_EQ(places[0].topLeft(), QPoint(0, 0));
    // Each window is compared with the one before it: it must lie further right, and by the same
    // distance further down, so that the title bars of the earlier ones stay in sight.
    for (std::size_t i = 1; i < places.size(); ++i) {
        EXPECT_GT(places[i].left(), places[i - 1].left());
        EXPECT_EQ(places[i].left() - places[i - 1].left(), places[i].top() - places[i - 1].top());
        EXPECT_EQ(places[i].size(), places[0].size()) << "the same image, the same window";
    }
}

TEST_F(MainFrameTest, ProjectOpenedThroughTheImageDocumentOpensItsLogInTheLogPane)
{
    app_->AddImageTemplate();
    const std::string path = MakeProject(dir_.path(), "Search", "ABC", "ABC", "ABC");
    // The template's own open (a document made for the file) routes the
    // project to the main window.
    CDocument* doc = app_->GetDocTemplate(0)->OpenDocumentFile(path.c_str());
    // A project chosen where an image is expected must end up in the frame, with the same state as
    // one opened by the project command.
    EXPECT_EQ(frame_->GetZelFile().GetOpenFileName(), path);
    EXPECT_TRUE(frame_->GetLogBar().IsLogFileOpen());
    EXPECT_EQ(frame_->GetLogBar().GetLogFilePath(), frame_->GetZelFile().GetLogFileName());
    frame_->SendMessage(UM_MAIN_ADD_LOG, reinterpret_cast<WPARAM>("1ST"), reinterpret_cast<LPARAM>("a line"));
    // Read through a second stream while the log bar still has the file open, so the line must
    // have been written out at once.
    std::ifstream log(frame_->GetLogBar().GetLogFilePath().GetString());
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_NE(line.find("[1ST] a line"), std::string::npos);
    // The template may or may not hand back a document for a project. If it does, the document is
    // closed here, before the application ends.
    if (doc) {
        doc->OnCloseDocument();
    }
}

// --- The level bar -------------------------------------------------------------

TEST_F(MainFrameTest, LevelSliderIsDrawnWithinItsSpaceInTheBar)
{
    frame_->MoveWindow(0, 0, 1200, 700);
    QCoreApplication::processEvents();
    CLevelBar& bar = frame_->GetLevelBar();
    QWidget* slider = bar.GetSlider().GetWidget();
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isVisible());
    QWidget* space = slider->parentWidget();
    ASSERT_NE(space, nullptr);
    // The slider lies within its space, 240 pixels wide.
    EXPECT_TRUE(space->rect().contains(slider->geometry())) << space->height() << " " << slider->height();
    EXPECT_EQ(slider->width(), 240);
    // The picture of the bar shows the chosen span between the handles
    // (the highlight colour) inside the slider's place.
    const QImage picture = bar.GetToolBarWidget()->grab().toImage();
    // The slider's place is converted to the bar's coordinates, since the picture shows the whole
    // bar.
    const QRect place(slider->mapTo(bar.GetToolBarWidget(), QPoint(0, 0)), slider->size());
    const QRgb highlight = slider->palette().highlight().color().rgb();
    int span = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            // Counts the pixels that have exactly the highlight colour. More than 100 means a real
            // span is drawn; the exact number depends on the style.
            span += picture.pixel(x, y) == highlight;
        }
    }
    EXPECT_GT(span, 100);
}

// --- Toolbar pictures ----------------------------------------------------------

TEST_F(MainFrameTest, EveryToolbarCommandHasAPictureOfItsOwnAndATip)
{
    // Keeps each picture met so far, across the bars, so that each new one can be compared with
    // those before it.
    std::vector<std::pair<UINT, QImage>> seen;
    int bars = 0;
    for (CControlBar* control : frame_->GetControlBars()) {
        auto* bar = dynamic_cast<CToolBar*>(control);
        // The frame's other control bars are no toolbars and are passed over, without being
        // counted.
        if (!bar) {
            continue;
        }
        ++bars;
        for (int i = 0; i < bar->GetCount(); ++i) {
            QAction* action = bar->GetButtonAction(i);
            if (!action) {
                continue;  // a separator or the slider's space
            }
            const UINT id = bar->GetItemID(i);
            SCOPED_TRACE(id);
            EXPECT_TRUE(HasCommandPicture(id));
            EXPECT_FALSE(action->toolTip().isEmpty());
            const char* text = FindString(id);
            ASSERT_NE(text, nullptr);
            // A command's string holds two parts divided by a line feed, and the second is the
            // tip. The tool tip shown must be that part.
            EXPECT_TRUE(std::string(text).ends_with("\n" + action->toolTip().toStdString()));
            // Brought to one size and pixel format, so that comparing two images compares what is
            // seen.
            const QImage picture = action->icon().pixmap(QSize(16, 15)).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(picture.isNull());
            for (const auto& [other, otherPicture] : seen) {
                EXPECT_NE(picture, otherPicture) << "looks like " << other;
            }
            seen.emplace_back(id, picture);
        }
    }
    // Fixed totals: adding or removing a bar or a button means changing them here. They also guard
    // against a loop that passes because it met nothing.
    EXPECT_EQ(bars, 4);
    EXPECT_EQ(seen.size(), 24u);
}

// --- Qt's texts and the help --------------------------------------------------

TEST_F(MainFrameTest, QtsOwnDialogTextsAreJapanese)
{
    // The standard buttons and the file dialog's labels, as the stock
    // dialogs show them.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "キャンセル");
    // These two need only differ from the English, which shows that a translation is loaded
    // without fixing its wording.
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Look in:");
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:").toStdString(), "File &name:");
}

TEST_F(MainFrameTest, HelpShowsTheReadmeInAWindowWhenTheDesktopHasNoLauncher)
{
    constexpr int kTitleBarRoom = 30;  // what a window manager adds above the window
    const QString readme = CVrkappApp::FindReadme();
    ASSERT_FALSE(readme.isEmpty()) << "the build tree's README";
    std::vector<QUrl> handed;
    bool launcher = true;
    // Takes the place of the call that hands an address to the desktop. The result says whether a
    // launcher took it, and launcher is captured by reference so that the test can switch it off
    // later.
    app_->m_openUrl = [&](const QUrl& url) {
        handed.push_back(url);
        return launcher;
    };
    // A launcher takes it: no window of the program.
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_HELP));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.front(), QUrl::fromLocalFile(readme));
    // None: the program shows the README itself, its headings as text.
    launcher = false;
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_HELP));
    EXPECT_EQ(handed.size(), 2u);
    QWidget* window = nullptr;
    // The window belongs to no known member, so it is searched for among the program's top-level
    // windows as a visible text browser.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* browser = qobject_cast<QTextBrowser*>(w); browser && browser->isVisible()) {
            window = browser;
        }
    }
    ASSERT_NE(window, nullptr);
    const QString shown = static_cast<QTextBrowser*>(window)->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Quick start")));
    EXPECT_FALSE(shown.contains(QStringLiteral("## ")));  // Markdown laid out, not shown raw
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("README.md")));
    // The window lies whole on the screen's free area, with room for a
    // title bar (the offscreen screen is 800 x 600).
    const QRect screen = window->screen()->availableGeometry();
    const QRect place = window->frameGeometry();
    // The lower edge is moved down by 30 before the test. For a window 500 high this asks for 530
    // free pixels, which leaves room for the title bar.
    EXPECT_TRUE(screen.contains(place.adjusted(0, 0, 0, kTitleBarRoom)))
        << place.x() << "," << place.y() << " " << place.width() << "x" << place.height() << " on " << screen.width()
        << "x" << screen.height();
    // F1 again brings the same window forward.
    ASSERT_TRUE(ChooseMenuItem(frame_, ID_HELP));
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Hidden browsers are counted as well, so a second window would be noticed even if it were
        // not shown.
        windows += qobject_cast<QTextBrowser*>(w) != nullptr;
    }
    EXPECT_EQ(windows, 1);
}

// ﾍﾙﾌﾟ > ﾎｰﾑﾍﾟｰｼﾞ chosen from the menu: without an address it says where to
// set one; an address the desktop does not open is named; one it opens
// goes without a word.
TEST_F(MainFrameTest, HomePageSaysWhatIsMissing)
{
    struct Case {
        const char* url;  // null: none set
        bool desktopOpens;
        std::string message;
        std::vector<std::string> handed;
    };
    const std::string store = CRegistry::GetStorePath().str();
    // A single dash counts as no address, like a missing entry, and gives the same message. In
    // both cases the desktop is not asked. A failed opening names the address; a successful one
    // says nothing.
    const Case cases[] = {
        {nullptr, true, "ホームページのアドレスが設定されていません。\n設定ファイル " + store + " の [General] の URL に設定してください。", {}},
        {"-", true, "ホームページのアドレスが設定されていません。\n設定ファイル " + store + " の [General] の URL に設定してください。", {}},
        {"https://example.org/varkolin/", false, "ホームページの表示に失敗しました(https://example.org/varkolin/)。",
         {"https://example.org/varkolin/"}},
        {"https://example.org/varkolin/", true, "", {"https://example.org/varkolin/"}},
    };
    for (const Case& c : cases) {
        // What is written stays in the settings for the later cases. The case without an address
        // therefore has to be the first one.
        if (c.url) {
            CRegistry::Write("General", "URL", c.url);
        }
        std::vector<std::string> handed;
        // Replaced in each round, because it refers to that round's list and case.
        app_->m_openUrl = [&](const QUrl& url) {
            handed.push_back(url.toString().toStdString());
            return c.desktopOpens;
        };
        ScreenUser user;
        ASSERT_TRUE(user_input::ChooseByKey(frame_, QStringLiteral("ﾍﾙﾌﾟ(H)"), Qt::Key_W));
        EXPECT_EQ(user.AgreedMessages(), c.message.empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.message})
            << (c.url ? c.url : "none");
        EXPECT_EQ(handed, c.handed) << (c.url ? c.url : "none");
    }
}

// --- Captions ----------------------------------------------------------------

TEST(CaptionTest, ImageWindowCaptions)
{
    struct Case {
        int window;
        int planes;
        int zoom;
        const char* caption;
    };
    // Window number 0 adds nothing to the name, while 2 gives ":2". Three planes count as colour;
    // one or two do not. The zoom is a step and not a percentage: step 1 is 100 %, step 3 is 300
    // %, and thirds are shown with one decimal.
    const Case cases[] = {
        {2, 3, -2, "M31.fts:2 ｶﾗｰ (33.3%)"},
        {0, 1, 0, "M31.fts ﾓﾉｸﾛ (66.7%)"},
        {0, 1, -1, "M31.fts ﾓﾉｸﾛ (50%)"},
        {0, 3, 1, "M31.fts ｶﾗｰ (100%)"},
        {0, 1, 3, "M31.fts ﾓﾉｸﾛ (300%)"},
        {0, 1, -8, "M31.fts ﾓﾉｸﾛ (5%)"},
        {0, 1, -9, "M31.fts ﾓﾉｸﾛ (4%)"},
        {3, 2, -3, "M31.fts:3 ﾓﾉｸﾛ (25%)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CChildFrame::MakeCaption("M31.fts", c.window, c.planes, c.zoom), c.caption) << c.zoom;
    }
}

// --- Resizable bar -----------------------------------------------------------

TEST_F(MainFrameTest, DraggingTheLogBarsGripperChangesItsHeight)
{
    CLogBar& bar = frame_->GetLogBar();
    // The directions below hold for a bar at the bottom, so the test stops if the log bar is
    // docked elsewhere.
    ASSERT_EQ(bar.GetDockedSide(), CBRS_ALIGN_BOTTOM);
    const int height = bar.GetWidget()->height();
    bar.OnResizeBarMoved(0, -100);  // upwards
    EXPECT_EQ(bar.GetDockedHeight(), height + 100);
    bar.OnResizeBarMoved(0, 5000);
    // A large move downwards would make the height negative; it is held at the smallest docked
    // height.
    EXPECT_EQ(bar.GetDockedHeight(), CResizableBar::kMinDockedHeight);
    bar.OnResizeBarMoved(300, 0);  // across a bottom bar: nothing
    EXPECT_EQ(bar.GetDockedHeight(), CResizableBar::kMinDockedHeight);

    // The message the gripper posts carries signed distances.
    bar.SendMessage(ResizeBarMovedMessage(), 0, MAKELPARAM(0, static_cast<WORD>(static_cast<short>(-60))));
    // The widget itself still has its old height here, since no layout has run. The new docked
    // height is counted from that and not from the minimum stored just before.
    EXPECT_EQ(bar.GetDockedHeight(), bar.GetWidget()->height() + 60);
}

// The bars of the main window as the user sees them: which are shown, the
// project tree's width, the log bar's height, and whether the log pane
// shows its text field and its 消去 button.
struct BarsSeen {
    // Visibility by the bar's object name, so a failure can name the bar that changed.
    std::map<std::string, bool> shown;
    int treeWidth = 0;
    int logHeight = 0;
    bool logPaneWhole = false;

    // Compares each field, so one differing bar or a single pixel of height makes two looks
    // unequal.
    bool operator==(const BarsSeen&) const = default;
    std::string Describe() const
    {
        std::string text;
        for (const auto& [name, on] : shown) {
            text += name + (on ? " on, " : " off, ");
        }
        return text + "tree " + std::to_string(treeWidth) + " wide, log " + std::to_string(logHeight) + " high" +
               (logPaneWhole ? "" : ", log pane cut");
    }
    // Found by the test framework when a comparison fails, so that the message shows the readable
    // text instead of raw bytes.
    friend void PrintTo(const BarsSeen& seen, std::ostream* os) { *os << seen.Describe(); }
};

BarsSeen LookAtTheBars(CMainFrame* frame)
{
    BarsSeen seen;
    QMainWindow* main = frame->GetMainWindowWidget();
    for (QWidget* bar : main->findChildren<QWidget*>()) {
        if (qobject_cast<QToolBar*>(bar) || qobject_cast<QDockWidget*>(bar) || qobject_cast<QStatusBar*>(bar)) {
            // The name is the key, so bars have to differ in name; two of the same name would
            // share one entry.
            seen.shown[bar->objectName().toStdString()] = bar->isVisible();
        }
    }
    CProjectBar& tree = frame->GetProjectBar();
    CLogBar& log = frame->GetLogBar();
    // A hidden bar is noted as 0, because its widget may still report the size it last had.
    seen.treeWidth = tree.IsBarVisible() ? tree.GetWidget()->width() : 0;
    seen.logHeight = log.IsBarVisible() ? log.GetWidget()->height() : 0;
    if (log.IsBarVisible()) {
        QWidget* edit = log.GetDlgItem(IDC_LOGBAR_LOGEDIT)->GetWidget();
        QWidget* clear = log.GetDlgItem(IDC_LOGBAR_CLEAR)->GetWidget();
        const QRect body = log.GetWidget()->rect();
        const QRect button(clear->mapTo(log.GetWidget(), QPoint(0, 0)), clear->size());
        // The button must lie wholly within the bar, and the text field must be at least 20 pixels
        // high. A bar squeezed by its neighbours would fail one of the two.
        seen.logPaneWhole = edit->isVisible() && edit->height() >= 20 && clear->isVisible() && body.contains(button);
    }
    return seen;
}

// 表示's bar commands chosen as a user chooses them (the menu opened with a
// click, the item's access key): a bar switched off and on again, in any
// order with the others, comes back as it was and leaves every other bar as
// it was; the log pane keeps its text field and its 消去 button.
TEST_F(MainFrameTest, SwitchingBarsOffAndOnLeavesEveryOtherAsItWas)
{
    // ﾌｧｲﾙﾊﾞｰ, ｳｨﾝﾄﾞｳﾊﾞｰ, ﾚﾍﾞﾙﾊﾞｰ, 探索ﾊﾞｰ, ｽﾃｰﾀｽ ﾊﾞｰ, 探索ﾂﾘｰ, ﾛｸﾞｳｨﾝﾄﾞｳ.
    const std::vector<std::vector<Qt::Key>> orders = {
        {Qt::Key_T, Qt::Key_T},
        {Qt::Key_G, Qt::Key_G},
        {Qt::Key_T, Qt::Key_G, Qt::Key_T, Qt::Key_G},
        {Qt::Key_G, Qt::Key_T, Qt::Key_T, Qt::Key_G},
        {Qt::Key_T, Qt::Key_G, Qt::Key_G, Qt::Key_T},
        {Qt::Key_B, Qt::Key_T, Qt::Key_B, Qt::Key_T},
        {Qt::Key_F, Qt::Key_W, Qt::Key_L, Qt::Key_S, Qt::Key_S, Qt::Key_L, Qt::Key_W, Qt::Key_F},
        {Qt::Key_T, Qt::Key_S, Qt::Key_T, Qt::Key_S},
        {Qt::Key_B, Qt::Key_G, Qt::Key_B, Qt::Key_G},
    };
    frame_->MoveWindow(0, 0, 780, 560);
    // The layout has to settle before the first look, because later states are compared with it
    // exactly.
    user_input::LetTheLoopRun();
    const BarsSeen before = LookAtTheBars(frame_);
    ASSERT_TRUE(before.logPaneWhole) << before.Describe();
    ASSERT_GT(before.treeWidth, 0);
    // In each order a key occurs exactly twice, so every bar touched goes off and comes on again.
    // The state at the end must therefore equal the one at the beginning. The window is not reset
    // in between, so small shifts would add up.
    for (const auto& order : orders) {
        std::string done;
        for (const Qt::Key key : order) {
            ASSERT_TRUE(user_input::ChooseByKey(frame_, QStringLiteral("表示(V)"), key));
            user_input::LetTheLoopRun();
            // Collects the keys as text, such as "TGTG", to tell in a failure message which order
            // went wrong.
            done += QKeySequence(key).toString().toStdString();
        }
        const BarsSeen after = LookAtTheBars(frame_);
        EXPECT_EQ(after, before) << done;
    }
    if (const char* shots = std::getenv("VRKAPP_TEST_SCREENSHOT"); shots && *shots) {
        frame_->GetLogBar().AddLogLine(1, "the log pane after the bars went off and on");
        frame_->GetWidget()->grab().save(QString::fromUtf8(shots) + QStringLiteral("/vrkapp-bars-again.png"), "PNG");
    }
}

TEST_F(MainFrameTest, GripperStaysAwayFromTheFramesEdges)
{
    CResizeBar* gripper = frame_->GetLogBar().GetGripper();
    CRect client;
    // The gripper works in screen coordinates, so the frame's client area is converted before
    // points are compared.
    frame_->GetClientRect(&client);
    frame_->ClientToScreen(&client);
    // A point 500 pixels outside the corner is brought back inside: 32 pixels from the left and 40
    // from the top. The same margins hold on the right and at the bottom, so a drag can never
    // shrink the frame's middle to nothing on that side.
    const CPoint far = gripper->ClampToFrame(CPoint(client.left - 500, client.top - 500));
    EXPECT_EQ(far.x, client.left + 32);
    EXPECT_EQ(far.y, client.top + 40);
    const CPoint beyond = gripper->ClampToFrame(CPoint(client.right + 500, client.bottom + 500));
    EXPECT_EQ(beyond.x, client.right - 32);
    EXPECT_EQ(beyond.y, client.bottom - 40);
}

}  // namespace
