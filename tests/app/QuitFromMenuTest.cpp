// The program driven as a user drives it, to its end: the demo project of
// make_demo_project opened through ファイル > 探索を開く and its file
// dialog, a step run from the search menu, the program left through
// ファイル > アプリケーションの終了 with a click on the menu bar and a key or
// a click in the open popup. Every dialog and question runs its own loop
// and is answered in its window (ScreenUser.h). The menu's own event
// handler is still running when the frame closes, so nothing of the menu
// may be destroyed then.
#include "CDialog.h"
#include "CZelFile.h"
#include "DemoProgram.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "ScreenUser.h"

#include <QMessageBox>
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
        // Yes to the question whether to close the open project, a click
        // on its button.
        ScreenUser user;
        if (!frame_->GetZelFile().GetOpenFileName().IsEmpty()) {
            user.Message([this](QMessageBox& box) {
                closeQuestion_ = box.text().toStdString();
                QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
            });
        }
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
        if (byKey) {
            watch.Deliver([&] { QTest::keyClick(file, Qt::Key_X); });
        } else if (exit) {
            const QPoint at = file->actionGeometry(exit).center();
            watch.Deliver([&] { QTest::mouseClick(file, Qt::LeftButton, Qt::NoModifier, at); });
        }
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
        return watch.DestroyedInside();
    }

    std::string closeQuestion_;
};

TEST_F(QuitFromMenuTest, DemoProjectOpenedFromTheFileMenuPositionAdjustThenExit)
{
    ASSERT_TRUE(OpenDemoProjectFromTheFileMenu());
    // The file dialog showed the folder's files and folders whole, a
    // folder's type in Japanese.
    EXPECT_EQ(fileRowCut_, std::vector<std::string>{});
    ASSERT_EQ(fileRows_.size(), 2u);
    for (const std::vector<std::string>& row : fileRows_) {
        ASSERT_EQ(row.size(), 4u);
        if (row[0] == "Image") {
            EXPECT_EQ(row[2], "フォルダー");
        }
    }
    // 探索 > 位置合わせ, with its access key in the open popup.
    ASSERT_TRUE(ChooseByKey(QStringLiteral("探索(P)"), Qt::Key_P));
    CDialog* dialog = frame_->GetStepDialog(1);
    ASSERT_TRUE(dialog && dialog->GetSafeHwnd()) << "the position-adjust dialog is open";
    ASSERT_NE(frame_->GetStepDocument(), nullptr);

    // 実行: the project's reference star is marked on the step image; the
    // step's report is read and closed with its button.
    {
        ScreenUser user;
        std::string report;
        user.Message([&](QMessageBox& box) {
            report = box.text().toStdString();
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
        LetTheLoopRun();
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
        EXPECT_NE(report.find("位置合わせの処理が終了しました。"), std::string::npos) << report;
    }
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bPositionAdjust, 1);
    EXPECT_EQ(dialog->GetSafeHwnd(), nullptr) << "the dialog goes with its step image";

    const std::vector<std::string> destroyedInside = QuitThroughTheFileMenu(true);
    EXPECT_EQ(CWnd::FromHandle(hwnd_), nullptr) << "the program ended";
    EXPECT_EQ(closeQuestion_, "探索IDファイル DEMO.qpx を閉じますか？");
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
