/*
 * Checks number entry in dialogs from the bottom up: the text filter, the helpers that format
 * numbers, then the routines that move a value between a variable and an edit field. The exchange
 * tests share one small dialog. A test puts its DDX call into the dialog's exchange function and
 * UpdateData runs it, with FALSE to show the variable and TRUE to read the text. A read that
 * brings a new length limit resets the text, so tests that enter text load once first, except the
 * one that checks this reset.
 */
#include "CDialog.h"
#include "CEdit.h"
#include "CFltPtrCtrl.h"
#include "DialogTemplate.h"
#include "NumericExchange.h"
#include "QtTestApp.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

constexpr UINT IDD_NUMERIC_TEST = 29001;
constexpr int IDC_FIELD = 1000;

const DialogItemTemplate kItems[] = {
    {IDC_FIELD, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 7, 7, 80, 12},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 7, 25, 40, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_NUMERIC_TEST, WS_POPUP | WS_CAPTION, 0, 0, 100, 45, "numeric", kItems},
};
// Built before main runs, so that the dialog can be created by its ID in SetUp.
const CDialogTemplateRegistration registration(kTemplates);

// Keys typed into a line edit as a user types them.
void TypeKeys(QLineEdit* edit, const QString& keys)
{
    for (QChar c : keys) {
        // The key code is 0: the line edit takes the character from the event's text. sendEvent
        // delivers at once and does not take ownership, so an event on the stack is enough.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
}

void PressBackspace(QLineEdit* edit)
{
    // Deleting goes by the key code, so the event carries no text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &press);
}

// A dialog whose exchange is what the test gives it.
class ExchangeDialog : public CDialog {
public:
    ExchangeDialog() : CDialog(IDD_NUMERIC_TEST) {}
    // Runs for both directions, load and save. It may be empty: SetUp creates the dialog before a
    // test has set it, and calling an empty std::function would throw, hence the check in
    // DoDataExchange.
    std::function<void(CDataExchange*)> exchange;

    CEdit* Field() const { return static_cast<CEdit*>(GetDlgItem(IDC_FIELD)); }
    CString Text() const
    {
        CString t;
        GetDlgItemText(IDC_FIELD, t);
        return t;
    }

    // Filters on every change of the field, as the system's dialogs do.
    bool live = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (exchange) {
            exchange(pDX);
        }
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The low word of wParam is the control's ID, the high word the notification code. live is
        // off by default, so text put in by a test stays unfiltered until the test calls
        // UpdateData itself.
        if (live && LOWORD(wParam) == IDC_FIELD && HIWORD(wParam) == EN_CHANGE) {
            UpdateData(TRUE);
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
};

// Each test gets a new dialog, so limits and text do not carry over from one to the next.
class NumericExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dlg.Create(IDD_NUMERIC_TEST)); }
    void TearDown() override { dlg.DestroyWindow(); }

    // Types text into the field (the limit already set) and reads it.
    void Type(const char* text)
    {
        // With a new limit the read below would put "0" in place of this text. A failed ASSERT
        // here leaves Type alone, not the test that called it.
        dlg.SetDlgItemText(IDC_FIELD, text);
        ASSERT_TRUE(dlg.UpdateData(TRUE));
    }

    ExchangeDialog dlg;
};

// point and sign say whether a decimal point and a leading sign may stand. The filter edits the
// text in place and returns 1 when it changed it. Unfinished entries such as "-." pass, so a
// number can be typed one character at a time. One leading zero goes in a call, so "007" becomes
// "07", while the zero of "0.05" stays. Exponents are not kept: "1e5" loses its letter and turns
// into 15.
TEST(NumericFilterTest, KeepsWhatMayStandInANumberField)
{
    struct Case {
        const char* in;
        int point;
        int sign;
        const char* out;
        int changed;
    };
    const Case cases[] = {
        {"", 1, 1, "", 0},
        {"00", 0, 0, "0", 1},
        {"007", 0, 0, "07", 1},
        {"0.05", 1, 0, "0.05", 0},
        {"1.2.3", 1, 0, "1.23", 1},
        {"1.2", 0, 0, "12", 1},
        {"-5", 0, 0, "5", 1},
        {"-5", 0, 1, "-5", 0},
        {"+1.5", 1, 1, "+1.5", 0},
        {"5-", 0, 1, "5", 1},
        {".5", 1, 0, ".5", 0},
        {".5", 0, 0, "5", 1},
        {"-.", 1, 1, "-.", 0},
        {"abc", 1, 1, "", 1},
        {"a", 1, 1, "", 1},
        {"-", 1, 0, "", 1},
        {"7", 0, 0, "7", 0},
        {"1e5", 1, 1, "15", 1},
    };
    for (const Case& c : cases) {
        CString text = c.in;
        EXPECT_EQ(FilterNumericText(text, c.point, c.sign), c.changed) << c.in;
        EXPECT_STREQ(text, c.out) << c.in << " point " << c.point << " sign " << c.sign;
    }
}

