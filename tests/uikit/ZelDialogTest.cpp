/*
 * Exercises a results dialog from end to end: building file paths, formatting result rows,
 * copying, printing, sending messages to the main window and aborting on Escape. The fixture
 * creates the dialog from a template registered in this unit, puts rows into its list box with
 * AddResult and reads them back as text. Copying and printing work from that same list box, so the
 * copy test compares against the rows read back. The print fixture builds on the dialog fixture,
 * answers the print dialog in code so that output goes to a PDF, and counts the pages in it.
 */
#include "CListBox.h"
#include "CPrintDialog.h"
#include "CPrinterDC.h"
#include "CZelDialog.h"
#include "CZelResult.h"
#include "Clipboard.h"
#include "DialogTemplate.h"
#include "Kernel.h"
#include "LogFont.h"
#include "MainMessages.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "TempDir.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

constexpr UINT IDD_ZEL_TEST = 29101;
constexpr int IDC_RESULTS = 1000;

const DialogItemTemplate kItems[] = {
    {IDC_RESULTS, DialogItemKind::ListBox, "", WS_VISIBLE, 7, 7, 200, 100},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 7, 110, 40, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ZEL_TEST, WS_POPUP | WS_CAPTION, 0, 0, 220, 130, "Results", kItems},
};
// Runs during static initialisation, after the two tables above it in the same unit, so the
// template is known before a fixture calls Create with its ID.
const CDialogTemplateRegistration registration(kTemplates);

// The copy test compares these headers byte for byte, so the run of blanks between the column
// titles matters as much as the words.
const char* const kShiftHeader = "番号   シフト量       座標    ピーク値";
const char* const kMotionHeader = "番号   モーション     座標    ピーク値";

CZelSearchResultItem Item(int number, int sx, int sy, int peak, double extent)
{
    CZelSearchResultItem item;
    item.m_Number = number;
    item.m_Shift.Set(sx, sy);
    item.m_Peak = peak;
    item.m_Extent = extent;
    return item;
}

class ZelDialogTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test reaches List() on a dialog
    // that was not created.
    void SetUp() override { ASSERT_TRUE(dialog.Create(IDD_ZEL_TEST)); }

    // The cast is unchecked: it holds because kItems declares IDC_RESULTS as a ListBox.
    CListBox* List() { return static_cast<CListBox*>(dialog.GetDlgItem(IDC_RESULTS)); }
    std::string Line(int i)
    {
        CString text;
        List()->GetText(i, text);
        return static_cast<const char*>(text);
    }

    // gtest builds a new fixture for each test, so rows and an abort left by one test do not reach
    // the next.
    CZelDialog dialog{IDD_ZEL_TEST, nullptr};
};

TEST(ZelDialogPathTest, OneTrailingSeparatorOfTheFolderIsDropped)
{
    // A slash and a backslash both count as the trailing separator, so the three spellings give
    // the same path.
    for (const char* folder : {"/data/obs", "/data/obs/", "/data/obs\\"}) {
        EXPECT_STREQ(CZelDialog::GetZelFileName(folder, "M1A"), "/data/obs/Search/M1A/M1A.qpx") << folder;
        EXPECT_STREQ(CZelDialog::GetObsFileName(folder, "M1A"), "/data/obs/Search/M1A/obs.txt") << folder;
    }
}

TEST(ZelDialogPathTest, AnIdThatIsNoPlainFolderNameGivesNoPath)
{
    // Leading out of the search folder, or with a control character (a
    // folder made outside the program): the name the program's own
    // folders take, and no other.
    for (const char* id : {"", ".", "..", "../x", "a/b", "..\\x", "DEMO\t", "DE\nMO", "\x7F"}) {
        EXPECT_STREQ(CZelDialog::GetZelFileName("/data/obs", id), "") << id;
        EXPECT_STREQ(CZelDialog::GetObsFileName("/data/obs", id), "") << id;
    }
    // A blank is no control character: such a folder is its own.
    EXPECT_STREQ(CZelDialog::GetObsFileName("/data/obs", " DEMO"), "/data/obs/Search/ DEMO/obs.txt");
}

