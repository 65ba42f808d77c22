// The first-search and second-search dialogs on a search project of the
// synthetic field, made once by the search chain's steps up to the first
// (and the second) search: values shown and suggested, spins and their
// bounds, checks, running, listing, deleting, the image pane and the blink
// with its cut-outs and composites. The composites are checked against a
// numpy shift-and-mean (tests/tools/blink_composite_fixtures.py).
#include "CDlgProgress.h"
#include "CDlgZelFirstSearch.h"
#include "CDlgZelSecondSearch.h"
#include "CFirstSearch.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CQtEventHooks.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSpinButtonCtrl.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "CZelMaskImage.h"
#include "CPymSampleDialog.h"
#include "DbtResource.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "ScreenUser.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "SearchResource.h"
#include "StringTable.h"
#include "TempDir.h"
#include "WindowThread.h"
#include "ZelFileOps.h"
#include "ZelRound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#include "BlinkCompositeExpected.inc"

// Turns a null result into an empty string, since building a std::string from a null pointer is
// undefined. An empty text begins every message, so an id handed on to Asked or used with Begins
// must have text before its first '%'.
std::string Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

// Whether message id was asked (from the from-th question on).
bool Asked(const CScopedMessageBoxAnswer& boxes, UINT id, int from = 0)
{
    // Only the part before the first '%' can be compared, because the box shows the text with its
    // fields already filled in. For "a %d b" the head is "a "; without a '%', find gives npos and
    // the whole text is the head.
    std::string head = Text(id);
    head = head.substr(0, head.find('%'));
    // The tests keep a mark, set to boxes.Count() after each stage, and pass it as from, so that a
    // message of an earlier stage cannot satisfy a later check. A text shorter than the head
    // compares unequal and is passed over.
    for (std::size_t i = static_cast<std::size_t>(from); i < boxes.Asked().size(); ++i) {
        if (boxes.Asked()[i].text.compare(0, head.size(), head) == 0) {
            return true;
        }
    }
    return false;
}

// Whether text begins as the message's text does (up to its first field).
bool Begins(const std::string& text, const std::string& message)
{
    // Works like Asked but on one text the caller already holds, which lets a test sort the
    // messages it received one by one.
    const std::string head = message.substr(0, message.find('%'));
    return text.compare(0, head.size(), head) == 0;
}

// Answers as a user who consents to everything. The mask strips the icon and default-button bits
// from the type before the comparison; a yes/no question gets Yes and every other kind of box gets
// OK.
int Agree(const MessageBoxRequest& r)
{
    return (r.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

// In a dialog step (which returns the button to press): a failed check
// ends the dialog.
#define STEP_ASSERT(cond)                             \
    do {                                              \
        if (!(cond)) {                                \
            ADD_FAILURE() << "failed: " << #cond;     \
            return IDCANCEL;                          \
        }                                             \
    } while (0)

// Sends the click notification straight to the dialog and leaves the button itself alone. The
// state of a check box or radio button therefore does not change here: a test sets it first with
// CheckDlgButton or CheckRadioButton and then calls Press, so that the dialog reacts to the new
// state.
void Press(CWnd& dialog, int id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

// Clicks the arrow of a spin control times times; the tests use delta -1 to lower the value and 1
// to raise it. The id must be that of a spin control of this dialog, since the pointer is cast and
// used without a check.
void Spin(CWnd& dialog, int id, int delta, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(id))->ClickArrow(delta);
    }
}

// Reads what the control displays, as opposed to the dialog's member variable. Tests compare both,
// because a value can be right in the member and still be formatted wrongly, or not refreshed, on
// the screen.
std::string ItemText(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text.str();
}

// Selects list lines as the user does (the dialog hears of the change).
void Select(CListBox& list, std::initializer_list<int> lines)
{
    // Index -1 addresses all lines of a multiple-selection list, so the old selection is cleared
    // before the wanted lines are added to it.
    list.SetSel(-1, FALSE);
    for (int line : lines) {
        list.SetSel(line, TRUE);
    }
    // A selection changed by program code sends no LBN_SELCHANGE, so the notification is sent by
    // hand. Without it the dialog would not update what depends on the selection, such as its
    // delete button.
    list.GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(list.GetDlgCtrlID()), LBN_SELCHANGE),
                                  reinterpret_cast<LPARAM>(list.GetSafeHwnd()));
}

// The project of one field searched to the first search and, in a second
// copy, to the second search (high precision), made once for all tests.
class SearchProjects {
public:
    // Runs the search chain in "second", copies that folder to "first" once the first search is
    // finished, and then lets the chain go on in "second". The copy has to lie between the two
    // steps, or "first" would already hold second-search results. A failure is kept in error,
    // which SetUp checks for each test.
    SearchProjects()
    {
        // The settings go to a folder inside this object's own directory while the chain runs;
        // each test later names a folder of its own.
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        // Consents to whatever the chain's steps ask, so that none of them waits for a user.
        CScopedMessageBoxAnswer boxes(Agree);
        fixtures::SearchFieldOptions options;
        fixtures::MakeSearchFieldKind("standard", 5, &options);
        fixtures::SearchChain chain(fixtures::MakeSearchField(options), dir.file("second"), "SYN");
        error = chain.RunToFirstSearch();
        if (error.empty()) {
            fs::copy(dir.file("second"), dir.file("first"), fs::copy_options::recursive);
            // Reached only when the first search succeeded, so an earlier error is not overwritten
            // by a later one.
            error = chain.RunSecondSearchAndReport(1, 0.0);
        }
        CRegistry::SetConfigFolder("");
    }

    TempDir dir;
    std::string error;
};

// The projects are made by the first test that calls this, and later calls return the same object.
// It is held through a pointer that is not deleted, so no test ends its life. The folders in it
// are shared: tests work on the copy that Load makes and leave these untouched.
SearchProjects& Projects()
{
    static SearchProjects* projects = new SearchProjects;
    return *projects;
}

class SearchDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the shared projects could not be made, the assertion prints the chain's error and the
        // test body is not run.
        ASSERT_EQ(Projects().error, "");
        // gtest builds a new fixture for each test, so the settings folder starts out fresh and a
        // value one test stores, such as the blink interval, does not reach the next.
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        // Any handler put in place of this one has to call RecordLogs itself, or Logs stays empty
        // for that test.
        main.handler = [this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            RecordLogs(message, wParam, lParam);
            return 0;
        };
    }
    // Lets go of the settings folder before the fixture's dir member, in which it lies, is
    // destroyed.
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    // A copy of the project at a stage ("first" or "second"), opened.
    void Load(const char* stage)
    {
        // Copying gives the test files it may change or damage. The copy does not overwrite: files
        // already in "root" make it throw, so a test that loads more than once removes that folder
        // first.
        fs::copy(Projects().dir.file(stage), dir.file("root"), fs::copy_options::recursive);
        ASSERT_EQ(project.Open((dir.file("root") + "/Search/SYN/SYN.qpx").c_str()), 1);
        // The candidates and objects are read by a call of their own after Open; tests that reopen
        // the project to look at its lists make the same two calls in the same order.
        ASSERT_EQ(project.ReadResult(), 1);
    }

    // Opens the dialog; each step gets it once and returns the button to
    // press (0 ends with the dialog as it is).
    template <typename Dialog>
    int Run(std::vector<std::function<int(Dialog&)>> steps)
    {
        // The dialog is built on the fixture's project and main window and lives only for this
        // call. Each time it waits for a button the next step runs, and its return value is the
        // button. A search started with IDOK brings the dialog back for another round, so what a
        // run left on the screen is checked in the step after the one that returned IDOK.
        Dialog dialog(&info, &project, &main);
        std::size_t next = 0;
        CScopedDialogAnswer answer([&](CDialog& d) {
            // Once the steps are used up the dialog is cancelled. A test that gives a single step
            // returning IDOK relies on this to close the dialog after its run.
            if (next >= steps.size()) {
                return IDCANCEL;
            }
            // The cast is unchecked: while Run is active, the dialog being answered must be of the
            // type Dialog.
            return steps[next++](static_cast<Dialog&>(d));
        });
        return dialog.DoModal();
    }

    // The log lines of a tag, as the main window received them.
    std::vector<std::string> Logs(const char* tag) const
    {
        // Keeps the order in which the lines arrived, so front and back are the first and last
        // line of that tag. It returns a copy, which may be empty; check that before calling front
        // or back.
        std::vector<std::string> out;
        for (const auto& line : logs) {
            if (line.first == tag) {
                out.push_back(line.second);
            }
        }
        return out;
    }
    void RecordLogs(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The tag comes in wParam and the text in lParam, both as pointers. The strings made here
        // are copies, so the entries stay valid after the sender's buffers are gone. Other
        // messages are ignored.
        if (message == UM_MAIN_ADD_LOG) {
            logs.emplace_back(reinterpret_cast<const char*>(wParam), reinterpret_cast<const char*>(lParam));
        }
    }

    // Declared first and so destroyed last, after the project that was opened from files inside
    // it.
    TempDir dir;
    CQtEventHooks hooks;
    MainWindowDouble main;
    CZelInfo info;
    CZelFile project;
    // Pairs of tag and text, "1ST" for the first search and "2ND" for the second.
    std::vector<std::pair<std::string, std::string>> logs;
};

// --- First search ------------------------------------------------------------------

