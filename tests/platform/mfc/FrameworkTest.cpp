// Frames, views, documents, templates, menus, command routing and control
// bars of the framework layer.
#include "CCmdUI.h"
#include "CCommandLineInfo.h"
#include "CDialogBar.h"
#include "CDocTemplate.h"
#include "CDocument.h"
#include "CMDIChildWnd.h"
#include "CMDIFrameWnd.h"
#include "CMenu.h"
#include "CMultiDocTemplate.h"
#include "CRecentFileList.h"
#include "CRegistry.h"
#include "CSplitterWnd.h"
#include "CStatusBar.h"
#include "CToolBar.h"
#include "CView.h"
#include "CWinApp.h"
#include "DialogTemplate.h"
#include "MenuResource.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QMenu>
#include <QPixmap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture tests build an application with an MDI frame and one document template, drive it by
// commands and window messages, and check the documents, windows and menus that result. The test
// document, view and frame register handlers that append to g_calls, so the recorded order tells
// which object took a command. g_calls, the live document count and the failOpen switch are shared
// by the whole process: SetUp resets the first and the last, and the count is compared with a
// value read earlier in the same test. Menu, recent file, command line and splitter tests do
// without the fixture and build what they need themselves.
constexpr UINT ID_TEST_A = 32001;
constexpr UINT ID_TEST_B = 32002;
constexpr UINT ID_TEST_C = 32003;
constexpr UINT IDR_TEST_DOC = 32100;
constexpr UINT IDD_TEST_BAR = 32200;
constexpr UINT IDC_BAR_BUTTON = 32201;

// Fields are separated by newlines. The third field of the document string, TestDoc, is the base
// of the titles expected below (TestDoc1, TestDoc2), and the part after the newline in the command
// string is the tool tip of its toolbar button.
const StringTableEntry kStrings[] = {
    {IDR_TEST_DOC, "\nTest\nTestDoc\n\n\nTest.Document\nTest Document"},
    {ID_TEST_A, "Does A\nTool A"},
};
// Being a namespace-scope object, it registers the table before main runs a test. It has to stand
// below the table, since objects of one source file are initialized in order.
const CStringTableRegistration kStringsRegistration(kStrings);

const DialogItemTemplate kBarItems[] = {
    {IDC_BAR_BUTTON, DialogItemKind::Button, "Press", WS_VISIBLE | WS_TABSTOP, 4, 4, 40, 14},
};
const DialogTemplate kBarTemplates[] = {
    {IDD_TEST_BAR, WS_CHILD | WS_VISIBLE, 0, 0, 200, 30, "Test bar", kBarItems},
};
const CDialogTemplateRegistration kBarRegistration(kBarTemplates);

// Counts live documents, so a test sees a document deleted.
int g_liveDocuments = 0;
// Filled by command handlers and emptied by SetUp, so an expected list holds just the calls of its
// own test.
std::vector<std::string> g_calls;

class CTestDoc : public CDocument {
public:
    CTestDoc()
    {
        // Paired with the decrement in the destructor: a document made and deleted again leaves
        // the count as it was.
        ++g_liveDocuments;
        // Neither the view nor the frame has a handler for B, so "doc B" in the log proves that
        // the command went past the view and reached the document.
        OnCommandId(ID_TEST_B, [] { g_calls.push_back("doc B"); });
    }
    ~CTestDoc() override { --g_liveDocuments; }

    // Static because the template creates the document during the open, which leaves a test no
    // object to set it on beforehand.
    static inline bool failOpen = false;
    // The path is recorded before the result is chosen, so it is kept for a refused open too. It
    // must not be null, as a std::string is assigned from it.
    BOOL OnOpenDocument(LPCTSTR path) override
    {
        opened = path;
        return failOpen ? FALSE : CDocument::OnOpenDocument(path);
    }
    std::string opened;
};

class CTestView : public CView {
public:
    CTestView()
    {
        // The frame handles A as well; which of the two names appears in the log shows who was
        // asked first.
        OnCommandId(ID_TEST_A, [] { g_calls.push_back("view A"); });
    }
    // Counts the call and then lets the base class carry on, which leads to OnUpdate with hint 0.
    void OnInitialUpdate() override
    {
        ++initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView*, LPARAM hint, CObject*) override { lastHint = hint; }
    int initialUpdates = 0;
    // Starts at -1 so that a view never updated differs from one that got the hint 0 of its
    // initial update.
    LPARAM lastHint = -1;
};

