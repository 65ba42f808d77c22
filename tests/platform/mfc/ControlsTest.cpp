// The track bar, tool tips, list boxes with several selected lines, and
// windows owned by a disabled window.
#include "CDialog.h"
#include "CListBox.h"
#include "CScrollBar.h"
#include "CSliderCtrl.h"
#include "CStatic.h"
#include "CToolTipCtrl.h"
#include "DialogTemplate.h"
#include "QtTestApp.h"

#include <QLabel>
#include <QListWidget>
#include <QSlider>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT IDD_CONTROLS = 29501;
constexpr int IDC_SLIDER = 1000;
constexpr int IDC_LIST = 1001;
constexpr int IDC_SINGLE = 1002;

// The two list boxes differ only in LBS_EXTENDEDSEL and their place, so a test that treats both
// alike shows what that style changes.
const DialogItemTemplate kItems[] = {
    {IDC_SLIDER, DialogItemKind::Slider, "", WS_VISIBLE, 7, 7, 100, 14},
    {IDC_LIST, DialogItemKind::ListBox, "", WS_VISIBLE | LBS_EXTENDEDSEL, 7, 24, 100, 60},
    {IDC_SINGLE, DialogItemKind::ListBox, "", WS_VISIBLE, 110, 24, 100, 60},
};
const DialogTemplate kTemplates[] = {
    {IDD_CONTROLS, WS_POPUP | WS_CAPTION, 0, 0, 220, 90, "Controls", kItems},
};
// A namespace-scope object, so the template is registered before any test runs and Create() can
// find it by its number. It must stay below kTemplates, which it reads.
const CDialogTemplateRegistration registration(kTemplates);

// Records the scroll messages of its slider.
class SliderHost : public CDialog {
public:
    SliderHost() : CDialog(IDD_CONTROLS) {}
    std::vector<std::pair<UINT, UINT>> moves;  // code, position

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The item is tested for null before its handle is taken. lParam carries the handle of the
        // sending control, so scroll messages from elsewhere fall through to CDialog.
        if (message == WM_HSCROLL && GetDlgItem(IDC_SLIDER) &&
            reinterpret_cast<HWND>(lParam) == GetDlgItem(IDC_SLIDER)->GetSafeHwnd()) {
            // Code and position share wParam, 16 bits each; the range of 0 to 30 used here fits
            // easily.
            moves.emplace_back(LOWORD(wParam), HIWORD(wParam));
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

TEST(ControlsTest, TheSliderTellsItsParentOnlyWhatTheUserDoes)
{
    SliderHost host;
    ASSERT_TRUE(host.Create(IDD_CONTROLS));
    // A checked cast: if the template made some other kind of control, the pointer is null and the
    // test stops at the next line.
    auto* slider = dynamic_cast<CSliderCtrl*>(host.GetDlgItem(IDC_SLIDER));
    ASSERT_NE(slider, nullptr);
    slider->SetRange(0, 30);
    slider->SetPos(12);
    EXPECT_EQ(slider->GetPos(), 12);
    // 45 lies beyond the range of 0 to 30, so the position is held at the upper end.
    slider->SetPos(45);
    EXPECT_EQ(slider->GetPos(), 30);
    // SetRange and the two SetPos calls came from the program, so none of them may have sent
    // WM_HSCROLL.
    EXPECT_TRUE(host.moves.empty());
    slider->MoveByUser(7);
    // A drag on the widget itself.
    static_cast<QSlider*>(slider->GetWidget())->setValue(9);
    ASSERT_EQ(host.moves.size(), 2u);
    EXPECT_EQ(host.moves[0], std::make_pair(TB_THUMBTRACK, 7u));
    EXPECT_EQ(host.moves[1].second, 9u);
    EXPECT_EQ(slider->GetPos(), 9);
    // A disabled slider does not move.
    slider->EnableWindow(FALSE);
    // The count stays at 2: on a disabled slider even the user's path sends no message.
    slider->MoveByUser(3);
    EXPECT_EQ(host.moves.size(), 2u);
}

TEST(ControlsTest, ToolTipsFollowTheirControls)
{
    CDialog host(IDD_CONTROLS);
    ASSERT_TRUE(host.Create(IDD_CONTROLS));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&host));
    CWnd* list = host.GetDlgItem(IDC_LIST);
    EXPECT_TRUE(tips.AddTool(list, "/data/dark.fits"));
    // The text is asked for by window alone, without the tips object, so it has to be kept where
    // the control leads to it.
    EXPECT_EQ(std::string(CToolTipCtrl::GetTipText(list)), "/data/dark.fits");
    tips.UpdateTipText("/data/flat.fits", list);
    EXPECT_EQ(std::string(CToolTipCtrl::GetTipText(list)), "/data/flat.fits");
    // This CWnd has no window behind it, as Create was not called, so AddTool has nothing to
    // attach a tip to and refuses.
    CWnd nothing;
    EXPECT_FALSE(tips.AddTool(&nothing, "x"));
}

