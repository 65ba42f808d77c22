// Owner-drawn and check list boxes, fonts on controls, multi-line edit
// controls, the wait for a worker thread and opening a file on the desktop.
#include "CCheckListBox.h"
#include "CDC.h"
#include "CDialog.h"
#include "CEdit.h"
#include "CFont.h"
#include "CListBox.h"
#include "CQtEventHooks.h"
#include "CView.h"
#include "CWorkerWait.h"
#include "DialogTemplate.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "ShellOpen.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QPixmap>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT IDD_OWNER_DRAW = 29502;
constexpr int IDC_DRAWN = 1000;
constexpr int IDC_CHECKS = 1001;
constexpr int IDC_TEXT = 1002;

const DialogItemTemplate kItems[] = {
    {IDC_DRAWN, DialogItemKind::ListBox, "", WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 7, 7, 120, 60},
    {IDC_CHECKS, DialogItemKind::ListBox, "", WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 130, 7, 120, 60},
    {IDC_TEXT, DialogItemKind::Edit, "", WS_VISIBLE | ES_MULTILINE | ES_READONLY, 7, 70, 243, 40},
};
const DialogTemplate kTemplates[] = {
    {IDD_OWNER_DRAW, WS_POPUP | WS_CAPTION, 0, 0, 260, 120, "Owner draw", kItems},
};
const CDialogTemplateRegistration registration(kTemplates);

// Records what the list hands its owner-drawing object.
class RecordingList : public CListBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT draw) override
    {
        drawn.push_back(*draw);
        CListBox::DrawItem(draw);
    }
    void MeasureItem(LPMEASUREITEMSTRUCT measure) override
    {
        ++measured;
        measure->itemHeight = 21;
    }
    int VKeyToItem(UINT key, UINT caret) override
    {
        keys.emplace_back(key, caret);
        if (key == 'Z') {
            return GetCount() - 1;  // jump to the last line
        }
        return key == 'X' ? -2 : -1;
    }
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<std::pair<UINT, UINT>> keys;
    int measured = 0;
};

class RecordingChecks : public CCheckListBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT draw) override
    {
        drawn.push_back(*draw);
        CCheckListBox::DrawItem(draw);
    }
    std::vector<DRAWITEMSTRUCT> drawn;
};

// The dialog, its two lists taken over by the recording classes, and the
// notifications of the lists.
class Host : public CDialog {
public:
    Host() : CDialog(IDD_OWNER_DRAW) {}
    std::vector<std::pair<int, WORD>> notes;  // control id, code
    RecordingList drawn;
    RecordingChecks checks;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        drawn.SubclassDlgItem(IDC_DRAWN, this);
        checks.SubclassDlgItem(IDC_CHECKS, this);
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == IDC_DRAWN || LOWORD(wParam) == IDC_CHECKS) {
            notes.emplace_back(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

void Press(CWnd* list, int qtKey)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, qtKey == Qt::Key_Space ? " " : QString());
    QApplication::sendEvent(list->GetWidget(), &press);
}

class OwnerDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Create(IDD_OWNER_DRAW));
        host.ShowWindow(SW_SHOW);
        for (const char* text : {"first", "second", "third"}) {
            host.drawn.AddString(text);
            host.checks.AddString(text);
        }
    }
    Host host;
};

TEST_F(OwnerDrawTest, TheObjectBehindTheHandleDrawsEveryLineAtItsMeasuredHeight)
{
    host.drawn.SetCurSel(1);
    host.drawn.GetWidget()->grab();
    ASSERT_GE(host.drawn.drawn.size(), 3u);
    EXPECT_EQ(host.drawn.measured, 1);  // asked once for all lines
    EXPECT_EQ(host.drawn.GetItemHeight(0), 21);
    const DRAWITEMSTRUCT& second = host.drawn.drawn[1];
    EXPECT_EQ(second.itemID, 1u);
    EXPECT_EQ(second.CtlID, static_cast<UINT>(IDC_DRAWN));
    EXPECT_EQ(second.hwndItem, host.drawn.GetSafeHwnd());
    EXPECT_EQ(second.rcItem.bottom - second.rcItem.top, 21);
    EXPECT_TRUE(second.itemState & ODS_SELECTED);
    EXPECT_FALSE(host.drawn.drawn[0].itemState & ODS_SELECTED);
    RECT rect;
    ASSERT_EQ(host.drawn.GetItemRect(2, &rect), 0);
    EXPECT_EQ(rect.top, 42);
    EXPECT_EQ(host.drawn.GetItemRect(3, &rect), LB_ERR);

    // A new height lays the lines out again.
    host.drawn.SetItemHeight(0, 30);
    host.drawn.drawn.clear();
    host.drawn.GetWidget()->grab();
    ASSERT_FALSE(host.drawn.drawn.empty());
    EXPECT_EQ(host.drawn.drawn[0].rcItem.bottom - host.drawn.drawn[0].rcItem.top, 30);
    EXPECT_EQ(host.drawn.measured, 1);
}

