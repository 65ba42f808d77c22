// The pages of the search wizard: the page loop (Next, Back, a confirmed
// Cancel, refusals, the order of showing and destroying, the cost of a
// waiting page), the checks of every page, and the processing page.
#include "CDlgProgress.h"
#include "CDlgWizard.h"
#include "CDlgWizardDoProcess.h"
#include "Kernel.h"
#include "CDlgWizardPages.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CZelFile.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "StepValueChecks.h"
#include "TempDir.h"
#include "WizResource.h"

#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// Gives each test its own configuration folder in a fresh TempDir, so a page position or unit that
// one test writes does not reach the next. GoogleTest builds a new fixture object per test and
// calls TearDown before the members are destroyed, so the folder setting is replaced while dir_
// still exists.
class WizardPageTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir_.path().string().c_str()); }
    void TearDown() override { CRegistry::SetConfigFolder(""); }
    TempDir dir_;
};

// Answers every message box with answers in turn (the last one repeated)
// and records the texts.
struct Answers {
    // The handler captures this, so the object has to stay where it was built: a copied or moved
    // Answers would leave the handler pointing at the old one.
    explicit Answers(std::vector<int> list)
        : answers(std::move(list)), scope([this](const MessageBoxRequest& r) {
              texts.push_back(r.text);
              // The index stops at the last entry: {IDNO, IDYES} gives No, Yes, Yes and so on. The
              // list needs at least one answer, because size() - 1 of an empty list wraps round to
              // a huge number.
              const int a = answers[std::min(next, answers.size() - 1)];
              ++next;
              return a;
          })
    {
    }
    std::vector<int> answers;
    std::size_t next = 0;
    std::vector<std::string> texts;
    // Declared last on purpose: the lists and the counter exist before the handler is installed,
    // and they are destroyed only after it has been removed.
    CScopedMessageBoxAnswer scope;
};

// Presses the buttons in turn (the last one repeated), after letting set
// prepare the page the first time.
CScopedDialogAnswer Press(std::vector<int> buttons, std::function<void(CDialog&)> set = nullptr)
{
    // The count has to outlive this function and be the same one in each copy of the handler, so
    // it is held by a shared pointer and not by value in the lambda.
    auto index = std::make_shared<std::size_t>(0);
    return CScopedDialogAnswer([buttons, set, index](CDialog& d) {
        if (*index == 0 && set) {
            set(d);
        }
        // With {IDC_WIZ_BACK, IDOK} the first round presses Back and later rounds press OK. A page
        // that refuses the last button for good would therefore loop, so the last button has to be
        // one that ends the page. The list must not be empty.
        const int b = buttons[std::min(*index, buttons.size() - 1)];
        ++*index;
        return b;
    });
}

// --- Shared checks ---------------------------------------------------------------

TEST(StepValueChecksTest, RangesOfTheValuesPagesAndDialogsShare)
{
    // Both ends of the default range 1 .. 300 with their neighbours outside, and a negative value.
    struct Box {
        int pixels;
        bool valid;
    } boxes[] = {{0, false}, {1, true}, {300, true}, {301, false}, {-5, false}};
    for (const Box& b : boxes) {
        EXPECT_EQ(stepcheck::IsValidSearchBox(b.pixels), b.valid) << b.pixels;
    }
    EXPECT_EQ(stepcheck::ClampSearchBox(0), 1);
    EXPECT_EQ(stepcheck::ClampSearchBox(3001), 300);
    // The wizard's page: 0 .. 3000.
    using stepcheck::kMaxPageSearchBox;
    using stepcheck::kMinPageSearchBox;
    // Passing the page's own limits widens the same check: 0, refused with the default range
    // above, is valid here.
    EXPECT_TRUE(stepcheck::IsValidSearchBox(0, kMinPageSearchBox, kMaxPageSearchBox));
    EXPECT_TRUE(stepcheck::IsValidSearchBox(3000, kMinPageSearchBox, kMaxPageSearchBox));
    EXPECT_FALSE(stepcheck::IsValidSearchBox(3001, kMinPageSearchBox, kMaxPageSearchBox));
    EXPECT_EQ(stepcheck::ClampSearchBox(-3, kMinPageSearchBox, kMaxPageSearchBox), 0);
    EXPECT_EQ(stepcheck::ClampSearchBox(3010, kMinPageSearchBox, kMaxPageSearchBox), 3000);

    EXPECT_TRUE(stepcheck::IsValidDec(89, 59, 59.99));
    EXPECT_FALSE(stepcheck::IsValidDec(89, 59, 59.995));  // the dialog: would show as 60.00
    EXPECT_TRUE(stepcheck::IsValidDec(89, 59, 59.999, stepcheck::kMaxPageDecSeconds));  // the page
    // The page's limit lets 59.999 through and stops 59.9995, which would round to 60.000 at three
    // decimals.
    EXPECT_FALSE(stepcheck::IsValidDec(89, 59, 59.9995, stepcheck::kMaxPageDecSeconds));
    EXPECT_FALSE(stepcheck::IsValidDec(90, 0, 0.0));
    // Comparisons with NaN are false, so a check written as "below the minimum or above the
    // maximum" would let it pass. The checks have to refuse it explicitly or test for being inside
    // the range.
    EXPECT_FALSE(stepcheck::IsValidDec(0, 0, std::nan("")));
    EXPECT_TRUE(stepcheck::IsValidRa(23, 59, 59.999));
    EXPECT_FALSE(stepcheck::IsValidRa(24, 0, 0.0));
    EXPECT_FALSE(stepcheck::IsValidRa(0, 60, 0.0));

    EXPECT_TRUE(stepcheck::IsValidTimeOffset(-999.0));
    EXPECT_TRUE(stepcheck::IsValidTimeOffset(999.0));
    EXPECT_FALSE(stepcheck::IsValidTimeOffset(999.1));
    EXPECT_FALSE(stepcheck::IsValidTimeOffset(std::nan("")));

    using Q = stepcheck::ThresholdQuestion;
    // With a deviation of 10.0 the quiet range is 30 .. 999: the High question starts at 1000
    // itself, the Low question only under 30.
    EXPECT_EQ(stepcheck::AskAboutThreshold(999, 10.0), Q::None);
    EXPECT_EQ(stepcheck::AskAboutThreshold(1000, 10.0), Q::High);
    EXPECT_EQ(stepcheck::AskAboutThreshold(29, 10.0), Q::Low);  // below 3 x 10
    EXPECT_EQ(stepcheck::AskAboutThreshold(30, 10.0), Q::None);
    EXPECT_EQ(stepcheck::ClampThreshold(1010), 1000);
    EXPECT_EQ(stepcheck::ClampThreshold(-10), 0);
    // The wizard's page: 1 .. 1000, asking from 1001.
    EXPECT_EQ(stepcheck::ClampThreshold(-10, stepcheck::kMinPageThreshold), 1);
    // The third argument moves the start of the High question, so 1000, the top of the page's
    // range, raises no question there.
    EXPECT_EQ(stepcheck::AskAboutThreshold(1000, 10.0, 1001), Q::None);
    EXPECT_EQ(stepcheck::AskAboutThreshold(1001, 10.0, 1001), Q::High);
}

