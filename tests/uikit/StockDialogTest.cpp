/*
 * Runs the stock dialogs modally with scripted answers and checks what OK accepts, what the
 * controls show and what the members hold afterwards. A CScopedDialogAnswer callback plays the
 * user: it receives the open dialog, works its controls and returns the button to press. PressOk
 * wraps this for the table-driven tests, whose rows pair field texts with the expected result and
 * message box. The fixture points CRegistry at its own temporary folder, so a setting saved by one
 * dialog is found by a later one in the same test. TitleTest adds an application with one open
 * document, which gives the title checks something to clash with.
 */
#include "CDlgCreateNew.h"
#include "CDlgMatching.h"
#include "CDlgNewImage.h"
#include "CDlgNewImageOrActive.h"
#include "CDlgSetPen.h"
#include "CDocument.h"
#include "CMultiDocTemplate.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSpinButtonCtrl.h"
#include "CWinApp.h"
#include "DcmResource.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

class StockDialogTest : public ::testing::Test {
protected:
    // Must come before a dialog is shown, because some of them read their stored choice or window
    // position when they open.
    void SetUp() override { CRegistry::SetConfigFolder(dir.path().c_str()); }
    void TearDown() override
    {
        // SpinsStepAndStopAtTheirBounds installs a key source that refers to its local case table.
        // Dropping it here keeps a later test from calling into a table that no longer exists.
        SetKeyStateSource(nullptr);
        // TearDown runs before the fixture's members are destroyed, so the folder is switched
        // while dir still exists.
        CRegistry::SetConfigFolder("");
    }

    // Fills the fields, presses OK once and cancels when the dialog stays
    // open. The result tells which happened.
    struct Outcome {
        // IDOK when the first press closed the dialog, IDCANCEL when the dialog refused it and the
        // second round gave up.
        int result;
        // Copied out of the message box scope, which ends together with PressOk.
        std::vector<std::string> messages;
    };
    // The refusal is detected by being asked again: a dialog that accepts OK closes and never
    // reaches the second round. With width "0", round 0 types the value and returns IDOK, the
    // dialog shows its message and stays open, and round 1 returns IDCANCEL.
    static Outcome PressOk(CDialog& dlg, const std::map<int, std::string>& fields)
    {
        // Has to exist before DoModal, since the refusal message is raised while the dialog is
        // still running and needs an answer to go on.
        CScopedMessageBoxAnswer boxes(IDOK);
        // Captured by reference, so the count lasts from one call of the callback to the next.
        int round = 0;
        CScopedDialogAnswer answer([&](CDialog& d) {
            if (round++ > 0) {
                return IDCANCEL;
            }
            for (const auto& [id, text] : fields) {
                d.SetDlgItemText(id, text.c_str());
            }
            return IDOK;
        });
        // The messages start empty and are filled after DoModal returns, when all boxes of both
        // rounds have been recorded.
        Outcome outcome{dlg.DoModal(), {}};
        for (const MessageBoxRequest& r : boxes.Asked()) {
            outcome.messages.push_back(r.text);
        }
        return outcome;
    }
    static std::string Text(UINT id) { return FindString(id); }
    static std::string ItemText(CDialog& d, int id)
    {
        CString t;
        d.GetDlgItemText(id, t);
        return t.str();
    }
    // Returns void because ASSERT_NE needs that. A failed assertion leaves just this helper, and
    // the calling callback carries on.
    static void Spin(CDialog& d, int id, int delta)
    {
        // Gives null both for an id without a control and for a control of another class, so one
        // check covers the two mistakes.
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(d.GetDlgItem(id));
        ASSERT_NE(spin, nullptr);
        spin->ClickArrow(delta);
    }

    TempDir dir;
};

// One row of a table test that types values and presses OK, used by the size and range checks and
// again by the title checks.
struct CheckCase {
    const char* name;
    // A factory rather than a dialog, so that each row starts from fresh members. The caller takes
    // ownership of the returned pointer.
    std::function<CDialog*()> make;
    // Texts by control id. A control that isn't listed keeps what the dialog itself put there.
    std::map<int, std::string> fields;
    int expected;         // IDOK when OK is accepted
    UINT expectedMessage;  // 0: no message
};

