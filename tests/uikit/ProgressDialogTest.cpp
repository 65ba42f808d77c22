#include "CDlgProgress.h"
#include "CProgressCtrl.h"
#include "CQtEventHooks.h"
#include "DcmResource.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "QtTestApp.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr UINT UM_MAIN_PROGRESS = WM_USER + 112;

class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTickCountSource([this] { return now; });
    }
    void TearDown() override { SetTickCountSource(nullptr); }

    static CString Item(const CWnd& wnd, int id)
    {
        CString text;
        wnd.GetDlgItemText(id, text);
        return text;
    }
    static int Bar(const CDlgProgress& dlg, int id)
    {
        return static_cast<CProgressCtrl*>(dlg.GetDlgItem(id))->GetPos();
    }
    static CRect ItemRect(const CWnd& wnd, int id)
    {
        CRect r;
        wnd.GetDlgItem(id)->GetWindowRect(&r);
        wnd.ScreenToClient(&r);
        return r;
    }
    static bool Shown(const CWnd& wnd, int id) { return (wnd.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    static void ClickAbort(CDlgProgress& dlg)
    {
        static_cast<QAbstractButton*>(dlg.GetDlgItem(IDCANCEL)->GetWidget())->click();
    }

    DWORD now = 0xFFFF0000u;  // the clock wraps during the tests
    CRecordingWindow mainWindow;
    CScopedMainWindow scopedMain{mainWindow.GetSafeHwnd()};
};

TEST_F(ProgressDialogTest, RemainingTimeFollowsTheCurrentBarWithoutTheOverallBar)
{
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(0, nullptr, IDD_PROGRESS));
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り時間 ----");

    struct Case {
        DWORD elapsed;  // ms since position 0
        int percent;
        const char* text;
    };
    const Case cases[] = {
        {1000, 50, "残り時間 ----"},
        {3000, 50, "残り時間 ----"},
        {10000, 2, "残り時間 ----"},
        {3001, 50, "残り30秒未満"},
        {10000, 50, "残り30秒未満"},
        {30000, 50, "残り30秒未満"},
        {31000, 50, "残り1分未満"},
        {60000, 50, "残り1分未満"},
        {61000, 50, "残り1分"},
        {89000, 50, "残り1分"},
        {90000, 50, "残り2分"},
        {10000, 3, "残り5分"},
        {3600000, 50, "残り60分"},
        {3601000, 50, "残り1時間0分"},
        {600000, 10, "残り1時間30分"},
        {35999000, 50, "残り9時間59分"},
        {36000000, 50, "残り10時間以上"},
        {4000, 100, "残り30秒未満"},
        {3000000000u, 50, "残り10時間以上"},  // longer than an int of milliseconds
    };
    for (const Case& c : cases) {
        dlg.SetProgressPos(0, 0);  // restarts the clock
        EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り時間 ----");
        now += c.elapsed;
        dlg.SetProgressPos(0, c.percent);
        EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), c.text) << c.elapsed << " ms, " << c.percent << " %";
        EXPECT_EQ(Bar(dlg, IDC_PROGRESS_CURRENT), c.percent);
    }
}

TEST_F(ProgressDialogTest, RemainingTimeFollowsTheOverallBarWhenItIsShown)
{
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    dlg.SetProgressPos(1, 0);
    now += 10000;
    dlg.SetProgressPos(0, 50);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_CURRENT), 50);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り時間 ----");
    dlg.SetProgressPos(1, 50);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_OVERALL), 50);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り30秒未満");
    // Other bar numbers do nothing.
    dlg.SetProgressPos(2, 70);
    dlg.SetProgressPos(-1, 70);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_CURRENT), 50);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_OVERALL), 50);

    // Without the overall bar, positions of bar 1 are ignored.
    CDlgProgress plain;
    ASSERT_TRUE(plain.Create(0, nullptr, IDD_PROGRESS));
    now += 10000;
    plain.SetProgressPos(1, 50);
    EXPECT_EQ(Bar(plain, IDC_PROGRESS_OVERALL), 0);
    EXPECT_EQ(Item(plain, IDC_PROGRESS_REMAINING), "残り時間 ----");
}

TEST_F(ProgressDialogTest, SamePositionTwiceDoesNotRefreshTheRemainingTime)
{
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(0, nullptr, IDD_PROGRESS));
    dlg.SetProgressPos(0, 0);
    now += 10000;
    dlg.SetProgressPos(0, 50);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り30秒未満");
    now += 90000;  // 100 s at 50 %: a refresh would say 2 minutes
    dlg.SetProgressPos(0, 50);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り30秒未満");
    dlg.SetProgressPos(0, 51);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り2分");
}