TEST(ControlsTest, ListsWithExtendedSelectionKeepSeveralLines)
{
    CDialog host(IDD_CONTROLS);
    ASSERT_TRUE(host.Create(IDD_CONTROLS));
    auto* list = static_cast<CListBox*>(host.GetDlgItem(IDC_LIST));
    auto* single = static_cast<CListBox*>(host.GetDlgItem(IDC_SINGLE));
    for (CListBox* l : {list, single}) {
        for (const char* text : {"a", "b", "c", "d"}) {
            l->AddString(text);
        }
    }
    list->SetSel(1, TRUE);
    list->SetSel(3, TRUE);
    EXPECT_EQ(list->GetSelCount(), 2);
    int items[4] = {};
    // Returns how many indexes were written, here 2, in ascending order. The array has room for
    // all four lines.
    ASSERT_EQ(list->GetSelItems(4, items), 2);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[1], 3);
    EXPECT_EQ(list->GetSel(3), 1);
    EXPECT_EQ(list->GetSel(2), 0);
    // Index -1 addresses every line at once, here to clear them and below to select all four.
    list->SetSel(-1, FALSE);
    EXPECT_EQ(list->GetSelCount(), 0);
    list->SetSel(-1, TRUE);
    EXPECT_EQ(list->GetSelCount(), 4);
    // Valid indexes are 0 to 3.
    EXPECT_EQ(list->SetSel(9, TRUE), LB_ERR);
    // Without the style one line at most.
    single->SetSel(1, TRUE);
    single->SetSel(2, TRUE);
    EXPECT_EQ(single->GetSelCount(), 1);
    EXPECT_EQ(single->GetCurSel(), 2);
}

TEST(ControlsTest, AWindowsOwnedWindowsKeepTheirStateWhenItIsDisabled)
{
    CDialog owner(IDD_CONTROLS);
    ASSERT_TRUE(owner.Create(IDD_CONTROLS));
    CDialog owned(IDD_CONTROLS, &owner);
    ASSERT_TRUE(owned.Create(IDD_CONTROLS, &owner));
    // Forms a chain: owner owns owned, which owns progress. Disabling the first must reach neither
    // of the others.
    CDialog progress(IDD_CONTROLS, &owned);
    ASSERT_TRUE(progress.Create(IDD_CONTROLS, &owned));
    owner.EnableWindow(FALSE);
    EXPECT_FALSE(owner.IsWindowEnabled());
    // A control reports itself disabled while the window it lies in is disabled, though nobody
    // disabled the control.
    EXPECT_FALSE(owner.GetDlgItem(IDC_LIST)->IsWindowEnabled());
    EXPECT_TRUE(owned.IsWindowEnabled());
    EXPECT_TRUE(owned.GetDlgItem(IDC_LIST)->IsWindowEnabled());
    EXPECT_TRUE(progress.IsWindowEnabled());
    owner.EnableWindow(TRUE);
    EXPECT_TRUE(owner.GetDlgItem(IDC_LIST)->IsWindowEnabled());
    // Disabled by itself, an owned window stays so when its owner comes back.
    owned.EnableWindow(FALSE);
    owner.EnableWindow(FALSE);
    owner.EnableWindow(TRUE);
    EXPECT_FALSE(owned.IsWindowEnabled());
}

}  // namespace

namespace {

TEST(ControlsTest, LabelsHideTheAccessKeyMarkerButKeepItInTheirText)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, "labels", WS_POPUP, CRect(0, 0, 300, 100), nullptr, 0));
    CStatic plain;
    CStatic noPrefix;
    ASSERT_TRUE(plain.Create("ｽﾃｯﾌﾟ(&S)：", WS_VISIBLE | SS_LEFT, CRect(0, 0, 200, 20), &parent, 1));
    ASSERT_TRUE(noPrefix.Create("A&B", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, CRect(0, 30, 200, 50), &parent, 2));
    // Reads the text of the Qt label, which is what appears on the screen, whereas GetWindowText
    // returns the text as it was set.
    auto shown = [](CStatic& s) { return static_cast<QLabel*>(s.GetWidget())->text().toStdString(); };
    EXPECT_EQ(shown(plain), "ｽﾃｯﾌﾟ(S)：");
    EXPECT_EQ(shown(noPrefix), "A&B");
    CString text;
    plain.GetWindowText(text);
    EXPECT_EQ(text, "ｽﾃｯﾌﾟ(&S)：");
    // A doubled marker stands for one literal &, and a marker with nothing after it stays. In
    // "a&&&b" the first two give "&" and the third marks the b, leaving "a&b".
    const struct {
        const char* set;
        const char* shown;
    } cases[] = {{"R&&D", "R&D"}, {"&Open", "Open"}, {"end&", "end&"}, {"", ""}, {"a&&&b", "a&b"}};
    for (const auto& c : cases) {
        parent.SetDlgItemText(1, c.set);
        EXPECT_EQ(shown(plain), c.shown) << c.set;
        parent.GetDlgItemText(1, text);
        EXPECT_EQ(text, c.set);
    }
    parent.SetDlgItemText(2, "x&y");
    EXPECT_EQ(shown(noPrefix), "x&y");
    // Ends the parent's window and the labels in it while all three C++ objects still exist.
    parent.DestroyWindow();
}

}  // namespace