// Covers both sides of the limits: 3000 passes and 3001 is refused for the gap, 1 passes and 0 is
// refused for the sizes. A text that isn't a number gets the same message as a width of 0, whereas
// a negative gap is accepted.
TEST_F(StockDialogTest, OkAcceptsOrRefusesTheTypedValues)
{
    const CheckCase cases[] = {
        {"create new 1 x 1", [] { return new CDlgCreateNew; },
         {{IDC_CREATE_NEW_WIDTH, "1"}, {IDC_CREATE_NEW_HEIGHT, "1"}}, IDOK, 0},
        {"create new 20000 wide", [] { return new CDlgCreateNew; },
         {{IDC_CREATE_NEW_WIDTH, "20000"}, {IDC_CREATE_NEW_HEIGHT, "5"}}, IDOK, 0},
        {"create new width 0", [] { return new CDlgCreateNew; },
         {{IDC_CREATE_NEW_WIDTH, "0"}, {IDC_CREATE_NEW_HEIGHT, "5"}}, IDCANCEL, IDS_CREATE_NEW_SIZE_NOT_POSITIVE},
        {"create new negative height", [] { return new CDlgCreateNew; },
         {{IDC_CREATE_NEW_WIDTH, "5"}, {IDC_CREATE_NEW_HEIGHT, "-3"}}, IDCANCEL, IDS_CREATE_NEW_SIZE_NOT_POSITIVE},
        {"create new width not a number", [] { return new CDlgCreateNew; },
         {{IDC_CREATE_NEW_WIDTH, "abc"}, {IDC_CREATE_NEW_HEIGHT, "5"}}, IDCANCEL, IDS_CREATE_NEW_SIZE_NOT_POSITIVE},
        {"new image", [] { return new CDlgNewImage; }, {{IDC_NEW_IMAGE_TITLE, "m31"}}, IDOK, 0},
        {"with size 3 x 4", [] { return new CDlgNewImageWithSize; },
         {{IDC_NEW_IMAGE_WIDTH, "3"}, {IDC_NEW_IMAGE_HEIGHT, "4"}}, IDOK, 0},
        {"with size width 0", [] { return new CDlgNewImageWithSize; },
         {{IDC_NEW_IMAGE_TITLE, "unique"}, {IDC_NEW_IMAGE_WIDTH, "0"}, {IDC_NEW_IMAGE_HEIGHT, "4"}}, IDCANCEL,
         IDS_NEW_IMAGE_SIZE_NOT_POSITIVE},
        {"with size height 0", [] { return new CDlgNewImageWithSize; },
         {{IDC_NEW_IMAGE_WIDTH, "3"}, {IDC_NEW_IMAGE_HEIGHT, "0"}}, IDCANCEL, IDS_NEW_IMAGE_SIZE_NOT_POSITIVE},
        {"matching 0", [] { return new CDlgMatching; }, {{IDC_MATCHING_MAX_GAP, "0"}}, IDOK, 0},
        {"matching 3000", [] { return new CDlgMatching; }, {{IDC_MATCHING_MAX_GAP, "3000"}}, IDOK, 0},
        {"matching 3001", [] { return new CDlgMatching; }, {{IDC_MATCHING_MAX_GAP, "3001"}}, IDCANCEL,
         IDS_MATCHING_MAX_GAP_RANGE},
        {"matching negative reads as 0", [] { return new CDlgMatching; }, {{IDC_MATCHING_MAX_GAP, "-5"}}, IDOK, 0},
        {"or active: active window", [] { return new CDlgNewImageOrActive; }, {}, IDOK, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDialog> dlg(c.make());
        const Outcome outcome = PressOk(*dlg, c.fields);
        EXPECT_EQ(outcome.result, c.expected);
        if (c.expectedMessage) {
            // Stops before messages[0] is read from an empty vector. Exactly one message also
            // shows that cancelling in the second round adds none.
            ASSERT_EQ(outcome.messages.size(), 1u);
            EXPECT_EQ(outcome.messages[0], Text(c.expectedMessage));
        } else {
            EXPECT_TRUE(outcome.messages.empty());
        }
    }
}

// The shown size and the stored size follow different rules. The first half opens the dialog with
// preset members and reads the fields, the second types a value above the display limit and
// expects it back unchanged.
TEST_F(StockDialogTest, CreateNewShowsSizesCutToTheRangeButStoresWhatIsTyped)
{
    // A member value and the text expected in the field: 0 is raised to "1" and 20000 is lowered
    // to "10000", while values between these limits appear as they are.
    struct Shown {
        int member;
        const char* text;
    };
    for (const Shown s : {Shown{0, "1"}, Shown{1, "1"}, Shown{2, "2"}, Shown{9999, "9999"}, Shown{20000, "10000"}}) {
        CDlgCreateNew dlg;
        dlg.m_nWidth = s.member;
        dlg.m_nHeight = 640;
        std::string width;
        std::string height;
        CScopedDialogAnswer answer([&](CDialog& d) {
            width = ItemText(d, IDC_CREATE_NEW_WIDTH);
            height = ItemText(d, IDC_CREATE_NEW_HEIGHT);
            return IDCANCEL;
        });
        // Cancelling matters here: OK would write the cut text back, and the check below that the
        // member is unchanged would lose its point.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(width, s.text) << s.member;
        EXPECT_EQ(height, "640");
        EXPECT_EQ(dlg.m_nWidth, s.member) << "Cancel keeps the member";
    }

    CDlgCreateNew dlg;
    dlg.m_strTitle = "new1";
    dlg.m_bColor = 1;
    // 12345 lies above the 10000 the field would show for a preset member, yet OK stores it in
    // full.
    const Outcome outcome = PressOk(dlg, {{IDC_CREATE_NEW_TITLE, "flat"}, {IDC_CREATE_NEW_WIDTH, "12345"},
                                          {IDC_CREATE_NEW_HEIGHT, "7"}});
    ASSERT_EQ(outcome.result, IDOK);
    EXPECT_EQ(dlg.m_strTitle, "flat");
    EXPECT_EQ(dlg.m_nWidth, 12345);
    EXPECT_EQ(dlg.m_nHeight, 7);
    EXPECT_EQ(dlg.m_bColor, 1) << "the colour radio was left checked";
}

TEST_F(StockDialogTest, CreateNewTakesTheMonochromeRadio)
{
    CDlgCreateNew dlg;
    dlg.m_nWidth = 10;
    dlg.m_nHeight = 10;
    dlg.m_bColor = 1;
    CScopedDialogAnswer answer([](CDialog& d) {
        // Checks the last button of the group and clears the others, as a click would. OK then
        // turns the checked radio into m_bColor, 0 for this one.
        d.CheckRadioButton(IDC_CREATE_NEW_COLOR, IDC_CREATE_NEW_MONO, IDC_CREATE_NEW_MONO);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_bColor, 0);
}

// One row of the spin test: the text to start from, the arrow clicks to make and the text expected
// at the end.
struct SpinCase {
    const char* name;
    std::function<CDialog*()> make;
    // The control that holds the text. The arrows themselves belong to the separate control in
    // spin.
    int field;
    int spin;
    const char* start;
    // Clicks in order, 1 for up and -1 for down.
    std::vector<int> clicks;
    // Whether the Shift key is reported as held during the clicks.
    bool shift;
    const char* expected;
};

// The step depends on the dialog and on Shift. The matching gap goes by 1, or by 10 with Shift, so
// 25 becomes 45 after two clicks. The pen strength goes by 0.1, so 1 becomes 1.3 after three. A
// step that would pass a bound ends on it: 5 less 10 gives 0, and 1.95 plus 0.1 gives 2.
TEST_F(StockDialogTest, SpinsStepAndStopAtTheirBounds)
{
    const SpinCase cases[] = {
        {"width up", [] { return new CDlgNewImageWithSize; }, IDC_NEW_IMAGE_WIDTH, IDC_NEW_IMAGE_WIDTH_SPIN, "7",
         {1, 1}, false, "9"},
        {"width stops at 10000", [] { return new CDlgNewImageWithSize; }, IDC_NEW_IMAGE_WIDTH,
         IDC_NEW_IMAGE_WIDTH_SPIN, "9999", {1, 1}, false, "10000"},
        {"height stops at 0", [] { return new CDlgNewImageWithSize; }, IDC_NEW_IMAGE_HEIGHT,
         IDC_NEW_IMAGE_HEIGHT_SPIN, "1", {-1, -1}, false, "0"},
        {"shift stops at 3000", [] { return new CDlgMatching; }, IDC_MATCHING_MAX_GAP, IDC_MATCHING_MAX_GAP_SPIN,
         "2999", {1, 1}, false, "3000"},
        {"shift down", [] { return new CDlgMatching; }, IDC_MATCHING_MAX_GAP, IDC_MATCHING_MAX_GAP_SPIN, "10", {-1},
         false, "9"},
        {"shift by ten with Shift held", [] { return new CDlgMatching; }, IDC_MATCHING_MAX_GAP,
         IDC_MATCHING_MAX_GAP_SPIN, "25", {1, 1}, true, "45"},
        {"shift by ten stops at 0", [] { return new CDlgMatching; }, IDC_MATCHING_MAX_GAP, IDC_MATCHING_MAX_GAP_SPIN,
         "5", {-1}, true, "0"},
        {"strength up", [] { return new CDlgSetPen; }, IDC_SET_PEN_MEAN_STRONG, IDC_SET_PEN_MEAN_STRONG_SPIN, "1",
         {1, 1, 1}, false, "1.3"},
        {"strength stops at 2", [] { return new CDlgSetPen; }, IDC_SET_PEN_MEAN_STRONG,
         IDC_SET_PEN_MEAN_STRONG_SPIN, "1.95", {1, 1}, false, "2"},
        {"strength stops at 0", [] { return new CDlgSetPen; }, IDC_SET_PEN_MEAN_STRONG,
         IDC_SET_PEN_MEAN_STRONG_SPIN, "0.05", {-1}, false, "0"},
    };
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the real keyboard for this row, so the outcome doesn't depend on which keys are
        // down on the machine. Each row installs its own source over the previous one.
        SetKeyStateSource([&c](int key) { return c.shift && key == VK_SHIFT; });
        std::unique_ptr<CDialog> dlg(c.make());
        std::string shown;
        CScopedDialogAnswer answer([&](CDialog& d) {
            if (dynamic_cast<CDlgSetPen*>(&d)) {
                // The strength works only for the mean pen.
                d.CheckRadioButton(IDC_SET_PEN_FOREGROUND, IDC_SET_PEN_MEDIAN, IDC_SET_PEN_MEAN);
                // CheckRadioButton changes the marks without notifying the dialog. The BN_CLICKED
                // command has to be sent as well for the handler to enable the strength controls.
                d.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_SET_PEN_MEAN), BN_CLICKED), 0);
            }
            // Comes after the pen choice and before the clicks, since each click steps from the
            // text now in the field.
            d.SetDlgItemText(c.field, c.start);
            for (int delta : c.clicks) {
                Spin(d, c.spin, delta);
            }
            // Read inside the callback, while the dialog's controls still exist.
            shown = ItemText(d, c.field);
            return IDCANCEL;
        });
        dlg->DoModal();
        EXPECT_EQ(shown, c.expected);
    }
}

