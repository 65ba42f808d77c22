// The program driven as a user drives it, to its end: the demo project of
// make_demo_project opened, a step run from the search menu, the program
// left through ファイル > アプリケーションの終了 with a click on the menu bar
// and a key or a click in the open popup. The menu's own event handler
// is still running when the frame closes, so nothing of the menu may be
// destroyed then.
#include "CDialog.h"
#include "CZelFile.h"
#include "DemoProgram.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "QtTestApp.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using user_input::DestroyedInsideEventWatch;
using user_input::FindItem;
using user_input::LetTheLoopRun;
using user_input::OpenMenuBarPopup;

namespace {

class QuitFromMenuTest : public DemoProgramTest {
protected:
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
};

TEST_F(QuitFromMenuTest, DemoProjectPositionAdjustThenExitFromTheFileMenu)
{
    ASSERT_TRUE(OpenDemoProject());
    // 探索 > 位置合わせ, with its access key in the open popup.
    ASSERT_TRUE(ChooseByKey(QStringLiteral("探索(P)"), Qt::Key_P));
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
    ASSERT_TRUE(OpenDemoProject());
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