// --- Page loop -------------------------------------------------------------------

TEST_F(WizardPageTest, CancelAsksAndNoKeepsThePage)
{
    CDlgWizard page(IDD_WIZARD_INTRO, nullptr);
    // Press repeats Cancel for as long as the page loop asks for a button. The first Cancel meets
    // No and the loop goes on; the second meets Yes and DoModal returns kCancel, hence two
    // questions and two presses.
    Answers answers({IDNO, IDYES});
    auto press = Press({IDCANCEL});
    EXPECT_EQ(page.DoModal(nullptr, nullptr, nullptr, 0), CDlgWizard::kCancel);
    ASSERT_EQ(answers.texts.size(), 2u);  // No kept the page, Yes ended it
    EXPECT_EQ(answers.texts[0], "探索ウィザードを中止しますか？");
    EXPECT_EQ(press.Count(), 2);
    // The window stays open for the caller to read.
    EXPECT_TRUE(page.GetSafeHwnd() != nullptr);
}

TEST_F(WizardPageTest, IntroWithBackDisabledIgnoresBackAndFocusesNext)
{
    CDlgWizard page(IDD_WIZARD_INTRO, nullptr);
    // Starts as true, so the check below fails if the preparation never runs or Back is still
    // enabled.
    bool backEnabled = true;
    auto press = Press({IDC_WIZ_BACK, IDOK}, [&](CDialog& d) {
        backEnabled = d.GetDlgItem(IDC_WIZ_BACK)->IsWindowEnabled() != FALSE;
    });
    EXPECT_EQ(page.DoModal(nullptr, nullptr, nullptr, CDlgWizard::kDisableBack), CDlgWizard::kNext);
    EXPECT_FALSE(backEnabled);
    EXPECT_EQ(press.Count(), 2);  // the disabled Back did nothing
}

// A page that records, as its window goes, whether the next page shows.
class WatchedPage : public CDlgWizard {
public:
    WatchedPage() : CDlgWizard(IDD_WIZARD_INTRO, nullptr) {}
    // The window is destroyed here, while the object is still a WatchedPage. Left to a base class
    // destructor, WM_DESTROY would no longer reach the WindowProc override below, since virtual
    // calls then stop at the base class.
    ~WatchedPage() override { DestroyWindow(); }
    CDlgWizard* next = nullptr;
    bool* nextVisibleAtDestroy = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The flag is written at the moment of destruction, while the page loop is still between
        // the two pages. Without a next page it becomes false.
        if (message == WM_DESTROY && nextVisibleAtDestroy) {
            *nextVisibleAtDestroy = next && next->IsWindowVisible();
        }
        return CDlgWizard::WindowProc(message, wParam, lParam);
    }
};