// Goes through the four pen types and checks that the mean controls are enabled just for type 2
// and the median controls just for type 3. Types 0 and 1 leave both groups disabled.
TEST_F(StockDialogTest, PenSettingsEnableTheControlsOfTheChosenPen)
{
    // Includes the label and the group box, so the captions have to change state together with the
    // controls they describe.
    const int meanIds[] = {IDC_SET_PEN_MEAN_STRONG_LABEL, IDC_SET_PEN_MEAN_STRONG, IDC_SET_PEN_MEAN_STRONG_SPIN,
                           IDC_SET_PEN_MEAN_GROUP, IDC_SET_PEN_MEAN_SMALL, IDC_SET_PEN_MEAN_LARGE};
    const int medianIds[] = {IDC_SET_PEN_MEDIAN_GROUP, IDC_SET_PEN_MEDIAN_SMALL, IDC_SET_PEN_MEDIAN_LARGE};
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        CDlgSetPen dlg;
        CScopedDialogAnswer answer([&](CDialog& d) {
            // The user clicks the radio of the type.
            d.CheckRadioButton(IDC_SET_PEN_FOREGROUND, IDC_SET_PEN_MEDIAN, IDC_SET_PEN_FOREGROUND + type);
            // Adding type to the first id works because the four pen radios have consecutive ids
            // in the order of m_nPenType. The message gives the dialog the click that checking the
            // button alone doesn't send.
            d.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_SET_PEN_FOREGROUND + type), BN_CLICKED), 0);
            for (int id : meanIds) {
                EXPECT_EQ(d.GetDlgItem(id)->IsWindowEnabled(), type == 2 ? TRUE : FALSE) << id;
            }
            for (int id : medianIds) {
                EXPECT_EQ(d.GetDlgItem(id)->IsWindowEnabled(), type == 3 ? TRUE : FALSE) << id;
            }
            return IDOK;
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nPenType, type);
    }
}

