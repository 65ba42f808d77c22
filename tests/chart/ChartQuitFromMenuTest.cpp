// vrkmap driven as a user drives it, to its end: a project opened with its
// chart drawn by the program's own engine, then the program left through
// ファイル > アプリケーションの終了 with a click on the menu bar and a key or
// a click in the open popup. The popup's own event handler is still running
// when the frame closes, so nothing of the menu may be destroyed then.
#include "CChartApp.h"
#include "CMainFrame.h"
#include "CRegistry.h"
#include "CTarrowDoc.h"
#include "ChartTestProject.h"
#include "ChartUserFolders.h"
#include "MessageBox.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "UserInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using user_input::DestroyedInsideEventWatch;
using user_input::FindItem;
using user_input::LetTheLoopRun;
using user_input::OpenMenuBarPopup;

namespace {

class ChartQuitFromMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The element files the updater would have installed.
        charttest::InstallElementFiles(charttest::ChartDataFolder(folders_.data));
    }
    void TearDown() override
    {
        if (CMainFrame* frame = GetChartMainFrame()) {
            frame->DestroyWindow();
        }
        LetTheLoopRun();
        // As the program ends: the event loop's clean-up deletes the
        // widgets that went, then the application object goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The program's window on a finished project, shown.
    CMainFrame* Start()
    {
        project_.WriteObservations();
        app_ = std::make_unique<CChartApp>();
        EXPECT_TRUE(app_->OpenStartDocument(project_.Path().c_str()));
        CMainFrame* frame = GetChartMainFrame();
        if (frame) {
            frame->ShowWindow(SW_SHOW);
        }
        LetTheLoopRun();
        return frame;
    }

    // Chooses ファイル > アプリケーションの終了 by its key or a click; the names
    // of the widgets destroyed inside that event.
    std::vector<std::string> QuitThroughTheFileMenu(CMainFrame* frame, bool byKey)
    {
        QMenu* file = OpenMenuBarPopup(frame, QStringLiteral("ﾌｧｲﾙ(F)"));
        EXPECT_NE(file, nullptr) << "the file menu opens";
        QAction* exit = FindItem(file, QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(X)"));
        EXPECT_NE(exit, nullptr);
        if (!file || !exit) {
            return {};
        }
        DestroyedInsideEventWatch watch;
        watch.Watch(file, "the file menu");
        watch.Watch(frame->GetMenu()->GetMenuBar(), "the menu bar");
        watch.Watch(frame->GetWidget(), "the frame's window");
        if (byKey) {
            watch.Deliver([&] { QTest::keyClick(file, Qt::Key_X); });
        } else {
            const QPoint at = file->actionGeometry(exit).center();
            watch.Deliver([&] { QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, at); });
        }
        return watch.DestroyedInside();
    }

    charttest::UserFolders folders_;
    TempDir work_;
    charttest::Project project_{work_};
    std::unique_ptr<CChartApp> app_;
};

TEST_F(ChartQuitFromMenuTest, ExitByItsKeyAfterTheChartWasDrawn)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->GetChartDocument()->IsOpened());
    const HWND hwnd = frame->GetSafeHwnd();
    const std::vector<std::string> destroyedInside = QuitThroughTheFileMenu(frame, true);
    EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr) << "the program ended";
    EXPECT_EQ(GetChartMainFrame(), nullptr);
    EXPECT_TRUE(destroyedInside.empty()) << destroyedInside.front() << " went inside its own event";
    EXPECT_EQ(boxes.Count(), 0) << boxes.Last().text;
}

TEST_F(ChartQuitFromMenuTest, ExitByAClickOnTheItem)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    const HWND hwnd = frame->GetSafeHwnd();
    const std::vector<std::string> destroyedInside = QuitThroughTheFileMenu(frame, false);
    EXPECT_EQ(CWnd::FromHandle(hwnd), nullptr) << "the program ended";
    EXPECT_TRUE(destroyedInside.empty()) << destroyedInside.front() << " went inside its own event";
}

}  // namespace