TEST_F(ProgressDialogTest, PositionsOutsideThePercentRangeAreHeldToIt)
{
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(0, nullptr, IDD_PROGRESS));
    dlg.SetProgressPos(0, 0);
    now += 600000;
    dlg.SetProgressPos(0, 10);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り1時間30分");
    now += 100000;
    dlg.SetProgressPos(0, 150);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_CURRENT), 100);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り30秒未満");
    // Below the range is position 0: the clock starts again.
    now += 100000;
    dlg.SetProgressPos(0, -5);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_CURRENT), 0);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り時間 ----");
    now += 10000;
    dlg.SetProgressPos(0, 50);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), "残り30秒未満");
}

TEST_F(ProgressDialogTest, ConfirmedAbortCancelsAndLaterPositionsAreIgnored)
{
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(6, nullptr, IDD_PROGRESS));
    dlg.SetProgressPos(1, 0);
    {
        CScopedMessageBoxAnswer answer(IDNO);
        ClickAbort(dlg);
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_EQ(answer.Last().text, "処理を中断しますか？");
        EXPECT_EQ(answer.Last().type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(answer.Last().owner, dlg.GetSafeHwnd());
    }
    EXPECT_EQ(dlg.IsCanceled(), 0);
    EXPECT_TRUE(dlg.IsWindowEnabled());
    now += 10000;
    dlg.SetProgressPos(1, 40);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_OVERALL), 40);

    CScopedMessageBoxAnswer answer(IDYES);
    ClickAbort(dlg);
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(dlg.IsCanceled(), 1);
    EXPECT_FALSE(dlg.IsWindowEnabled());
    EXPECT_TRUE(dlg.IsWindowVisible());  // the task decides when it ends
    const CString remaining = Item(dlg, IDC_PROGRESS_REMAINING);
    now += 60000;
    dlg.SetProgressPos(1, 90);
    dlg.SetProgressPos(0, 90);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_OVERALL), 40);
    EXPECT_EQ(Bar(dlg, IDC_PROGRESS_CURRENT), 0);
    EXPECT_EQ(Item(dlg, IDC_PROGRESS_REMAINING), remaining);
    // No second question once cancelled.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.GetWidget(), &escape);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(answer.Count(), 1);
}

TEST_F(ProgressDialogTest, KeysAskBeforeAbortingAndEnterDoesNotEndTheDialog)
{
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(6, nullptr, IDD_PROGRESS));
    CScopedMessageBoxAnswer answer(IDNO);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.GetWidget(), &enter);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(answer.Count(), 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.GetWidget(), &escape);
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(dlg.IsCanceled(), 0);
    EXPECT_TRUE(dlg.IsWindowVisible());
}