class CTestFrame : public CMDIFrameWnd {
public:
    CTestFrame()
    {
        OnCommandId(ID_TEST_A, [] { g_calls.push_back("frame A"); });
        OnCommandId(ID_TEST_C, [] { g_calls.push_back("frame C"); });
        // The handler captures the frame and reads enableC when it runs, so a test can change the
        // flag at any time after construction and the next update or command follows it.
        OnUpdateId(ID_TEST_C, [this](CCmdUI* ui) { ui->Enable(enableC); });
    }
    bool enableC = true;
};

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp("vktest") {}
};

// An application with an MDI main frame and one template, as a program
// sets them up.
class FrameworkTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes the test framework skip the test body but still run TearDown,
    // which therefore has to cope with a half-built fixture.
    void SetUp() override
    {
        g_calls.clear();
        CTestDoc::failOpen = false;
        // Set before the frame is loaded, so that settings read or written from then on belong to
        // the temporary folder.
        CRegistry::SetConfigFolder(dir_.path().string().c_str());
        frame_ = new CTestFrame;
        ASSERT_TRUE(frame_->LoadFrame(0, WS_OVERLAPPEDWINDOW));
        app_.SetMainWnd(frame_);
        // The three functions make a new document, child frame and view on request. This is the
        // application's first template, hence index 0 in Template().
        app_.AddDocTemplate(new CMultiDocTemplate(
            IDR_TEST_DOC, [] { return new CTestDoc; }, [] { return new CMDIChildWnd; },
            [] { return new CTestView; }));
        frame_->ShowWindow(SW_SHOW);
    }
    // Documents are closed while the main frame that holds their windows still exists, and the
    // frame goes after them. The handle is checked because loading may have failed or a test may
    // have destroyed the window.
    void TearDown() override
    {
        app_.CloseAllDocuments(TRUE);
        if (frame_ && frame_->GetSafeHwnd()) {
            frame_->DestroyWindow();
        }
        CRegistry::SetConfigFolder("");
    }
    CDocTemplate* Template() const { return app_.GetDocTemplate(0); }

    // Members are destroyed in reverse order, so the folder outlives the application object
    // declared after it.
    TempDir dir_;
    CTestApp app_;
    CTestFrame* frame_ = nullptr;
};

TEST_F(FrameworkTest, NewDocumentGetsFrameViewTitleAndInitialUpdate)
{
    app_.OnFileNew();
    ASSERT_EQ(Template()->GetDocumentCount(), 1);
    CDocument* doc = Template()->GetDocument(0);
    // The title is the base name from the string table followed by a running number, which the
    // second new document at the end continues with 2.
    EXPECT_EQ(doc->GetTitle(), "TestDoc1");
    const std::vector<CView*> views = doc->GetViewObjects();
    ASSERT_EQ(views.size(), 1u);
    // The cast succeeds only if the view came from the template's own view function.
    auto* view = dynamic_cast<CTestView*>(views[0]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->initialUpdates, 1);
    // From here the links are checked in both directions: view to document, view to child frame,
    // and main frame to the active document.
    EXPECT_EQ(view->GetDocument(), doc);
    CMDIChildWnd* child = frame_->MDIGetActive();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(view->GetParentFrame(), child);
    EXPECT_EQ(frame_->GetActiveDocument(), doc);
    CString caption;
    child->GetWindowText(caption);
    EXPECT_EQ(caption, "TestDoc1");

    app_.OnFileNew();
    EXPECT_EQ(Template()->GetDocument(1)->GetTitle(), "TestDoc2");
}

TEST_F(FrameworkTest, OpenTakesThePathAndFindsTheDocumentAgainInAnyCase)
{
    const std::string path = dir_.file("Image.fts");
    CDocument* doc = app_.OpenDocumentFile(path.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(static_cast<CTestDoc*>(doc)->opened, path);
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "Image.fts");

    // Just the file name changes its case. The second open must return the same pointer and leave
    // the count at 1, not load the file twice.
    std::string upper = dir_.file("IMAGE.FTS");
    EXPECT_EQ(app_.OpenDocumentFile(upper.c_str()), doc);
    EXPECT_EQ(Template()->GetDocumentCount(), 1);
}

TEST_F(FrameworkTest, DocumentThatFailsToOpenLeavesNoDocumentAndNoWindow)
{
    CTestDoc::failOpen = true;
    // The document has to exist before its OnOpenDocument can refuse, so an unchanged count
    // afterwards means that it was also deleted.
    const int before = g_liveDocuments;
    EXPECT_EQ(app_.OpenDocumentFile(dir_.file("bad.fts").c_str()), nullptr);
    EXPECT_EQ(Template()->GetDocumentCount(), 0);
    EXPECT_EQ(g_liveDocuments, before);
    EXPECT_TRUE(frame_->GetChildFrames().empty());
    EXPECT_EQ(frame_->MDIGetActive(), nullptr);
}

