/*
 * Checks dialogs made from templates and shown by Qt widgets: modal runs, the exchange of values
 * between members and controls, list and combo boxes, commands, keys and child dialogs. The
 * templates are registered at start-up, and tests then name them by id. The dialog classes record
 * the calls they receive and pass them on to CDialog, so the real behaviour still runs. Modal
 * tests set up a scoped answer or a scoped modal loop before DoModal; with neither, DoModal
 * returns -1 at once. The other tests call Create and then drive the controls or their widgets
 * directly.
 */
#include "CButton.h"
#include "CComboBox.h"
#include "CListBox.h"
#include "CDialog.h"
#include "CScopedDialogAnswer.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "MessageBox.h"
#include "QtMessageBox.h"
#include "QtTestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT IDD_TEST = 60001;
constexpr UINT IDD_TEST_PAGE = 60002;
constexpr UINT IDD_TEST_LISTS = 60003;
// Carried by no template below, so that looking it up has to fail.
constexpr UINT IDD_TEST_UNKNOWN = 60099;

constexpr int IDC_NAME = 1001;
constexpr int IDC_COUNT = 1002;
constexpr int IDC_SCALE = 1003;
constexpr int IDC_FLAG = 1004;
constexpr int IDC_RADIO_A = 1005;
constexpr int IDC_RADIO_B = 1006;
constexpr int IDC_RADIO_C = 1007;
constexpr int IDC_RADIO_X = 1008;
constexpr int IDC_RADIO_Y = 1009;
constexpr int IDC_NOTE = 1010;
constexpr int IDC_LIST = 1011;
constexpr int IDC_PICK = 1012;
constexpr int IDC_ENTRY = 1013;

// WS_GROUP opens a radio group that lasts until the next item with the style. A, B and C form one
// group, X and Y a second, and the note's WS_GROUP closes that one. Reordering the items or
// dropping the style changes the indexes DDX_Radio works with.
const DialogItemTemplate kTestItems[] = {
    {IDC_NAME, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 7, 7, 100, 12},
    {IDC_COUNT, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 7, 22, 100, 12},
    {IDC_SCALE, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 7, 37, 100, 12},
    {IDC_FLAG, DialogItemKind::Button, "Flag", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 52, 60, 10},
    {IDC_RADIO_A, DialogItemKind::Button, "A", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 7, 65, 30, 10},
    {IDC_RADIO_B, DialogItemKind::Button, "B", WS_VISIBLE | BS_AUTORADIOBUTTON, 40, 65, 30, 10},
    {IDC_RADIO_C, DialogItemKind::Button, "C", WS_VISIBLE | BS_AUTORADIOBUTTON, 73, 65, 30, 10},
    {IDC_RADIO_X, DialogItemKind::Button, "X", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 7, 78, 30, 10},
    {IDC_RADIO_Y, DialogItemKind::Button, "Y", WS_VISIBLE | BS_AUTORADIOBUTTON, 40, 78, 30, 10},
    {IDC_NOTE, DialogItemKind::Static, "note", WS_VISIBLE | WS_GROUP | SS_LEFT, 7, 91, 100, 8},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 120, 7, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 120, 24, 50, 14},
};

const DialogItemTemplate kPageItems[] = {
    {IDC_NOTE, DialogItemKind::Static, "page", WS_VISIBLE | SS_LEFT, 4, 4, 60, 8},
};

// The two combo boxes differ in style: CBS_DROPDOWNLIST only lets the user choose, while
// CBS_DROPDOWN also has an edit field for free text.
const DialogItemTemplate kListItems[] = {
    {IDC_LIST, DialogItemKind::ListBox, "", WS_VISIBLE | WS_TABSTOP, 4, 4, 80, 60},
    {IDC_PICK, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 90, 4, 80, 60},
    {IDC_ENTRY, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 90, 24, 80, 60},
};

// Only the page has WS_CHILD, so it needs a parent to be created in. Positions and sizes are in
// dialog units, not pixels.
const DialogTemplate kTemplates[] = {
    {IDD_TEST, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 180, 110, "テスト", kTestItems},
    {IDD_TEST_PAGE, WS_CHILD | WS_VISIBLE, 10, 20, 80, 40, "", kPageItems},
    {IDD_TEST_LISTS, WS_POPUP | WS_CAPTION, 0, 0, 180, 90, "lists", kListItems},
};
// Has to follow kTemplates, which it reads while the program starts.
const CDialogTemplateRegistration registration(kTemplates);