TEST_F(SearchDialogTest, FirstSearchOpensWithTheProjectsValuesAndSuggestions)
{
    Load("first");
    CZelFirstSearch& fs = project.m_Param.m_FirstSearch;
    // Step 5, threshold 100 and reject scope 20 are values the dialog does not keep: it opens with
    // what the project calculates in their place. Further down, a step of 7 and a threshold of 55
    // come through unchanged.
    fs.m_Step = 5;
    fs.m_Threshold = 100;
    fs.m_RejectScope = 20;
    fs.m_MinRa = -12.5;
    fs.m_MaxRa = 30.0;
    fs.m_bReadPartImage = 0;
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
        EXPECT_EQ(d.m_nStep, project.CalcStep());
        EXPECT_EQ(d.m_nThreshold, project.CalcThreshold(fs.m_SkySigma));
        // The suggested scope follows from the step the dialog shows, not from the stored one, so
        // the step has to be settled first.
        EXPECT_EQ(d.m_nRejectScope, project.CalcRejectScope(d.m_nStep));
        EXPECT_EQ(d.m_nMode, 0);
        EXPECT_EQ(ItemText(d, IDC_FS_RA_MIN), "-12.5");
        EXPECT_EQ(ItemText(d, IDC_FS_HEAD_SHIFT), Text(IDS_DBT_HEAD_MOTION));
        // In mode 0, the motion mode, the RA and declination ranges can be edited and the pixel
        // ranges are off. Mode 1 reverses this, as the second half of the test shows.
        EXPECT_TRUE(d.GetDlgItem(IDC_FS_MOTION)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_FS_RA_MIN)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_FS_X_MIN)->IsWindowEnabled());
        CString sky;
        sky.Format("%.2f", project.m_Param.m_SkyStddevMedian);
        EXPECT_EQ(ItemText(d, IDC_FS_SKY), sky.str());
        // The listed candidates, numbered as stored.
        EXPECT_EQ(d.GetList().GetCount(), project.m_FirstResult.GetSize());
        // Nothing is selected when the dialog opens, so there is nothing to delete.
        EXPECT_FALSE(d.GetDlgItem(IDC_FS_DELETE)->IsWindowEnabled());
        return IDCANCEL;
    }});

    // Other values are shown as stored; without matching, shift mode.
    fs.m_Step = 7;
    fs.m_Threshold = 55;
    // Without matching the dialog cannot offer motion mode: it opens in shift mode, the motion
    // button and the IDC_FS_MBA preset are disabled, and the heading names shifts.
    project.m_Param.m_bMatching = 0;
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
        EXPECT_EQ(d.m_nStep, 7);
        EXPECT_EQ(d.m_nThreshold, 55);
        EXPECT_EQ(d.m_nMode, 1);
        EXPECT_FALSE(d.GetDlgItem(IDC_FS_MOTION)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_FS_X_MIN)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_FS_MBA)->IsWindowEnabled());
        EXPECT_EQ(ItemText(d, IDC_FS_HEAD_SHIFT), Text(IDS_DBT_HEAD_SHIFT));
        return IDCANCEL;
    }});
}

// Each spin is started close to a limit and clicked towards it. The value has to land on the limit
// itself, neither beyond it nor short of it.
TEST_F(SearchDialogTest, FirstSearchSpinsStopAtTheirBoundsAndMotionsReadBackWhole)
{
    Load("first");
    const CSize mask = project.m_Param.m_MaskImageSize;
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
        d.CheckRadioButton(IDC_FS_SHIFT, IDC_FS_MOTION, IDC_FS_SHIFT);
        Press(d, IDC_FS_SHIFT);
        // Starts three above the lowest shift, which is minus half the mask width. With a width of
        // 200 the field holds -97, and one click down has to give -100.
        d.SetDlgItemText(IDC_FS_X_MIN, std::to_string(-mask.cx / 2 + 3).c_str());
        Spin(d, IDC_FS_X_MIN_SPIN, -1);
        EXPECT_EQ(d.m_nXMin, -mask.cx / 2);
        d.SetDlgItemText(IDC_FS_Y_MAX, std::to_string(mask.cy / 2 - 2).c_str());
        Spin(d, IDC_FS_Y_MAX_SPIN, 1);
        EXPECT_EQ(d.m_nYMax, mask.cy / 2);
        d.SetDlgItemText(IDC_FS_STEP, "2");
        // Three clicks down from 2: the first reaches 1 and the other two must leave it there. The
        // same is done from 19 up to 20, so the step stays in 1 to 20.
        Spin(d, IDC_FS_STEP_SPIN, -1, 3);
        EXPECT_EQ(d.m_nStep, 1);
        d.SetDlgItemText(IDC_FS_STEP, "19");
        Spin(d, IDC_FS_STEP_SPIN, 1, 3);
        EXPECT_EQ(d.m_nStep, 20);
        d.SetDlgItemText(IDC_FS_THRESHOLD, "995");
        // One click up from 995 has to give exactly 1000, and below one click down from 5 has to
        // give 0. A step larger than the remaining distance is cut to the limit.
        Spin(d, IDC_FS_THRESHOLD_SPIN, 1);
        EXPECT_EQ(d.m_nThreshold, 1000);
        d.SetDlgItemText(IDC_FS_THRESHOLD, "5");
        Spin(d, IDC_FS_THRESHOLD_SPIN, -1);
        EXPECT_EQ(d.m_nThreshold, 0);

        d.CheckRadioButton(IDC_FS_SHIFT, IDC_FS_MOTION, IDC_FS_MOTION);
        Press(d, IDC_FS_MOTION);
        d.SetDlgItemText(IDC_FS_RA_MIN, "-299.5");
        Spin(d, IDC_FS_RA_MIN_SPIN, -1);
        // Member and text are both checked: the member is exactly -300.0, and the text keeps its
        // one decimal.
        EXPECT_EQ(d.m_dRaMin, -300.0);
        EXPECT_EQ(ItemText(d, IDC_FS_RA_MIN), "-300.0");
        d.SetDlgItemText(IDC_FS_DC_MAX, "299.9");
        Spin(d, IDC_FS_DC_MAX_SPIN, 1);
        EXPECT_EQ(ItemText(d, IDC_FS_DC_MAX), "300.0");
        // A value the user typed is read whole.
        d.SetDlgItemText(IDC_FS_RA_MAX, "-123.4");
        // UpdateData(TRUE) copies the controls into the members. Without it m_dRaMax would still
        // hold the value from before the text was set.
        EXPECT_TRUE(d.UpdateData(TRUE));
        EXPECT_DOUBLE_EQ(d.m_dRaMax, -123.4);
        return IDCANCEL;
    }});
}

// Goes through the checks behind the start button one after another. Reaching the start question
// shows that the entries passed all checks before it, and cancelling that question keeps the
// search from running, so the same dialog can serve for the next case.
TEST_F(SearchDialogTest, FirstSearchChecksBeforeItRuns)
{
    Load("first");
    const int before = project.m_FirstResult.GetSize();
    CScopedMessageBoxAnswer boxes([](const MessageBoxRequest& r) {
        // Cancel to the confirmation: nothing runs.
        const UINT type = r.type & MB_TYPEMASK;
        // The start question is the OK/Cancel box that gets Cancel here. Yes/No questions are
        // agreed to, so that they do not stop the checks that follow them.
        return type == MB_OKCANCEL ? IDCANCEL : type == MB_YESNO ? IDYES : IDOK;
    });
    // The number of boxes already dealt with; each stage looks only at those that came after it.
    int mark = 0;
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
        d.SetDlgItemText(IDC_FS_THRESHOLD, "500");
        // Shift mode: the pairs are swapped before the checks.
        d.CheckRadioButton(IDC_FS_SHIFT, IDC_FS_MOTION, IDC_FS_SHIFT);
        Press(d, IDC_FS_SHIFT);
        d.SetDlgItemText(IDC_FS_X_MIN, "20");
        d.SetDlgItemText(IDC_FS_X_MAX, "-10");
        d.SetDlgItemText(IDC_FS_Y_MIN, "5");
        d.SetDlgItemText(IDC_FS_Y_MAX, "6");
        Press(d, IDOK);
        // The X pair 20 and -10 comes back as -10 and 20, in the members as well as in the fields,
        // while the Y pair 5 and 6 was already in order.
        EXPECT_EQ(d.m_nXMin, -10);
        EXPECT_EQ(d.m_nXMax, 20);
        EXPECT_EQ(ItemText(d, IDC_FS_X_MIN), "-10");
        EXPECT_TRUE(Asked(boxes, IDS_DBT_FIRST_START, mark));
        mark = boxes.Count();
        // All four edges zero.
        for (int id : {IDC_FS_X_MIN, IDC_FS_X_MAX, IDC_FS_Y_MIN, IDC_FS_Y_MAX}) {
            d.SetDlgItemText(id, "0");
        }
        Press(d, IDOK);
        // A range of nothing but zeros is refused before the start question is asked.
        EXPECT_TRUE(Asked(boxes, IDS_DBT_NO_SHIFT, mark));
        EXPECT_FALSE(Asked(boxes, IDS_DBT_FIRST_START, mark));
        mark = boxes.Count();

        // Motion mode: all four 0.0, then a plate solution without scale.
        d.CheckRadioButton(IDC_FS_SHIFT, IDC_FS_MOTION, IDC_FS_MOTION);
        Press(d, IDC_FS_MOTION);
        for (int id : {IDC_FS_RA_MIN, IDC_FS_RA_MAX, IDC_FS_DC_MIN, IDC_FS_DC_MAX}) {
            d.SetDlgItemText(id, "0.0");
        }
        Press(d, IDOK);
        EXPECT_TRUE(Asked(boxes, IDS_DBT_NO_SHIFT, mark));
        mark = boxes.Count();
        // Only the RA pair is changed and the declination pair stays at 0.0, so a single range
        // that is not zero is enough to get past the previous refusal. The pair is also entered
        // the wrong way round and has to be swapped to -5.0 and 5.0.
        d.SetDlgItemText(IDC_FS_RA_MIN, "5.0");
        d.SetDlgItemText(IDC_FS_RA_MAX, "-5.0");
        Press(d, IDOK);
        EXPECT_EQ(d.m_dRaMin, -5.0);
        EXPECT_TRUE(Asked(boxes, IDS_DBT_FIRST_START, mark));
        mark = boxes.Count();
        // Set directly in the member, because the scale comes from the project and not from a
        // field of the form. A scale of zero leaves nothing to convert a motion into pixels with.
        d.m_dPixelResX = 0.0;
        Press(d, IDOK);
        EXPECT_TRUE(Asked(boxes, IDS_FIRST_SEARCH_BAD_GRID, mark));
        EXPECT_FALSE(Asked(boxes, IDS_DBT_FIRST_START, mark));
        mark = boxes.Count();
        // Restores the scale, so that the following cases meet their own check and not this one.
        d.m_dPixelResX = project.m_Param.m_PixelResX;

        // Step out of range, then the questions answered No.
        d.SetDlgItemText(IDC_FS_STEP, "21");
        Press(d, IDOK);
        EXPECT_TRUE(Asked(boxes, IDS_DBT_BAD_STEP, mark));
        // A step of 1 is within the limits but brings up a question of its own, and No to it has
        // to end the attempt.
        d.SetDlgItemText(IDC_FS_STEP, "1");
        // This answer takes over from the agreeing one while it is in scope. It starts with no
        // recorded questions, so the checks on it need no mark.
        CScopedMessageBoxAnswer no([](const MessageBoxRequest& r) {
            return (r.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
        });
        Press(d, IDOK);
        EXPECT_TRUE(Asked(no, IDS_DBT_SMALL_STEP));
        EXPECT_FALSE(Asked(no, IDS_DBT_FIRST_START));
        return IDCANCEL;
    }});
    // None of the attempts above may have touched the stored candidates.
    EXPECT_EQ(project.m_FirstResult.GetSize(), before);
}