TEST_F(WizardPageTest, NextPageShowsBeforeThePreviousOneGoes)
{
    // Allocated with new because the second page's DoModal takes this page as its predecessor and
    // deletes it; an object on the stack would be destroyed twice.
    auto* first = new WatchedPage;
    bool visible = false;
    first->nextVisibleAtDestroy = &visible;
    auto press = Press({IDOK});
    ASSERT_EQ(first->DoModal(nullptr, nullptr, nullptr, 0), CDlgWizard::kNext);
    // The handle is saved now, because first may not be touched after the second DoModal. Looking
    // up the saved handle later is how the test sees that the window is gone.
    const HWND firstWnd = first->GetSafeHwnd();
    CDlgWizard second(IDD_WIZARD_READY, nullptr);
    // Set only once the second page exists and before it runs, so that the WM_DESTROY of the first
    // page can ask whether the second is visible.
    first->next = &second;
    EXPECT_EQ(second.DoModal(first, nullptr, nullptr, 0), CDlgWizard::kNext);
    EXPECT_TRUE(visible);
    EXPECT_EQ(CWnd::FromHandle(firstWnd), nullptr);  // destroyed and deleted
}

TEST_F(WizardPageTest, RefusedNextLeavesThePageOpenAndThePositionSaved)
{
    // -1 means that no step has been completed, so a run has to start at step 0.
    CDlgWizardSelProc page(-1);
    Answers answers({IDOK});
    // Nothing checked: refused; then box 1 alone: accepted.
    int round = 0;
    CScopedDialogAnswer press([&](CDialog& d) {
        for (int i = 0; i < 7; ++i) {
            // Round 0 clears all seven boxes and round 1 checks box 0 alone. Since both presses
            // are OK, the page itself decides which one ends the loop.
            d.CheckDlgButton(IDC_WIZ_SEL_CHECK0 + i, round == 1 && i == 0 ? 1 : 0);
        }
        ++round;
        return IDOK;
    });
    EXPECT_EQ(page.DoModal(nullptr, nullptr, nullptr, 0), CDlgWizard::kNext);
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], "実行する処理を選択してください。");
    EXPECT_EQ(page.m_nFirst, 0);
    EXPECT_EQ(page.m_nLast, 0);
    CString position;
    CRegistry::Read("DlgWizard", "Position", "", position);
    EXPECT_FALSE(position.IsEmpty());  // written on the refused Next too
}