class CTestDialog : public CDialog {
public:
    explicit CTestDialog(UINT templateId = IDD_TEST, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

    // These starting values are what the controls show after OnInitDialog. choice = 1 checks B,
    // the second button of its group; other = -1 leaves X and Y both unchecked.
    CString name = "Vesta";
    int count = 4;
    double scale = 0.5;
    int flag = 1;
    int choice = 1;
    int other = -1;

    int initCalls = 0;
    int okCalls = 0;
    int cancelCalls = 0;
    int destroyCalls = 0;
    // wParam holds the control's id in its low word and the notification code in its high word.
    // The entry with the same index in commandSources is the handle of the sender, so both lists
    // must be cleared together if they are to stay in step.
    std::vector<WPARAM> commands;
    std::vector<LPARAM> commandSources;

    CButton* Button(int id) { return static_cast<CButton*>(GetDlgItem(id)); }
    // Neither the item nor the cast is checked: call it only once the dialog is created, and only
    // with the id of a button.
    QAbstractButton* ButtonWidget(int id) { return static_cast<QAbstractButton*>(GetDlgItem(id)->GetWidget()); }

    BOOL OnInitDialog() override
    {
        ++initCalls;
        return CDialog::OnInitDialog();
    }

protected:
    // One list serves both directions: UpdateData(FALSE) fills the controls from the members,
    // UpdateData(TRUE) reads them back. DDX_Radio takes the first button of a group and exchanges
    // a zero-based index, with -1 for none checked.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_NAME, name);
        DDX_Text(pDX, IDC_COUNT, count);
        DDX_Text(pDX, IDC_SCALE, scale);
        DDX_Check(pDX, IDC_FLAG, flag);
        DDX_Radio(pDX, IDC_RADIO_A, choice);
        DDX_Radio(pDX, IDC_RADIO_X, other);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before the base class acts, because handling the command may already end the
        // dialog.
        commands.push_back(wParam);
        commandSources.push_back(lParam);
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnOK() override
    {
        // Counts attempts, not successes: an OK refused because of a bad value is counted as well.
        ++okCalls;
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        ++cancelCalls;
        CDialog::OnCancel();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Lets tests prove that the window was destroyed exactly once, which a null handle alone
        // would not show.
        if (message == WM_DESTROY) {
            ++destroyCalls;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

CString ItemText(CWnd& w, int id)
{
    CString s;
    w.GetDlgItemText(id, s);
    return s;
}

// --- Modal dialogs answered by the test hook -------------------------------

TEST(ModalDialogTest, HookSeesTheInitialisedDialogAndItsAnswerRunsOnOK)
{
    CTestDialog dlg;
    // The hook runs once the dialog is initialised and visible; the id it returns is the button to
    // press. Expectations inside it therefore look at the live controls, those after DoModal at
    // the members.
    CScopedDialogAnswer answer([](CDialog& d) {
        EXPECT_TRUE(d.IsWindowVisible());
        // OnInitDialog filled the controls from the members.
        EXPECT_EQ(ItemText(d, IDC_NAME), "Vesta");
        EXPECT_EQ(ItemText(d, IDC_COUNT), "4");
        EXPECT_EQ(ItemText(d, IDC_SCALE), "0.5");
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_FLAG), BST_CHECKED);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_RADIO_B), BST_CHECKED);
        d.SetDlgItemText(IDC_NAME, "Juno");
        // The blanks around the number are accepted and dropped, so count becomes -12.
        d.SetDlgItemText(IDC_COUNT, " -12 ");
        d.SetDlgItemText(IDC_SCALE, "2.25");
        d.CheckDlgButton(IDC_FLAG, BST_UNCHECKED);
        // The arguments are the first and last button of the group and the one to check. C is the
        // third of its group, hence choice == 2 below; X is the first of the other, hence other ==
        // 0.
        d.CheckRadioButton(IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_C);
        d.CheckRadioButton(IDC_RADIO_X, IDC_RADIO_Y, IDC_RADIO_X);
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Asked(), std::vector<UINT>{IDD_TEST});
    EXPECT_EQ(dlg.initCalls, 1);
    EXPECT_EQ(dlg.okCalls, 1);
    EXPECT_EQ(dlg.destroyCalls, 1);
    // The window is gone, but the C++ object still holds the values that OK stored, so they can be
    // read after DoModal.
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dlg.name, "Juno");
    EXPECT_EQ(dlg.count, -12);
    EXPECT_EQ(dlg.scale, 2.25);
    EXPECT_EQ(dlg.flag, 0);
    EXPECT_EQ(dlg.choice, 2);
    EXPECT_EQ(dlg.other, 0);
}

