// The position-adjust and sky-level dialogs on the demo project, driven
// from the search menu as a user does: each one is opened, its step run or
// the dialog closed with its button or the window's close box, and then
// the dialog and its step image are gone, the menus are unlocked, the view
// tool is back and the star-chart command is offered again.
#include "CCmdUI.h"
#include "CDialog.h"
#include "CDocument.h"
#include "CStatusBar.h"
#include "CView.h"
#include "CScopedDialogAnswer.h"
#include "CZelFile.h"
#include "DemoProgram.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "QtTestApp.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using user_input::FindItem;
using user_input::LetTheLoopRun;
using user_input::OpenMenuBarPopup;

namespace {

enum class Close { Run, Button, CloseBox };

class StepDialogCloseTest : public DemoProgramTest {
protected:
    void SetUp() override
    {
        DemoProgramTest::SetUp();
        // The project counts as measured, so that the star chart can be
        // started from it (the search menu's star-chart command).
        ASSERT_TRUE(WritePrivateProfileString("Astrometry", "Astrometry", "yes", project_.c_str()));
        ASSERT_TRUE(OpenDemoProject());
    }

    // Whether the user can choose the item: its menu-bar title opens and
    // the item is enabled there (the popup is closed again).
    bool UserCanChoose(const QString& title, const QString& item)
    {
        QMenu* popup = OpenMenuBarPopup(frame_, title);
        if (!popup) {
            return false;
        }
        const QAction* action = FindItem(popup, item);
        const bool enabled = action && action->isEnabled();
        QTest::keyClick(popup, Qt::Key_Escape);
        LetTheLoopRun();
        return enabled;
    }
    bool StarChartOffered() { return UserCanChoose(QStringLiteral("探索(P)"), QStringLiteral("星図表示(C)")); }

    // Opens the step's dialog from the search menu (its access key), checks
    // what holds while it is open, ends it the given way and checks that
    // everything is back.
    void OpenAndEnd(Qt::Key menuKey, int bit, int viewTool, Close how)
    {
        SCOPED_TRACE(bit == 1 ? "position adjust" : "sky level");
        const int toolBefore = frame_->m_nViewTool;
        ASSERT_TRUE(ChooseByKey(QStringLiteral("探索(P)"), menuKey));
        CDialog* dialog = frame_->GetStepDialog(bit);
        ASSERT_TRUE(dialog && dialog->GetSafeHwnd()) << "the dialog is open";
        ASSERT_TRUE(dialog->IsWindowVisible());
        ASSERT_NE(frame_->GetStepDocument(), nullptr) << "with the project's first image";
        EXPECT_EQ(app_->CountDocuments(), 1);
        EXPECT_EQ(frame_->m_nViewTool, viewTool);
        EXPECT_FALSE(StarChartOffered()) << "no star chart while a step dialog is open";
        // The mouse over the step image: the status bar names its tool.
        CView* view = frame_->GetStepDocument()->GetViewObjects().front();
        const QPoint centre = view->GetWidget()->rect().center();
        QTest::mouseMove(view->GetWidget(), centre - QPoint(5, 5));
        QTest::mouseMove(view->GetWidget(), centre);
        LetTheLoopRun();
        const std::string toolText = frame_->GetStatusBar().GetPaneText(0).str();
        EXPECT_NE(toolText, "レディ");

        CScopedMessageBoxAnswer ok(IDOK);
        switch (how) {
        case Close::Run:
            QTest::mouseClick(dialog->GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
            break;
        case Close::Button:
            QTest::mouseClick(dialog->GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton);
            break;
        case Close::CloseBox:
            // What the window's close box (or Alt+F4) sends to the window.
            dialog->GetWidget()->close();
            break;
        }
        LetTheLoopRun();
        if (how == Close::Run) {
            ASSERT_EQ(ok.Count(), 1) << "the step reports its end";
            EXPECT_EQ(ok.Last().type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION)) << ok.Last().text;
        } else {
            EXPECT_EQ(ok.Count(), 0);
        }
        EXPECT_EQ(dialog->GetSafeHwnd(), nullptr) << "the dialog is gone";
        EXPECT_EQ(frame_->GetStepDocument(), nullptr);
        EXPECT_EQ(app_->CountDocuments(), 0) << "the step image closed without a question";
        EXPECT_EQ(frame_->m_nViewTool, toolBefore);
        EXPECT_FALSE(frame_->IsStepRunning()) << "the main window is unlocked";
        EXPECT_EQ(frame_->GetStatusBar().GetPaneText(0).str(), "レディ") << "\"" << toolText << "\" stayed";
        EXPECT_TRUE(StarChartOffered());
    }
};

TEST_F(StepDialogCloseTest, PositionAdjustAndSkyLevelRunAndCloseTheirDialogs)
{
    OpenAndEnd(Qt::Key_P, 1, 8, Close::Run);
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bPositionAdjust, 1);
    // The sky level is offered now; the demo project holds its rectangle.
    OpenAndEnd(Qt::Key_L, 2, 0, Close::Run);
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bSkyAdjust, 1);
}