TEST_F(FrameworkTest, ClosingTheLastWindowClosesAndDeletesTheDocument)
{
    app_.OnFileNew();
    ASSERT_EQ(Template()->GetDocumentCount(), 1);
    const int before = g_liveDocuments;
    // The message goes to the child window, not to the document; closing its last window is what
    // takes the document along.
    frame_->MDIGetActive()->SendMessage(WM_CLOSE);
    EXPECT_EQ(Template()->GetDocumentCount(), 0);
    EXPECT_EQ(g_liveDocuments, before - 1);
    EXPECT_EQ(frame_->MDIGetActive(), nullptr);
}

TEST_F(FrameworkTest, ModifiedDocumentAsksBeforeItsWindowCloses)
{
    app_.OnFileNew();
    CDocument* doc = Template()->GetDocument(0);
    doc->SetModifiedFlag(TRUE);
    {
        // Answers message boxes with Cancel while it is in scope. The count of 1 shows that the
        // question was asked once, and Cancel keeps both window and document.
        CScopedMessageBoxAnswer cancel(IDCANCEL);
        frame_->MDIGetActive()->SendMessage(WM_CLOSE);
        EXPECT_EQ(cancel.Count(), 1);
        EXPECT_EQ(Template()->GetDocumentCount(), 1);
    }
    // No gives up the changes, so the same close message now goes through. The Cancel answer has
    // already left its scope and cannot interfere.
    CScopedMessageBoxAnswer no(IDNO);
    frame_->MDIGetActive()->SendMessage(WM_CLOSE);
    EXPECT_EQ(Template()->GetDocumentCount(), 0);
}

TEST_F(FrameworkTest, SecondWindowOfADocumentNumbersBothCaptions)
{
    app_.OnFileNew();
    CDocument* doc = Template()->GetDocument(0);
    CFrameWnd* first = frame_->MDIGetActive();
    CFrameWnd* second = Template()->CreateNewFrame(doc, first);
    ASSERT_NE(second, nullptr);
    // A separate step after CreateNewFrame, as in MFC: the views of a new frame have no initial
    // update until this call.
    Template()->InitialUpdateFrame(second, doc);
    CString a;
    CString b;
    first->GetWindowText(a);
    second->GetWindowText(b);
    // The number after the colon is there only while the document has more than one window; the
    // first caption gains its ":1" when the second window appears.
    EXPECT_EQ(a, "TestDoc1:1");
    EXPECT_EQ(b, "TestDoc1:2");

    // One window closes: the document stays, the number goes.
    second->SendMessage(WM_CLOSE);
    EXPECT_EQ(Template()->GetDocumentCount(), 1);
    first->GetWindowText(a);
    EXPECT_EQ(a, "TestDoc1");
}

TEST_F(FrameworkTest, UpdateAllViewsSkipsTheSender)
{
    app_.OnFileNew();
    CDocument* doc = Template()->GetDocument(0);
    CFrameWnd* second = Template()->CreateNewFrame(doc, nullptr);
    Template()->InitialUpdateFrame(second, doc);
    const std::vector<CView*> views = doc->GetViewObjects();
    ASSERT_EQ(views.size(), 2u);
    // The first view is named as the sender and keeps hint 0; the second receives 7.
    doc->UpdateAllViews(views[0], 7);
    EXPECT_EQ(static_cast<CTestView*>(views[0])->lastHint, 0);  // from its initial update only
    EXPECT_EQ(static_cast<CTestView*>(views[1])->lastHint, 7);
}

TEST_F(FrameworkTest, CommandsGoToViewDocumentFrameInThatOrder)
{
    // Without a document window the frame takes A.
    frame_->SendCommand(ID_TEST_A);
    // From here a view and a document stand before the frame in the route. Five commands are sent
    // in all and four are logged: A to the frame, A to the view, B, C, and nothing for the
    // disabled C.
    app_.OnFileNew();
    frame_->SendCommand(ID_TEST_A);  // the view comes first
    frame_->SendCommand(ID_TEST_B);  // only the document has B
    frame_->SendCommand(ID_TEST_C);
    // The frame still has its handler for C; its update handler is what holds the command back.
    frame_->enableC = false;
    frame_->SendCommand(ID_TEST_C);  // disabled: nothing happens
    EXPECT_EQ(g_calls, (std::vector<std::string>{"frame A", "view A", "doc B", "frame C"}));
}