TEST(ModalDialogTest, CancelLeavesTheMembersAlone)
{
    CTestDialog dlg;
    CScopedDialogAnswer answer([](CDialog& d) {
        // Typed into the control only. Cancel makes no exchange, so the text goes with the window
        // and name keeps "Vesta".
        d.SetDlgItemText(IDC_NAME, "Juno");
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.cancelCalls, 1);
    EXPECT_EQ(dlg.name, "Vesta");
    EXPECT_EQ(dlg.destroyCalls, 1);
}

TEST(ModalDialogTest, RefusedValuesKeepTheDialogOpenAndTheHookIsAskedAgain)
{
    CTestDialog dlg;
    // The refused number raises a message box, which needs an answer of its own besides the one
    // for the dialog.
    CScopedMessageBoxAnswer box(IDOK);
    int round = 0;
    CScopedDialogAnswer answer([&round](CDialog& d) {
        ++round;
        // In round 1 "12abc" is no integer: OnOK runs, the box appears and the dialog stays open.
        // The hook is then asked again, and "12" goes through. That makes two OKs but only one
        // box.
        d.SetDlgItemText(IDC_COUNT, round == 1 ? "12abc" : "12");
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(answer.Count(), 2);
    EXPECT_EQ(dlg.okCalls, 2);
    ASSERT_EQ(box.Count(), 1);
    EXPECT_EQ(box.Last().text, "整数を入力してください。");
    EXPECT_EQ(dlg.count, 12);
}

TEST(ModalDialogTest, EndingsOtherThanAButton)
{
    {
        // The handler ends the dialog itself.
        CTestDialog dlg;
        CScopedDialogAnswer answer([](CDialog& d) {
            // Once the dialog has ended, the IDOK returned next presses nothing: the result stays
            // 42 and OnOK is not called.
            d.EndDialog(42);
            return IDOK;
        });
        EXPECT_EQ(dlg.DoModal(), 42);
        EXPECT_EQ(dlg.okCalls, 0);
    }
    {
        // The handler gives up.
        CTestDialog dlg;
        // A number instead of a function gives the same answer each time; 0 means that no button
        // is pressed, and DoModal returns -1.
        CScopedDialogAnswer answer(0);
        EXPECT_EQ(dlg.DoModal(), -1);
        EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    }
    {
        // A press that never ends the dialog is not repeated for ever.
        CTestDialog dlg;
        // Pressing the check box merely toggles it, so the hook is asked over and over. After 16
        // rounds DoModal gives up with -1 instead of hanging the test run.
        CScopedDialogAnswer answer(IDC_FLAG);
        EXPECT_EQ(dlg.DoModal(), -1);
        EXPECT_EQ(answer.Count(), 16);
    }
    {
        // A disabled button cannot be pressed.
        CTestDialog dlg;
        CScopedDialogAnswer answer([](CDialog& d) {
            // The first time round OK is enabled; the hook disables it and asks for it all the
            // same, which has no effect. The second time it finds the button disabled and chooses
            // Cancel.
            if (d.GetDlgItem(IDOK)->IsWindowEnabled()) {
                d.GetDlgItem(IDOK)->EnableWindow(FALSE);
                return IDOK;
            }
            return IDCANCEL;
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.okCalls, 0);
    }
}

TEST(ModalDialogTest, WithoutHookOnTheOffscreenDisplayNothingWaits)
{
    CTestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), -1);
    // DoModal gave up before OnInitDialog, unlike a dialog that is shown and then runs into its
    // time limit.
    EXPECT_EQ(dlg.initCalls, 0);
}

// A test that answers as a person does: the dialog and a message box run
// their own loops on the offscreen display; one nobody answers ends by
// itself after the limit.
TEST(ModalDialogTest, WithAModalLoopATestAnswersThroughTheWindowsOwnLoop)
{
    CScopedModalLoop modal(3000);
    CTestDialog dlg;
    std::string asked;
    // The person reads the message box and presses Enter.
    QTimer box;
    // Polls until the message box is really on the screen. The timer is only started from the
    // dialog's timer below, so it cannot act before the question is about to be asked.
    QObject::connect(&box, &QTimer::timeout, [&] {
        if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); shown && shown->isVisible()) {
            box.stop();
            asked = shown->text().toStdString();
            QTest::keyClick(shown, Qt::Key_Return);
        }
    });
    // The dialog asks its question, then the person clicks OK.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown && shown->isVisible() && shown == dlg.GetWidget()) {
            // Stopped before the message box opens, because the box runs a loop in which timers go
            // on firing.
            answer.stop();
            box.start(10);
            // Blocks until the box timer has pressed Enter, so the click on OK below cannot
            // overtake the answer.
            EXPECT_EQ(AfxMessageBox("続けますか?", MB_OKCANCEL), IDOK);
            QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDOK)->GetWidget()), Qt::LeftButton);
        }
    });
    answer.start(10);
    // The message box of the program, as the application installs it.
    const MessageBoxHandler before = SetMessageBoxHandler(ShowQtMessageBox);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The handler is shared by the whole program; leaving this one in place would make later tests
    // open real message boxes.
    SetMessageBoxHandler(before);
    EXPECT_EQ(dlg.okCalls, 1);
    EXPECT_EQ(asked, "続けますか?");

    // Nobody answers: the dialog ends by itself with -1.
    CScopedModalLoop soon(200);
    CTestDialog alone;
    EXPECT_EQ(alone.DoModal(), -1);
    // The dialog was initialised and shown before the limit ended it, in contrast to the test
    // without a hook, where this count is 0.
    EXPECT_EQ(alone.initCalls, 1);
}