// Zeros go from the end up to the first other digit, so "10.010" keeps its inner zero. A point
// left at the end goes too, as in "2.000000", and "100" is untouched because it has no point.
TEST(StripZeroTest, RemovesTrailingZerosOfADecimalOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1.500000", "1.5"}, {"2.000000", "2"}, {"100", "100"}, {"0.300000", "0.3"},
        {"-0.000000", "-0"}, {".000", ""},      {"", ""},       {"10.010", "10.01"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        StripZero(text.data());
        // The string object keeps its old size when the text is shortened in its buffer, so the
        // check reads it as a C string, up to the terminator.
        EXPECT_STREQ(text.c_str(), out) << in;
    }
}

// The counts agree with the whole part of -log10(step), held to 0 .. 15: 0.05 gives 1.3 and so 1,
// 0.25 gives 0.6 and so 0. A step that is zero, negative or NaN gives -1; the next test shows that
// zero and negative steps leave the value as it is.
TEST(FltPtrCtrlTest, DecimalsFollowTheStep)
{
    const std::pair<double, int> cases[] = {
        {0.1, 1},  {0.05, 1}, {0.25, 0}, {0.001, 3}, {10, 0},   {1, 0},
        {0.01, 2}, {1e-5, 5}, {1e-30, 15}, {0, -1},  {-0.1, -1}, {std::numeric_limits<double>::quiet_NaN(), -1},
    };
    for (const auto& [step, decimals] : cases) {
        EXPECT_EQ(CFltPtrCtrl::Decimals(step), decimals) << step;
    }
}

// Str rounds to the decimals of the step, V cuts downwards: 1.99 at step 0.1 reads "2.0" but is
// cut to 1.9. The step sets the number of decimals and is no grid: -12.7 at step 10 goes down to
// -13, not to -20.
TEST(FltPtrCtrlTest, TextIsRoundedAndCutValueLiesOnTheDecimal)
{
    struct Case {
        double value;
        double step;
        const char* text;
        double cut;
    };
    const Case cases[] = {
        {0.3, 0.1, "0.3", 0.3},
        {0.29, 0.01, "0.29", 0.29},
        {0.7, 0.1, "0.7", 0.7},
        {1.99, 0.1, "2.0", 1.9},
        {-12.7, 10, "-13", -13},
        {987.3, 1, "987", 987},
        {0.123456, 0.0005, "0.123", 0.123},
        {1234.5678, 0.001, "1234.568", 1234.567},
        {5.25, 0, "5.25", 5.25},
        {5.25, -1, "5.25", 5.25},
    };
    CFltPtrCtrl ctrl;
    for (const Case& c : cases) {
        EXPECT_STREQ(ctrl.Str(c.value, c.step), c.text) << c.value << " step " << c.step;
        // 0.29 * 100 is slightly below 29 in binary floating point, so a bare floor would give
        // 0.28. The expected 0.29 needs some tolerance before the cut.
        EXPECT_DOUBLE_EQ(CFltPtrCtrl::V(c.value, c.step), c.cut) << c.value << " step " << c.step;
    }
    CFltPtrCtrl copy = ctrl;
    EXPECT_STREQ(copy.Str(1.5, 0.1), "1.5");
    // 2.5 lies halfway and comes out as its even neighbour.
    EXPECT_STREQ(ctrl.Str(2.5, 1), "2");  // the copy has its own text
}

