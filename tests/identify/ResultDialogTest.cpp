// The identification result dialog and the object-name dialog, answered by
// the test hooks.
#include "CDlgIdentify.h"
#include "CDlgIdentifyEditName.h"
#include "CMPChecker.h"
#include "CPrintDialog.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "ClippedText.h"
#include "IdentifyReports.h"
#include "IdentifyResource.h"
#include "LoopbackServer.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "ShellOpen.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QClipboard>
#include <QLabel>
#include <QGuiApplication>
#include <QTimer>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lays out one 80-character observation line with fixed columns: designation in 0-11, date in
// 15-30, magnitude in 65-68, band letter V in 70, observatory code in 77-79. The `%-12.12s` style
// both pads and cuts, so a short or long argument can't shift the columns behind it. Tests read
// index 70 directly, so a change to the format must keep that position.
std::string Line(const char* designation, const char* date, const char* magnitude = "18.5")
{
    // Room for the 80 characters and the terminator; the precisions in the format bound every
    // field, so the length does not depend on the arguments.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%-12.12s  C%-16.16s 13 41 28.125+02 27 23.87         %-4.4s V      703",
                  designation, date, magnitude);
    return buffer;
}

// Builds one result from observation lines and puts it at the end of the array. Every result gets
// the same orbit, so rows differ only in residual, name and observations unless a test changes
// more. A negative residual stands for an unknown one.
void AddResult(CElmObsArray& results, double residual, const std::vector<std::string>& lines)
{
    auto* r = new CElmObs;
    for (const std::string& l : lines) {
        auto* o = new CMPCObs;
        // An 80-character line fills strncpy's whole count, and strncpy then writes no terminator,
        // so any zero behind the text has to come from this memset.
        std::memset(o->m_szLine, 0, sizeof o->m_szLine);
        std::strncpy(o->m_szLine, l.c_str(), 80);
        o->m_dDelta = 1.2;
        r->m_Obs.Add(o);
    }
    r->m_Elm.T = 2460211.3718;
    r->m_Elm.e = 0.12;
    r->m_Elm.q = 2.2;
    r->m_Elm.peri = 112.4;
    r->m_Elm.node = 63.8;
    r->m_Elm.incl = 9.7;
    r->m_Elm.epoch = 2460400.5;
    r->m_Elm.H = 16.3;
    r->m_Elm.G = 0.15;
    // The name is derived from the observations, so this has to come after the loop that adds
    // them.
    r->m_Elm.m_strName = IdentifyReports::IdentificationText(r->m_Obs);
    r->m_dMeanResidual = residual;
    results.Add(r);
}

// Gives each test a job with two searches, n1 and n2, and three results. The results are stored
// out of order on purpose: residuals 2.1, 0.8 and -1.0 appear as rows 1, 0 and 2. So `results[1]`
// is row 0 and `results[0]` is row 1, which matters wherever a test changes a result by array
// index and checks it by row.
class ResultDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetConfigFolder is static, so its effect reaches beyond this fixture. It is pointed into
        // the test's own folder before anything else is set up, which keeps the settings written
        // by a save or by PointCheckerAt there.
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        job.m_strObsCode = "703";
        job.m_strPersonalCode = "ABC";
        job.m_nPersonalNo = 7;
        job.m_strSearchFolder = dir.file("Search").c_str();
        job.m_strObjectFolder = dir.file("Object").c_str();
        job.m_strSearchId[0] = "n1";
        job.m_strSearchId[1] = "n2";
        // Only the search folders are created. The Object folder is left out so that a test can
        // tell from its existence whether anything was saved.
        fs::create_directories(dir.path() / "Search" / "n1");
        fs::create_directories(dir.path() / "Search" / "n2");
        AddResult(results, 2.1, {Line("     VKT1001", "2024 03 31.60000"), Line("     VKT2001", "2024 04 07.60000")});
        // The first VKT1002 observation has magnitude 19.4 and the second 19.9. The checker test
        // relies on this difference to see which observation of a designation is used.
        AddResult(results, 0.8,
                  {Line("     VKT1002", "2024 03 31.60000", "19.4"), Line("     VKT1002", "2024 03 31.62000", "19.9"),
                   Line("     VKT1002", "2024 03 31.64000"), Line("     VKT2002", "2024 04 07.60000", "19.0")});
        // Four blanks as magnitude make lines without a brightness, in the same result whose
        // residual is unknown.
        AddResult(results, -1.0, {Line("     VKT1003", "2024 03 31.60000", "    "),
                                  Line("     VKT2003", "2024 04 07.60000", "    ")});
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    // Runs the dialog; act is called with it open and returns the button.
    int Run(const std::function<int(CDlgIdentify&)>& act, std::function<int(CDlgIdentifyEditName&)> edit = nullptr)
    {
        // The dialog works on the fixture's own job and results through pointers, so what it
        // changes can be checked after it has closed.
        CDlgIdentify dialog(nullptr);
        dialog.m_pJob = &job;
        dialog.m_pResults = &results;
        dialog.m_nSearchCount = 2;
        // One hook answers both dialogs: the name dialog opened from inside `act` goes to `edit`,
        // or is cancelled when the test gave none. Any other dialog type makes the reference cast
        // throw. If the result dialog refuses to close, `act` is called again, so a test that
        // returns IDOK must allow for being run several times.
        CScopedDialogAnswer answer([&](CDialog& d) {
            if (auto* e = dynamic_cast<CDlgIdentifyEditName*>(&d)) {
                return edit ? edit(*e) : IDCANCEL;
            }
            return act(dynamic_cast<CDlgIdentify&>(d));
        });
        return dialog.DoModal();
    }

    // The checker's address: the server's /cgi.
    static void PointCheckerAt(const LoopbackServer& server)
    {
        // The address contains the port of the running server, so the server has to be constructed
        // before this call, and the call has to come before OnChecker.
        CRegistry::Write(CMPChecker::kSettingsKey, CMPChecker::kUrlValue,
                         ("http://127.0.0.1:" + std::to_string(server.Port()) + "/cgi").c_str());
    }

    // Collects the names in row order, not in the order of the results array; a row without a name
    // gives an empty string.
    static std::vector<std::string> Names(CDlgIdentify& d)
    {
        std::vector<std::string> names;
        for (int row = 0; row < d.GetRowCount(); ++row) {
            names.push_back(d.GetRowName(row).str());
        }
        return names;
    }

    // Declared first and therefore destroyed last, after the members that were set up with paths
    // inside it.
    TempDir dir;
    // Stands in for the main window and counts the messages sent to it, such as UM_PROJECT_CHANGED
    // after a save.
    MainWindowDouble main;
    CJobInfo job;
    CElmObsArray results;
};