TEST_F(FrameworkTest, PopupUpdateDisablesItemsWithoutHandlerAndRunsUpdateHandlers)
{
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    CMenu* popup = bar.AppendPopup("&Test");
    popup->AppendMenu(MF_STRING, ID_TEST_A, "&A\tCtrl+A");
    popup->AppendMenu(MF_SEPARATOR);
    popup->AppendMenu(MF_STRING, ID_TEST_C, "&C");
    // No object handles this number, so the update greys the item by itself.
    popup->AppendMenu(MF_STRING, 32999, "&None");
    frame_->SetMenu(&bar);
    frame_->enableC = false;
    // Runs the update pass that opening the popup would cause. With no document window the frame
    // is the one to answer: A has a handler and stays enabled, C is disabled by its update
    // handler.
    popup->NotifyPopup();
    EXPECT_EQ(popup->GetMenuState(ID_TEST_A, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(popup->GetMenuState(ID_TEST_C, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(popup->GetMenuState(32999, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);

    // Choosing an item sends its command to the frame.
    popup->GetQMenu()->actions().at(0)->trigger();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"frame A"}));
    // The menu is a local object, so the frame has to let go of it before it leaves scope.
    frame_->SetMenu(nullptr);
}

TEST_F(FrameworkTest, ActiveChildShowsItsTemplatesSharedMenu)
{
    RegisterMenuResource(IDR_TEST_DOC, [](CMenu* menu) { menu->AppendPopup("&Image"); });
    auto* mdi = new CTestFrame;
    RegisterMenuResource(1, [](CMenu* menu) { menu->AppendPopup("&File"); });
    ASSERT_TRUE(mdi->LoadFrame(1, WS_OVERLAPPEDWINDOW));
    // The template opens its child window in the application's main window, so the new frame must
    // take that place first. The last line restores the fixture's frame for TearDown.
    app_.SetMainWnd(mdi);
    // A local template not added to the application, so CloseAllDocuments would not reach its
    // document; the test closes it itself.
    CMultiDocTemplate tmpl(
        IDR_TEST_DOC, [] { return new CTestDoc; }, [] { return new CMDIChildWnd; }, [] { return new CTestView; });
    EXPECT_EQ(mdi->GetMenu(), &mdi->m_menuDefault);
    // A null path makes a new, untitled document. Its child becomes active, and the frame swaps
    // its default menu for the template's.
    CDocument* doc = tmpl.OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(mdi->GetMenu(), tmpl.GetSharedMenu());
    doc->OnCloseDocument();
    EXPECT_EQ(mdi->GetMenu(), &mdi->m_menuDefault);
    mdi->DestroyWindow();
    app_.SetMainWnd(frame_);
}

TEST_F(FrameworkTest, MdiNextWrapsRoundTheChildren)
{
    app_.OnFileNew();
    app_.OnFileNew();
    const auto& children = frame_->GetChildFrames();
    ASSERT_EQ(children.size(), 2u);
    // The newest child, the last in the list, is active. One step from index 1 of 2 therefore
    // wraps to 0, and the next returns to 1.
    EXPECT_EQ(frame_->MDIGetActive(), children[1]);
    frame_->MDINext();
    EXPECT_EQ(frame_->MDIGetActive(), children[0]);
    frame_->MDINext();
    EXPECT_EQ(frame_->MDIGetActive(), children[1]);
}

TEST_F(FrameworkTest, ToolbarButtonsSendCommandsAndFollowUpdates)
{
    CToolBar bar;
    ASSERT_TRUE(bar.CreateEx(frame_));
    const UINT ids[] = {ID_TEST_A, ID_SEPARATOR, ID_TEST_C, 32999};
    ASSERT_TRUE(bar.SetButtons(ids, 4));
    EXPECT_EQ(bar.GetCount(), 4);
    // Separators count as positions, so C is at index 2 although it is the second real button. The
    // separator at 1 has no action.
    EXPECT_EQ(bar.CommandToIndex(ID_TEST_C), 2);
    EXPECT_EQ(bar.GetButtonAction(1), nullptr);
    EXPECT_EQ(bar.GetButtonAction(0)->toolTip().toStdString(), "Tool A");

    frame_->enableC = false;
    // Buttons follow their update handlers in the idle pass, so the changed flag shows only after
    // this call. The last button is disabled for want of a handler.
    frame_->OnIdleUpdateCmdUI();
    EXPECT_TRUE(bar.GetButtonAction(0)->isEnabled());
    EXPECT_FALSE(bar.GetButtonAction(2)->isEnabled());
    EXPECT_FALSE(bar.GetButtonAction(3)->isEnabled());

    bar.GetButtonAction(0)->trigger();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"frame A"}));

    // For a separator the last argument is a width, not an image index, which is how a toolbar
    // keeps room for another control.
    bar.SetButtonInfo(3, 32999, TBBS_SEPARATOR, 240);
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    bar.GetButtonInfo(3, id, style, width);
    EXPECT_EQ(style, TBBS_SEPARATOR);
    EXPECT_EQ(width, 240);
}