TEST_F(NumericExchangeTest, IntegerFieldFiltersReadsAndKeepsTheCaret)
{
    int value = 0;
    int allowNegative = 0;
    // value and allowNegative are held by reference, so the loop below can change the rule without
    // setting a new exchange.
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Int(pDX, IDC_FIELD, value, allowNegative, 6); };
    value = 42;
    // This load also sets the limit of 6. Without it the first text typed below would be replaced
    // by "0".
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(dlg.Field()->GetLimitText(), 6u);
    EXPECT_STREQ(dlg.Text(), "42");

    struct Case {
        const char* typed;
        int allowNegative;
        const char* shown;
        int value;
    };
    // A text with no digits reads as 0 but is not rewritten as "0": "-" stays in the field, so
    // that a number can follow it.
    const Case cases[] = {
        {"123", 0, "123", 123}, {"12a3", 0, "123", 123}, {"-5", 0, "5", 5},  {"-5", 1, "-5", -5},
        {"007", 0, "07", 7},    {"", 0, "", 0},          {"-", 1, "-", 0},   {"1.5", 1, "15", 15},
    };
    for (const Case& c : cases) {
        allowNegative = c.allowNegative;
        Type(c.typed);
        EXPECT_STREQ(dlg.Text(), c.shown) << c.typed;
        EXPECT_EQ(value, c.value) << c.typed;
    }

    // The caret stays where the user left it.
    dlg.SetDlgItemText(IDC_FIELD, "12x34");
    // The caret stands before the x. Filtering shortens the text to "1234", and writing it back
    // must not send the caret to the end.
    dlg.Field()->SetSel(2, 2);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    int start = -1;
    int end = -1;
    dlg.Field()->GetSel(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 2);

    // Load: a negative value without negatives shows 0; a value equal to
    // the text only filters it.
    allowNegative = 0;
    value = -3;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_STREQ(dlg.Text(), "0");
    // The load corrects the variable as well, so that field and value agree.
    EXPECT_EQ(value, 0);
}

TEST_F(NumericExchangeTest, TypingIsFilteredAsItHappens)
{
    double value = 0;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Double(pDX, IDC_FIELD, value, FALSE, 10); };
    value = 12;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    // Switched on after the load, so that the limit is in place and the field holds 12 before the
    // first change is handled.
    dlg.live = true;
    auto* edit = qobject_cast<QLineEdit*>(dlg.Field()->GetWidget());
    ASSERT_NE(edit, nullptr);
    edit->setCursorPosition(1);
    edit->insert(QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    edit->setCursorPosition(2);
    edit->insert(QStringLiteral(".5"));
    // The text is "12.5." for a moment. The second point goes, and the caret that followed it ends
    // at 4, the end of the shorter text.
    edit->insert(QStringLiteral("."));
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
    EXPECT_DOUBLE_EQ(value, 12.5);
    EXPECT_EQ(edit->cursorPosition(), 4);
}

// The first exchange is a read, with no load before it. DDX_Int meets a limit the field does not
// have yet, sets it and starts the text at "0", so 777 is lost.
TEST_F(NumericExchangeTest, ANewLimitStartsTheFieldAtZero)
{
    int value = 5;
    UINT limit = 4;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Int(pDX, IDC_FIELD, value, 1, limit); };
    dlg.SetDlgItemText(IDC_FIELD, "777");
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(value, 0);  // the text became "0" with the new limit
    EXPECT_STREQ(dlg.Text(), "0");
    // Typing stops at the limit.
    auto* edit = qobject_cast<QLineEdit*>(dlg.Field()->GetWidget());
    // Typing replaces the selected "0". Left in the field, it would take one of the four places.
    edit->selectAll();
    TypeKeys(edit, QStringLiteral("123456"));
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(value, 1234);
}

// Fourteen digits are beyond a 32-bit int. The value stops at the end of the range instead of
// wrapping, and the limit of 20 leaves room for the longer text of 15 characters.
TEST_F(NumericExchangeTest, HugeIntegerTextIsHeldToTheRangeOfInt)
{
    int value = 0;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Int(pDX, IDC_FIELD, value, 1, 20); };
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    Type("99999999999999");
    EXPECT_EQ(value, std::numeric_limits<int>::max());
    Type("-99999999999999");
    EXPECT_EQ(value, std::numeric_limits<int>::min());
}

// The sign is filtered out before the number is read, so -25 becomes 25, not 0 and not a huge
// wrapped number.
TEST_F(NumericExchangeTest, UnsignedFieldNeverGoesBelowZero)
{
    UINT value = 17;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Uint(pDX, IDC_FIELD, value, 8); };
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_STREQ(dlg.Text(), "17");
    Type("-25");
    EXPECT_STREQ(dlg.Text(), "25");
    EXPECT_EQ(value, 25u);
}