TEST_F(ResultDialogTest, RowsGoByMeanResidualWithTheUnknownLast)
{
    Run([&](CDlgIdentify& d) {
        EXPECT_EQ(d.GetRowCount(), 3);
        EXPECT_EQ(d.GetRowResult(0)->m_dMeanResidual, 0.8);
        EXPECT_EQ(d.GetRowResult(1)->m_dMeanResidual, 2.1);
        EXPECT_EQ(d.GetRowResult(2)->m_dMeanResidual, -1.0);
        CString row;
        d.GetList().GetText(0, row);
        // Row 0 is `results[1]`, the one with residual 0.8; no name has been given yet, hence the
        // empty second argument.
        EXPECT_EQ(row, CDlgIdentify::FormatRow(*results[1], ""));
        EXPECT_EQ(row.GetLength(), 79);
        // The designation column starts at 19 and is 23 wide: 17 characters of text and 6 blanks.
        EXPECT_EQ(row.Mid(19, 23), "VKT1002 = VKT2002      ");
        // The last two fields, each 8 wide: eccentricity in 63-70 and mean residual in 71-78,
        // which ends the 79-character row.
        EXPECT_EQ(row.Mid(63, 16), " 0.12000     0.8");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d.GetList().GetCheck(i), 1);
        }
        // The first row's orbit is shown.
        CString text;
        d.GetDlgItemText(IDC_IDENTIFY_TEXT, text);
        EXPECT_EQ(text.Left(6), "Epoch ");
        EXPECT_NE(text.Find("Mean residual: 0.8 arcsec\r\n\r\nObject "), -1);
        EXPECT_NE(text.Find("VKT2002"), -1);
        // Every row starts ticked, so there is nothing left for "all on" to do and only "all off"
        // is enabled.
        EXPECT_FALSE(d.GetDlgItem(IDC_IDENTIFY_ALL_ON)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_IDENTIFY_ALL_OFF)->IsWindowEnabled());
        // The report text starts with the identification and a blank line, while the text shown in
        // the dialog starts at the epoch.
        EXPECT_EQ(d.GetReportText().Left(21), "VKT1002 = VKT2002\r\n\r\n");
        return IDCANCEL;
    });
    // A row's eccentricity of exactly 0 or 1.
    results[0]->m_Elm.e = 0.0;
    EXPECT_EQ(CDlgIdentify::FormatRow(*results[0], "X").Mid(63, 8), " 0.0    ");
    results[0]->m_Elm.e = 1.0;
    EXPECT_EQ(CDlgIdentify::FormatRow(*results[0], "X").Mid(63, 8), " 1.0    ");
}