// Checks both directions of the exchange. On opening, radius index 1 checks the medium mean button
// and index 2 the large median button. On OK, the newly chosen small median button comes back as 0
// while the untouched values keep what was set.
TEST_F(StockDialogTest, PenSettingsComeBackAfterOk)
{
    CDlgSetPen dlg;
    dlg.m_nPenType = 3;
    // A value that binary floating point holds exactly, so the trip through the text "0.5" can't
    // change it.
    dlg.m_dMeanStrong = 0.5;
    dlg.m_nMeanR = 1;
    dlg.m_nMedianR = 2;
    CScopedDialogAnswer answer([](CDialog& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_PEN_MEDIAN), BST_CHECKED);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_PEN_MEAN_MEDIUM), BST_CHECKED);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_SET_PEN_MEDIAN_LARGE), BST_CHECKED);
        CString strength;
        d.GetDlgItemText(IDC_SET_PEN_MEAN_STRONG, strength);
        EXPECT_STREQ(strength, "0.5");
        d.CheckRadioButton(IDC_SET_PEN_MEDIAN_SMALL, IDC_SET_PEN_MEDIAN_LARGE, IDC_SET_PEN_MEDIAN_SMALL);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nPenType, 3);
    EXPECT_DOUBLE_EQ(dlg.m_dMeanStrong, 0.5);
    EXPECT_EQ(dlg.m_nMeanR, 1);
    EXPECT_EQ(dlg.m_nMedianR, 0);
}