TEST_F(FrameworkTest, StatusBarPanesHoldTextAndPicture)
{
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(frame_));
    const UINT ids[] = {ID_SEPARATOR, ID_SEPARATOR};
    ASSERT_TRUE(bar.SetIndicators(ids, 2));
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    bar.GetPaneInfo(0, id, style, width);
    EXPECT_TRUE(style & SBPS_STRETCH);
    bar.GetPaneInfo(1, id, style, width);
    // Id and style are read first and passed back unchanged, so that the call alters the width
    // alone. The result exceeds 64 as long as the pane had a width before.
    bar.SetPaneInfo(1, id, style, width + 64);
    bar.GetPaneInfo(1, id, style, width);
    EXPECT_GT(width, 64);
    EXPECT_TRUE(bar.SetPaneText(1, "x 12 y 34"));
    EXPECT_EQ(bar.GetPaneText(1), "x 12 y 34");
    // Two panes have the indexes 0 and 1; index 2 is refused.
    EXPECT_FALSE(bar.SetPaneText(2, "no pane"));

    QPixmap pixmap(10, 10);
    bar.SetPanePixmap(1, &pixmap);
    EXPECT_TRUE(bar.HasPanePixmap(1));
    bar.SetPanePixmap(1, nullptr);
    EXPECT_FALSE(bar.HasPanePixmap(1));
}

// A dialog bar that handles one button itself; the others reach the frame.
class CTestBar : public CDialogBar {
public:
    CTestBar()
    {
        OnCommandId(IDC_BAR_BUTTON, [] { g_calls.push_back("bar button"); });
    }
};

TEST_F(FrameworkTest, DialogBarControlsComeFromTheTemplateAndCommandsReachTheFrame)
{
    CTestBar bar;
    ASSERT_TRUE(bar.Create(frame_, IDD_TEST_BAR, CBRS_ALIGN_BOTTOM, 0xE905));
    // Docking has to be allowed for a side before the frame can dock the bar there.
    bar.EnableDocking(CBRS_ALIGN_BOTTOM);
    frame_->DockControlBar(&bar);
    EXPECT_EQ(bar.GetDockedSide(), CBRS_ALIGN_BOTTOM);
    ASSERT_NE(bar.GetDlgItem(IDC_BAR_BUTTON), nullptr);

    // The low word of the parameter is the control's id and the high word its notification code.
    // BN_CLICKED is 0, the code of a menu choice, so a click counts as a command; the bar takes
    // its own and passes A on to the frame.
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BAR_BUTTON, BN_CLICKED), 0);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_A, BN_CLICKED), 0);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_A, EN_CHANGE), 0);  // a notification, no command
    EXPECT_EQ(g_calls, (std::vector<std::string>{"bar button", "frame A"}));

    // The last argument asks for no delay, so visibility can be checked straight after.
    frame_->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_FALSE(bar.IsBarVisible());
    frame_->ShowControlBar(&bar, TRUE, FALSE);
    EXPECT_TRUE(bar.IsBarVisible());
}