TEST_F(OwnerDrawTest, KeysAreOfferedToTheListFirst)
{
    host.drawn.SetCurSel(0);
    Press(&host.drawn, Qt::Key_Z);
    EXPECT_EQ(host.drawn.GetCaretIndex(), 2);
    Press(&host.drawn, Qt::Key_X);
    EXPECT_EQ(host.drawn.GetCaretIndex(), 2);
    Press(&host.drawn, Qt::Key_Up);  // -1: the list moves up by itself
    EXPECT_EQ(host.drawn.GetCaretIndex(), 1);
    ASSERT_EQ(host.drawn.keys.size(), 3u);
    EXPECT_EQ(host.drawn.keys[0], std::make_pair(static_cast<UINT>('Z'), 0u));
    EXPECT_EQ(host.drawn.keys[1], std::make_pair(static_cast<UINT>('X'), 2u));
    EXPECT_EQ(host.drawn.keys[2], std::make_pair(VK_UP, 2u));
}

TEST_F(OwnerDrawTest, ACheckBoxTicksByClickAndSpaceAndTellsTheParent)
{
    CCheckListBox& checks = host.checks;
    EXPECT_EQ(checks.SetCheck(1, 1), 0);  // the program's tick tells no one
    EXPECT_EQ(checks.GetCheck(1), 1);
    EXPECT_EQ(checks.GetCheck(0), 0);
    EXPECT_EQ(checks.GetCheck(5), LB_ERR);
    EXPECT_TRUE(host.notes.empty());

    checks.ClickCheckBox(0);
    EXPECT_EQ(checks.GetCheck(0), 1);
    ASSERT_FALSE(host.notes.empty());
    EXPECT_EQ(host.notes.back(), std::make_pair(IDC_CHECKS, CLBN_CHKCHANGE));
    EXPECT_EQ(checks.GetCurSel(), 0);  // the click also selects the line

    // A double click on the box is two clicks on it, not a double click on
    // the line.
    host.notes.clear();
    checks.ClickCheckBox(2, true);
    EXPECT_EQ(checks.GetCheck(2), 0);
    int changes = 0;
    for (const auto& note : host.notes) {
        EXPECT_NE(note.second, LBN_DBLCLK);
        changes += note.second == CLBN_CHKCHANGE ? 1 : 0;
    }
    EXPECT_EQ(changes, 2);

    // The space bar on the line with the focus.
    checks.SetCurSel(1);
    host.notes.clear();
    Press(&checks, Qt::Key_Space);
    EXPECT_EQ(checks.GetCheck(1), 0);
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_EQ(host.notes[0].second, CLBN_CHKCHANGE);

    // A disabled line keeps its tick.
    checks.Enable(2, FALSE);
    EXPECT_FALSE(checks.IsEnabled(2));
    host.notes.clear();
    checks.ClickCheckBox(2);
    EXPECT_EQ(checks.GetCheck(2), 0);
    EXPECT_TRUE(host.notes.empty());
}