// A typed gap replaces the preset 10, and the subpixel choice, which nobody touches, survives the
// trip through its control.
TEST_F(StockDialogTest, MatchingSettingsComeBackAfterOk)
{
    CDlgMatching dlg;
    dlg.m_nMaxGap = 10;
    dlg.m_bSubpixel = 1;
    const Outcome outcome = PressOk(dlg, {{IDC_MATCHING_MAX_GAP, "250"}});
    ASSERT_EQ(outcome.result, IDOK);
    EXPECT_EQ(dlg.m_nMaxGap, 250);
    EXPECT_EQ(dlg.m_bSubpixel, 1);
}

TEST_F(StockDialogTest, NewImageCaptionIsReplacedOrPrefixed)
{
    // Shared by the three dialogs below. Each DoModal overwrites it with the caption of the dialog
    // just shown.
    CString caption;
    CScopedDialogAnswer answer([&](CDialog& d) {
        d.GetWindowText(caption);
        return IDCANCEL;
    });
    CDlgNewImage plain;
    plain.DoModal();
    EXPECT_STREQ(caption, "新規");
    CDlgNewImage replaced;
    // Set before DoModal and used as the whole caption, whereas the prefix further down is put in
    // front of the dialog's own caption with " : " between them.
    replaced.m_strCaptionText = "差の画像";
    replaced.DoModal();
    EXPECT_STREQ(caption, "差の画像");
    CDlgNewImageOrActive prefixed;
    prefixed.m_strCaptionPrefix = "加算";
    prefixed.DoModal();
    EXPECT_STREQ(caption, "加算 : 合成する画像");
}