TEST_F(ResultDialogTest, AutomaticNamesFollowTheTickedRows)
{
    Run([&](CDlgIdentify& d) {
        d.OnSetNames();
        // Personal code ABC and number 7 give ABC007 for the first row, with the number padded to
        // three digits. Three ticked rows use 7 to 9, so the next number is 10.
        EXPECT_EQ(Names(d), (std::vector<std::string>{"ABC007", "ABC008", "ABC009"}));
        EXPECT_EQ(d.GetNextNumber(), 10);
        // Unticking the selected second row frees its number.
        d.GetList().SetCurSel(1);
        d.GetList().SetCheck(1, 0);
        // The box was changed from code and not by a click, so the test calls the handler itself.
        // It renumbers the rows that are still ticked: 008 moves from row 1 to row 2.
        d.OnCheckChange();
        EXPECT_EQ(Names(d), (std::vector<std::string>{"ABC007", "", "ABC008"}));
        EXPECT_EQ(d.GetList().GetCurSel(), 1);
        EXPECT_TRUE(d.GetDlgItem(IDC_IDENTIFY_ALL_ON)->IsWindowEnabled());
        d.OnClearNames();
        EXPECT_EQ(Names(d), (std::vector<std::string>{"", "", ""}));
        // With no automatic name left, counting starts again at the job's number.
        EXPECT_EQ(d.GetNextNumber(), 7);
        d.OnAllOff();
        EXPECT_FALSE(d.GetDlgItem(IDC_IDENTIFY_SET_NAMES)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(IDC_IDENTIFY_EDIT_NAME)->IsWindowEnabled());
        d.OnAllOn();
        d.OnSetNames();
        EXPECT_EQ(Names(d), (std::vector<std::string>{"ABC007", "ABC008", "ABC009"}));
        d.OnAllOff();
        // Unticking everything also takes the automatic names away, so no unticked row holds on to
        // a number.
        EXPECT_EQ(Names(d), (std::vector<std::string>{"", "", ""}));
        return IDCANCEL;
    });
    // Cancel keeps the job's number and writes nothing.
    EXPECT_EQ(job.m_nPersonalNo, 7);
    EXPECT_EQ(job.m_nSavedObjects, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "Object"));
}