// The two preset buttons put one motion into both ends of each range, so that minimum and maximum
// are equal. The default button, in contrast, must leave the ranges alone.
TEST_F(SearchDialogTest, FirstSearchMotionButtonsCollapseTheRanges)
{
    Load("first");
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
        Press(d, IDC_FS_MBA);
        EXPECT_EQ(d.m_dRaMin, d.m_dRaMax);
        EXPECT_EQ(d.m_dDcMin, d.m_dDcMax);
        // Equal ends would also be found if both ranges were simply zero, so the motion has to be
        // of a noticeable size.
        EXPECT_GT(std::fabs(d.m_dRaMin) + std::fabs(d.m_dDcMin), 1.0);
        const double mba = d.m_dRaMin;
        Press(d, IDC_FS_EKBO);
        EXPECT_EQ(d.m_dRaMin, d.m_dRaMax);
        // Compares the two presets by size only: the second one's RA motion is the slower of the
        // two, whatever the sign.
        EXPECT_LT(std::fabs(d.m_dRaMin), std::fabs(mba));
        // Default: step and factor, the checks off; the ranges stay.
        d.SetDlgItemText(IDC_FS_K, "3");
        d.CheckDlgButton(IDC_FS_AROUND, BST_CHECKED);
        Press(d, IDC_FS_DEFAULT);
        // The typed factor 3 is dropped for 6.0, and the threshold is worked out anew from that
        // factor. The equal RA ends checked last are still those of the preset pressed before.
        EXPECT_EQ(d.m_dK, 6.0);
        EXPECT_EQ(d.m_bSearchAround, 0);
        EXPECT_EQ(d.m_nThreshold, project.CalcThreshold(6.0));
        EXPECT_EQ(d.m_dRaMin, d.m_dRaMax);
        return IDCANCEL;
    }});
}

// Follows one complete run from the dialog into the candidate list, the log, the message to the
// main window and the files on disk. The first step starts the run; the second sees the dialog as
// it comes back.
TEST_F(SearchDialogTest, FirstSearchRunNumbersListsAndLogsTheCandidates)
{
    Load("first");
    // Cleared so that the value 1 found afterwards can only come from this run.
    project.m_Param.m_bFirstSearch = 0;
    CZelFile direct;
    ASSERT_EQ(direct.Open(project.GetOpenFileName()), 1);
    CScopedMessageBoxAnswer boxes(Agree);
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
                                 d.CheckDlgButton(IDC_FS_READ_PART, BST_UNCHECKED);
                                 return IDOK;
                             },
                             [&](CDlgZelFirstSearch& d) {
                                 EXPECT_EQ(d.GetList().GetCount(), project.m_FirstResult.GetSize());
                                 EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
                                 return IDCANCEL;
                             }});
    EXPECT_TRUE(Asked(boxes, IDS_DBT_FIRST_DONE));
    const int n = project.m_FirstResult.GetSize();
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        // A run numbers its candidates from 1 without gaps, in list order.
        EXPECT_EQ(project.m_FirstResult[i].m_Number, i + 1);
    }
    EXPECT_EQ(project.m_Param.m_bFirstSearch, 1);
    const std::vector<std::string> logs = Logs("1ST");
    // With at least one candidate there are four lines or more: loading started, search started,
    // one line for the candidate, and search done.
    ASSERT_GE(logs.size(), 4u);
    EXPECT_EQ(logs.front(), "image loading started.");
    EXPECT_NE(std::find(logs.begin(), logs.end(), "search started."), logs.end());
    EXPECT_EQ(logs.back(), "search done.");
    // One line per candidate with its first-image point.
    const CZelSearchResultItem& r = project.m_FirstResult[0];
    int q = 0;
    CSize shift;
    // The signed shift is split into a quadrant and a shift within it, the form SearchToImage
    // takes.
    CZelMaskImage::ShiftXYToQuadrant(CSize(r.m_Shift.cx, r.m_Shift.cy), &q, &shift);
    // Holds the search position going in; SearchToImage replaces it with the position in image 0,
    // which the log line gives as FirstImage.
    CPoint first(r.m_Pos.x, r.m_Pos.y);
    ASSERT_EQ(project.m_Image.SearchToImage(0, q, shift, project.m_Param.m_MaskImageSize, &first), 1);
    double ra = 0.0;
    double dec = 0.0;
    project.m_Param.ShiftToMotion(CSize(r.m_Shift.cx, r.m_Shift.cy), &ra, &dec);
    CString expected;
    expected.Format("detected object: Shift=(%d, %d), Motion=(%.1f, %.1f), Pos=(%d, %d), Peak=%d, FirstImage=(%d, %d)",
                    r.m_Shift.cx, r.m_Shift.cy, ra, dec, r.m_Pos.x, r.m_Pos.y, r.m_Peak, first.x, first.y);
    // The whole line is compared, so the wording, the order of the fields and the single decimal
    // of the motion all count.
    EXPECT_NE(std::find(logs.begin(), logs.end(), expected.str()), logs.end());
    EXPECT_EQ(main.Of(UM_PROJECT_CHANGED).back().text, project.GetPathName().str());
    // The stored project and result file say the same.
    CZelFile saved;
    // Opened afresh from disk, because the project in memory would look right even if the dialog
    // had not saved it.
    ASSERT_EQ(saved.Open(project.GetOpenFileName()), 1);
    ASSERT_EQ(saved.ReadResult(), 1);
    EXPECT_EQ(saved.m_Param.m_bFirstSearch, 1);
    ASSERT_EQ(saved.m_FirstResult.GetSize(), n);
    EXPECT_EQ(saved.m_FirstResult[n - 1].m_Number, n);
}

// A run refused because the images are no time series (given in the
// reverse order of their times): the list shows the candidates as it did
// before the run, line for line, the log gains no candidate's line, and the
// project keeps its candidates.
TEST_F(SearchDialogTest, FirstSearchRefusedLeavesTheListAndTheLogAsTheyWere)
{
    Load("second");
    const int n = project.m_Image.GetSize();
    ASSERT_GT(n, 2);
    // Swaps the times from both ends inwards and so reverses their order. With five images 0
    // changes with 4 and 1 with 3, and the middle one keeps its time; going on past n / 2 would
    // swap them back.
    for (int i = 0; i < n / 2; ++i) {
        std::swap(project.m_Image[i].m_Jd, project.m_Image[n - 1 - i].m_Jd);
    }
    const int candidates = project.m_FirstResult.GetSize();
    ASSERT_GT(candidates, 0);
    // Collects the text of each line, since a list rebuilt with other contents could still have
    // the same number of lines.
    const auto lines = [](CDlgZelFirstSearch& d) {
        std::vector<std::string> out;
        for (int i = 0; i < d.GetList().GetCount(); ++i) {
            CString text;
            d.GetList().GetText(i, text);
            out.push_back(text.str());
        }
        return out;
    };
    std::vector<std::string> shown;
    CScopedMessageBoxAnswer boxes(Agree);
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
                                 d.CheckDlgButton(IDC_FS_READ_PART, BST_UNCHECKED);
                                 shown = lines(d);
                                 return IDOK;
                             },
                             [&](CDlgZelFirstSearch& d) {
                                 EXPECT_EQ(lines(d), shown);
                                 return IDCANCEL;
                             }});
    // Shows that the list was filled before the run, so the comparison in the second step was not
    // one of two empty lists.
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(candidates));
    // Refused before the question that starts the search, naming the first
    // two images out of order.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(Asked(boxes, IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER));
    EXPECT_NE(boxes.Last().text.find(project.m_Image[0].m_FileName.str()), std::string::npos);
    EXPECT_NE(boxes.Last().text.find(project.m_Image[1].m_FileName.str()), std::string::npos);
    EXPECT_FALSE(Asked(boxes, IDS_DBT_FIRST_START));
    EXPECT_FALSE(Asked(boxes, IDS_DBT_FIRST_DONE));
    EXPECT_EQ(project.m_FirstResult.GetSize(), candidates);
    for (const std::string& line : Logs("1ST")) {
        EXPECT_EQ(line.find("detected object"), std::string::npos) << line;
    }
}