TEST_F(ZelDialogTest, ResultLinesInBothForms)
{
    // The BOOL adds the extent column. An int after it replaces the item's own number (7 becomes
    // 42), and two doubles in that place replace the integer shift and are shown with one decimal.
    CZelSearchResultItem a = Item(7, 12, -3, 345, 1.5);
    CZelSearchResultItem b = Item(123, -4567, 89, 99999, 12.345);
    dialog.AddResult(List(), &a, CPoint(100, 200), FALSE);
    dialog.AddResult(List(), &a, CPoint(100, 200), TRUE, 42);
    dialog.AddResult(List(), &b, CPoint(1024, 7), TRUE);
    dialog.AddResult(List(), &a, CPoint(5, 6), FALSE, 1.25, -33.75);
    dialog.AddResult(List(), &b, CPoint(5, 6), TRUE, -1234.56, 0.04, 3);

    // Fatal on purpose, because the checks below index rows 0 to 4.
    ASSERT_EQ(List()->GetCount(), 5);
    EXPECT_EQ(Line(0), "  7 (    12,    -3) ( 100, 200)   345");
    EXPECT_EQ(Line(1), " 42 (    12,    -3) ( 100, 200)   345    1.50");
    // 12.345 has no exact double; the stored value lies just above the half, so two decimals give
    // 12.35.
    EXPECT_EQ(Line(2), "123 ( -4567,    89) (1024,   7) 99999   12.35");
    // %6.1f of exact halves rounds to even: 1.25 -> 1.2, -33.75 -> -33.8.
    EXPECT_EQ(Line(3), "  7 (   1.2, -33.8) (   5,   6)   345");
    EXPECT_EQ(Line(4), "  3 (-1234.6,   0.0) (   5,   6) 99999   12.35");
}

TEST_F(ZelDialogTest, CopiedTextIsTheHeaderAndEveryLine)
{
    // Emptied first, so text from an earlier test cannot satisfy the check. An empty list still
    // copies its header line.
    QGuiApplication::clipboard()->clear();
    dialog.CopyResult(List(), TRUE, FALSE);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), std::string(kShiftHeader) + "\r\n");

    CZelSearchResultItem a = Item(1, 2, 3, 4, 0.5);
    dialog.AddResult(List(), &a, CPoint(5, 6), TRUE);
    dialog.AddResult(List(), &a, CPoint(7, 8), TRUE, 9);
    // The first flag picks the header, TRUE for shift and FALSE for motion; the second appends the
    // heading of the extent column. Each line, the last included, ends in CR LF.
    dialog.CopyResult(List(), FALSE, TRUE);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              std::string(kMotionHeader) + "広がり\r\n" + Line(0) + "\r\n" + Line(1) + "\r\n");
}

TEST_F(ZelDialogTest, ABusyClipboardIsLeftAlone)
{
    QGuiApplication::clipboard()->setText("before");
    // Holding the clipboard open makes CopyResult meet it busy. It is closed again before the
    // check, so that it is not left held for later tests.
    ASSERT_TRUE(OpenClipboard(nullptr));
    dialog.CopyResult(List(), TRUE, TRUE);
    CloseClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
}

TEST_F(ZelDialogTest, LogLinesAndResultFilesGoToTheMainWindow)
{
    CRecordingWindow main;
    std::string tag, text, path;
    // The parameters carry bare pointers, so the handler copies the strings while the message is
    // being handled. The checks follow with no event loop in between, so delivery has to be
    // finished when AddLog and ShowResultFile return.
    main.SetHandler([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == UM_MAIN_ADD_LOG) {
            tag = reinterpret_cast<const char*>(wParam);
            text = reinterpret_cast<const char*>(lParam);
        } else if (message == UM_MAIN_SHOW_RESULT_FILE) {
            path = reinterpret_cast<const char*>(wParam);
        }
        return 0;
    });
    // Declared after main and so destroyed before it, which ends the registration while the window
    // still exists.
    CScopedMainWindow scoped(main.GetSafeHwnd());
    dialog.AddLog("2ND", "search done.");
    dialog.ShowResultFile("/data/Search/M1/result.txt");
    EXPECT_EQ(tag, "2ND");
    EXPECT_EQ(text, "search done.");
    EXPECT_EQ(path, "/data/Search/M1/result.txt");
    ASSERT_EQ(main.Messages().size(), 2u);
    EXPECT_EQ(main.Messages()[1].lParam, 0);
}

TEST_F(ZelDialogTest, EscapeAbortsForTheRestOfTheDialogsLife)
{
    bool escape = false;
    // The lambda refers to a local variable, so the source has to be reset before the test
    // returns. The checks in between are EXPECTs, which do not leave the function early.
    SetKeyStateSource([&](int key) { return key == VK_ESCAPE && escape; });
    dialog.SetRunning(1);
    EXPECT_EQ(dialog.Abort(), 0);
    EXPECT_EQ(dialog.IsRunning(), 1);
    escape = true;
    EXPECT_EQ(dialog.Abort(), 1);
    EXPECT_EQ(dialog.IsRunning(), 0);
    // The key is up again and SetRunning(1) has been called, yet Abort still returns 1 and clears
    // the running state: the abort is remembered and not read afresh from the key.
    escape = false;
    dialog.SetRunning(1);
    EXPECT_EQ(dialog.Abort(), 1);
    EXPECT_EQ(dialog.IsRunning(), 0);
    SetKeyStateSource(nullptr);
}