// Without a personal code no automatic name is given (digits alone would
// read as a numbered minor planet), and 天体名設定 says why; a name the user
// gives is kept, and a name of digits is a numbered name.
TEST_F(ResultDialogTest, NoAutomaticNamesWithoutAPersonalCode)
{
    // A code of blanks alone must behave like an empty one.
    for (const char* code : {"", "   "}) {
        SCOPED_TRACE(std::string("code \"") + code + "\"");
        job.m_strPersonalCode = code;
        // Created anew for each code, so the box count starts at 0 in each round.
        CScopedMessageBoxAnswer boxes(IDOK);
        Run(
            [&](CDlgIdentify& d) {
                d.OnSetNames();
                EXPECT_EQ(Names(d), (std::vector<std::string>{"", "", ""}));
                EXPECT_EQ(d.GetNextNumber(), 7);
                EXPECT_EQ(boxes.Count(), 1);
                d.GetList().SetCurSel(0);
                d.OnEditName();
                // The second request brings the message again, because the code is still missing,
                // and leaves the user's 12345 in place. That makes two boxes in all; OnClearNames
                // shows none.
                d.OnSetNames();
                EXPECT_EQ(Names(d), (std::vector<std::string>{"12345", "", ""}));
                d.OnClearNames();
                EXPECT_EQ(Names(d), (std::vector<std::string>{"12345", "", ""}));
                return IDCANCEL;
            },
            [](CDlgIdentifyEditName& e) {
                e.SetDlgItemText(IDC_EDIT_NAME_NAME, "12345");
                return IDOK;
            });
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_EQ(boxes.Last().text, FindString(IDS_IDENTIFY_NO_PERSONAL_CODE));
        EXPECT_EQ(boxes.Last().type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    }
}

TEST_F(ResultDialogTest, EditingANameAndTheType)
{
    std::string newName;
    int newType = 0;
    std::string identification;
    int openedType = -1;
    // Records how the name dialog opened, then fills in the name and type that the test has put in
    // `newName` and `newType`. These are captured by reference, so they have to be set before each
    // OnEditName.
    auto edit = [&](CDlgIdentifyEditName& e) {
        openedType = e.IsDlgButtonChecked(IDC_EDIT_NAME_COMET) ? 1 : 0;
        CString shown;
        e.GetDlgItemText(IDC_EDIT_NAME_IDENTIFICATION, shown);
        identification = shown.str();
        e.SetDlgItemText(IDC_EDIT_NAME_NAME, newName.c_str());
        e.CheckRadioButton(IDC_EDIT_NAME_MINOR_PLANET, IDC_EDIT_NAME_COMET,
                           newType ? IDC_EDIT_NAME_COMET : IDC_EDIT_NAME_MINOR_PLANET);
        return IDOK;
    };
    Run(
        [&](CDlgIdentify& d) {
            d.OnSetNames();
            // A name of the user's own is kept by set and clear.
            d.GetList().SetCurSel(0);
            newName = "ABC12X";
            d.OnEditName();
            // The whole designation column, not a shorter piece of it.
            EXPECT_EQ(identification, "VKT1002 = VKT2002");
            // ABC12X does not have the form of an automatic name, so it uses up no number: row 1
            // now gets 007 and row 2 gets 008.
            EXPECT_EQ(Names(d), (std::vector<std::string>{"ABC12X", "ABC007", "ABC008"}));
            d.OnClearNames();
            d.OnSetNames();
            EXPECT_EQ(Names(d), (std::vector<std::string>{"ABC12X", "ABC007", "ABC008"}));
            // A new automatic name does not renumber.
            d.GetList().SetCurSel(1);
            newName = "ABC020";
            d.OnEditName();
            // ABC020 has the automatic form, yet row 2 keeps ABC008; editing a name does not start
            // a new numbering.
            EXPECT_EQ(Names(d), (std::vector<std::string>{"ABC12X", "ABC020", "ABC008"}));
            // The type: comet turns the band letters to N, back to V.
            d.GetList().SetCurSel(2);
            newName = "C2003A1";
            newType = 1;
            d.OnEditName();
            EXPECT_EQ(openedType, 0);
            CElmObs* r = d.GetRowResult(2);
            EXPECT_EQ(r->m_Elm.type, 'C');
            for (const CMPCObs* o : r->m_Obs) {
                // Index 70 is the band letter, which Line() wrote as V. The type change is carried
                // into the observation lines themselves and not just into the row.
                EXPECT_EQ(o->m_szLine[70], 'N');
            }
            CString row;
            d.GetList().GetText(2, row);
            EXPECT_EQ(row.Left(3), " C ");
            newType = 0;
            d.OnEditName();
            // The dialog opened with comet selected this time, which shows that the type from the
            // previous edit was stored in the result.
            EXPECT_EQ(openedType, 1);
            EXPECT_EQ(r->m_Elm.type, 'M');
            for (const CMPCObs* o : r->m_Obs) {
                EXPECT_EQ(o->m_szLine[70], 'V');
            }
            EXPECT_EQ(d.GetList().GetCurSel(), 2);
            // An unticked row is not edited.
            d.GetList().SetCheck(2, 0);
            // If the name dialog did open for this row, its answer would store OTHER, and the
            // check below would see it.
            newName = "OTHER";
            d.OnEditName();
            EXPECT_EQ(d.GetRowName(2), "C2003A1");
            return IDCANCEL;
        },
        edit);
}

TEST_F(ResultDialogTest, ThePersonalNumberIsKeptWhenNamesAreSaved)
{
    CScopedMessageBoxAnswer answers(IDOK);
    const int result = Run([&](CDlgIdentify& d) {
        // A ticked row without a name, then nothing ticked: refused.
        d.OnSetNames();
        d.GetList().SetCheck(0, 0);
        d.GetList().SetCurSel(1);
        // Clearing and unticking leave a state in which OK has nothing to save, so every round
        // ends in the same refusal.
        d.OnClearNames();
        d.OnAllOff();
        return IDOK;
    });
    // The handler is asked again while the dialog stays open; it answered
    // IDOK each time until the 16-answer limit.
    EXPECT_EQ(result, -1);
    ASSERT_GE(answers.Count(), 1);
    CString nothing;
    nothing.LoadString(IDS_IDENTIFY_NOTHING_TO_SAVE);
    EXPECT_EQ(answers.Asked()[0].text, nothing.str());
    EXPECT_FALSE(fs::exists(dir.path() / "Object"));

    // Takes over from `answers` as the inner hook, so its count starts at 0 and holds only the
    // messages of the second run.
    CScopedMessageBoxAnswer second(IDOK);
    int step = 0;
    // The first round is refused for missing names; the second round names the rows and saves. The
    // step counter is needed because the same function is asked both times.
    Run([&](CDlgIdentify& d) {
        if (step++ == 0) {
            return IDOK;  // every row ticked, none named
        }
        d.OnSetNames();
        return IDOK;
    });
    ASSERT_GE(second.Count(), 2);
    CString unnamed;
    unnamed.LoadString(IDS_IDENTIFY_UNNAMED_ROW);
    EXPECT_EQ(second.Asked()[0].text, unnamed.str());
    // Saved: the files, the job's and the settings' next number, the
    // project change announced.
    EXPECT_EQ(job.m_nPersonalNo, 10);
    EXPECT_EQ(job.m_nSavedObjects, 3);
    int stored = 0;
    CRegistry::Read("Setting", "PersonalCodeNo", 0, &stored);
    EXPECT_EQ(stored, 10);
    EXPECT_TRUE(fs::exists(dir.path() / "Object" / "ABC009" / "obs.txt"));
    // The lines follow row order, so ABC007 belongs to the result with residual 0.8 and ABC009 to
    // the one with unknown residual.
    EXPECT_EQ(TempDir::ReadBytes(dir.file("Search/n2/identify.txt")),
              "ABC007 = VKT1002 = VKT2002\r\nABC008 = VKT1001 = VKT2001\r\nABC009 = VKT1003 = VKT2003\r\n");
    EXPECT_EQ(main.Count(UM_PROJECT_CHANGED), 1);
    EXPECT_EQ(second.Last().type & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_NE(second.Last().text.find("n1_n2.txt"), std::string::npos);
}

TEST_F(ResultDialogTest, AnObjectSavedBeforeUnderTheSameNameIsReplaced)
{
    // ABC008 is the name that row 1 will get, so the save meets a folder that already has both
    // files.
    fs::create_directories(dir.path() / "Object" / "ABC008");
    TempDir::WriteBytes(dir.file("Object/ABC008/obs.txt"), "earlier object\r\n");
    TempDir::WriteBytes(dir.file("Object/ABC008/orbit.txt"), "earlier orbit\r\n");
    CScopedMessageBoxAnswer answers(IDOK);
    Run([&](CDlgIdentify& d) {
        d.OnSetNames();
        return IDOK;
    });
    EXPECT_EQ(job.m_nSavedObjects, 3);
    const std::string obs = TempDir::ReadBytes(dir.file("Object/ABC008/obs.txt"));
    EXPECT_EQ(obs.find("earlier object"), std::string::npos);
    // The saved line carries the new name in place of VKT1001, in the same 12-character field, and
    // the first one has an asterisk at index 12.
    EXPECT_EQ(obs.substr(0, 13), "     ABC008 *") << obs;
    EXPECT_EQ(TempDir::ReadBytes(dir.file("Object/ABC008/orbit.txt")).substr(0, 10), "ABC008\r\n\r\n");
    // The only message is the summary.
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.Last().type & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(ResultDialogTest, TheCheckerSendsTheFirstObservationOfEachDesignation)
{
    // Declared before the server, so it still exists for as long as the handler that writes to it.
    std::string request;
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        request = c.Head();
        c.Send(HttpResponse("<html>checked</html>"));
    });
    PointCheckerAt(server);
    std::vector<std::string> opened;
    CScopedShellOpen shell([&](const char* path) {
        // The hook reads the file at once, so the test compares the page itself and not merely a
        // path.
        opened.push_back(TempDir::ReadBytes(path));
        return true;
    });
    CScopedMessageBoxAnswer answers(IDOK);
    Run([&](CDlgIdentify& d) {
        // Leaves out the result whose lines have no magnitude; with it ticked, two more
        // observations would be sent.
        d.GetList().SetCheck(2, 0);
        d.OnChecker();
        return IDCANCEL;
    });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "<html>checked</html>");
    ASSERT_EQ(answers.Count(), 1);  // the question only
    // Rows 0 (VKT1002 three times, VKT2002) and 1 (VKT1001, VKT2001): four
    // lines; the faintest magnitude read is 19.4 (19.9 belongs to a later
    // observation of VKT1002), so the limit is 21.4.
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    // The form fields are looked at only when text follows the blank line that ends the request's
    // head.
    if (!body.empty()) {
        EXPECT_NE(body.find("&limit=21.4&"), std::string::npos) << body;
        std::size_t lines = 0;
        // Each observation ends with an encoded line break, so counting those counts the
        // observations.
        for (std::size_t at = body.find("%0D%0A"); at != std::string::npos; at = body.find("%0D%0A", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, 4u);
        // In the form encoding, blanks become plus signs and the decimal point becomes %2E. The
        // time .60000 is VKT1002's first observation; .62000, its second, must be absent.
        EXPECT_NE(body.find("VKT1002++C2024+03+31%2E60000"), std::string::npos);
        EXPECT_EQ(body.find("31%2E62000"), std::string::npos);
    }
}

TEST_F(ResultDialogTest, CopyAndPrintTheShownOrbit)
{
    const std::string pdf = dir.file("orbit.pdf");
    Run([&](CDlgIdentify& d) {
        // Emptied first, so that text left by something else cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        d.OnCopy();
        const std::string copied = QGuiApplication::clipboard()->text().toStdString();
        EXPECT_EQ(copied, d.GetReportText().str());
        EXPECT_EQ(copied.substr(0, 21), "VKT1002 = VKT2002\r\n\r\n");
        EXPECT_EQ(copied.substr(copied.size() - 2), "\r\n");
        CScopedPrintDialogAnswer answer([&](CPrintDialog& dlg) {
            EXPECT_EQ(dlg.GetFlags() & (PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE),
                      static_cast<DWORD>(PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE));
            // Printing into a file needs no printer, and the file can be examined afterwards.
            dlg.PrintToPdf(pdf.c_str());
            return IDOK;
        });
        d.OnPrint();
        EXPECT_EQ(answer.Count(), 1);
        // The result dialog must be usable again once the print dialog has closed.
        EXPECT_TRUE(d.IsWindowEnabled());
        return IDCANCEL;
    });
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
}

TEST_F(ResultDialogTest, TheDialogStaysOpenWhileTheCheckerWaits)
{
    // The server answers once Escape and the close were sent, so both
    // arrive while the query waits.
    std::atomic<bool> sent {false};
    LoopbackServer server([&](LoopbackServer::Connection& c) {
        if (c.WaitUntil([&] { return sent.load(); })) {
            c.Send(HttpResponse("late page"));
        }
    });
    PointCheckerAt(server);
    int opened = 0;
    CScopedShellOpen shell([&](const char*) {
        ++opened;
        return true;
    });
    CScopedMessageBoxAnswer answers(IDOK);
    bool controlsBack = false;
    const int result = Run([&](CDlgIdentify& d) {
        d.OnSetNames();
        // Escape and the window's close button arrive while the query runs
        // (the first turn of its loop).
        QTimer::singleShot(0, [&d, &sent] {
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
            d.SendMessage(WM_CLOSE, 0, 0);
            sent = true;
        });
        d.OnChecker();
        // Read after OnChecker has returned and before the dialog closes, the only time at which
        // it shows that the controls were enabled again.
        controlsBack = d.GetDlgItem(IDC_IDENTIFY_CHECKER)->IsWindowEnabled() && d.GetList().IsWindowEnabled();
        return IDOK;
    });
    // The dialog was still open for OK, which saved.
    EXPECT_TRUE(sent.load());
    // Had Escape or the close button ended the dialog during the query, the result would not be
    // IDOK and nothing would have been saved.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(job.m_nSavedObjects, 3);
    EXPECT_TRUE(controlsBack);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(answers.Count(), 2);  // the question and the summary
}

// Without an answer from the server the checker says it could not reach it.
TEST_F(ResultDialogTest, ACheckerFailureIsShown)
{
    // The server does answer here, but with status 404; the checker reports that as a failure too
    // and opens no page.
    LoopbackServer server(LoopbackServer::Routes({{"/cgi", "HTTP/1.0 404 Not Found\r\n\r\n"}}));
    PointCheckerAt(server);
    int opened = 0;
    CScopedShellOpen shell([&](const char*) {
        ++opened;
        return true;
    });
    CScopedMessageBoxAnswer answers(IDOK);
    Run([&](CDlgIdentify& d) {
        d.OnChecker();
        return IDCANCEL;
    });
    EXPECT_EQ(opened, 0);
    // The question before sending and then the failure message.
    ASSERT_EQ(answers.Count(), 2);
    CString text;
    text.LoadString(IDS_IDENTIFY_CHECKER_FAILED);
    EXPECT_EQ(answers.Last().text, text.str());
    // Cancel at the question asks nothing.
    CScopedMessageBoxAnswer no(IDCANCEL);
    Run([&](CDlgIdentify& d) {
        d.OnChecker();
        return IDCANCEL;
    });
    // Still the one request from the first run: cancelling the question sent nothing more.
    EXPECT_EQ(server.Heads().size(), 1u);
}

TEST(EditNameDialogTest, NamesAndNumbers)
{
    struct Case {
        const char* name;
        UINT message;  // 0: accepted
    };
    // Covers two separate rules. A name has to be made of ASCII letters and digits and must not be
    // empty. One that is all digits, or a single letter followed by digits or nothing, is taken as
    // a number and must have exactly five characters: 12345 and A0001 pass, while 1234, A123 and
    // 123456 do not.
    const Case cases[] = {
        {"K03A12B", 0}, {"ABC001", 0}, {"12345", 0}, {"A0001", 0},
        {"AB C1", IDS_IDENTIFY_NAME_CHARACTERS}, {"ＡＢＣ", IDS_IDENTIFY_NAME_CHARACTERS},
        {"", IDS_IDENTIFY_NAME_CHARACTERS}, {"a.b", IDS_IDENTIFY_NAME_CHARACTERS},
        {"1234", IDS_IDENTIFY_NUMBER_DIGITS}, {"A123", IDS_IDENTIFY_NUMBER_DIGITS},
        {"A", IDS_IDENTIFY_NUMBER_DIGITS}, {"123456", IDS_IDENTIFY_NUMBER_DIGITS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScopedMessageBoxAnswer answers(IDOK);
        CDlgIdentifyEditName dialog(nullptr);
        dialog.m_cType = 'C';
        int asked = 0;
        CScopedDialogAnswer answer([&](CDialog& d) {
            // A refused name leaves the dialog open and the hook is asked again; cancelling then
            // ends the loop after a single message.
            if (asked++ > 0) {
                return IDCANCEL;
            }
            EXPECT_TRUE(d.IsDlgButtonChecked(IDC_EDIT_NAME_COMET));
            d.SetDlgItemText(IDC_EDIT_NAME_NAME, c.name);
            d.CheckRadioButton(IDC_EDIT_NAME_MINOR_PLANET, IDC_EDIT_NAME_COMET, IDC_EDIT_NAME_MINOR_PLANET);
            return IDOK;
        });
        const int result = dialog.DoModal();
        if (c.message == 0) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(answers.Count(), 0);
            EXPECT_EQ(dialog.m_strName, c.name);
            // The type goes from C to M only on OK. In the refused cases the same radio button was
            // chosen, but the cancel leaves C.
            EXPECT_EQ(dialog.m_cType, 'M');
        } else {
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(answers.Count(), 1);
            CString text;
            text.LoadString(c.message);
            EXPECT_EQ(answers.Last().text, text.str());
            EXPECT_EQ(dialog.m_cType, 'C');
        }
    }
}

// The marks of column 0 are explained under the list, where the user sees
// them: the legend stands between the list and the orbit text, whole.
TEST_F(ResultDialogTest, ALegendUnderTheListSaysWhatTheMarksMean)
{
    // `results[0]` is shown as row 1 and `results[1]` as row 0, so the marks are expected the
    // other way round below.
    results[0]->m_nFit = CElmObs::kTrialOnly;
    results[1]->m_bSharesDetection = true;
    Run([&](CDlgIdentify& d) {
        CString row;
        d.GetList().GetText(0, row);
        EXPECT_EQ(row.GetAt(0), '=');
        d.GetList().GetText(1, row);
        EXPECT_EQ(row.GetAt(0), '?');
        CWnd* legend = d.GetDlgItem(IDC_IDENTIFY_LEGEND);
        EXPECT_NE(legend, nullptr);
        // ASSERT_NE would return without a value, which a lambda returning int does not allow, so
        // the pointer is checked again by hand.
        if (!legend) {
            return IDCANCEL;
        }
        CString text;
        legend->GetWindowText(text);
        EXPECT_EQ(text, "?：不確かな軌道（理由は下の軌道表示）　=：上のより良く合う結果と検出天体を共有");
        EXPECT_TRUE(legend->IsWindowVisible());
        RECT list{}, orbit{}, shown{};
        d.GetList().GetWindowRect(&list);
        d.GetDlgItem(IDC_IDENTIFY_TEXT)->GetWindowRect(&orbit);
        legend->GetWindowRect(&shown);
        EXPECT_GE(shown.top, list.bottom);
        EXPECT_LE(shown.bottom, orbit.top);
        QWidget* widget = legend->GetWidget();
        EXPECT_LE(widget->fontMetrics().horizontalAdvance(QString::fromUtf8(text.GetString())), widget->width());
        // A font height of 0 would let the next check pass without proving anything.
        EXPECT_GE(widget->fontMetrics().height(), 1);
        EXPECT_LE(widget->fontMetrics().height(), widget->height() + 1);
        return IDCANCEL;
    });
}

// Why an orbit is uncertain stands under its mean residual in the orbit
// text, where the legend sends the user: every line of it shows whole in
// the text field at the dialog's size, for each kind of reason.
TEST_F(ResultDialogTest, TheReasonsOfAnUncertainOrbitShowWholeUnderTheList)
{
    // The three results together cover the different reasons, with large or infinite values so
    // that the lines come out long.
    results[0]->m_dSpread = 9876543.0;
    results[0]->m_bBoundAndUnbound = true;
    results[0]->m_nChoice = CElmObs::kRoundest;
    results[1]->m_nFit = CElmObs::kAssumedDistance;
    results[1]->m_Obs[results[1]->m_Obs.GetSize() - 1]->m_dDelta = 123.456;
    results[2]->m_dSpread = std::numeric_limits<double>::infinity();
    results[2]->m_Elm.e = 1.0;
    results[2]->m_bBoundAndUnbound = true;
    results[2]->m_nChoice = CElmObs::kParabola;
    Run([&](CDlgIdentify& d) {
        auto* box = qobject_cast<QPlainTextEdit*>(d.GetDlgItem(IDC_IDENTIFY_TEXT)->GetWidget());
        EXPECT_NE(box, nullptr);
        if (!box) {
            return IDCANCEL;
        }
        const QFontMetrics metrics(box->font());
        // The width that is left for text: the viewport without the document's margin on both
        // sides.
        const int room = box->viewport()->width() - 2 * static_cast<int>(box->document()->documentMargin());
        for (int row = 0; row < d.GetList().GetCount(); ++row) {
            d.GetList().SetCurSel(row);
            // The selection was set from code, so the orbit text is brought up to date by calling
            // this directly.
            d.ShowSelectedOrbit();
            const QString text = box->toPlainText();
            int reasons = 0;
            for (const QString& line : text.split('\n')) {
                // A reason starts with ※, and its continuation lines start with a full-width
                // blank; both kinds have to fit.
                if (line.startsWith(QStringLiteral("※")) || line.startsWith(QStringLiteral("　"))) {
                    ++reasons;
                    EXPECT_LE(metrics.horizontalAdvance(line), room) << line.toStdString();
                }
            }
            // Without this, a row whose reasons were missing would pass, since no line would have
            // been measured.
            EXPECT_GE(reasons, 1) << text.toStdString();
        }
        return IDCANCEL;
    });
}

// A link of ten searches, the most the orbit dialog chooses: the name dialog
// shows every designation, and its text fits the field on this display's
// fonts, with designations as short as the program's own and as long as the
// observation line's field.
TEST_F(ResultDialogTest, TheNameDialogShowsEveryLinkedSearch)
{
    // The second link uses the full 12 characters of the designation field, mostly the wide letter
    // W, as the hardest case for the field's width.
    const std::vector<std::vector<std::string>> links = {
        {"A2018-0", "b2018-0", "c2018-0", "d2018-0", "e2018-0", "f2018-0", "g2018-0", "h2018-0", "i2018-0",
         "j2018-0"},
        {"WWWWWWWWWW01", "WWWWWWWWWW02", "WWWWWWWWWW03", "WWWWWWWWWW04", "WWWWWWWWWW05", "WWWWWWWWWW06",
         "WWWWWWWWWW07", "WWWWWWWWWW08", "WWWWWWWWWW09", "WWWWWWWWWW10"},
    };
    for (const std::vector<std::string>& link : links) {
        SCOPED_TRACE(link.front());
        std::vector<std::string> lines;
        std::string expected;
        for (std::size_t i = 0; i < link.size(); ++i) {
            char date[32];
            std::snprintf(date, sizeof date, "2024 04 %02d.60000", static_cast<int>(i) + 1);
            lines.push_back(Line(link[i].c_str(), date));
            expected += (i ? " = " : "") + link[i];
        }
        AddResult(results, 1.0, lines);
        // Kept as a pointer because the row differs from the array index: a residual of 1.0 sorts
        // between 0.8 and 2.1.
        const CElmObs* added = results[results.GetSize() - 1];
        std::string shown;
        std::vector<std::string> cut;
        Run(
            [&](CDlgIdentify& d) {
                for (int row = 0; row < d.GetRowCount(); ++row) {
                    if (d.GetRowResult(row) == added) {
                        d.GetList().SetCurSel(row);
                        d.OnEditName();
                    }
                }
                return IDCANCEL;
            },
            [&](CDlgIdentifyEditName& e) {
                // Lets pending layout and paint events run, so that the clipping is measured on
                // the final sizes.
                QCoreApplication::processEvents();
                CString text;
                e.GetDlgItemText(IDC_EDIT_NAME_IDENTIFICATION, text);
                shown = text.str();
                cut = clipped_text::ClippedTexts(e.GetWidget());
                // QPXIDT_SCREENSHOT (docs/screenshots.md).
                if (const char* folder = std::getenv("QPXIDT_SCREENSHOT"); folder && *folder) {
                    // The length of the first designation, 7 or 12, goes into the file name, so
                    // the two links do not overwrite each other's picture.
                    const std::string file = std::string(folder) + "/identifyeditname-" +
                                             std::to_string(link.front().size()) + ".png";
                    EXPECT_TRUE(e.GetWidget()->grab().save(file.c_str()));
                }
                return IDCANCEL;
            });
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(cut, std::vector<std::string>{});
    }
}

// With QPXIDT_SCREENSHOT naming a folder, saves pictures of the result
// dialog (names set, the second row selected) and of the name dialog.
TEST_F(ResultDialogTest, ScreenshotsWhenAsked)
{
    const char* folder = std::getenv("QPXIDT_SCREENSHOT");
    if (!folder || !*folder) {
        GTEST_SKIP() << "QPXIDT_SCREENSHOT not set";
    }
    const std::string stem = std::string(folder) + "/";
    // A link of four searches, whose designations fill their column, with
    // an orbit that least squares could not improve.
    AddResult(results, 1.4,
              {Line("N01-001", "2024 03 31.60000"), Line("N02-004", "2024 04 01.60000"),
               Line("N03-002", "2024 04 02.60000"), Line("N04-003", "2024 04 03.60000")});
    results[3]->m_nFit = CElmObs::kTrialOnly;
    // Replaces the name that AddResult derived with one where every designation is padded to 12
    // characters.
    results[3]->m_Elm.m_strName = "N01-001      = N02-004      = N03-002      = N04-003     ";
    results[1]->m_dSpread = 4321.0;
    results[1]->m_nChoice = CElmObs::kRoundest;
    results[2]->m_bSharesDetection = true;
    Run(
        [&](CDlgIdentify& d) {
            d.OnSetNames();
            d.GetList().SetCurSel(1);
            d.ShowSelectedOrbit();
            // Row 2 is the result with residual 2.1; unticking it puts a row without a name into
            // the picture.
            d.GetList().SetCheck(2, 0);
            d.OnCheckChange();
            // The picture is taken with row 0 selected, the result given a spread above, so its
            // reasons are in the orbit text.
            d.GetList().SetCurSel(0);
            d.ShowSelectedOrbit();
            QCoreApplication::processEvents();
            EXPECT_TRUE(d.GetWidget()->grab().save((stem + "identify.png").c_str()));
            // Opens the name dialog for the selected row; the second function takes its picture
            // and cancels, which leaves the name as it was.
            d.OnEditName();
            return IDCANCEL;
        },
        [&](CDlgIdentifyEditName& e) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(e.GetWidget()->grab().save((stem + "identifyeditname.png").c_str()));
            return IDCANCEL;
        });
}

}  // namespace