// With a person at the screen the dialog runs its own modal loop on the
// offscreen display too: what the person types and clicks from a timer
// reaches it, and the click ends the loop with that button; a message box
// asked meanwhile waits in a loop of its own for its answer.
TEST(ModalDialogTest, APersonAtTheScreenAnswersInTheDialogsOwnLoop)
{
    const MessageBoxHandler previous = SetMessageBoxHandler(ShowQtMessageBox);
    CTestDialog dlg;
    bool modalSeen = false;
    int boxAnswer = 0;
    {
        // Lives only in this block, so that the last DoModal of the test again finds nobody at the
        // screen.
        CScopedModalLoop person;
        // Cannot fire before DoModal runs its loop, as nothing handles events until then. So the
        // lambda finds the dialog already open.
        QTimer::singleShot(20, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            modalSeen = modal && modal == dlg.GetWidget() && modal->windowModality() == Qt::ApplicationModal;
            // Must be set before MessageBox is called: that call blocks in a loop of its own, and
            // only this timer can then press No.
            QTimer::singleShot(20, [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            });
            boxAnswer = MessageBox(dlg.GetSafeHwnd(), "続けますか？", "test", MB_YESNO);
            QWidget* edit = dlg.GetDlgItem(IDC_NAME)->GetWidget();
            edit->setFocus();
            // Selects the "Vesta" already in the field, so that the typing replaces it instead of
            // adding to it.
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QStringLiteral("Ceres"));
            QTest::mouseClick(dlg.ButtonWidget(IDOK), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    SetMessageBoxHandler(previous);
    EXPECT_TRUE(modalSeen);
    EXPECT_EQ(boxAnswer, IDNO);
    EXPECT_EQ(dlg.name, "Ceres");
    EXPECT_EQ(dlg.okCalls, 1);
    // Once the person has gone, nothing waits again.
    CTestDialog again;
    // Returns at once, as the modal loop object was destroyed with its block.
    EXPECT_EQ(again.DoModal(), -1);
}

TEST(ModalDialogTest, UnknownTemplateFails)
{
    CScopedDialogAnswer answer(IDOK);
    CTestDialog dlg(IDD_TEST_UNKNOWN);
    EXPECT_EQ(dlg.DoModal(), -1);
    // The missing template is noticed before the hook is asked, so even an installed answer goes
    // unused.
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_FALSE(dlg.Create(IDD_TEST_UNKNOWN));
}

TEST(ModalDialogTest, NestedHooksRestoreTheOuterOne)
{
    CScopedDialogAnswer outer(IDCANCEL);
    {
        // Takes over until its block ends, then outer is in force again. Outer counts 1 because
        // the first dialog did not reach it.
        CScopedDialogAnswer inner(IDOK);
        CTestDialog dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    CTestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(outer.Count(), 1);
}

// --- Data exchange ---------------------------------------------------------

class DataExchangeTest : public ::testing::Test {
protected:
    // Creates the dialog modeless, so tests can call UpdateData directly without a modal run. The
    // box member answers the messages that refused values raise.
    void SetUp() override { ASSERT_TRUE(dlg.Create(IDD_TEST)); }
    CTestDialog dlg;
    CScopedMessageBoxAnswer box{IDOK};
};

TEST_F(DataExchangeTest, IntegerTexts)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // 2147483647 is the largest int; one more is refused rather than wrapped. Blanks around the
    // number and a leading sign are allowed, but not a blank between sign and digits.
    const Case cases[] = {
        {"12", true, 12},          {" 7 ", true, 7},          {"-3", true, -3},         {"+5", true, 5},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"1.5", false, 0}, {"", false, 0},
        {"abc", false, 0},         {"12abc", false, 0},       {"0x10", false, 0},       {"- 3", false, 0},
    };
    for (const Case& c : cases) {
        // A marker none of the texts yields: after a refused text it must still be there, which
        // shows that a failed exchange leaves the member alone.
        dlg.count = 99;
        dlg.SetDlgItemText(IDC_COUNT, c.text);
        // The box counts over the whole test, so the difference is taken for each text: one
        // message if refused, none if accepted.
        const int asked = box.Count();
        EXPECT_EQ(dlg.UpdateData(TRUE), c.ok ? TRUE : FALSE) << c.text;
        EXPECT_EQ(dlg.count, c.ok ? c.value : 99) << c.text;
        EXPECT_EQ(box.Count() - asked, c.ok ? 0 : 1) << c.text;
    }
}

TEST_F(DataExchangeTest, RealTextsInTheCLocale)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // The decimal sign is a point whatever the user's locale, so "1,5" is refused. "nan" and "inf"
    // are refused too, though C's own conversion functions would read them.
    const Case cases[] = {
        {"2.5", true, 2.5}, {" -0.25 ", true, -0.25}, {"1e3", true, 1000.0}, {"7", true, 7.0},
        {"1,5", false, 0},  {"", false, 0},           {"nan", false, 0},     {"inf", false, 0},
        {"2.5x", false, 0},
    };
    for (const Case& c : cases) {
        dlg.scale = 99;
        dlg.SetDlgItemText(IDC_SCALE, c.text);
        EXPECT_EQ(dlg.UpdateData(TRUE), c.ok ? TRUE : FALSE) << c.text;
        EXPECT_EQ(dlg.scale, c.ok ? c.value : 99) << c.text;
    }
    EXPECT_EQ(box.Last().text, "数値を入力してください。");
}