// Follows the choice through a full cycle: the default on first use, a switch to a new image, the
// value saved on OK, and a second dialog that opens with the saved choice.
TEST_F(StockDialogTest, NewImageOrActiveEnablesTheTitleForANewImageAndRemembersTheChoice)
{
    {
        CDlgNewImageOrActive dlg;
        // No target is chosen until the dialog has run. Afterwards 0 means the active window and 1
        // a new image.
        EXPECT_EQ(dlg.m_nTarget, -1);
        CScopedDialogAnswer answer([](CDialog& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(IDC_NEW_OR_ACTIVE_ACTIVE), BST_CHECKED) << "default 0 from the settings";
            EXPECT_FALSE(d.GetDlgItem(IDC_NEW_IMAGE_TITLE)->IsWindowEnabled());
            EXPECT_FALSE(d.GetDlgItem(IDC_NEW_OR_ACTIVE_TITLE_LABEL)->IsWindowEnabled());
            d.CheckRadioButton(IDC_NEW_OR_ACTIVE_ACTIVE, IDC_NEW_OR_ACTIVE_NEW, IDC_NEW_OR_ACTIVE_NEW);
            // The title and its label become enabled in the handler of this command, so the checks
            // that follow depend on it being sent.
            d.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_NEW_OR_ACTIVE_NEW), BN_CLICKED), 0);
            EXPECT_TRUE(d.GetDlgItem(IDC_NEW_IMAGE_TITLE)->IsWindowEnabled());
            EXPECT_TRUE(d.GetDlgItem(IDC_NEW_OR_ACTIVE_TITLE_LABEL)->IsWindowEnabled());
            d.SetDlgItemText(IDC_NEW_IMAGE_TITLE, "sum");
            return IDOK;
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_nTarget, 1);
        EXPECT_EQ(dlg.m_strTitle, "sum");
    }
    // Starts at -1 and is read with a default of 0, so the 1 expected below can come from nowhere
    // but the stored value.
    int stored = -1;
    CRegistry::Read("Dialog\\NewImageOrActive", "Active", 0, &stored);
    EXPECT_EQ(stored, 1);

    CDlgNewImageOrActive again;
    CScopedDialogAnswer answer([](CDialog& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_NEW_OR_ACTIVE_NEW), BST_CHECKED);
        EXPECT_TRUE(d.GetDlgItem(IDC_NEW_IMAGE_TITLE)->IsWindowEnabled());
        return IDCANCEL;
    });
    again.DoModal();
}

// The position is saved even when the dialog is cancelled. The inner scope ends the first dialog
// and its answer before the second pair is set up.
TEST_F(StockDialogTest, CreateNewKeepsItsWindowPosition)
{
    {
        CDlgCreateNew dlg;
        CScopedDialogAnswer answer([](CDialog& d) {
            d.MoveWindow(40, 50, 300, 120);
            return IDCANCEL;
        });
        dlg.DoModal();
    }
    CDlgCreateNew dlg;
    CRect shown;
    CScopedDialogAnswer answer([&](CDialog& d) {
        // Taken while the window is open. The left and top edges are compared with the move to 40,
        // 50, and the size isn't checked.
        d.GetWindowRect(&shown);
        return IDCANCEL;
    });
    dlg.DoModal();
    EXPECT_EQ(shown.left, 40);
    EXPECT_EQ(shown.top, 50);
}

}  // namespace