TEST_F(ProgressDialogTest, HiddenPartsCloseUpForEveryStyle)
{
    // Style 7 shows everything where the template puts it.
    CDlgProgress full;
    ASSERT_TRUE(full.Create(7, nullptr, IDD_PROGRESS));
    CRect fullClient;
    full.GetClientRect(&fullClient);
    const int dx = ItemRect(full, IDC_PROGRESS_MESSAGE).left - ItemRect(full, IDC_PROGRESS_DRAWING).left;
    const int overallRow =
        ItemRect(full, IDC_PROGRESS_CURRENT_TITLE).top - ItemRect(full, IDC_PROGRESS_OVERALL_TITLE).top;
    const int fileRow = ItemRect(full, IDC_PROGRESS_FILE_NAME).top - ItemRect(full, IDC_PROGRESS_CURRENT_TITLE).top;
    const CRect fullAbort = ItemRect(full, IDCANCEL);
    const int abortBelowLastRow = fullAbort.top - ItemRect(full, IDC_PROGRESS_FILE_NAME).top;
    ASSERT_GT(dx, 0);
    ASSERT_GT(overallRow, 0);
    ASSERT_GT(fileRow, 0);

    const int lines[] = {IDC_PROGRESS_DRAWING,       IDC_PROGRESS_MESSAGE,       IDC_PROGRESS_REMAINING,
                         IDC_PROGRESS_OVERALL_TITLE, IDC_PROGRESS_OVERALL,       IDC_PROGRESS_CURRENT_TITLE,
                         IDC_PROGRESS_CURRENT,       IDC_PROGRESS_FILE_NAME};
    for (UINT style = 0; style < 8; ++style) {
        SCOPED_TRACE(style);
        CDlgProgress dlg;
        ASSERT_TRUE(dlg.Create(style, nullptr, IDD_PROGRESS));
        const bool drawing = style & 1;
        const bool fileName = style & 2;
        const bool overall = style & 4;
        EXPECT_EQ(Shown(dlg, IDC_PROGRESS_DRAWING), drawing);
        EXPECT_EQ(Shown(dlg, IDC_PROGRESS_FILE_NAME), fileName);
        EXPECT_EQ(Shown(dlg, IDC_PROGRESS_OVERALL_TITLE), overall);
        EXPECT_EQ(Shown(dlg, IDC_PROGRESS_OVERALL), overall);
        EXPECT_TRUE(Shown(dlg, IDC_PROGRESS_MESSAGE));
        EXPECT_TRUE(Shown(dlg, IDC_PROGRESS_CURRENT));

        CRect client;
        dlg.GetClientRect(&client);
        if (drawing) {
            // With the drawing area kept nothing moves: the hidden lines
            // leave their rows empty.
            EXPECT_EQ(client.Size(), fullClient.Size());
            for (int id : lines) {
                EXPECT_EQ(ItemRect(dlg, id), ItemRect(full, id)) << id;
            }
            EXPECT_EQ(ItemRect(dlg, IDCANCEL), fullAbort);
            continue;
        }
        EXPECT_EQ(client.Width(), fullClient.Width() - dx);
        EXPECT_EQ(client.Height(), fullClient.Height() - (overall ? 0 : overallRow) - (fileName ? 0 : fileRow));

        // The lines start where the drawing area started when it is gone.
        EXPECT_EQ(ItemRect(dlg, IDC_PROGRESS_MESSAGE).left, ItemRect(full, IDC_PROGRESS_DRAWING).left);

        // The abort button keeps its margins and sits right under the last
        // visible line, clear of every visible control.
        const CRect abort = ItemRect(dlg, IDCANCEL);
        EXPECT_EQ(abort.Size(), fullAbort.Size());
        EXPECT_EQ(client.right - abort.right, fullClient.right - fullAbort.right);
        EXPECT_EQ(client.bottom - abort.bottom, fullClient.bottom - fullAbort.bottom);
        const int lastRowTop = ItemRect(dlg, fileName ? IDC_PROGRESS_FILE_NAME : IDC_PROGRESS_CURRENT_TITLE).top;
        EXPECT_EQ(abort.top - lastRowTop, abortBelowLastRow);
        int lowestBottom = 0;
        for (int id : lines) {
            if (Shown(dlg, id)) {
                const CRect r = ItemRect(dlg, id);
                EXPECT_TRUE(client.left <= r.left && r.right <= client.right) << id;
                if (r.right > abort.left) {
                    lowestBottom = std::max(lowestBottom, r.bottom);
                }
            }
        }
        EXPECT_GE(abort.top, lowestBottom);
        EXPECT_LT(abort.top - lowestBottom, fileRow);
    }
}

TEST_F(ProgressDialogTest, ChildPageLiesCentredInItsParentAndClosesUpToo)
{
    CWnd page;
    ASSERT_TRUE(page.Create(nullptr, "wizard", WS_POPUP | WS_VISIBLE | WS_CAPTION, CRect(50, 40, 650, 500), nullptr, 0));
    CDlgProgress full(IDD_PROGRESS_PAGE, &page);
    ASSERT_TRUE(full.Create(7, &page, IDD_PROGRESS_PAGE));
    CRect fullRect;
    full.GetWindowRect(&fullRect);
    const int dx = ItemRect(full, IDC_PROGRESS_MESSAGE).left - ItemRect(full, IDC_PROGRESS_DRAWING).left;
    full.DestroyWindow();

    CDlgProgress dlg(IDD_PROGRESS_PAGE, &page);
    ASSERT_TRUE(dlg.Create(6, &page, IDD_PROGRESS_PAGE));
    EXPECT_FALSE(dlg.GetWidget()->isWindow());
    EXPECT_EQ(dlg.GetWidget()->parentWidget(), page.GetWidget());
    CRect r;
    dlg.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), fullRect.Width() - dx);
    EXPECT_EQ(r.Height(), fullRect.Height());
    page.ScreenToClient(&r);
    CRect client;
    page.GetClientRect(&client);
    EXPECT_LE(std::abs(r.CenterPoint().x - client.CenterPoint().x), 1);
    EXPECT_LE(std::abs(r.CenterPoint().y - client.CenterPoint().y), 1);
}

TEST_F(ProgressDialogTest, PopupIsCentredOverItsParent)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, "frame", WS_POPUP | WS_VISIBLE | WS_CAPTION, CRect(100, 60, 700, 540), nullptr, 0));
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(6, &parent, IDD_PROGRESS));
    CRect parentRect;
    CRect r;
    parent.GetWindowRect(&parentRect);
    dlg.GetWindowRect(&r);
    EXPECT_LE(std::abs(r.CenterPoint().x - parentRect.CenterPoint().x), 1);
    EXPECT_LE(std::abs(r.CenterPoint().y - parentRect.CenterPoint().y), 1);
    CString caption;
    dlg.GetWindowText(caption);
    EXPECT_EQ(caption, "処理中");
}