// A new first search after the second search and the report: the
// confirmation says every search result goes, and it does. The old
// objects' numbers would name other candidates of the new list.
TEST_F(SearchDialogTest, FirstSearchRerunRemovesTheSecondSearchsResults)
{
    Load("second");
    // These conditions have to hold beforehand, or the zeros and the absent file checked after the
    // run would prove nothing.
    ASSERT_GT(project.m_SecondResult.GetSize(), 0);
    ASSERT_EQ(project.m_Param.m_bSecondSearch, 1);
    ASSERT_EQ(project.m_Param.m_bAstrometry, 1);
    const fs::path folder = project.GetPathName().str();
    ASSERT_TRUE(fs::exists(folder / "result_pos.txt"));
    CScopedMessageBoxAnswer boxes(Agree);
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
        d.CheckDlgButton(IDC_FS_READ_PART, BST_UNCHECKED);
        return IDOK;
    }});
    EXPECT_TRUE(Asked(boxes, IDS_DBT_FIRST_START));
    EXPECT_TRUE(Asked(boxes, IDS_DBT_FIRST_DONE));
    EXPECT_GT(project.m_FirstResult.GetSize(), 0);
    EXPECT_EQ(project.m_SecondResult.GetSize(), 0);
    CZelFile saved;
    // The flags for the second search and the astrometry have to be cleared in the saved project
    // too, or it would claim results that no longer exist when opened again.
    ASSERT_EQ(saved.Open(project.GetOpenFileName()), 1);
    ASSERT_EQ(saved.ReadResult(), 1);
    EXPECT_EQ(saved.m_Param.m_bFirstSearch, 1);
    EXPECT_EQ(saved.m_Param.m_bSecondSearch, 0);
    EXPECT_EQ(saved.m_Param.m_bAstrometry, 0);
    EXPECT_EQ(saved.m_FirstResult.GetSize(), project.m_FirstResult.GetSize());
    EXPECT_EQ(saved.m_SecondResult.GetSize(), 0);
    EXPECT_FALSE(fs::exists(folder / "result_pos.txt"));
    // The cut-outs are named after the objects' numbers, so an old one left behind could later be
    // shown for a different object of the same number.
    for (const fs::directory_entry& e : fs::directory_iterator(folder / "Temp")) {
        EXPECT_EQ(e.path().filename().string().find("SYN-"), std::string::npos) << e.path();
    }
}

// Stops a search part of the way through. Candidates found up to then are kept, so the project has
// to be marked as searched although the run was not finished.
TEST_F(SearchDialogTest, FirstSearchCancelledWithResultsStillMarksTheStep)
{
    Load("first");
    project.m_Param.m_bFirstSearch = 0;
    project.m_Param.m_FirstSearch.m_bReadPartImage = 0;
    CScopedMessageBoxAnswer boxes(Agree);
    int percents = 0;
    // Takes the place of the handler from SetUp and therefore records the log itself. That comes
    // first, because the test for the search phase below reads the recorded lines.
    main.handler = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        RecordLogs(message, wParam, lParam);
        // Half way through the search (the images are loaded first), the
        // user presses the progress dialog's abort.
        const bool searching = !Logs("1ST").empty() && Logs("1ST").back() == "search started.";
        // The conditions are evaluated from left to right, so the counter rises only for
        // percentage messages that arrive during the search, not for those of the loading.
        // Comparing with == makes the abort go out once, at the 40th such message, and not again
        // at later ones.
        if (searching && message == UM_MAIN_PROGRESS && wParam == PROGRESS_PERCENT && ++percents == 40 &&
            main.progress) {
            main.progress->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        return 0;
    };
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch&) { return IDOK; }});
    // With fewer than 40 messages the abort was never sent, and the checks below would say nothing
    // about cancelling.
    ASSERT_GE(percents, 40);
    const std::vector<std::string> logs = Logs("1ST");
    EXPECT_EQ(logs.back(), "search canceled.");
    EXPECT_FALSE(Asked(boxes, IDS_DBT_FIRST_DONE));
    // How many candidates were found before the abort is not fixed and may be none. The mark in
    // the saved project is expected only when there are some.
    if (project.m_FirstResult.GetSize() > 0) {
        CZelFile saved;
        ASSERT_EQ(saved.Open(project.GetOpenFileName()), 1);
        EXPECT_EQ(saved.m_Param.m_bFirstSearch, 1);
    }
    // Even a cancelled run tells the main window once that the project changed.
    EXPECT_EQ(main.Count(UM_PROJECT_CHANGED), 1);
}

// Deleting removes entries without renumbering the rest. The gaps in the numbers have to survive
// saving and reading back.
TEST_F(SearchDialogTest, DeletedCandidatesKeepTheOthersNumbersUntilTheNextRun)
{
    Load("first");
    // Six made-up candidates replace the real ones. Number and peak both follow from the index, so
    // each one can be recognised after the deletion.
    project.m_FirstResult.RemoveAll();
    for (int i = 0; i < 6; ++i) {
        CZelSearchResultItem item;
        item.m_Number = i + 1;
        item.m_Shift = CfSize(10 + i, -4);
        item.m_Pos = CfPoint(30 + 10 * i, 40);
        item.m_Peak = 100 + i;
        project.m_FirstResult.Add(item);
    }
    CScopedMessageBoxAnswer boxes(Agree);
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
        Select(d.GetList(), {1, 4});
        EXPECT_TRUE(d.GetDlgItem(IDC_FS_DELETE)->IsWindowEnabled());
        Press(d, IDC_FS_DELETE);
        EXPECT_EQ(d.GetList().GetCount(), 4);
        return IDCANCEL;
    }});
    EXPECT_TRUE(Asked(boxes, IDS_DBT_DELETE_RESULTS));
    CZelFile saved;
    ASSERT_EQ(saved.Open(project.GetOpenFileName()), 1);
    ASSERT_EQ(saved.ReadResult(), 1);
    ASSERT_EQ(saved.m_FirstResult.GetSize(), 4);
    const int numbers[] = {1, 3, 4, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(saved.m_FirstResult[i].m_Number, numbers[i]);
        // The peak shows that the number still belongs to the same candidate: number 4 was made
        // with index 3 and so has peak 103.
        EXPECT_EQ(saved.m_FirstResult[i].m_Peak, 100 + numbers[i] - 1);
    }
}

// --- Second search -----------------------------------------------------------------

// Two images of one time: the second search is refused with the one
// message that names them, before it asks anything or loads an image, and
// the project's files stay as they were.
TEST_F(SearchDialogTest, SecondSearchRefusesTwoImagesOfOneTimeBeforeItAsks)
{
    Load("first");
    ASSERT_GT(project.m_Image.GetSize(), 3);
    // Gives image 3 the time of image 2. This changes only the project in memory, so the files
    // recorded on the next line are still those of the copy.
    project.m_Image[3].m_Jd = project.m_Image[2].m_Jd;
    const auto before = TempDir::FolderBytes(dir.file("root"));
    CScopedMessageBoxAnswer boxes(Agree);
    // The single step presses OK; the dialog that comes back after the refusal is cancelled by
    // Run.
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch&) { return IDOK; }});
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(Asked(boxes, IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER));
    EXPECT_NE(boxes.Last().text.find(project.m_Image[2].m_FileName.str()), std::string::npos);
    EXPECT_NE(boxes.Last().text.find(project.m_Image[3].m_FileName.str()), std::string::npos);
    EXPECT_FALSE(Asked(boxes, IDS_DBT_SECOND_START));
    EXPECT_TRUE(Logs("2ND").empty());
    // Every file as it was (the project file aside, which keeps the view's
    // magnification when the dialog closes).
    auto now = TempDir::FolderBytes(dir.file("root"));
    auto was = before;
    for (auto* files : {&now, &was}) {
        // The names are relative to the recorded folder. The file is removed from both maps, so
        // that its change on closing does not count as a difference.
        files->erase("Search/SYN/SYN.qpx");
    }
    EXPECT_TRUE(now == was);
    // The comparison above gives only yes or no and prints no file contents. This loop names the
    // file that differs or was added; a file that disappeared is caught by the comparison alone.
    for (const auto& [name, bytes] : now) {
        EXPECT_TRUE(was.count(name) && was[name] == bytes) << name;
    }
}

// Runs the second search to its end and checks that objects, cut-out files, saved project,
// position file and log agree with each other.
TEST_F(SearchDialogTest, SecondSearchRunRenamesTheCutOutsAndListsTheObjects)
{
    Load("first");
    CScopedMessageBoxAnswer boxes(Agree);
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
                                  // Scope 3 and extent 4.0 open as the formulas suggest.
                                  EXPECT_EQ(d.m_nScope, project.CalcScope());
                                  EXPECT_DOUBLE_EQ(d.m_dRejectExtent, project.CalcRejectExtent());
                                  d.CheckDlgButton(IDC_SS_HIGH_PREC, BST_CHECKED);
                                  return IDOK;
                              },
                              [&](CDlgZelSecondSearch& d) {
                                  EXPECT_EQ(d.GetList().GetCount(), project.m_SecondResult.GetSize());
                                  return IDCANCEL;
                              }});
    EXPECT_TRUE(Asked(boxes, IDS_DBT_SECOND_START));
    EXPECT_TRUE(Asked(boxes, IDS_DBT_SECOND_DONE));
    const int n = project.m_SecondResult.GetSize();
    ASSERT_GT(n, 0);
    const std::string temp = project.GetTempPathName().str();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(project.m_SecondResult[i].m_Number, i + 1);
        char name[32];
        // The object's number is padded to three digits: the first object, at index 0, has the
        // file SYN-001.fts.
        std::snprintf(name, sizeof name, "SYN-%03d.fts", i + 1);
        EXPECT_TRUE(fs::exists(temp + "/" + name)) << name;
    }
    for (const auto& e : fs::directory_iterator(temp)) {
        // No file whose name begins with '~' may remain in the folder after the run.
        EXPECT_NE(e.path().filename().string()[0], '~') << e.path();
    }
    CZelFile saved;
    ASSERT_EQ(saved.Open(project.GetOpenFileName()), 1);
    EXPECT_EQ(saved.m_Param.m_bSecondSearch, 1);
    EXPECT_EQ(saved.m_Param.m_SecondSearch.m_bHighPrec, 1);
    EXPECT_TRUE(fs::exists(project.GetResultPosFileName().str()));
    const std::vector<std::string> logs = Logs("2ND");
    EXPECT_EQ(logs.front(), "image loading started.");
    EXPECT_EQ(logs.back(), "search done.");
}