namespace {

// An application whose first template holds a document titled "M31.fts".
class TitleTest : public StockDialogTest {
protected:
    void SetUp() override
    {
        // The base goes first, so that the settings folder is in place before the application is
        // used.
        StockDialogTest::SetUp();
        // The frame and view factories return null because these tests never open a document
        // window. The document is added to the template by hand.
        app.AddDocTemplate(new CMultiDocTemplate(
            1, [] { return new CDocument; }, [] { return nullptr; }, [] { return nullptr; }));
        doc.SetTitle("M31.fts");
        app.GetDocTemplate(0)->AddDocument(&doc);
    }
    void TearDown() override
    {
        // doc is a member and not allocated by the template. It is destroyed before app, so it has
        // to leave the template's list first.
        app.GetDocTemplate(0)->RemoveDocument(&doc);
        StockDialogTest::TearDown();
    }
    CWinApp app{"vktest"};
    CDocument doc;
};

// "m31.FTS" clashes with "M31.fts", but "m31" doesn't, because the extension is part of the
// compared title. The dialog with a size accepts a clashing title.
TEST_F(TitleTest, TitlesOfOpenDocumentsAreRefusedWithoutRegardToCase)
{
    const CheckCase cases[] = {
        {"create new", [] { return new CDlgCreateNew; },
         {{IDC_CREATE_NEW_TITLE, "m31.FTS"}, {IDC_CREATE_NEW_WIDTH, "5"}, {IDC_CREATE_NEW_HEIGHT, "5"}}, IDCANCEL,
         IDS_CREATE_NEW_TITLE_EXISTS},
        {"create new, other title", [] { return new CDlgCreateNew; },
         {{IDC_CREATE_NEW_TITLE, "m32.fts"}, {IDC_CREATE_NEW_WIDTH, "5"}, {IDC_CREATE_NEW_HEIGHT, "5"}}, IDOK, 0},
        {"new image", [] { return new CDlgNewImage; }, {{IDC_NEW_IMAGE_TITLE, "m31.fts"}}, IDCANCEL,
         IDS_NEW_IMAGE_TITLE_EXISTS},
        {"new image, other title", [] { return new CDlgNewImage; }, {{IDC_NEW_IMAGE_TITLE, "m31"}}, IDOK, 0},
        {"with size takes any title", [] { return new CDlgNewImageWithSize; },
         {{IDC_NEW_IMAGE_TITLE, "M31.FTS"}, {IDC_NEW_IMAGE_WIDTH, "3"}, {IDC_NEW_IMAGE_HEIGHT, "4"}}, IDOK, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDialog> dlg(c.make());
        const Outcome outcome = PressOk(*dlg, c.fields);
        EXPECT_EQ(outcome.result, c.expected);
        if (c.expectedMessage) {
            ASSERT_EQ(outcome.messages.size(), 1u);
            EXPECT_EQ(outcome.messages[0], Text(c.expectedMessage));
        } else {
            EXPECT_TRUE(outcome.messages.empty());
        }
    }
}

TEST_F(TitleTest, NewImageOrActiveChecksTheTitleOnlyForANewImage)
{
    for (int target : {0, 1}) {
        SCOPED_TRACE(target);
        // Presets the remembered choice that the dialog reads on opening, so no radio has to be
        // clicked: 0 for the active window, 1 for a new image.
        CRegistry::Write("Dialog\\NewImageOrActive", "Active", target);
        CDlgNewImageOrActive dlg;
        // The clashing title is typed in both rounds. With target 0 the text goes into a disabled
        // field and isn't checked.
        const Outcome outcome = PressOk(dlg, {{IDC_NEW_IMAGE_TITLE, "M31.FTS"}});
        EXPECT_EQ(outcome.result, target == 0 ? IDOK : IDCANCEL);
        EXPECT_EQ(outcome.messages.size(), target == 0 ? 0u : 1u);
    }
}

}  // namespace