TEST_F(DataExchangeTest, MembersWrittenIntoTheControls)
{
    struct Case {
        int count;
        double scale;
        const char* countText;
        const char* scaleText;
    };
    // Reals are written with up to 15 significant digits and no trailing zeros: 2.0 / 3.0 ends in
    // a rounded 7, while 0.1 stays "0.1".
    const Case cases[] = {
        {0, 0.0, "0", "0"}, {-7, 0.1, "-7", "0.1"}, {123456, 1e-7, "123456", "1e-07"}, {5, 2.0 / 3.0, "5", "0.666666666666667"},
    };
    for (const Case& c : cases) {
        dlg.count = c.count;
        dlg.scale = c.scale;
        ASSERT_TRUE(dlg.UpdateData(FALSE));
        EXPECT_EQ(ItemText(dlg, IDC_COUNT), c.countText);
        EXPECT_EQ(ItemText(dlg, IDC_SCALE), c.scaleText);
    }
}

TEST_F(DataExchangeTest, CheckAndRadioGroups)
{
    struct Case {
        int flag;
        int choice;
        int other;
        UINT a, b, c, x, y;
    };
    // Each row gives the three members, then the expected state of A, B, C, X and Y. An index of
    // -1 must leave its whole group unchecked.
    const Case cases[] = {
        {1, 0, 1, BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED},
        {0, 2, -1, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED},
        {1, -1, 0, BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED},
    };
    for (const Case& c : cases) {
        dlg.flag = c.flag;
        dlg.choice = c.choice;
        dlg.other = c.other;
        ASSERT_TRUE(dlg.UpdateData(FALSE));
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_FLAG), c.flag ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_A), c.a);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_B), c.b);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_C), c.c);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_X), c.x);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_Y), c.y);
        // 77 is not a possible result for any of the three, so the comparison below only succeeds
        // if UpdateData(TRUE) has written each of them.
        dlg.flag = dlg.choice = dlg.other = 77;
        ASSERT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.flag, c.flag);
        EXPECT_EQ(dlg.choice, c.choice);
        EXPECT_EQ(dlg.other, c.other);
    }
}

TEST_F(DataExchangeTest, ClickingARadioButtonClearsOnlyItsOwnGroup)
{
    dlg.choice = 0;
    dlg.other = 1;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    // Checks C, which must clear A (choice was 0) but leave Y in the second group alone, so other
    // stays 1.
    dlg.ButtonWidget(IDC_RADIO_C)->click();
    // Clicking the checked button again keeps it checked.
    dlg.ButtonWidget(IDC_RADIO_C)->click();
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.choice, 2);
    EXPECT_EQ(dlg.other, 1);
    dlg.ButtonWidget(IDC_RADIO_X)->click();
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.choice, 2);
    EXPECT_EQ(dlg.other, 0);
}