// An image of the series cut short inside its data (or gone), the second
// search run on eight threads from its dialog as a person runs it, over a
// project that holds the objects of an earlier run: the program's own
// message box names the file and what is wrong with it once, shown by this
// thread and answered through its own loop (before, it opened on a reading
// thread and the search hung there; later the search went on without the
// image and said it was done). The run fails: no message that it is done,
// the log says it stopped, the dialog lists the earlier objects again, and
// after 閉じる the project's files are those of before, byte for byte
// (the project file aside, which keeps the view's magnification), with
// nothing of the run left beside them. No other thread showed a window or
// sent a window message.
TEST_F(SearchDialogTest, SecondSearchWithATruncatedImageTellsOnceThroughItsMessageBox)
{
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "image removed" : "image truncated");
        // The second pass needs an empty place for its copy, and Load would throw over the files
        // of the first pass. The log is emptied as well, so that the lines checked below belong to
        // this pass alone.
        fs::remove_all(dir.file("root"));
        logs.clear();
        Load("second");
        struct Threads {
            // Setting the count in a constructor and putting it back to 0 in the destructor
            // restores it at the end of each pass, even when an assertion leaves the test early.
            Threads() { CFirstSearch::SetThreadCount(8); }
            ~Threads() { CFirstSearch::SetThreadCount(0); }
        } threads;
        const int objects = project.m_SecondResult.GetSize();
        ASSERT_GT(objects, 0);
        const std::string damaged = ZelJoinPath(project.GetImagePathName(), project.m_Image[2].m_FileName).str();
        if (removed) {
            fs::remove(damaged);
        } else {
            // Keeps the first 2880 bytes and half of what follows them, so the file ends inside
            // its data: 12880 bytes become 2880 + 5000 = 7880.
            fs::resize_file(damaged, 2880 + (fs::file_size(damaged) - 2880) / 2);
        }
        const std::string folder = project.GetPathName().str();
        // Recorded after the image was damaged, so the damage itself does not show up as a change
        // made by the run.
        const std::map<std::string, std::string> before = TempDir::FolderBytes(folder);
        // The counter keeps running over the life of the program, so only its difference across
        // the run has a meaning.
        const int offThread = OffThreadWindowCalls();
        std::vector<std::string> told;
        int result = -1;
        int listed = -1;
        {
            // The two handlers serve two showings of the same dialog in turn: the first clicks OK
            // to start the search, the second reads the list and closes. The user's messages and
            // faults are taken out before the end of this scope, because the object is gone after
            // it.
            ScreenUser user;
            user.Dialog(IDD_ZEL_SECOND_SEARCH,
                        [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton); });
            user.Dialog(IDD_ZEL_SECOND_SEARCH, [&](CDialog& d) {
                listed = static_cast<CListBox*>(d.GetDlgItem(IDC_SS_LIST))->GetCount();
                QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton);
            });
            CDlgZelSecondSearch dialog(&info, &project, &main);
            result = static_cast<int>(dialog.DoModal());
            EXPECT_EQ(user.Faults(), std::vector<std::string>{});
            told = user.AgreedMessages();
        }
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(OffThreadWindowCalls(), offThread);
        // The question before the run and the damaged file: no message
        // that the run is done.
        ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
        // The text is compared in full: the path, a line break, then the reason, which is a
        // different one for a removed file and for a truncated one.
        EXPECT_EQ(told[1], damaged + "\n" + FileioErrorText(removed ? FIO_NOT_FOUND : FIO_TRUNCATED));
        const std::vector<std::string> lines = Logs("2ND");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "search canceled.");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "search done."), 0);
        EXPECT_EQ(listed, objects);
        EXPECT_EQ(project.m_SecondResult.GetSize(), objects);
        std::map<std::string, std::string> after = TempDir::FolderBytes(folder);
        const std::string projectFile = fs::path(project.GetOpenFileName().str()).filename().string();
        const std::string logFile = fs::path(project.GetLogFileName().str()).filename().string();
        // Both maps lose the project file and the log file. What is left has to match in names and
        // bytes, so a file the run had left behind would fail here too.
        std::map<std::string, std::string> expected = before;
        for (auto* files : {&after, &expected}) {
            files->erase(projectFile);
            files->erase(logFile);
        }
        EXPECT_EQ(after, expected);
    }
}

// A second search refused before it starts (images out of time order, by
// the dialog before its question; a step below one or a mask too small to
// search, by its run) is a failed run that changes nothing: one message
// besides the question, no report
// of success, the objects listed as they were, and every file of the
// project (the cut-outs, result.txt, result_pos.txt, the project file) as
// it was, byte for byte.
TEST_F(SearchDialogTest, SecondSearchRefusedByItsRunLeavesEveryFileAsItWas)
{
    // A label for the failure output, a change that makes the project unsearchable, and the
    // message this must lead to.
    struct Case {
        const char* label;
        std::function<void(CZelFile&)> set;
        UINT message;
    };
    const Case cases[] = {
        {"images out of time order",
         [](CZelFile& p) {
             const int n = p.m_Image.GetSize();
             for (int i = 0; i < n / 2; ++i) {
                 std::swap(p.m_Image[i].m_Jd, p.m_Image[n - 1 - i].m_Jd);
             }
         },
         IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER},
        {"a step below one", [](CZelFile& p) { p.m_Param.m_SecondSearch.m_Step = 0; }, IDS_SECOND_SEARCH_BAD_SCOPE},
        {"a mask too small", [](CZelFile& p) { p.m_Param.m_MaskImageSize = CSize(1, 1); }, IDS_ZEL_MASK_TOO_SMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.file("root"));
        logs.clear();
        Load("second");
        const int objects = project.m_SecondResult.GetSize();
        ASSERT_GT(objects, 0);
        const std::string folder = project.GetPathName().str();
        // Recorded before the change is applied. The change touches the project in memory only, so
        // any difference found later was written by the run.
        const std::map<std::string, std::string> before = TempDir::FolderBytes(folder);
        c.set(project);
        std::map<std::string, std::string> afterRun;
        int listed = -1;
        CScopedMessageBoxAnswer boxes(Agree);
        // The folder is recorded again while the dialog is still open, in the step after the
        // refused run. Closing stores the view's magnification in the project file; recording
        // before that allows the project file to be compared as well.
        Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch&) { return IDOK; },
                                  [&](CDlgZelSecondSearch& d) {
                                      afterRun = TempDir::FolderBytes(folder);
                                      listed = d.GetList().GetCount();
                                      return 0;
                                  }});
        std::vector<std::string> told;
        for (const auto& asked : boxes.Asked()) {
            // The start question is left out of the count because not every case gets that far:
            // images out of order are refused before it, the other two cases after it.
            if (!Begins(asked.text, Text(IDS_DBT_SECOND_START))) {
                told.push_back(asked.text);
            }
        }
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
        EXPECT_TRUE(Begins(told[0], Text(c.message))) << told[0];
        EXPECT_FALSE(Asked(boxes, IDS_DBT_SECOND_DONE));
        EXPECT_EQ(listed, objects);
        EXPECT_EQ(project.m_SecondResult.GetSize(), objects);
        EXPECT_TRUE(afterRun == before) << "a file of the project changed";
        const std::vector<std::string> lines = Logs("2ND");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "search done."), 0);
    }
}