TEST_F(ProgressDialogTest, TextsGoWhereTheStyleShowsThem)
{
    struct Case {
        UINT style;
        bool fileName;
        bool overallTitle;
    };
    const Case cases[] = {{0, false, false}, {2, true, false}, {4, false, true}, {6, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CDlgProgress dlg;
        ASSERT_TRUE(dlg.Create(c.style, nullptr, IDD_PROGRESS));
        const CString fileBefore = Item(dlg, IDC_PROGRESS_FILE_NAME);
        const CString overallBefore = Item(dlg, IDC_PROGRESS_OVERALL_TITLE);
        dlg.SetTitle("マスクパターン");
        dlg.SetMessage("画像を読み込み中です (2/5)");
        dlg.SetFileName("/data/Search/T001/Image/a.fts");
        dlg.SetProgressTitle(0, "画像：");
        dlg.SetProgressTitle(1, "全体：");
        dlg.SetProgressTitle(2, "x");
        CString caption;
        dlg.GetWindowText(caption);
        EXPECT_EQ(caption, "マスクパターン");
        EXPECT_EQ(Item(dlg, IDC_PROGRESS_MESSAGE), "画像を読み込み中です (2/5)");
        EXPECT_EQ(Item(dlg, IDC_PROGRESS_CURRENT_TITLE), "画像：");
        EXPECT_EQ(Item(dlg, IDC_PROGRESS_FILE_NAME), c.fileName ? CString("/data/Search/T001/Image/a.fts") : fileBefore);
        EXPECT_EQ(Item(dlg, IDC_PROGRESS_OVERALL_TITLE), c.overallTitle ? CString("全体：") : overallBefore);
    }
}

TEST_F(ProgressDialogTest, AttachesToTheMainWindowWhileItsWindowExists)
{
    auto progressMessages = [this] {
        std::vector<CRecordingWindow::Message> found;
        for (const auto& m : mainWindow.Messages()) {
            if (m.message == UM_MAIN_PROGRESS) {
                found.push_back(m);
            }
        }
        return found;
    };
    {
        CDlgProgress dlg;
        ASSERT_TRUE(dlg.Create(6, nullptr, IDD_PROGRESS));
        auto sent = progressMessages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].wParam, 5u);
        EXPECT_EQ(sent[0].lParam, reinterpret_cast<LPARAM>(&dlg));
        EXPECT_TRUE(dlg.DestroyWindow());
        sent = progressMessages();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].wParam, 6u);
        EXPECT_EQ(sent[1].lParam, 0);
    }
    EXPECT_EQ(progressMessages().size(), 2u);  // destroyed once only
    {
        // A task that forgets DestroyWindow still detaches.
        CDlgProgress dlg;
        ASSERT_TRUE(dlg.Create(6, nullptr, IDD_PROGRESS));
    }
    const auto sent = progressMessages();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].wParam, 6u);
}

TEST_F(ProgressDialogTest, MessagingProcessHandlesPendingEventsOnceAtATime)
{
    CQtEventHooks hooks;
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(6, nullptr, IDD_PROGRESS));
    dlg.MessagingProcess();

    // A press of the abort button waiting in the queue is handled inside
    // MessagingProcess; the task sees it on its next poll.
    CScopedMessageBoxAnswer answer(IDYES);
    QMetaObject::invokeMethod(dlg.GetDlgItem(IDCANCEL)->GetWidget(), "click", Qt::QueuedConnection);
    EXPECT_EQ(dlg.IsCanceled(), 0);
    dlg.MessagingProcess();
    EXPECT_EQ(dlg.IsCanceled(), 1);

    // A handler that runs inside MessagingProcess and calls it again does
    // not handle the queue a second time.
    CRecordingWindow other;
    bool deliveredInside = true;
    mainWindow.SetHandler([&](UINT message, WPARAM, LPARAM) {
        if (message == WM_USER + 1) {
            ::PostMessage(other.GetSafeHwnd(), WM_USER + 2, 0, 0);
            dlg.MessagingProcess();
            deliveredInside = other.Count(WM_USER + 2) != 0;
        }
        return LRESULT{0};
    });
    ::PostMessage(mainWindow.GetSafeHwnd(), WM_USER + 1, 0, 0);
    dlg.MessagingProcess();
    EXPECT_EQ(mainWindow.Count(WM_USER + 1), 1);
    EXPECT_FALSE(deliveredInside);
    dlg.MessagingProcess();
    EXPECT_EQ(other.Count(WM_USER + 2), 1);
    mainWindow.SetHandler(nullptr);
}

}  // namespace