TEST_F(DataExchangeTest, ItemIntegers)
{
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    };
    // The same text can pass or fail depending on isSigned: "-7" is refused as unsigned, and
    // 2147483648 is too large as signed. A failure gives value 0 with translated FALSE, so 0 alone
    // does not tell a caller that the text was bad.
    const Case cases[] = {
        {" 42 ", TRUE, TRUE, 42},           {"-7", TRUE, TRUE, static_cast<UINT>(-7)},
        {"-7", FALSE, FALSE, 0},            {"4294967295", FALSE, TRUE, 4294967295u},
        {"2147483648", TRUE, FALSE, 0},     {"4x", TRUE, FALSE, 0},
        {"", TRUE, FALSE, 0},
    };
    for (const Case& c : cases) {
        dlg.SetDlgItemText(IDC_COUNT, c.text);
        // Neither TRUE nor FALSE, so a call that forgets to set the flag is noticed.
        BOOL translated = -1;
        EXPECT_EQ(dlg.GetDlgItemInt(IDC_COUNT, &translated, c.isSigned), c.value) << c.text;
        EXPECT_EQ(translated, c.translated) << c.text;
    }
    // Without a third argument the value is taken as signed, so the bits of -5 are written as
    // "-5". The call below passes FALSE because 4000000000 would come out negative as a signed
    // number.
    dlg.SetDlgItemInt(IDC_COUNT, static_cast<UINT>(-5));
    EXPECT_EQ(ItemText(dlg, IDC_COUNT), "-5");
    dlg.SetDlgItemInt(IDC_COUNT, 4000000000u, FALSE);
    EXPECT_EQ(ItemText(dlg, IDC_COUNT), "4000000000");
}

TEST(ListControlTest, LinesAddedSelectNothingUntilChosen)
{
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_LISTS));
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(IDC_LIST));
    auto* pick = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_PICK));
    auto* entry = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_ENTRY));

    EXPECT_EQ(list->AddString("GSC-ACT"), 0);
    EXPECT_EQ(list->AddString("USNO-A2.0"), 1);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetCurSel(), LB_ERR);
    EXPECT_EQ(list->SetCurSel(1), 1);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(list->SetCurSel(2), LB_ERR);
    EXPECT_EQ(list->GetCurSel(), 1);
    CString text;
    // Returns the length of the text: "USNO-A2.0" has 9 characters.
    EXPECT_EQ(list->GetText(1, text), 9);
    EXPECT_EQ(text, "USNO-A2.0");
    EXPECT_EQ(list->GetText(5, text), LB_ERR);
    // -1 removes the selection; GetCurSel then answers LB_ERR as it did before anything was
    // chosen.
    list->SetCurSel(-1);
    EXPECT_EQ(list->GetCurSel(), LB_ERR);
    list->ResetContent();
    EXPECT_EQ(list->GetCount(), 0);

    for (CComboBox* combo : {pick, entry}) {
        EXPECT_EQ(combo->AddString("最小"), 0);
        EXPECT_EQ(combo->AddString("最大"), 1);
        EXPECT_EQ(combo->GetCurSel(), CB_ERR);
        EXPECT_EQ(combo->SetCurSel(1), 1);
        EXPECT_EQ(combo->GetCurSel(), 1);
        combo->GetWindowText(text);
        EXPECT_EQ(text, "最大");
        // The length is counted in bytes, not characters: two characters of three bytes each in
        // UTF-8 make 6.
        EXPECT_EQ(combo->GetLBText(0, text), 6);
        EXPECT_EQ(text, "最小");
        EXPECT_EQ(combo->GetLBText(2, text), CB_ERR);
        combo->ResetContent();
        EXPECT_EQ(combo->GetCount(), 0);
        EXPECT_EQ(combo->GetCurSel(), CB_ERR);
    }
    // Only the drop-down with an edit field takes free text.
    entry->SetWindowText("中央値");
    entry->GetWindowText(text);
    EXPECT_EQ(text, "中央値");
    EXPECT_EQ(pick->SetEditSel(0, -1), CB_ERR) << "no edit field";

    // Its text selected, what the user types replaces it; nothing typed is
    // completed from the list.
    entry->AddString("View.Angle = 2; Show Ombrelar");
    entry->SetWindowText("View.Angle = 5");
    // From 0 to -1 means the whole text.
    EXPECT_EQ(entry->SetEditSel(0, -1), TRUE);
    auto* field = qobject_cast<QComboBox*>(entry->GetWidget())->lineEdit();
    EXPECT_EQ(field->selectedText().toStdString(), "View.Angle = 5");
    QTest::keyClicks(field, "View.Angle = 2");
    entry->GetWindowText(text);
    EXPECT_EQ(text, "View.Angle = 2");
    // The end is exclusive: "View." takes positions 0 to 4, so 5 to 10 covers the five letters of
    // "Angle".
    entry->SetEditSel(5, 10);
    EXPECT_EQ(field->selectedText().toStdString(), "Angle");
    // A start of -1 removes the selection.
    entry->SetEditSel(-1, 0);
    EXPECT_FALSE(field->hasSelectedText());
}