// Does for the second dialog what was done for the first: clicks each spin towards its limits, and
// then checks how the level spins choose their step.
TEST_F(SearchDialogTest, SecondSearchSpinsStopAtTheirBounds)
{
    Load("second");
    const int images = project.m_Image.GetSize();
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        EXPECT_EQ(d.m_nBlinkInterval, 300);
        // The interval is written four characters wide, so 300 has a blank in front.
        EXPECT_EQ(ItemText(d, IDC_SS_INTERVAL), " 300");
        // The blink and level controls work with the pane shown and one
        // object selected.
        Press(d, IDC_SS_PANE_TOGGLE);
        Select(*static_cast<CListBox*>(d.GetDlgItem(IDC_SS_LIST)), {0});
        // gtest's own ASSERT macros return without a value and do not compile in a step, which
        // returns an int. STEP_ASSERT records the failure and cancels the dialog instead.
        STEP_ASSERT(d.GetDlgItem(IDC_SS_INTERVAL_SPIN)->IsWindowEnabled());
        // Three clicks down from 300 must not go below 100, and twelve clicks up from there must
        // not pass 1000.
        Spin(d, IDC_SS_INTERVAL_SPIN, -1, 3);
        EXPECT_EQ(d.m_nBlinkInterval, 100);
        Spin(d, IDC_SS_INTERVAL_SPIN, 1, 12);
        EXPECT_EQ(d.m_nBlinkInterval, 1000);
        d.SetDlgItemText(IDC_SS_COUNT, "3");
        Spin(d, IDC_SS_COUNT_SPIN, -1, 3);
        EXPECT_EQ(d.m_nCompositeCount, 2);
        Spin(d, IDC_SS_COUNT_SPIN, 1, 10);
        // The largest count is one less than the number of images, which leaves two frames to
        // alternate: with five images and a count of 4, the frames begin at images 0 and 1.
        EXPECT_EQ(d.m_nCompositeCount, images - 1);
        d.SetDlgItemText(IDC_SS_EXTENT, "0.05");
        Spin(d, IDC_SS_EXTENT_SPIN, -1);
        // From 0.05 a click down gives 0.0 and no negative extent; from 8.95 two clicks up stop at
        // 9.0.
        EXPECT_EQ(d.m_dRejectExtent, 0.0);
        d.SetDlgItemText(IDC_SS_EXTENT, "8.95");
        Spin(d, IDC_SS_EXTENT_SPIN, 1, 2);
        EXPECT_EQ(d.m_dRejectExtent, 9.0);
        // The level spins never stand still.
        d.SetDlgItemText(IDC_SS_LEVEL_MIN, "100");
        d.SetDlgItemText(IDC_SS_LEVEL_RANGE, "5");
        Spin(d, IDC_SS_LEVEL_MIN_SPIN, 1);
        // The minimum moves by a step that fits the range and not its own size: a range of 5 gives
        // 0.5, so 100 becomes 100.5.
        EXPECT_DOUBLE_EQ(d.m_dLevelMin, 100.5);
        d.SetDlgItemText(IDC_SS_LEVEL_RANGE, "250");
        Spin(d, IDC_SS_LEVEL_RANGE_SPIN, -1);
        // A range of 250 goes down by 25, to 225. From a range of 0 a proportional step would be 0
        // as well, yet the click has to bring it to 1.0, or the spin could never leave zero.
        EXPECT_DOUBLE_EQ(d.m_dLevelRange, 225.0);
        d.SetDlgItemText(IDC_SS_LEVEL_RANGE, "0");
        Spin(d, IDC_SS_LEVEL_RANGE_SPIN, 1);
        EXPECT_DOUBLE_EQ(d.m_dLevelRange, 1.0);
        return IDCANCEL;
    }});
    int stored = 0;
    // Read after the dialog has closed, with 0 as the default, so 1000 shows that the last
    // interval was really stored.
    CRegistry::Read("Dialog\\SecondSearch", "BlinkInterval", 0, &stored);
    EXPECT_EQ(stored, 1000);
    EXPECT_EQ(CDlgZelSecondSearch::LevelStep(5.0), 0.5);
    EXPECT_EQ(CDlgZelSecondSearch::LevelStep(-37.0), 3.0);
}

// Opening the pane widens the window to the left. The controls then have to move within the window
// by the same amount, so that they stay where they are on the screen.
TEST_F(SearchDialogTest, ThePaneOpensLeftAndTheOtherControlsKeepTheirPlace)
{
    Load("second");
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        EXPECT_EQ(d.IsPaneShown(), 0);
        EXPECT_FALSE(d.GetDlgItem(IDC_SAMPLE_AREA)->IsWindowVisible());
        // GetWindowRect gives screen coordinates, so equal rectangles mean that the button did not
        // move for the user, even though its position inside the dialog changed.
        CRect ok;
        CRect dialog;
        d.GetDlgItem(IDOK)->GetWindowRect(&ok);
        d.GetWindowRect(&dialog);
        Press(d, IDC_SS_PANE_TOGGLE);
        EXPECT_EQ(d.IsPaneShown(), 1);
        EXPECT_EQ(ItemText(d, IDC_SS_PANE_TOGGLE), Text(IDS_DBT_HIDE_IMAGE));
        EXPECT_TRUE(d.GetDlgItem(IDC_SAMPLE_AREA)->IsWindowVisible());
        CRect ok2;
        CRect dialog2;
        d.GetDlgItem(IDOK)->GetWindowRect(&ok2);
        d.GetWindowRect(&dialog2);
        EXPECT_EQ(ok2, ok);
        EXPECT_EQ(dialog2.right, dialog.right);
        // The right edge is fixed and the left edge moves out by exactly the width of the
        // extension.
        EXPECT_EQ(dialog.left - dialog2.left, d.GetExtensionWidth());
        Press(d, IDC_SS_PANE_TOGGLE);
        d.GetDlgItem(IDOK)->GetWindowRect(&ok2);
        EXPECT_EQ(ok2, ok);
        EXPECT_EQ(ItemText(d, IDC_SS_PANE_TOGGLE), Text(IDS_DBT_SHOW_IMAGE));
        // Left open on purpose: the next dialog has to find the pane's state stored and open with
        // it.
        Press(d, IDC_SS_PANE_TOGGLE);
        return IDCANCEL;
    }});
    // Opened again with the pane.
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        EXPECT_EQ(d.IsPaneShown(), 1);
        EXPECT_TRUE(d.GetDlgItem(IDC_SAMPLE_AREA)->IsWindowVisible());
        return IDCANCEL;
    }});
}

// After a deletion the place of a line in the list and the number of its object differ. The
// cut-out file has to be found by the stored number, or the picture of another object would be
// shown.
TEST_F(SearchDialogTest, TheCandidateImageFollowsTheStoredNumberAfterDeletion)
{
    Load("second");
    // Makes the dialog open with its pane, so that a selection loads the cut-out at once.
    CRegistry::Write("Dialog\\SecondSearch", "DlgExtend", 1, DATATYPE_FLAG);
    // Five objects whose cut-outs differ by value.
    const CZelSearchResultItem model = project.m_SecondResult[0];
    // The model above is a copy, so it stays valid when the list is emptied. It gives each new
    // object plausible remaining fields.
    project.m_SecondResult.RemoveAll();
    for (int i = 1; i <= 5; ++i) {
        CZelSearchResultItem item = model;
        item.m_Number = i;
        item.m_Peak = 10 * i;
        project.m_SecondResult.Add(item);
        // Each cut-out is filled with 100 times its object's number, so a single pixel tells which
        // file was loaded.
        COmbImage cut(-32, 32, 32, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                *cut.GetPixelAdr(x, y, 0) = 100.0f * i;
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "SYN-%03d.fts", i);
        ASSERT_EQ(COmbImageIO::WriteImageFile(&cut, (project.GetTempPathName().str() + "/" + name).c_str(), 0), 1);
    }
    // Stands for a magnification that has not been chosen yet, which makes the dialog pick one by
    // the size of its pane.
    project.m_Param.m_SecondSearch.m_ViewMag = -1;
    CScopedMessageBoxAnswer boxes(Agree);
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        Select(d.GetList(), {1, 2});
        Press(d, IDC_SS_DELETE);
        return IDCANCEL;
    }});
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        STEP_ASSERT(d.GetList().GetCount() == 3);
        CString line;
        d.GetList().GetText(2, line);
        // The lines are numbered by their place: the last one shows 3 although it stands for
        // object 5.
        EXPECT_EQ(line.str().substr(0, 3), "  3");
        Select(d.GetList(), {1});
        COmbImage* candidate = d.GetCandidateImage();
        EXPECT_NE(candidate, nullptr);
        if (candidate) {
            EXPECT_EQ(candidate->GetPixelGrayRaw(5, 5, 0), 400.0f);
        }
        // No magnification stored: the fit rule chose one.
        const CRect& area = d.GetSampleArea();
        // The smaller of the two ratios decides, so that the 32 by 32 picture fits into the pane
        // in both directions.
        const double fit = std::min(area.Width() / 32.0, area.Height() / 32.0);
        EXPECT_EQ(d.GetMagIndex(), CDlgZelSecondSearch::FitMagIndex(fit));
        EXPECT_EQ(ItemText(d, IDC_SS_ZOOM_TEXT),
                  std::to_string(static_cast<int>(CDlgZelSecondSearch::kMagTable[d.GetMagIndex()] * 100)) + "%");
        EXPECT_EQ(d.m_dLevelMin, candidate ? candidate->GetLevelMin(0) : 0.0);
        Press(d, IDC_SS_ZOOM_OUT);
        EXPECT_EQ(d.GetMagIndex(), CDlgZelSecondSearch::FitMagIndex(fit) - 1);
        return IDCANCEL;
    }});
    // The chosen magnification is kept with the project.
    CZelFile saved;
    ASSERT_EQ(saved.Open(project.GetOpenFileName()), 1);
    EXPECT_GE(saved.m_Param.m_SecondSearch.m_ViewMag, 0);
    EXPECT_EQ(CDlgZelSecondSearch::FitMagIndex(1.5), 0);
    EXPECT_EQ(CDlgZelSecondSearch::FitMagIndex(2.0), 1);
    EXPECT_EQ(CDlgZelSecondSearch::FitMagIndex(7.59), 6);
    EXPECT_EQ(CDlgZelSecondSearch::FitMagIndex(8.5), 8);
}

// --- Blink -------------------------------------------------------------------------