TEST(ZelPrintLayoutTest, ThreeLinesShortOfAFullPageAndAtLeastOne)
{
    struct Case {
        int pageHeight;
        int lineHeight;
        int expected;
    };
    // The division rounds down before three is taken off: 1009 / 10 gives 100, then 97. 30 / 10
    // leaves 0 and is raised to 1. A line height of 0 must not divide by zero; it gives what a
    // height of 1 would, 100 - 3 = 97.
    const Case cases[] = {{1000, 10, 97}, {1009, 10, 97}, {40, 10, 1}, {30, 10, 1}, {10, 20, 1}, {100, 0, 97}};
    for (const Case& c : cases) {
        EXPECT_EQ(CZelDialog::PrintLinesPerPage(c.pageHeight, c.lineHeight), c.expected)
            << c.pageHeight << " / " << c.lineHeight;
    }
}

// Pages of a PDF file as Qt writes it: one "/Type /Page" object per page.
int PdfPages(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The [^s] keeps the "/Type /Pages" tree node out of the count. A file that cannot be read
    // gives an empty string and so 0 pages.
    const std::regex page("/Type\\s*/Page[^s]");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

class ZelPrintTest : public ZelDialogTest {
protected:
    // Prints the list to a PDF file of the given paper (0: the default).
    int Print(double widthMm = 0, double heightMm = 0)
    {
        const std::string path = dir.file("print.pdf");
        // Stands in for the user: it checks the flags the dialog was opened with, sends the output
        // to the PDF and accepts. The count below proves that the user is asked just once per
        // print.
        CScopedPrintDialogAnswer answer([&](CPrintDialog& dlg) {
            EXPECT_EQ(dlg.GetFlags() & (PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE),
                      PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE);
            dlg.PrintToPdf(path.c_str());
            if (widthMm > 0) {
                dlg.SetPaperSize(widthMm, heightMm);
            }
            return IDOK;
        });
        dialog.PrintResult(List(), TRUE, TRUE);
        EXPECT_EQ(answer.Count(), 1);
        EXPECT_TRUE(dialog.IsWindowEnabled());
        return PdfPages(path);
    }
    // Lines per page on the default paper with the 10-point font.
    int LinesPerPage()
    {
        CPrintDialog dlg(FALSE);
        CScopedPrintDialogAnswer answer([&](CPrintDialog& d) {
            d.PrintToPdf(dir.file("probe.pdf").c_str());
            return IDOK;
        });
        dlg.DoModal();
        std::unique_ptr<CPrinterDC> dc(dlg.GetPrinterDC());
        LOGFONT font;
        // Points to device units at 72 points per inch: at 720 dots per inch, 10 points become
        // 100.
        font.lfHeight = MulDiv(10, dc->GetDeviceCaps(LOGPIXELSY), 72);
        font.lfPitchAndFamily = FF_MODERN;
        std::strcpy(font.lfFaceName, "ＭＳ ゴシック");
        dc->SelectFont(font);
        TEXTMETRIC tm;
        dc->GetTextMetrics(&tm);
        return CZelDialog::PrintLinesPerPage(dc->GetDeviceCaps(VERTRES), tm.tmHeight + tm.tmExternalLeading);
    }
    void Fill(int lines)
    {
        CZelSearchResultItem a = Item(1, 2, 3, 4, 0.5);
        for (int i = 0; i < lines; ++i) {
            dialog.AddResult(List(), &a, CPoint(i, i), TRUE, i);
        }
    }

    TempDir dir;
};

TEST_F(ZelPrintTest, AnEmptyListPrintsTheHeaderOnOnePage)
{
    EXPECT_EQ(Print(), 1);
}

TEST_F(ZelPrintTest, PagesHoldThreeLinesLessThanFit)
{
    const int perPage = LinesPerPage();
    // Rules out the lower bound of one line per page, where 2 rows and the header would also fill
    // 3 pages and the test would prove nothing.
    ASSERT_GT(perPage, 10);
    // The header and 2 x perPage lines: two full pages and one line more.
    Fill(2 * perPage);
    EXPECT_EQ(Print(), 3);
}

TEST_F(ZelPrintTest, APageThatFitsThreeLinesOrFewerStillPrintsEveryLine)
{
    // Four rows and the header are five lines, so one line per page gives five pages.
    Fill(4);
    // About two lines of 10 points fit on paper 10 mm high: one per page.
    EXPECT_EQ(Print(60, 10), 5);
}

TEST_F(ZelPrintTest, ACancelledPrintDialogPrintsNothing)
{
    const std::string path = dir.file("none.pdf");
    CScopedPrintDialogAnswer answer([&](CPrintDialog& dlg) {
        // The output path is set even though the answer is cancel, so printing that went ahead
        // would leave a file to find.
        dlg.PrintToPdf(path.c_str());
        return IDCANCEL;
    });
    dialog.PrintResult(List(), TRUE, TRUE);
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
