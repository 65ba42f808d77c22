// The program driven as a user drives it, to its end: the demo project of
// make_demo_project opened, a step run from the search menu, the program
// left through ファイル > アプリケーションの終了 with a click on the menu bar
// and a key or a click in the open popup. The menu's own event handler
// is still running when the frame closes, so nothing of the menu may be
// destroyed then.
#include "CDialog.h"
#include "CMainFrame.h"
#include "CRegistry.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "TempDir.h"
#include "UserInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using user_input::DestroyedInsideEventWatch;
using user_input::FindItem;
using user_input::OpenMenuBarPopup;

namespace {

// Posted messages and Qt's pending events, as the event loop would run
// them between two inputs of the user.
void LetTheLoopRun()
{
    for (int i = 0; i < 3; ++i) {
        DispatchPostedMessages();
        QCoreApplication::processEvents();
    }
}

class QuitFromMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(config_.path().string().c_str());
        project_ = MakeDemoProject();
        app_ = std::make_unique<CVrkappApp>();
        app_->LoadStdProfileSettings(10);
        app_->AddImageTemplate();
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        app_->SetMainWnd(frame_);
        hwnd_ = frame_->GetSafeHwnd();
        frame_->ShowWindow(SW_SHOW);
        LetTheLoopRun();
    }
    void TearDown() override
    {
        if (CWnd::FromHandle(hwnd_)) {
            frame_->DestroyWindow();
        }
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CRegistry::SetConfigFolder("");
    }

    // The demo project, made by the tool a user runs (its search settings
    // go to this test's settings folder).
    std::string MakeDemoProject()
    {
        const std::string command = "XDG_CONFIG_HOME='" + config_.path().string() + "' '" MAKE_DEMO_PROJECT "' '" +
                                    root_.path().string() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return (root_.path() / "Search" / "DEMO" / "DEMO.qpx").string();
    }

    // Chooses ファイル > アプリケーションの終了 by a key or a click in the
    // open popup; every answer of a question is Yes. The names of the
    // widgets that were destroyed inside that event.
    std::vector<std::string> QuitThroughTheFileMenu(bool byKey)
    {
        QMenu* file = OpenMenuBarPopup(frame_, QStringLiteral("ﾌｧｲﾙ(F)"));
        EXPECT_NE(file, nullptr) << "the file menu opens";
        if (!file) {
            return {};
        }
        QAction* exit = FindItem(file, QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(X)"));
        EXPECT_NE(exit, nullptr);
        DestroyedInsideEventWatch watch;
        watch.Watch(file, "the file menu");
        watch.Watch(frame_->GetMenu()->GetMenuBar(), "the menu bar");
        watch.Watch(frame_->GetWidget(), "the frame's window");
        CScopedMessageBoxAnswer yes(IDYES);
        if (byKey) {
            watch.Deliver([&] { QTest::keyClick(file, Qt::Key_X); });
        } else if (exit) {
            const QPoint at = file->actionGeometry(exit).center();
            watch.Deliver([&] { QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, at); });
        }
        return watch.DestroyedInside();
    }

    TempDir config_;
    TempDir root_;
    std::string project_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_F(QuitFromMenuTest, DemoProjectPositionAdjustThenExitFromTheFileMenu)
{
    ASSERT_TRUE(app_->OpenSearchFile(project_.c_str()));
    LetTheLoopRun();

    // 探索 > 位置合わせ, with its access key in the open popup.
    QMenu* search = OpenMenuBarPopup(frame_, QStringLiteral("探索(P)"));
    ASSERT_NE(search, nullptr);
    QTest::keyClick(search, Qt::Key_P);
    LetTheLoopRun();
    CDialog* dialog = frame_->GetStepDialog(1);
    ASSERT_TRUE(dialog && dialog->GetSafeHwnd()) << "the position-adjust dialog is open";
    ASSERT_NE(frame_->GetStepDocument(), nullptr);

    // 実行: the project's reference star is marked on the step image.
    {
        CScopedMessageBoxAnswer ok(IDOK);
        QTest::mouseClick(dialog->GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
        LetTheLoopRun();
        ASSERT_EQ(ok.Count(), 1);
        EXPECT_NE(ok.Last().text.find("位置合わせの処理が終了しました。"), std::string::npos) << ok.Last().text;
    }
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bPositionAdjust, 1);
    EXPECT_EQ(dialog->GetSafeHwnd(), nullptr) << "the dialog goes with its step image";

    const std::vector<std::string> destroyedInside = QuitThroughTheFileMenu(true);
    EXPECT_EQ(CWnd::FromHandle(hwnd_), nullptr) << "the program ended";
    EXPECT_TRUE(destroyedInside.empty()) << destroyedInside.front() << " went inside its own event";
    LetTheLoopRun();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(QuitFromMenuTest, ExitByAClickOnTheItem)
{
    ASSERT_TRUE(app_->OpenSearchFile(project_.c_str()));
    LetTheLoopRun();
    const std::vector<std::string> destroyedInside = QuitThroughTheFileMenu(false);
    EXPECT_EQ(CWnd::FromHandle(hwnd_), nullptr) << "the program ended";
    EXPECT_TRUE(destroyedInside.empty()) << destroyedInside.front() << " went inside its own event";
}

TEST_F(QuitFromMenuTest, ExitByItsKeyWithAnImageOpen)
{
    // An image window gives the frame the image window's menu.
    const std::string image = (root_.path() / "Search" / "DEMO" / "Image" / "img01.fts").string();
    frame_->SendMessage(UM_OPEN_IMAGE, reinterpret_cast<WPARAM>(image.c_str()), 0);
    LetTheLoopRun();
    ASSERT_EQ(app_->CountDocuments(), 1);
    const std::vector<std::string> destroyedInside = QuitThroughTheFileMenu(true);
    EXPECT_EQ(CWnd::FromHandle(hwnd_), nullptr) << "the program ended";
    EXPECT_EQ(app_->CountDocuments(), 0);
    EXPECT_TRUE(destroyedInside.empty()) << destroyedInside.front() << " went inside its own event";
}

}  // namespace