TEST(BlinkCompositeTest, FramesEqualTheNumpyShiftAndMean)
{
    std::vector<std::unique_ptr<COmbImage>> cutOuts;
    std::vector<const COmbImage*> pointers;
    for (int i = 0; i < kBlinkCutOuts; ++i) {
        auto cut = std::make_unique<COmbImage>(-32, kBlinkSide, kBlinkSide, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < kBlinkSide; ++y) {
            for (int x = 0; x < kBlinkSide; ++x) {
                *cut->GetPixelAdr(x, y, 0) = kBlinkCutOut[i][y * kBlinkSide + x];
            }
        }
        // The raw pointer is taken before the owner moves into the vector. Moving a unique_ptr
        // does not move the image, so the pointer stays valid while cutOuts lives.
        pointers.push_back(cut.get());
        cutOuts.push_back(std::move(cut));
    }
    const std::vector<double> jd(std::begin(kBlinkJd), std::end(kBlinkJd));
    const double span = jd.back() - jd.front();
    const CfSize shift(kBlinkShiftX, kBlinkShiftY);
    // Compares all frames of one composite count. Each row of expected is one frame, stored line
    // by line, so the pixel (x, y) is at y * kBlinkSide + x.
    auto check = [&](int count, const float (*expected)[kBlinkSide * kBlinkSide], int frames) {
        for (int s = 0; s < frames; ++s) {
            std::unique_ptr<COmbImage> frame = CDlgZelSecondSearch::CompositeFrame(pointers, jd, s, count, shift, span);
            ASSERT_TRUE(frame);
            double worst = 0.0;
            for (int y = 0; y < kBlinkSide; ++y) {
                for (int x = 0; x < kBlinkSide; ++x) {
                    const double want = expected[s][y * kBlinkSide + x];
                    const double got = frame->GetPixelGrayRaw(x, y, 0);
                    // The error is relative for large values and absolute below 1: a wanted 200
                    // and a result of 200.01 give 0.00005, while a wanted 0.1 is divided by 1.
                    // This keeps values near zero from inflating it.
                    worst = std::max(worst, std::fabs(got - want) / std::max(1.0, std::fabs(want)));
                }
            }
            EXPECT_LT(worst, 1e-4) << "count " << count << " frame " << s;
        }
    };
    // A run of count cut-outs can begin at all but the last count - 1 of them, which gives two
    // frames fewer than cut-outs for 3 and three fewer for 4.
    check(3, kBlinkFrames3, kBlinkCutOuts - 2);
    check(4, kBlinkFrames4, kBlinkCutOuts - 3);
    // One cut-out: the frame is the cut-out.
    std::unique_ptr<COmbImage> single = CDlgZelSecondSearch::CompositeFrame(pointers, jd, 2, 1, shift, span);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->GetPixelGrayRaw(4, 7, 0), kBlinkCutOut[2][7 * kBlinkSide + 4]);
    // Starting at 3 with a count of 3 would need the cut-outs 3, 4 and 5. Where that goes past the
    // last one there is no frame, and the result is null.
    EXPECT_EQ(CDlgZelSecondSearch::CompositeFrame(pointers, jd, 3, 3, shift, span), nullptr);
}

TEST(BlinkCompositeTest, CutOutsAreSquaresTwiceTheTrackAtLeast64)
{
    // The larger of the two axis distances counts, cut to a whole number and then doubled. Here it
    // is 10, which gives 20 and is raised to the least side of 64.
    EXPECT_EQ(CDlgZelSecondSearch::CutOutSide(100, 100, 110, 100), 64);
    // The distances are 40 and 30.5, so the side is 2 * 40 = 80; the length of the diagonal plays
    // no part.
    EXPECT_EQ(CDlgZelSecondSearch::CutOutSide(100, 100, 60, 130.5), 80);
    EXPECT_EQ(CDlgZelSecondSearch::CutOutSide(0, 0, 32.9, -32.9), 64);
    EXPECT_EQ(CDlgZelSecondSearch::CutOutSide(0, 0, 33.2, 0), 66);
}

// Adds to the dialog fixture a project with second-search results, and two helpers that find the
// expected cut-outs without the dialog: Square works out where a cut-out lies in its image, and
// ImageFile reads that image from disk.
class BlinkTest : public SearchDialogTest {
protected:
    void SetUp() override
    {
        // Has to come first, since it sets the settings folder into which the two values below are
        // written.
        SearchDialogTest::SetUp();
        Load("second");
        ASSERT_GT(project.m_SecondResult.GetSize(), 0);
        CRegistry::Write("Dialog\\SecondSearch", "DlgExtend", 1, DATATYPE_FLAG);
        // The shortest interval the spin allows, which keeps the test that waits for the timer
        // brief.
        CRegistry::Write("Dialog\\SecondSearch", "BlinkInterval", 100);
    }

    // The cut-out square of image j for an object, as the blink places it.
    CRect Square(const CZelSearchResultItem& item, int j, int side) const
    {
        // The object's position is taken at the middle image, n / 2, and this one position is used
        // for all images. A moving object therefore wanders across the cut-outs and is centred
        // only in the middle one.
        const int n = project.m_Image.GetSize();
        int q = 0;
        CfSize abs;
        CZelMaskImage::ShiftXYToQuadrantf(item.m_Shift, &q, &abs);
        CfPoint middle = item.m_Pos;
        // Changes middle in place, from search coordinates to those of the mask.
        project.m_Image.SearchToMaskf(n / 2, q, abs, &middle);
        CfSize minOffset;
        CfSize maxOffset;
        project.m_Image.GetMinMaxOffset(&minOffset, &maxOffset);
        const CfPoint& p0 = project.m_Image[0].m_Position;
        const CfPoint& pj = project.m_Image[j].m_Position;
        // Adds the offset of image j against image 0, less the smallest offset of the series. The
        // two parts are rounded separately, which can differ from rounding the sum: 100.4 and 3.4
        // give 100 + 3 = 103, while 103.8 would give 104. The pixel comparison in the tests
        // depends on the same rounding as in the dialog.
        const int cx = ZelRound(middle.fx) + ZelRound(pj.fx - p0.fx - minOffset.fcx);
        const int cy = ZelRound(middle.fy) + ZelRound(pj.fy - p0.fy - minOffset.fcy);
        // The right and bottom edges are counted from the left and top ones, so the square has
        // exactly the given side even when that is odd.
        return CRect(cx - side / 2, cy - side / 2, cx - side / 2 + side, cy - side / 2 + side);
    }

    std::unique_ptr<COmbImage> ImageFile(int j) const
    {
        const CString path = ZelJoinPath(project.GetImagePathName(), project.m_Image[j].m_FileName);
        auto image = std::make_unique<COmbImage>();
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int autoLevel = 0;
        // A failed read gives a null pointer, which the caller has to check before using the
        // image. ReadFile wants a place for autoLevel, whose value is not needed here.
        if (!COmbImageIO::ReadFile(image.get(), path, &param, -32, &autoLevel)) {
            return nullptr;
        }
        return image;
    }
};

// Follows a blink from start to stop: the controls that are locked meanwhile, the contents of the
// frames, their order under the timer, and the reuse of the cut-outs for a second blink without
// compositing.
TEST_F(BlinkTest, CompositeBlinkShowsRunningMeansOfTheAlignedCutOuts)
{
    const int n = project.m_Image.GetSize();
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        Select(d.GetList(), {0});
        EXPECT_TRUE(d.GetDlgItem(IDC_SS_BLINK)->IsWindowEnabled());
        d.SetDlgItemText(IDC_SS_COUNT, "3");
        d.CheckDlgButton(IDC_SS_COMPOSITE, BST_CHECKED);
        Press(d, IDC_SS_BLINK);
        EXPECT_EQ(d.IsBlinking(), 1);
        EXPECT_EQ(ItemText(d, IDC_SS_BLINK), Text(IDS_DBT_BLINK_STOP));
        // While it blinks, the list, the start button and the delete button are disabled and only
        // the blink button can end it, so the object on show cannot change or vanish under the
        // running timer.
        EXPECT_FALSE(d.GetDlgItem(IDC_SS_LIST)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_SS_DELETE)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_SS_BLINK)->IsWindowEnabled());
        EXPECT_EQ(d.GetCurrentFrame(), 0);
        // The total is one less than the count short of the number of images, hence n - 2 for a
        // count of 3. The blanks written here fit a total of one digit.
        EXPECT_EQ(ItemText(d, IDC_SS_FRAME_TEXT), "(  1/  " + std::to_string(n - 2) + ")");
        // The frames are the means of three aligned cut-outs.
        EXPECT_EQ(static_cast<int>(d.GetCutOuts().size()), n);
        EXPECT_EQ(static_cast<int>(d.GetBlinkFrames().size()), n - 2);
        EXPECT_EQ(d.GetFramesCompositeCount(), 3);
        // Borrowed pointers: the cut-outs belong to the dialog and have to stay in place until the
        // comparison is done.
        std::vector<const COmbImage*> cuts;
        for (const auto& c : d.GetCutOuts()) {
            cuts.push_back(c.get());
        }
        std::vector<double> jd;
        for (int i = 0; i < n; ++i) {
            jd.push_back(project.m_Image[i].m_Jd);
        }
        const CZelSearchResultItem& item = project.m_SecondResult[0];
        // The alignment uses the observation span stored in the project and not the difference of
        // the first and last image times.
        const double span = project.m_Param.m_ObsEndJd - project.m_Param.m_ObsStartJd;
        for (int s = 0; s < n - 2; ++s) {
            std::unique_ptr<COmbImage> want = CDlgZelSecondSearch::CompositeFrame(cuts, jd, s, 3, item.m_Shift, span);
            const COmbImage& got = *d.GetBlinkFrames()[static_cast<std::size_t>(s)];
            STEP_ASSERT(got.GetWidth() == want->GetWidth());
            // Only every seventh row and fifth column is compared, which saves time. The values
            // have to be equal exactly, because both sides come from the same function with the
            // same input; the arithmetic itself is tested against numpy above.
            for (int y = 0; y < got.GetHeight(); y += 7) {
                for (int x = 0; x < got.GetWidth(); x += 5) {
                    STEP_ASSERT(got.GetPixelGrayRaw(x, y, 0) == want->GetPixelGrayRaw(x, y, 0));
                }
            }
        }
        // The timer shows the frames in turn, the first again after the
        // last: never an empty pane.
        std::vector<int> seen;
        QElapsedTimer clock;
        clock.start();
        // The timer fires only while events are processed. A frame is noted when it differs from
        // the one before, and n + 2 notes are more than the n - 2 frames, so the round has to
        // start again within them. The limit of 60 seconds ends the wait if the timer never fires.
        while (clock.elapsed() < 60000 && seen.size() < static_cast<std::size_t>(n + 2)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (seen.empty() || seen.back() != d.GetCurrentFrame()) {
                seen.push_back(d.GetCurrentFrame());
            }
        }
        // An index of -1 would mean that no frame was on show.
        EXPECT_EQ(std::find(seen.begin(), seen.end(), -1), seen.end());
        EXPECT_NE(std::find(seen.begin(), seen.end(), n - 3), seen.end());
        const auto last = std::find(seen.begin(), seen.end(), n - 3);
        // Makes sure there is an entry after the last frame before it is read.
        if (last != seen.end() && last + 1 != seen.end()) {
            EXPECT_EQ(*(last + 1), 0) << "the first frame follows the last";
        }
        Press(d, IDC_SS_BLINK);
        EXPECT_EQ(d.IsBlinking(), 0);
        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        EXPECT_EQ(ItemText(d, IDC_SS_FRAME_TEXT), "");
        // Without compositing: one frame per image; the cut-outs are kept.
        const COmbImage* firstCut = d.GetCutOuts().front().get();
        d.CheckDlgButton(IDC_SS_COMPOSITE, BST_UNCHECKED);
        Press(d, IDC_SS_COMPOSITE);
        Press(d, IDC_SS_BLINK);
        // The same address as before means that the cut-outs were kept and only the frames were
        // made anew.
        EXPECT_EQ(d.GetCutOuts().front().get(), firstCut);
        EXPECT_EQ(static_cast<int>(d.GetBlinkFrames().size()), n);
        Press(d, IDC_SS_BLINK);
        return IDCANCEL;
    }});
}