TEST_F(StepDialogCloseTest, TheCloseButtonAndTheCloseBoxEndEitherDialog)
{
    OpenAndEnd(Qt::Key_P, 1, 8, Close::Button);
    OpenAndEnd(Qt::Key_P, 1, 8, Close::CloseBox);
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bPositionAdjust, 0) << "nothing ran";
    OpenAndEnd(Qt::Key_P, 1, 8, Close::Run);
    OpenAndEnd(Qt::Key_L, 2, 0, Close::Button);
    OpenAndEnd(Qt::Key_L, 2, 0, Close::CloseBox);
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bSkyAdjust, 0);
}

// The main window's close box while a step dialog waits: the dialog goes
// with its step image, then the program asks about the project and ends,
// instead of staying without a word.
TEST_F(StepDialogCloseTest, TheMainWindowsCloseBoxEndsAWaitingStepDialogAndThenTheProgram)
{
    for (Qt::Key key : {Qt::Key_P, Qt::Key_L}) {
        if (key == Qt::Key_L) {
            ASSERT_TRUE(WritePrivateProfileString("PositionAdjust", "PositionAdjust", "yes", project_.c_str()));
            frame_->GetZelFile().m_Param.m_bPositionAdjust = 1;
        }
        ASSERT_TRUE(ChooseByKey(QStringLiteral("探索(P)"), key));
        CDialog* dialog = frame_->GetStepDialog(key == Qt::Key_P ? 1 : 2);
        ASSERT_TRUE(dialog && dialog->GetSafeHwnd());
        if (key == Qt::Key_P) {
            // Asked whether to close the project, No: the program stays,
            // the dialog has gone all the same.
            CScopedMessageBoxAnswer no(IDNO);
            frame_->GetWidget()->close();
            LetTheLoopRun();
            ASSERT_EQ(no.Count(), 1);
            EXPECT_NE(no.Last().text.find("を閉じますか"), std::string::npos) << no.Last().text;
            EXPECT_EQ(CWnd::FromHandle(hwnd_), frame_);
            EXPECT_EQ(dialog->GetSafeHwnd(), nullptr);
            EXPECT_EQ(frame_->GetStepDocument(), nullptr);
            EXPECT_FALSE(frame_->IsStepRunning());
            EXPECT_TRUE(StarChartOffered());
            continue;
        }
        CScopedMessageBoxAnswer yes(IDYES);
        frame_->GetWidget()->close();
        LetTheLoopRun();
        EXPECT_EQ(yes.Count(), 1);
        EXPECT_EQ(CWnd::FromHandle(hwnd_), nullptr) << "the program ended";
    }
}

TEST_F(StepDialogCloseTest, TheStarChartIsNotOfferedWhileTheWizardRuns)
{
    const auto offered = [this] {
        CCmdUI ui;
        ui.m_nID = ID_SEARCH_STARCHART;
        frame_->OnCmdMsg(ID_SEARCH_STARCHART, CN_UPDATE_COMMAND_UI, &ui);
        return ui.m_bEnabled != FALSE;
    };
    ASSERT_TRUE(offered());
    int pages = 0;
    bool offeredOnAPage = false;
    {
        // The wizard's first page answered with Cancel.
        CScopedDialogAnswer cancel([&](CDialog&) {
            ++pages;
            offeredOnAPage = offeredOnAPage || offered();
            return IDCANCEL;
        });
        ASSERT_TRUE(ChooseByKey(QStringLiteral("探索(P)"), Qt::Key_W));
    }
    EXPECT_EQ(pages, 1);
    EXPECT_FALSE(offeredOnAPage);
    EXPECT_TRUE(offered()) << "offered again once the wizard has ended";
}

}  // namespace