TEST_F(NumericExchangeTest, DecimalFieldsFilterAndFormat)
{
    double value = 1.5;
    int allowNegative = 0;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Double(pDX, IDC_FIELD, value, allowNegative, 12); };
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_STREQ(dlg.Text(), "1.5");

    struct Case {
        const char* typed;
        int allowNegative;
        const char* shown;
        double value;
    };
    const Case cases[] = {
        {"0.25", 0, "0.25", 0.25}, {"1.2.3", 0, "1.23", 1.23}, {"-2.5", 0, "2.5", 2.5},
        {"-2.5", 1, "-2.5", -2.5}, {".5", 0, ".5", 0.5},       {"x", 0, "", 0.0},
    };
    for (const Case& c : cases) {
        allowNegative = c.allowNegative;
        Type(c.typed);
        EXPECT_STREQ(dlg.Text(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(value, c.value) << c.typed;
    }

    allowNegative = 0;
    // The field holds a text unlike the coming value, so the load has to write it. NaN is shown as
    // 0, and the variable is set to 0 too.
    dlg.SetDlgItemText(IDC_FIELD, "7");
    value = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(value, 0.0);
    EXPECT_STREQ(dlg.Text(), "0");
    value = 2.0;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_STREQ(dlg.Text(), "2");
}

TEST_F(NumericExchangeTest, FormattedDecimalFieldWritesTheCallersFormat)
{
    double value = 3.14159;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_DoubleFmt(pDX, IDC_FIELD, value, "%.3f", 10); };
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_STREQ(dlg.Text(), "3.142");
    EXPECT_EQ(dlg.Field()->GetLimitText(), 10u);
    // The format serves for showing; a text with two decimals is read as it stands.
    Type("2.75");
    EXPECT_DOUBLE_EQ(value, 2.75);
}


TEST_F(NumericExchangeTest, TextLimitRestrictsTypingOnlyNeverTheProgramsValues)
{
    // The program's values are shown whole whatever the limit (they were
    // cut to "-123.", "59.99" and "59.9").
    struct Case {
        double value;
        const char* format;
        UINT limit;
        const char* shown;
    };
    const Case cases[] = {
        {-123.4, "%.1f", 5, "-123.4"},
        {59.999, "%.3f", 5, "59.999"},
        {59.99, "%.2f", 4, "59.99"},
    };
    for (const Case& c : cases) {
        double value = c.value;
        // The lambda refers to value and c of this turn, so exchange has to be replaced before
        // UpdateData runs again after the turn has ended.
        dlg.exchange = [&](CDataExchange* pDX) { DDX_DoubleFmt(pDX, IDC_FIELD, value, c.format, c.limit); };
        ASSERT_TRUE(dlg.UpdateData(FALSE));
        EXPECT_STREQ(dlg.Text(), c.shown);
        // "-123.4" has 6 characters at a limit of 5. Were it shown cut, this read would change the
        // value without any typing, so both directions are checked.
        ASSERT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_DOUBLE_EQ(value, c.value);
    }
    // The decimal field of the kit keeps its own longer values too.
    double wide = -1234.5678;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Double(pDX, IDC_FIELD, wide, TRUE, 4); };
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    // The second load meets a text that already equals the value. It must not shorten it either.
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_STREQ(dlg.Text(), "-1234.5678");

    // Typing stops at the limit, and at the length of a longer text.
    auto* edit = qobject_cast<QLineEdit*>(dlg.Field()->GetWidget());
    ASSERT_NE(edit, nullptr);
    // With no exchange set, the limit is tested by itself, without filtering.
    dlg.exchange = nullptr;
    dlg.Field()->SetLimitText(4);
    dlg.SetDlgItemText(IDC_FIELD, "");
    TypeKeys(edit, QStringLiteral("123456"));
    EXPECT_STREQ(dlg.Text(), "1234");
    dlg.SetDlgItemText(IDC_FIELD, "-123.4");
    edit->setCursorPosition(6);
    // Six characters are already over the limit of 4, so nothing more goes in, but the text that
    // is there stays.
    TypeKeys(edit, QStringLiteral("5"));
    EXPECT_STREQ(dlg.Text(), "-123.4");
    PressBackspace(edit);
    PressBackspace(edit);
    EXPECT_STREQ(dlg.Text(), "-123");  // taking away is always allowed
    TypeKeys(edit, QStringLiteral("9"));
    EXPECT_STREQ(dlg.Text(), "-123");  // still at the limit of 4
    // Down to "-12", three characters, so one more fits.
    PressBackspace(edit);
    TypeKeys(edit, QStringLiteral("7"));
    EXPECT_STREQ(dlg.Text(), "-127");
    // The longer text did not raise the limit that the field reports.
    EXPECT_EQ(dlg.Field()->GetLimitText(), 4u);
}

}  // namespace