TEST_F(WizardPageTest, WaitingPageUsesNoProcessorTime)
{
    CDlgWizard page(IDD_WIZARD_INTRO, nullptr);
    CScopedMessageBoxAnswer yes(IDYES);
    // Nobody answers: the page waits for the user. Processor time is taken
    // over 2 s of waiting, once the page shows; then a timer presses Cancel.
    timespec cpu0{}, cpu1{}, wall0{}, wall1{};
    // The timers fire from the event loop inside DoModal. Capturing the locals by reference works
    // because DoModal does not return before the inner timer has sent Cancel. The first 100 ms
    // keep the cost of building the page out of the measurement.
    QTimer::singleShot(100, [&] {
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        clock_gettime(CLOCK_MONOTONIC, &wall0);
        QTimer::singleShot(2000, [&] {
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
            clock_gettime(CLOCK_MONOTONIC, &wall1);
            // No dialog answer is installed here, as that would end the wait at once. The command
            // is sent as a click on the button would send it, and the message box answer above
            // confirms the question.
            page.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    });
    EXPECT_EQ(page.DoModal(nullptr, nullptr, nullptr, 0), CDlgWizard::kCancel);
    // The nanosecond difference may be negative and still gives the right sum: from 1.9 s to 4.0 s
    // it is 3 - 0.9 = 2.1 s.
    const auto seconds = [](const timespec& a, const timespec& b) {
        return static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
    };
    const double wall = seconds(wall0, wall1);
    const double cpu = seconds(cpu0, cpu1);
    // Makes sure that a real wait was measured before the ratio is judged. The margin covers Qt's
    // coarse timers, which may fire 5 % early: 1900 ms instead of 2000 ms.
    EXPECT_GE(wall, 1.9);
    std::printf("waiting page: %.4f s processor time over %.3f s (%.2f %% of one core)\n", cpu, wall,
                100.0 * cpu / wall);
    // Over 2 s this allows about 0.1 s of processor time. A loop that polls without sleeping would
    // come close to a ratio of 1.
    EXPECT_LT(cpu / wall, 0.05);
}

// --- Step selection -----------------------------------------------------------

struct SelCase {
    // Index of the last step done, 0 .. 6, or -1 when none is.
    int lastCompleted;
    std::vector<int> checked;
    const char* message;  // null: accepted
    // The expected run, compared only for accepted cases; the zeros in the refused rows have no
    // meaning.
    int first;
    int last;
};

TEST_F(WizardPageTest, StepSelectionAcceptsOnlyContiguousRunsFromTheDoneSteps)
{
    // A run may start at any step up to the one after the last completed: with 2 done, {3, 4} is
    // accepted, and with 6 done all seven may run again. {1} with nothing done skips step 0, and
    // {0, 2} leaves a gap.
    const SelCase cases[] = {
        {-1, {0, 1, 2}, nullptr, 0, 2},
        {-1, {1}, "完了していない処理があります。先頭から連続して実行できるように選択してください。", 0, 0},
        {-1, {0, 2}, "選択した処理が連続していません。処理が連続するように選択してください。", 0, 0},
        {5, {6}, nullptr, 6, 6},
        {6, {0, 1, 2, 3, 4, 5, 6}, nullptr, 0, 6},
        {2, {3, 4}, nullptr, 3, 4},
    };
    for (const SelCase& c : cases) {
        CDlgWizardSelProc page(c.lastCompleted);
        // IDOK closes the refusal, and IDYES then confirms the Cancel of the second round.
        Answers answers({IDOK, IDYES});
        // One try; a refusal is followed by Cancel (confirmed).
        int round = 0;
        CScopedDialogAnswer press([&](CDialog& d) {
            if (round++ > 0) {
                return IDCANCEL;
            }
            // Clears the boxes first, so that only those of the case count, whatever the page
            // checked when it opened.
            for (int i = 0; i < 7; ++i) {
                d.CheckDlgButton(IDC_WIZ_SEL_CHECK0 + i, 0);
            }
            for (int i : c.checked) {
                d.CheckDlgButton(IDC_WIZ_SEL_CHECK0 + i, 1);
            }
            return IDOK;
        });
        const int r = page.DoModal(nullptr, nullptr, nullptr, 0);
        if (c.message) {
            EXPECT_EQ(r, CDlgWizard::kCancel);
            ASSERT_FALSE(answers.texts.empty());
            EXPECT_EQ(answers.texts[0], c.message);
        } else {
            EXPECT_EQ(r, CDlgWizard::kNext);
            EXPECT_EQ(page.m_nFirst, c.first);
            EXPECT_EQ(page.m_nLast, c.last);
        }
        // The page's window is still there after DoModal, after a refusal and Cancel as well, so
        // its controls can be read. Step 0 counts as done as soon as lastCompleted is 0 or more.
        CString done;
        page.GetDlgItemText(IDC_WIZ_SEL_DONE0, done);
        EXPECT_EQ(done.str(), c.lastCompleted >= 0 ? "済" : "");
    }
}

// --- Step pages -------------------------------------------------------------------

// Runs a page once: set fills controls, the page is pressed Next once; a
// refusal is followed by Cancel (confirmed). The texts of the messages.
std::vector<std::string> NextOnce(CDlgWizard& page, std::function<void(CDialog&)> set, int* result,
                                  std::vector<int> boxAnswers = {IDOK}, int button = IDOK)
{
    // Added after the caller's answers and, being last, repeated. With the default list a refusal
    // gets OK and the Cancel question gets Yes; a page that shows two messages would get Yes for
    // the second.
    boxAnswers.push_back(IDYES);  // the Cancel question
    Answers answers(boxAnswers);
    int round = 0;
    CScopedDialogAnswer press([&](CDialog& d) {
        // A second round happens only when the page did not accept the button. Cancelling then
        // ends the loop, so a refusal reaches the caller as kCancel and not as an endless test.
        if (round++ > 0) {
            return IDCANCEL;
        }
        set(d);
        return button;
    });
    *result = page.DoModal(nullptr, nullptr, nullptr, 0);
    // The Cancel question is not one of the page's messages.
    std::vector<std::string> texts;
    // The comparison is by exact text. If the wording of the question changes, it has to change
    // here too, or each refusal would return one message too many.
    for (const std::string& t : answers.texts) {
        if (t != "探索ウィザードを中止しますか？") {
            texts.push_back(t);
        }
    }
    return texts;
}

TEST_F(WizardPageTest, MatchingPageChecksTheFieldAndConvertsItsUnit)
{
    // Has to be written before the page opens, since the page shows its angles in the saved unit.
    // The setting stays for the whole test, so the table below is in arcminutes as well.
    CRegistry::Write("Dialog\\Matching", "AngleUnit", 1);  // arcminutes
    CDlgWizardMatching page;
    page.m_dCenterRA = 150.25;
    page.m_dCenterDecl = -12.5;
    page.m_dAngleX = 0.5;
    page.m_dAngleY = 0.25;
    page.m_dLimitMag = 15.5;
    page.m_nStarCount = 3;
    int r = 0;
    CString shown;
    auto texts = NextOnce(page, [&](CDialog& d) {
        // Reads the width as the page filled it in, before any control is changed.
        d.GetDlgItemText(IDC_WIZ_MT_WIDTH, shown);
        d.SetDlgItemText(IDC_WIZ_MT_HEIGHT, "45");  // arcminutes
    }, &r);
    EXPECT_EQ(r, CDlgWizard::kNext);
    EXPECT_TRUE(texts.empty());
    // The members hold degrees and the controls the chosen unit: 0.5 degrees shows as 30
    // arcminutes, and the 45 typed for the height comes back as 45 / 60 = 0.75.
    EXPECT_EQ(shown.str(), "30.00000");
    EXPECT_DOUBLE_EQ(page.m_dAngleY, 0.75);
    EXPECT_EQ(page.m_nDecSign, 1);
    // A tolerance is needed because the centre goes through the text of separate hour or degree,
    // minute and second fields and back: 150.25 degrees is 10 h 1 min 0 s.
    EXPECT_NEAR(page.m_dCenterRA, 150.25, 1e-6);
    EXPECT_NEAR(page.m_dCenterDecl, -12.5, 1e-6);
    // Filling the field's controls reads nothing back before every control
    // is filled.
    EXPECT_DOUBLE_EQ(page.m_dLimitMag, 15.5);
    EXPECT_EQ(page.m_nStarCountAstrometry, 6);

    // The limits from both sides: 1800 / 60 = 30 degrees is refused and 1799.4 / 60 = 29.99
    // accepted. Seconds of 60 or a size of 0 are refused, each with the message of its own field.
    struct Case {
        const char* id_text;
        int id;
        const char* message;
    } cases[] = {
        {"1800", IDC_WIZ_MT_WIDTH, "視野角が大きすぎます。"},  // 30 degrees
        {"1799.4", IDC_WIZ_MT_WIDTH, nullptr},             // 29.99
        {"59.999", IDC_WIZ_MT_DEC_S, nullptr},
        {"59.9995", IDC_WIZ_MT_DEC_S, "赤緯の入力値が不正です。"},
        {"60", IDC_WIZ_MT_RA_S, "赤経の入力値が不正です。"},
        {"0", IDC_WIZ_MT_HEIGHT, "角度には正の値を入力してください。"},
    };
    for (const Case& c : cases) {
        // A fresh page with values that pass on their own, so that a message can only come from
        // the one control the case changes.
        CDlgWizardMatching p;
        p.m_dCenterRA = 10.0;
        p.m_dCenterDecl = 10.0;
        p.m_dAngleX = 0.5;
        p.m_dAngleY = 0.5;
        auto t = NextOnce(p, [&](CDialog& d) { d.SetDlgItemText(c.id, c.id_text); }, &r);
        if (c.message) {
            ASSERT_EQ(t.size(), 1u) << c.id_text;
            EXPECT_EQ(t[0], c.message);
            EXPECT_EQ(r, CDlgWizard::kCancel);
        } else {
            EXPECT_TRUE(t.empty()) << c.id_text;
            EXPECT_EQ(r, CDlgWizard::kNext);
        }
    }
}

TEST_F(WizardPageTest, PositionPageNeedsAReferencePointAndASearchBoxTheStepCanUse)
{
    COmbImage image(-32, 64, 64, 1, 1.0, 0.0, 1, nullptr, nullptr);
    struct Case {
        const char* box;
        bool point;
        const char* message;
    } cases[] = {
        {"3000", true, nullptr},
        {"0", true, nullptr},
        {"3001", true, "探索範囲は0以上3000以下の値を指定してください。"},
        {"10", false, "マウスをドラッグして、基準点を指定してください。"},
    };
    for (const Case& c : cases) {
        // The cases share one image, so the point is set or cleared for each. The case without a
        // point uses the valid box 10, so only the missing point can cause its refusal.
        if (c.point) {
            image.SetStdPt(0, CfPoint(20.5, 30.25));
        } else {
            image.SetInvalidStdPt(0);
        }
        CDlgWizardPositionAdjust page;
        page.Set(nullptr, &image, nullptr);
        int r = 0;
        auto t = NextOnce(page, [&](CDialog& d) { d.SetDlgItemText(IDC_WIZ_PA_PIXEL, c.box); }, &r);
        if (c.message) {
            ASSERT_EQ(t.size(), 1u) << c.box;
            EXPECT_EQ(t[0], c.message);
        } else {
            EXPECT_TRUE(t.empty()) << c.box;
            EXPECT_EQ(r, CDlgWizard::kNext);
            EXPECT_EQ(page.m_nSearchPixelResult, std::atoi(c.box));
            EXPECT_DOUBLE_EQ(page.m_StdPt.fx, 20.5);
            EXPECT_DOUBLE_EQ(page.m_StdPt.fy, 30.25);
        }
    }
}

// A click on one arrow of a spin control of a page.
void ClickSpin(CDialog& page, int id, bool up)
{
    CWnd* spin = page.GetDlgItem(id);
    // A failed ASSERT returns from this helper only, and the calling test runs on; its next text
    // check then fails as well.
    ASSERT_TRUE(spin && spin->GetWidget());
    const QList<QToolButton*> arrows = spin->GetWidget()->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    // Relies on the spin control creating its up button before its down button, as findChildren
    // lists siblings in that order.
    arrows[up ? 0 : 1]->click();
}

std::string ItemText(CDialog& page, int id)
{
    CString text;
    page.GetDlgItemText(id, text);
    return text.str();
}

TEST_F(WizardPageTest, SpinsStopAtThePagesEnds)
{
    bool shift = false;
    // The lambda reads shift anew at each query, so the test presses and releases the key by
    // setting the variable.
    SetKeyStateSource([&](int vk) { return vk == VK_SHIFT && shift; });
    struct Restore {
        // Resets the source on each way out, a failed ASSERT included. The lambda refers to the
        // local shift and must not stay installed after the test; restore is declared after shift
        // and so goes first.
        ~Restore() { SetKeyStateSource(nullptr); }
    } restore;

    // The search box: 0 .. 3000, by 10 with Shift held.
    CDlgWizardPositionAdjust position;
    // Opens the page without running its loop, so the test can work the controls directly.
    ASSERT_EQ(position.DoModeless(nullptr, nullptr, nullptr, 0), 1);
    position.SetDlgItemText(IDC_WIZ_PA_PIXEL, "2995");
    ClickSpin(position, IDC_WIZ_PA_SPIN, true);
    EXPECT_EQ(ItemText(position, IDC_WIZ_PA_PIXEL), "2996");
    shift = true;
    ClickSpin(position, IDC_WIZ_PA_SPIN, true);
    // 2996 + 10 would be 3006; the spin stops at the end of the range and does not refuse the
    // click. Going down, 5 - 10 stops at 0 in the same way.
    EXPECT_EQ(ItemText(position, IDC_WIZ_PA_PIXEL), "3000");
    position.SetDlgItemText(IDC_WIZ_PA_PIXEL, "5");
    ClickSpin(position, IDC_WIZ_PA_SPIN, false);
    EXPECT_EQ(ItemText(position, IDC_WIZ_PA_PIXEL), "0");
    shift = false;

    // The threshold: 1 .. 1000 by 10.
    CDlgWizardFirstSearch first;
    first.m_nMode = 1;
    ASSERT_EQ(first.DoModeless(nullptr, nullptr, nullptr, 0), 1);
    first.SetDlgItemText(IDC_WIZ_FS_THRESHOLD, "5");
    ClickSpin(first, IDC_WIZ_FS_SPIN_THRESHOLD, false);
    // 5 - 10 stops at 1, not at 0: the page's lowest threshold. Upwards, 995 + 10 stops at 1000.
    EXPECT_EQ(ItemText(first, IDC_WIZ_FS_THRESHOLD), "1");
    first.SetDlgItemText(IDC_WIZ_FS_THRESHOLD, "995");
    ClickSpin(first, IDC_WIZ_FS_SPIN_THRESHOLD, true);
    EXPECT_EQ(ItemText(first, IDC_WIZ_FS_THRESHOLD), "1000");

    // Declination seconds stop at 59.99, right ascension seconds at 59.999.
    CDlgWizardMatching matching;
    ASSERT_EQ(matching.DoModeless(nullptr, nullptr, nullptr, 0), 1);
    matching.SetDlgItemText(IDC_WIZ_MT_DEC_S, "59.95");
    ClickSpin(matching, IDC_WIZ_MT_SPIN_DEC_S, true);
    // This end holds for the arrows only. Typed by hand, 59.999 is accepted in the same field, as
    // the matching page's test shows.
    EXPECT_EQ(ItemText(matching, IDC_WIZ_MT_DEC_S), "59.99");
    matching.SetDlgItemText(IDC_WIZ_MT_RA_S, "59.95");
    ClickSpin(matching, IDC_WIZ_MT_SPIN_RA_S, true);
    EXPECT_EQ(ItemText(matching, IDC_WIZ_MT_RA_S), "59.999");
}

TEST_F(WizardPageTest, FirstSearchPageAsksAboutThresholdsAlsoOnBack)
{
    CZelFile project;
    project.m_Param.m_SkyStddevMedian = 20.0;  // three times: 60
    struct Case {
        const char* threshold;
        int button;
        const char* question;
    } cases[] = {
        {"1000", IDOK, nullptr},
        {"1001", IDOK, "しきい値が1000以上の値です。探索処理を実行しますか?"},
        {"59", IDC_WIZ_BACK, "しきい値がスカイ標準偏差の3倍より小さな値です。探索処理を実行しますか？"},
        {"60", IDC_WIZ_BACK, nullptr},
    };
    for (const Case& c : cases) {
        CDlgWizardFirstSearch page;
        page.m_nMode = 1;
        int r = 0;
        // Yes lets the button go through, so a questioned threshold still ends the page with the
        // result of its button, after exactly one question.
        Answers answers({IDYES});
        int round = 0;
        CScopedDialogAnswer press([&](CDialog& d) {
            // Reached only if the page did not leave on the first button. Cancel then makes the
            // result differ from the expected one and the test fails without hanging.
            if (round++ > 0) {
                return IDCANCEL;
            }
            d.SetDlgItemText(IDC_WIZ_FS_THRESHOLD, c.threshold);
            return c.button;
        });
        // Called directly and not through NextOnce, which passes no project: the deviation behind
        // the Low question comes from this one.
        r = page.DoModal(nullptr, nullptr, &project, 0);
        EXPECT_EQ(r, c.button == IDOK ? CDlgWizard::kNext : CDlgWizard::kBack) << c.threshold;
        if (c.question) {
            ASSERT_EQ(answers.texts.size(), 1u) << c.threshold;
            EXPECT_EQ(answers.texts[0], c.question);
        } else {
            EXPECT_TRUE(answers.texts.empty()) << c.threshold;
        }
    }
}

TEST_F(WizardPageTest, FirstSearchPageInMotionModeSwapsAndNeedsAMotion)
{
    CDlgWizardFirstSearch page;
    page.m_nMode = 0;
    page.m_nThreshold = 200;
    int r = 0;
    auto t = NextOnce(page, [](CDialog& d) {
        d.SetDlgItemText(IDC_WIZ_FS_RA_MIN, "20");
        d.SetDlgItemText(IDC_WIZ_FS_RA_MAX, "-20");
    }, &r);
    EXPECT_EQ(r, CDlgWizard::kNext);
    // The limits were typed the wrong way round, 20 as minimum and -20 as maximum; the page
    // accepts them and stores them in order.
    EXPECT_DOUBLE_EQ(page.m_dRaMin, -20.0);
    EXPECT_DOUBLE_EQ(page.m_dRaMax, 20.0);

    // Nothing is entered here, so no motion is set and Next is refused.
    CDlgWizardFirstSearch none;
    none.m_nMode = 0;
    none.m_nThreshold = 200;
    t = NextOnce(none, [](CDialog&) {}, &r);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "シフト量が設定されていません。");
}

TEST_F(WizardPageTest, SecondSearchAndAstrometryPagesRefuseValuesTheirStepsCannotUse)
{
    // Both ends of the allowed range 1 .. 100 and the first value outside each.
    for (int scope : {0, 1, 100, 101}) {
        CDlgWizardSecondSearch page;
        page.m_nScope = scope;
        page.m_dRejectExtent = 2.5;  // not the value that is replaced by the formula
        int r = 0;
        auto t = NextOnce(page, [](CDialog&) {}, &r);
        if (scope >= 1 && scope <= 100) {
            EXPECT_EQ(r, CDlgWizard::kNext) << scope;
            EXPECT_DOUBLE_EQ(page.m_dRejectExtent, 2.5);
        } else {
            ASSERT_EQ(t.size(), 1u) << scope;
            EXPECT_EQ(t[0], "範囲は1以上100以下の値を指定してください。");
        }
    }
    for (const char* offset : {"-999", "999", "999.5", "-1000"}) {
        CDlgWizardAstrometry page;
        int r = 0;
        auto t = NextOnce(page, [&](CDialog& d) { d.SetDlgItemText(IDC_WIZ_AM_OFFSET, offset); }, &r);
        // Repeats the expected rule, with both ends included: 999 and -999 pass, 999.5 and -1000
        // do not.
        if (std::abs(std::atof(offset)) <= 999.0) {
            EXPECT_EQ(r, CDlgWizard::kNext) << offset;
            EXPECT_DOUBLE_EQ(page.m_dTimeOffset, std::atof(offset));
        } else {
            ASSERT_EQ(t.size(), 1u) << offset;
            EXPECT_EQ(t[0], "観測時刻オフセットには、-999.0以上999.0以下の値を入力してください。");
        }
    }
}

TEST_F(WizardPageTest, MaskPageOffersEachImageOnlyWithTheSkyFlat)
{
    CDlgWizardMaskPattern page;
    page.m_bMedianSkyFlat = 0;
    page.m_bEachImage = 1;
    bool eachEnabled = true;
    int r = 0;
    NextOnce(page, [&](CDialog& d) {
        // Read before the sky flat is checked, so it shows the state in which the page opened.
        eachEnabled = d.GetDlgItem(IDC_WIZ_MSK_EACH)->IsWindowEnabled() != FALSE;
        d.CheckDlgButton(IDC_WIZ_MSK_MEDIAN, 1);
    }, &r);
    EXPECT_FALSE(eachEnabled);
    EXPECT_EQ(page.m_bMedianSkyFlat, 1);
    // The choice given to the page survives although its control was disabled at the start;
    // checking the sky flat is enough to get it back.
    EXPECT_EQ(page.m_bEachImage, 1);
}

TEST_F(WizardPageTest, ReadyPageListsTheStepsToRun)
{
    CDlgWizardReadyToStart page;
    page.m_nFirst = 4;
    page.m_nLast = 6;
    std::vector<std::string> lines;
    // The texts are read in the preparation step, after the page has filled its lines and before
    // Next is pressed.
    auto press = Press({IDOK}, [&](CDialog& d) {
        for (int i = 0; i < 7; ++i) {
            CString t;
            d.GetDlgItemText(IDC_WIZ_READY_STEP0 + i, t);
            lines.push_back(t.str());
        }
    });
    EXPECT_EQ(page.DoModal(nullptr, nullptr, nullptr, 0), CDlgWizard::kNext);
    EXPECT_EQ(lines, (std::vector<std::string>{"1次探索", "2次探索", "精測", "", "", "", ""}));
}

// --- Processing page ------------------------------------------------------------

TEST(WizardProcessTest, ElapsedTimeTexts)
{
    // Parts of a second are cut off, not rounded: 59999 ms is 59 s. Hours are not turned into
    // days: 90061 s is 25 x 3600 + 61. Minutes and seconds are still written when they are 0 below
    // a larger unit.
    struct Case {
        unsigned ms;
        const char* text;
    } cases[] = {
        {0, "0秒"},          {59999, "59秒"},        {60000, "1分0秒"},
        {3599999, "59分59秒"}, {3600000, "1時間0分0秒"}, {90061000, "25時間1分1秒"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDlgWizardDoProcess::ElapsedText(c.ms).str(), c.text) << c.ms;
    }
}

TEST_F(WizardPageTest, ProcessingPageMarksStepsAndShowsTheEnd)
{
    DWORD now = 1000;
    // The clock stands still except where the test moves now, so the elapsed times are exact. The
    // page is declared after restore and is therefore destroyed before the source is reset.
    SetTickCountSource([&] { return now; });
    struct Restore {
        ~Restore() { SetTickCountSource(nullptr); }
    } restore;
    CDlgWizardDoProcess page(4, 4);
    ASSERT_EQ(page.DoModeless(nullptr, nullptr, nullptr, 7), 1);
    ASSERT_NE(page.m_pProgress, nullptr);
    EXPECT_TRUE(page.m_pProgress->GetSafeHwnd() != nullptr);
    for (int i = 0; i < 7; ++i) {
        // Only step 4 belongs to the run from 4 to 4, so only its name is enabled.
        EXPECT_EQ(page.GetDlgItem(IDC_WIZ_DO_NAME0 + i)->IsWindowEnabled() != FALSE, i == 4) << i;
    }
    EXPECT_FALSE(page.GetDlgItem(IDOK)->IsWindowEnabled());
    page.SetMark(3, 2);  // the step before the run: ignored only outside 0..6
    page.SetMark(4, 1);
    EXPECT_EQ(page.GetMark(4).str(), "◆");
    page.SetMark(4, 2);
    EXPECT_EQ(page.GetMark(4).str(), "済");
    // Indexes just outside 0 .. 6 on either side; the calls have nothing to mark and only have to
    // return.
    page.SetMark(7, 1);
    page.SetMark(-1, 1);

    // A run of 8 s ends between two ticks of the five-second timer: the
    // end shows the whole time.
    now += 8000;
    // The clock went from 1000 to 9000, so the text has to be 8 s without any timer tick in
    // between.
    page.EndingState(1, "");
    CString text;
    page.GetDlgItemText(IDC_WIZ_DO_ELAPSED, text);
    EXPECT_EQ(text.str(), "8秒");
    page.GetDlgItemText(IDC_WIZ_DO_ABORTED, text);
    EXPECT_EQ(text.str(), "処理を中断しました。");
    EXPECT_TRUE(page.GetDlgItem(IDC_WIZ_DO_ABORTED)->IsWindowVisible());
    // The line for the reason is shown even though no reason was given.
    EXPECT_TRUE(page.GetDlgItem(IDC_WIZ_DO_REASON)->IsWindowVisible());
    page.GetDlgItemText(IDC_WIZ_DO_REASON, text);
    EXPECT_EQ(text.str(), "");
    page.GetDlgItemText(IDOK, text);
    EXPECT_EQ(text.str(), "閉じる(&X)");
    EXPECT_TRUE(page.GetDlgItem(IDOK)->IsWindowEnabled());

    // The elapsed time after a timer tick.
    now += 61000;
    // Called directly, as no event loop runs here. The time still counts from the opening of the
    // page: 8 + 61 = 69 s, which is 1 min 9 s.
    page.OnTimer(1);
    page.GetDlgItemText(IDC_WIZ_DO_ELAPSED, text);
    EXPECT_EQ(text.str(), "1分9秒");

    // Waiting ends with the button, without a question.
    Answers answers({IDNO});
    auto press = Press({IDOK});
    EXPECT_EQ(page.WaitModeless(), CDlgWizard::kNext);
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(page.m_pProgress, nullptr);
}

TEST_F(WizardPageTest, ProcessingPageForwardsThePlateSolversProgressAndStopsItOnCancel)
{
    // Created before the page, so it is there to record the progress messages from the start and
    // outlives the page.
    MainWindowDouble main;
    CDlgWizardDoProcess page(0, 0);
    ASSERT_EQ(page.DoModeless(nullptr, nullptr, nullptr, 7), 1);
    constexpr UINT kStarDetection = WM_USER + 34;
    constexpr UINT kMatching = WM_USER + 35;
    // The reply tells the sender whether to go on: 0 here, and 1 after the cancel at the end of
    // the test.
    EXPECT_EQ(page.SendMessage(kStarDetection, 0, 0), 0);
    EXPECT_EQ(page.SendMessage(kStarDetection, 40, 0), 0);
    EXPECT_EQ(page.SendMessage(kMatching, 100, 0), 0);
    std::vector<std::pair<WPARAM, LPARAM>> progress;
    std::string startText;
    for (const auto& m : main.Of(UM_MAIN_PROGRESS)) {
        if (m.wParam == PROGRESS_ATTACH || m.wParam == PROGRESS_DETACH) {
            continue;
        }
        // The start message is checked by its text further down, so its lParam is replaced by 0 to
        // make the pairs comparable.
        progress.emplace_back(m.wParam, m.wParam == PROGRESS_START ? 0 : m.lParam);
        if (m.wParam == PROGRESS_START) {
            startText = m.text;
        }
    }
    // Three messages make four entries. The bar starts at 5 and not at the 0 that was sent, 40 is
    // passed on unchanged, and 100 from the matching ends the progress.
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {PROGRESS_START, 0}, {PROGRESS_PERCENT, 5}, {PROGRESS_PERCENT, 40}, {PROGRESS_END, 0}};
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(startText, "星像検出中...");
    // A confirmed cancel in the embedded progress dialog: the next message
    // asks the plate solver to stop.
    CScopedMessageBoxAnswer yes(IDYES);
    ASSERT_NE(page.m_pProgress, nullptr);
    // Cancel goes to the embedded dialog and not to the page. It only sets the cancelled state;
    // the solver learns of it from the reply to its next message.
    page.m_pProgress->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(page.m_pProgress->IsCanceled());
    EXPECT_EQ(page.SendMessage(WM_USER + 36, 50, 0), 1);
}

}  // namespace