TEST_F(OwnerDrawTest, ACheckListDrawsItsLinesRightOfTheBoxes)
{
    host.checks.SetCheck(0, 1);
    host.checks.Enable(2, FALSE);
    host.checks.GetWidget()->grab();
    ASSERT_GE(host.checks.drawn.size(), 3u);
    const int box = host.checks.GetCheckAreaWidth();
    RECT line;
    host.checks.GetItemRect(0, &line);
    EXPECT_EQ(host.checks.drawn[0].rcItem.left, line.left + box);
    EXPECT_TRUE(host.checks.drawn[0].itemState & ODS_CHECKED);
    EXPECT_FALSE(host.checks.drawn[1].itemState & ODS_CHECKED);
    EXPECT_TRUE(host.checks.drawn[2].itemState & ODS_DISABLED);
    EXPECT_GE(host.checks.GetItemHeight(0), host.checks.CalcMinimumItemHeight());
}

TEST_F(OwnerDrawTest, ASystemFixedFaceBecomesAFixedPitchFontOfTheSameSize)
{
    CFont* own = host.drawn.GetFont();
    ASSERT_NE(own, nullptr);
    LOGFONT lf;
    ASSERT_GT(own->GetLogFont(&lf), 0);
    EXPECT_EQ(lf.lfHeight, -kDialogFontPixelSize);
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = 0;
    std::strcpy(lf.lfFaceName, "ＭＳ ゴシック");
    CFont fixed;
    ASSERT_TRUE(fixed.CreateFontIndirect(&lf));
    EXPECT_FALSE(fixed.CreateFontIndirect(&lf));  // one font per object
    host.drawn.SetFont(&fixed);
    const QFont used = host.drawn.GetWidget()->font();
    const QFontMetrics metrics(used);
    EXPECT_EQ(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("WWWW"))
        << QFontInfo(used).family().toStdString();
    EXPECT_EQ(used.pixelSize(), kDialogFontPixelSize);
    LOGFONT back;
    host.drawn.GetFont()->GetLogFont(&back);
    EXPECT_EQ(back.lfHeight, -kDialogFontPixelSize);
    EXPECT_EQ(back.lfPitchAndFamily & 0x03, FIXED_PITCH);
}

TEST_F(OwnerDrawTest, AMultiLineEditHoldsItsLinesWithCrLf)
{
    CWnd* text = host.GetDlgItem(IDC_TEXT);
    text->SetWindowText("Epoch 2024\r\nM 12.345\r\n\r\nend");
    CString back;
    text->GetWindowText(back);
    EXPECT_EQ(std::string(back), "Epoch 2024\r\nM 12.345\r\n\r\nend");
}

TEST(WorkerWaitTest, MessagesAreDispatchedUntilTheWorkerIsDone)
{
    CQtEventHooks hooks;  // posted messages reach their targets from the Qt loop
    CWorkerWait wait;
    std::atomic<bool> done{false};
    // A message posted to the user-interface thread is handled meanwhile.
    CRecordingWindow target;
    ::PostMessage(target.GetSafeHwnd(), WM_USER + 7, 0, 0);
    // The worker ends once the wait's loop has begun to dispatch.
    std::atomic<bool> looping{false};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { looping.store(true, std::memory_order_release); }, Qt::QueuedConnection);
    std::thread worker([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!looping.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        done.store(true, std::memory_order_release);
        wait.Wake();
    });
    const auto start = std::chrono::steady_clock::now();
    wait.Wait([&] { return done.load(std::memory_order_acquire); }, 60000);
    const auto took = std::chrono::steady_clock::now() - start;
    worker.join();
    EXPECT_TRUE(looping.load());
    EXPECT_TRUE(done.load());
    EXPECT_EQ(target.Count(WM_USER + 7), 1);
    // The wake ended the wait, not the minute's poll.
    EXPECT_LT(took, std::chrono::seconds(30));
}

TEST(ShellOpenTest, TheDesktopGetsThePathOnlyThroughItsHandler)
{
    EXPECT_FALSE(ShellOpenFile("/tmp/page.html"));  // offscreen: no desktop
    std::vector<std::string> opened;
    {
        CScopedShellOpen handler([&](const char* path) {
            opened.push_back(path);
            return true;
        });
        EXPECT_TRUE(ShellOpenFile("/tmp/page.html"));
        EXPECT_FALSE(ShellOpenFile(""));
    }
    EXPECT_FALSE(ShellOpenFile("/tmp/page.html"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "/tmp/page.html");
}

}  // namespace