TEST_F(FrameworkTest, FrameCaptionJoinsTitleAndDocumentAsTheStyleSays)
{
    auto* f = new CFrameWnd;
    ASSERT_TRUE(f->CreateFrame("App", WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
    CString text;
    f->UpdateFrameTitleForDocument("doc.fts");
    f->GetWindowText(text);
    EXPECT_EQ(text, "App - doc.fts");
    // Null stands for no document. The caption falls back to "App", which shows that the frame
    // keeps its own title apart from the joined text.
    f->UpdateFrameTitleForDocument(nullptr);
    f->GetWindowText(text);
    EXPECT_EQ(text, "App");
    f->DestroyWindow();

    auto* g = new CFrameWnd;
    // The prefix style only turns the order round: document first, then the frame's title.
    ASSERT_TRUE(g->CreateFrame("App", WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE | FWS_PREFIXTITLE));
    g->UpdateFrameTitleForDocument("doc.fts");
    g->GetWindowText(text);
    EXPECT_EQ(text, "doc.fts - App");
    g->DestroyWindow();
}

// --- Menus -------------------------------------------------------------------

TEST(MenuTest, ItemsByPositionAndByCommandThroughSubmenus)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    CMenu* file = menu.AppendPopup("&File");
    file->AppendMenu(MF_STRING, 10, "&Open\tCtrl+O");
    file->AppendMenu(MF_SEPARATOR);
    file->AppendMenu(MF_STRING | MF_GRAYED, 12, "&Close");
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
    // A popup item has no command of its own and reports -1, while the separator further down
    // reports 0.
    EXPECT_EQ(menu.GetMenuItemID(0), static_cast<UINT>(-1));
    EXPECT_EQ(menu.GetSubMenu(0), file);
    EXPECT_EQ(file->GetMenuItemID(0), 10u);
    EXPECT_EQ(file->GetMenuItemID(1), 0u);
    CString text;
    menu.GetMenuString(10, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "&Open\tCtrl+O");

    // By command, found in the submenu.
    EXPECT_EQ(menu.EnableMenuItem(12, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    // The return value is the state before the call: the item was enabled by the previous line, so
    // greying it answers MF_ENABLED. An unknown command gives 0xFFFFFFFF.
    EXPECT_EQ(menu.EnableMenuItem(12, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(menu.EnableMenuItem(99, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(menu.CheckMenuItem(10, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(menu.GetMenuState(10, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);

    // The new item goes before command 12, inside the submenu where that was found. The order
    // becomes 10, separator, 11, 12, so 11 is at position 2; deleting 10 then leaves three items.
    ASSERT_TRUE(menu.InsertMenu(12, MF_BYCOMMAND | MF_STRING, 11, "&Save"));
    EXPECT_EQ(file->GetMenuItemID(2), 11u);
    ASSERT_TRUE(menu.DeleteMenu(10, MF_BYCOMMAND));
    EXPECT_EQ(file->GetMenuItemCount(), 3);
    EXPECT_FALSE(menu.DeleteMenu(10, MF_BYCOMMAND));
    // Disabling a top-level item by position greys the whole submenu.
    EXPECT_EQ(menu.EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    // The mask is needed because the state of a popup also carries its number of items in the high
    // byte.
    EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION) & (MF_GRAYED | MF_POPUP), MF_GRAYED | MF_POPUP);
}

// An unchecked item is drawn with nothing beside it: one that never carried
// a mark stays a plain item (a checkable one would draw an empty box),
// through CheckMenuItem and through an update handler's SetCheck alike; a
// checked one shows its mark and keeps its place for it once unchecked.
TEST(MenuTest, UncheckingAnItemThatNeverHadAMarkLeavesItPlain)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 20, "Plain");
    menu.AppendMenu(MF_STRING, 21, "Toggle");
    menu.AppendMenu(MF_STRING, 22, "By handler");
    const auto action = [&](int index) { return menu.GetQMenu()->actions().at(index); };

    EXPECT_EQ(menu.CheckMenuItem(20, MF_BYCOMMAND | MF_UNCHECKED), MF_UNCHECKED);
    EXPECT_FALSE(action(0)->isCheckable());
    EXPECT_EQ(menu.CheckMenuItem(21, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_TRUE(action(1)->isCheckable() && action(1)->isChecked());
    EXPECT_EQ(menu.CheckMenuItem(21, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_TRUE(action(1)->isCheckable());
    EXPECT_FALSE(action(1)->isChecked());

    // The update object is pointed at the third item by hand, with menu, position and command, so
    // SetCheck can be tried without a popup update.
    CCmdUI ui;
    ui.m_pMenu = &menu;
    ui.m_nIndex = 2;
    ui.m_nID = 22;
    ui.SetCheck(0);
    EXPECT_FALSE(action(2)->isCheckable());
    EXPECT_EQ(menu.GetMenuState(22, MF_BYCOMMAND) & MF_CHECKED, 0u);
    ui.SetCheck(1);
    EXPECT_EQ(menu.GetMenuState(22, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // A toolbar button's action the same way.
    QAction button;
    CCmdUI tool;
    tool.m_pAction = &button;
    tool.SetCheck(0);
    EXPECT_FALSE(button.isCheckable());
    tool.SetCheck(1);
    EXPECT_TRUE(button.isCheckable() && button.isChecked());
}

// --- Recent files ------------------------------------------------------------

TEST(RecentFileListTest, AddMovesToTopWithoutDuplicatesAndDropsTheOldest)
{
    // Room for three. After a, b and c the list is c, b, a; the upper-case A moves its entry to
    // the top and takes the new spelling, giving A, c, b. Adding e then pushes out b, and removing
    // the top leaves an empty third place.
    CRecentFileList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 3);
    list.Add("/d/a.fts");
    list.Add("/d/b.fts");
    list.Add("/d/c.fts");
    list.Add("/D/A.FTS");  // the same file in other letters
    EXPECT_EQ(list[0], "/D/A.FTS");
    EXPECT_EQ(list[1], "/d/c.fts");
    EXPECT_EQ(list[2], "/d/b.fts");
    list.Add("/d/e.fts");
    EXPECT_EQ(list[0], "/d/e.fts");
    EXPECT_EQ(list[2], "/d/c.fts");
    list.Remove(0);
    EXPECT_EQ(list[0], "/D/A.FTS");
    EXPECT_TRUE(list[2].IsEmpty());
}

TEST(RecentFileListTest, ListSurvivesWriteAndRead)
{
    TempDir dir;
    CRegistry::SetConfigFolder(dir.path().string().c_str());
    {
        CRecentFileList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);
        list.Add("/p/one.qpx");
        list.Add("/p/two.fts");
        list.WriteList();
    }
    // A second list object, made after the first is gone, so what it reads can only have come
    // through the store. Places without a stored entry read as empty.
    CRecentFileList read(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);
    read.ReadList();
    EXPECT_EQ(read[0], "/p/two.fts");
    EXPECT_EQ(read[1], "/p/one.qpx");
    EXPECT_TRUE(read[2].IsEmpty());
    CRegistry::SetConfigFolder("");
}

TEST(RecentFileListTest, MenuShowsNumberedEntriesOrTheDisabledPlaceholder)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 100, "&Open");
    menu.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
    menu.AppendMenu(MF_STRING, 101, "E&xit");
    CRecentFileList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);

    // Index 1 is the placeholder between Open and Exit. With an empty list it stays and is greyed;
    // with two files it gives way to two entries, and Exit moves from 2 to 3.
    CCmdUI ui;
    ui.m_pMenu = &menu;
    ui.m_nIndex = 1;
    ui.m_nID = ID_FILE_MRU_FILE1;
    list.UpdateMenu(&ui);
    EXPECT_EQ(menu.GetMenuItemCount(), 3);
    EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);

    list.Add("/p/b&w.fts");
    list.Add("/p/a.fts");
    list.UpdateMenu(&ui);
    ASSERT_EQ(menu.GetMenuItemCount(), 4);
    CString text;
    menu.GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_EQ(text, "&1 /p/a.fts");
    menu.GetMenuString(2, text, MF_BYPOSITION);
    // A single ampersand would mark a shortcut letter, so the one in the file name is doubled. The
    // one before the number is meant as such a mark.
    EXPECT_EQ(text, "&2 /p/b&&w.fts");
    EXPECT_EQ(menu.GetMenuItemID(3), 101u);
    // The index is left on the last entry inserted, so an update loop that goes on from there
    // comes to Exit next.
    EXPECT_EQ(ui.m_nIndex, 2u);

    // A name with a tab shows it (a tab would start the shortcut column).
    list.Add("/p/DEMO\t/DEMO\t.qpx");
    // Set back because the previous update moved it to 2, and the entries are placed from this
    // position.
    ui.m_nIndex = 1;
    list.UpdateMenu(&ui);
    menu.GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_EQ(text, "&1 /p/DEMO\\t/DEMO\\t.qpx");
}

TEST(RecentFileListTest, LongPathsAreShortenedKeepingTheFileName)
{
    struct Case {
        const char* path;
        int max;
        const char* shown;
    };
    // The second path has 34 characters. Leaving out "user" and "images" gives 26, while keeping
    // "images" would make 33, over the limit of 30. The file name in the third has 43 characters
    // and is shown whole all the same, without its folder.
    const Case cases[] = {
        {"/short/a.fts", 30, "/short/a.fts"},
        {"/home/user/images/2024/night/a.fts", 30, "/home/.../2024/night/a.fts"},
        {"/home/a-very-long-file-name-that-does-not-fit.fts", 30,
         "a-very-long-file-name-that-does-not-fit.fts"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRecentFileList::AbbreviateName(c.path, c.max), c.shown) << c.path;
    }
}

// --- Command line ----------------------------------------------------------

TEST(CommandLineTest, FirstNonSwitchArgumentIsTheFileToOpen)
{
    CWinApp app("vktest");
    // The dash marks a switch, which is passed over. A leading slash does not, since paths begin
    // with it here, and the second file is ignored.
    app.SetCommandLine(std::vector<CString>{"-nologo", "/tmp/a.fts", "/tmp/b.fts"});
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_EQ(info.m_strFileName, "/tmp/a.fts");

    CCommandLineInfo none;
    app.SetCommandLine(std::vector<CString>{});
    app.ParseCommandLine(none);
    EXPECT_EQ(none.m_nShellCommand, CCommandLineInfo::FileNew);

    // Opening a file without any template fails.
    EXPECT_FALSE(app.ProcessShellCommand(info));
    // This command does nothing and so succeeds without a template, unlike the open above.
    none.m_nShellCommand = CCommandLineInfo::FileNothing;
    EXPECT_TRUE(app.ProcessShellCommand(none));
}

}  // namespace

namespace {

// A frame whose client is a splitter with the context's view as its pane.
class CSplitFrame : public CFrameWnd {
public:
    CSplitterWnd splitter;

protected:
    // The result decides whether the frame can be made: if the splitter cannot be created,
    // LoadFrame fails too.
    BOOL OnCreateClient(CREATESTRUCT*, CCreateContext* context) override
    {
        return splitter.Create(this, 1, 2, SIZE{10, 10}, context);
    }
};

}  // namespace

TEST(SplitterTest, ThePaneLivesInsideTheSplitterAndEachWindowGoesOnce)
{
    // Views count themselves up when made and down when deleted, so 0 at the end means exactly one
    // deletion for each; a leak would leave 1 and a double deletion would give -1.
    CTestApp app;
    int views = 0;
    // A local class cannot use the function's variables directly, so the counter is handed in as a
    // pointer.
    struct CCountedView : CTestView {
        explicit CCountedView(int* n) : count(n) { ++*count; }
        ~CCountedView() override { --*count; }
        int* count;
    };
    CCreateContext context;
    context.m_newView = [&views] { return new CCountedView(&views); };

    auto* frame = new CSplitFrame;
    ASSERT_TRUE(frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context));
    CSplitterWnd& splitter = frame->splitter;
    ASSERT_EQ(views, 1);
    CWnd* pane = splitter.GetPane(0, 0);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetParent(), static_cast<CWnd*>(&splitter));
    EXPECT_EQ(pane->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
    EXPECT_EQ(frame->GetMainWindowWidget()->centralWidget(), splitter.GetWidget());
    EXPECT_TRUE(splitter.GetWidget()->isAncestorOf(pane->GetWidget()));
    // Two columns are the most the splitter may have; it starts with one, so position (0, 1) is
    // empty.
    EXPECT_EQ(splitter.GetColumnCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 1), nullptr);

    // A pane destroyed on its own leaves the splitter empty, and the frame
    // then goes without touching it.
    QPointer<QWidget> paneWidget = pane->GetWidget();
    pane->DestroyWindow();
    // Qt deletes such widgets later, from the event loop. No loop runs here, so the pending
    // deletions are carried out by hand before the checks. The QPointer turns null when its widget
    // is gone and can be tested without touching freed memory.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(views, 0);
    EXPECT_TRUE(paneWidget.isNull());
    EXPECT_EQ(splitter.GetColumnCount(), 0);
    EXPECT_EQ(splitter.GetPane(0, 0), nullptr);
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The frame going with its pane: the view once, the widgets once.
    frame = new CSplitFrame;
    // The splitter reference above belongs to the first frame, so this part goes through the new
    // frame instead.
    ASSERT_TRUE(frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context));
    ASSERT_EQ(views, 1);
    paneWidget = frame->splitter.GetPane(0, 0)->GetWidget();
    // Taken before the frame is destroyed, as the splitter is a member of the frame and cannot be
    // asked afterwards.
    QPointer<QWidget> splitterWidget = frame->splitter.GetWidget();
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(views, 0);
    EXPECT_TRUE(paneWidget.isNull());
    EXPECT_TRUE(splitterWidget.isNull());

    // Without a view to make there is no splitter.
    CCreateContext empty;
    auto* bare = new CSplitFrame;
    EXPECT_FALSE(bare->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &empty));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