// Qt's warnings while the lists are made: none (a completer is set only
// where there is an edit field to complete in).
std::vector<std::string>& QtWarnings()
{
    // Kept outside the test because Qt takes a plain function pointer as message handler, so the
    // lambda given to it cannot capture a local list.
    static std::vector<std::string> warnings;
    return warnings;
}

TEST(ListControlTest, MakingTheListsWarnsOfNothing)
{
    QtWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                                                const QString& text) {
        // Everything from a warning upwards is kept; debug and info messages do not count against
        // the lists.
        if (type != QtDebugMsg && type != QtInfoMsg) {
            QtWarnings().push_back(text.toStdString());
        }
    });
    // Starts as true and also becomes true if the combo box or its edit field is missing, so a
    // dialog that was not built properly cannot pass as one without completion.
    bool completes = true;
    {
        CDialog dlg;
        // EXPECT instead of ASSERT, since ASSERT would leave the test here and keep the message
        // handler installed.
        EXPECT_TRUE(dlg.Create(IDD_TEST_LISTS));
        auto* entry = qobject_cast<QComboBox*>(dlg.GetDlgItem(IDC_ENTRY)->GetWidget());
        completes = !entry || !entry->lineEdit() || entry->lineEdit()->completer() != nullptr;
    }
    // Restored after the block, so warnings raised while the dialog is destroyed are caught as
    // well.
    qInstallMessageHandler(previous);
    EXPECT_EQ(QtWarnings(), std::vector<std::string>{});
    EXPECT_FALSE(completes) << "nothing typed into the drop-down's edit is completed";
}

// Records commands as CTestDialog does, but exchanges no data, because the list template has none
// of the controls that CTestDialog reads.
class CListsDialog : public CDialog {
public:
    std::vector<WPARAM> commands;
    std::vector<LPARAM> commandSources;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(wParam);
        commandSources.push_back(lParam);
        return CDialog::OnCommand(wParam, lParam);
    }
};

TEST(ListControlTest, OnlyTheUsersChoiceIsReportedToTheDialog)
{
    CListsDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_LISTS));
    dlg.ShowWindow(SW_SHOW);
    auto* list = static_cast<CListBox*>(dlg.GetDlgItem(IDC_LIST));
    auto* pick = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_PICK));
    auto* listWidget = qobject_cast<QListWidget*>(list->GetWidget());
    ASSERT_NE(listWidget, nullptr);

    // The program filling and choosing says nothing.
    list->AddString("GSC-ACT");
    list->AddString("USNO-A2.0");
    list->InsertString(0, "Tycho");
    list->SetCurSel(1);
    list->DeleteString(1);
    list->SetCurSel(0);
    pick->AddString("最小");
    pick->AddString("最大");
    pick->SetCurSel(0);
    EXPECT_TRUE(dlg.commands.empty());

    auto press = [](QWidget* target, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // Delivered at once rather than queued, so the command is already recorded when press
        // returns.
        QCoreApplication::sendEvent(target, &event);
    };
    press(listWidget, Qt::Key_Down);
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(LOWORD(dlg.commands[0]), IDC_LIST);
    EXPECT_EQ(HIWORD(dlg.commands[0]), LBN_SELCHANGE);
    EXPECT_EQ(dlg.commandSources[0], reinterpret_cast<LPARAM>(list->GetSafeHwnd()));
    EXPECT_EQ(list->GetCurSel(), 1);

    dlg.commands.clear();
    // Raises the widget's signal directly in place of a mouse double-click. Exactly one command is
    // expected, with no change of selection reported beside it.
    emit listWidget->itemDoubleClicked(listWidget->item(1));
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(HIWORD(dlg.commands[0]), LBN_DBLCLK);

    dlg.commands.clear();
    press(pick->GetWidget(), Qt::Key_Down);
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(LOWORD(dlg.commands[0]), IDC_PICK);
    EXPECT_EQ(HIWORD(dlg.commands[0]), CBN_SELCHANGE);
    EXPECT_EQ(pick->GetCurSel(), 1);

    dlg.commands.clear();
    // Both lists have a selected line at this point, so emptying them does change the selection,
    // yet that is the program's doing and must stay silent.
    list->ResetContent();
    pick->ResetContent();
    EXPECT_TRUE(dlg.commands.empty());
}

// --- Commands and keys of modeless dialogs ------------------------------------

class DialogCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Create(IDD_TEST));
        dlg.ShowWindow(SW_SHOW);
        dlg.commands.clear();  // filling the edit fields said EN_CHANGE
        dlg.commandSources.clear();
    }
    // Goes straight to the given widget, whatever has the focus; a key the widget leaves unused
    // passes on to its parents, which is how the dialog gets it.
    void Key(QWidget* target, Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }
    CTestDialog dlg;
};