TEST_F(BlinkTest, CutOutsAreCentredOnTheObjectAtTheMiddleOfTheSeries)
{
    const int n = project.m_Image.GetSize();
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        Select(d.GetList(), {0});
        // Makes the cut-outs of the first object directly, without starting the timer or making
        // frames.
        EXPECT_EQ(d.MakeBlinkCutOuts(0), 1);
        const CZelSearchResultItem& item = project.m_SecondResult[0];
        const int side = d.GetCutOuts().front()->GetWidth();
        EXPECT_GE(side, 64);
        for (int j = 0; j < n; ++j) {
            const COmbImage& cut = *d.GetCutOuts()[static_cast<std::size_t>(j)];
            STEP_ASSERT(cut.GetWidth() == side);
            STEP_ASSERT(cut.GetHeight() == side);
            // Pixel for pixel the square of the image file.
            std::unique_ptr<COmbImage> file = ImageFile(j);
            STEP_ASSERT(file);
            const CRect square = Square(item, j, side);
            for (int y = 0; y < side; y += 9) {
                for (int x = 0; x < side; x += 9) {
                    const int fx = square.left + x;
                    const int fy = square.top + y;
                    // Parts of the square outside the image have no counterpart in the file and
                    // are left out here; what fills them is the subject of the corner test.
                    if (fx >= 0 && fy >= 0 && fx < file->GetWidth() && fy < file->GetHeight()) {
                        STEP_ASSERT(cut.GetPixelGrayRaw(x, y, 0) == file->GetPixelGrayRaw(fx, fy, 0));
                    }
                }
            }
        }
        // In the middle image the object stands at the centre.
        const COmbImage& middle = *d.GetCutOuts()[static_cast<std::size_t>(n / 2)];
        int bx = 0;
        int by = 0;
        // Starts far below any pixel value expected here, so the first pixel looked at replaces
        // it.
        float best = -1e30f;
        // Looks for the brightest pixel in the 9 by 9 block around the centre. The block is kept
        // small so that a brighter star elsewhere in the cut-out is not taken for the object, and
        // the peak may be off the centre by one pixel.
        for (int y = side / 2 - 4; y <= side / 2 + 4; ++y) {
            for (int x = side / 2 - 4; x <= side / 2 + 4; ++x) {
                if (middle.GetPixelGrayRaw(x, y, 0) > best) {
                    best = middle.GetPixelGrayRaw(x, y, 0);
                    bx = x;
                    by = y;
                }
            }
        }
        EXPECT_LE(std::abs(bx - side / 2), 1);
        EXPECT_LE(std::abs(by - side / 2), 1);
        return IDCANCEL;
    }});
}

TEST_F(BlinkTest, ASquareOverTheCornerIsPaddedAndKeepsTheObjectInPlace)
{
    // The object moved to the top right corner of the field.
    CZelSearchResultItem& item = project.m_SecondResult[0];
    std::unique_ptr<COmbImage> file0 = ImageFile(0);
    // The width of this image is needed for placing the object; reading it has to succeed first.
    ASSERT_TRUE(file0);
    const int n = project.m_Image.GetSize();
    int q = 0;
    CfSize abs;
    CZelMaskImage::ShiftXYToQuadrantf(item.m_Shift, &q, &abs);
    CfPoint middle = item.m_Pos;
    project.m_Image.SearchToMaskf(n / 2, q, abs, &middle);
    // Moves the position by the distance between where the object now lies at the middle image and
    // where it should lie, 6 columns from the right edge and in row 5. With a width of 200 and
    // middle.fx at 80, fx grows by 114 and the object comes to 194.
    item.m_Pos.fx += file0->GetWidth() - 6 - middle.fx;
    item.m_Pos.fy += 5 - middle.fy;
    // The whole-number fields repeat the position and have to follow the fractional ones, so that
    // both describe the same place.
    item.m_Pos.x = static_cast<int>(item.m_Pos.fx);
    item.m_Pos.y = static_cast<int>(item.m_Pos.fy);
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        STEP_ASSERT(d.MakeBlinkCutOuts(0) == 1);
        const COmbImage& cut = *d.GetCutOuts()[static_cast<std::size_t>(n / 2)];
        const int side = cut.GetWidth();
        STEP_ASSERT(cut.GetHeight() == side);
        std::unique_ptr<COmbImage> file = ImageFile(n / 2);
        const CRect square = Square(item, n / 2, side);
        // Half a side is at least 32 and the object is close to the corner, so the square has to
        // reach over the top and the right edge. If it did not, the checks of the fill would look
        // at ordinary image pixels.
        STEP_ASSERT(square.top < 0);
        STEP_ASSERT(square.right > file->GetWidth());
        // Beyond the top and the right: the fill; inside: the image.
        const double fill = cut.GetLevelMin(0) + 64.0 / 255.0 * cut.GetLevelRange(0);
        // The three corners outside the image are the two at the top and the one at the lower
        // right. The tolerance is a thousandth of the fill, or 0.001 when the fill is smaller than
        // 1.
        EXPECT_NEAR(cut.GetPixelGrayRaw(side - 1, 0, 0), fill, 1e-3 * std::max(1.0, std::fabs(fill)));
        EXPECT_NEAR(cut.GetPixelGrayRaw(0, 0, 0), fill, 1e-3 * std::max(1.0, std::fabs(fill)));
        EXPECT_NEAR(cut.GetPixelGrayRaw(side - 1, side - 1, 0), fill, 1e-3 * std::max(1.0, std::fabs(fill)));
        // Begins at the first row that lies inside the image and ends before its right edge, so
        // each pixel read from the file exists.
        for (int y = -square.top; y < side; y += 5) {
            for (int x = 0; x < file->GetWidth() - square.left; x += 5) {
                STEP_ASSERT(cut.GetPixelGrayRaw(x, y, 0) == file->GetPixelGrayRaw(square.left + x, square.top + y, 0));
            }
        }
        return IDCANCEL;
    }});
}

TEST_F(BlinkTest, CompositeCountAndSpanAreChecked)
{
    const int n = project.m_Image.GetSize();
    CScopedMessageBoxAnswer boxes(IDOK);
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        Select(d.GetList(), {0});
        // One more than the largest count allowed: averaging all n images would leave a single
        // frame and nothing to blink.
        d.SetDlgItemText(IDC_SS_COUNT, std::to_string(n).c_str());
        Press(d, IDC_SS_BLINK);
        EXPECT_TRUE(Asked(boxes, IDS_DBT_BAD_COMPOSITE));
        EXPECT_EQ(d.IsBlinking(), 0);
        // A series without span cannot be aligned.
        project.m_Param.m_ObsEndJd = project.m_Param.m_ObsStartJd;
        // A count of 2 is valid, so the missing span is the only reason left for a refusal.
        d.SetDlgItemText(IDC_SS_COUNT, "2");
        Press(d, IDC_SS_BLINK);
        EXPECT_TRUE(Asked(boxes, IDS_DBT_NO_SPAN));
        EXPECT_EQ(d.IsBlinking(), 0);
        // A refused start leaves no frames behind and gives the buttons back.
        EXPECT_TRUE(d.GetBlinkFrames().empty());
        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
        // Without compositing it blinks the cut-outs themselves.
        d.CheckDlgButton(IDC_SS_COMPOSITE, BST_UNCHECKED);
        Press(d, IDC_SS_COMPOSITE);
        Press(d, IDC_SS_BLINK);
        EXPECT_EQ(d.IsBlinking(), 1);
        // No alignment is needed when each cut-out is its own frame, so the series without a span
        // still blinks, with one frame for each image.
        EXPECT_EQ(static_cast<int>(d.GetBlinkFrames().size()), n);
        Press(d, IDC_SS_BLINK);
        return IDCANCEL;
    }});
}

}  // namespace