TEST_F(DialogCommandTest, ButtonClicksReachTheDialogAsCommands)
{
    dlg.ButtonWidget(IDC_FLAG)->click();
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(LOWORD(dlg.commands[0]), IDC_FLAG);
    EXPECT_EQ(HIWORD(dlg.commands[0]), BN_CLICKED);
    EXPECT_EQ(dlg.commandSources[0], reinterpret_cast<LPARAM>(dlg.GetDlgItem(IDC_FLAG)->GetSafeHwnd()));
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_FLAG), BST_UNCHECKED);  // it was checked by OnInitDialog

    dlg.commands.clear();
    // Unlike the lists, an edit field reports a change made by the program too.
    dlg.SetDlgItemText(IDC_NAME, "Ceres");
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(LOWORD(dlg.commands[0]), IDC_NAME);
    EXPECT_EQ(HIWORD(dlg.commands[0]), EN_CHANGE);

    dlg.ButtonWidget(IDOK)->click();
    EXPECT_EQ(dlg.okCalls, 1);
    // A modeless dialog ended by OK is hidden, not destroyed.
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_NE(dlg.GetSafeHwnd(), nullptr);
    // OK ran the exchange before hiding the dialog, so the text set above is in the member.
    EXPECT_EQ(dlg.name, "Ceres");
}

TEST_F(DialogCommandTest, KeysAndClosingMeanCancelOrTheDefaultButton)
{
    QWidget* edit = dlg.GetDlgItem(IDC_NAME)->GetWidget();
    Key(edit, Qt::Key_Escape);
    EXPECT_EQ(dlg.cancelCalls, 1);
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(dlg.okCalls, 1);  // the default push button

    // OK has hidden the dialog, so it is shown again to be closed from its title bar's point of
    // view: as a visible window.
    dlg.ShowWindow(SW_SHOW);
    QCloseEvent close;
    // Closing takes the same way as the cancel button, through OnCancel, and the window itself
    // survives it.
    QCoreApplication::sendEvent(dlg.GetWidget(), &close);
    EXPECT_EQ(dlg.cancelCalls, 2);
    EXPECT_NE(dlg.GetSafeHwnd(), nullptr);

    // With the cancel button disabled neither Escape nor closing cancels.
    dlg.GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
    Key(edit, Qt::Key_Escape);
    QCoreApplication::sendEvent(dlg.GetWidget(), &close);
    EXPECT_EQ(dlg.cancelCalls, 2);
}

TEST(ChildDialogTest, ChildDialogLiesInItsParentAndLeavesKeysToIt)
{
    CTestDialog parent;
    ASSERT_TRUE(parent.Create(IDD_TEST));
    // The page has no OK or Cancel of its own, and its class would exchange controls its template
    // does not have; only its counters matter here.
    CTestDialog page(IDD_TEST_PAGE, &parent);
    ASSERT_TRUE(page.Create(IDD_TEST_PAGE, &parent));
    EXPECT_EQ(page.GetWidget()->parentWidget(), parent.GetWidget());
    EXPECT_FALSE(page.GetWidget()->isWindow());
    CRect r;
    page.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    // Each edge is converted from dialog units by itself: left 10 and width 80 give 90, top 20 and
    // height 40 give 60. ScreenToClient is needed first, as GetWindowRect answers in screen
    // coordinates.
    EXPECT_EQ(r, CRect(DialogUnitsToPixelsX(10), DialogUnitsToPixelsY(20), DialogUnitsToPixelsX(90),
                       DialogUnitsToPixelsY(60)));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the label inside the page. The key has to travel up past the page to the parent,
    // whose cancel count rises while the page's stays 0.
    QCoreApplication::sendEvent(page.GetDlgItem(IDC_NOTE)->GetWidget(), &escape);
    EXPECT_EQ(page.cancelCalls, 0);
    EXPECT_EQ(parent.cancelCalls, 1);

    // A child dialog without a parent cannot be made.
    CTestDialog orphan;
    // The template has WS_CHILD and no parent was given to the constructor or to Create.
    EXPECT_FALSE(orphan.Create(IDD_TEST_PAGE));

    // The parent's destruction takes the page with it.
    parent.DestroyWindow();
    EXPECT_EQ(page.GetSafeHwnd(), nullptr);
    // The page received a WM_DESTROY of its own, once, and its handle was cleared; the C++ object
    // lives on until the test ends.
    EXPECT_EQ(page.destroyCalls, 1);
}

}  // namespace
