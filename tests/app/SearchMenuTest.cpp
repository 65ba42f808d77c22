// The search menu of the main frame: which step commands are offered for
// the steps done in the open project, and which dialog each one opens.
#include "CCheckListBox.h"
#include "CCmdUI.h"
#include "ClippedText.h"
#include "CDlgIdentify.h"
#include "CDlgZelOrbit.h"
#include "CDocument.h"
#include "CMainFrame.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "D01Resource.h"
#include "DbtResource.h"
#include "MessageBox.h"
#include "IdentifyResource.h"
#include "OrbitResource.h"
#include "QtTestApp.h"
#include "ScreenUser.h"
#include "UserInput.h"
#include "Resource.h"
#include "StringTable.h"
#include "TempDir.h"
#include "VrkappStart.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

#include "IdentifySaveFixtures.inc"

class SearchMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartVrkapp(dir.path().string(), &app, &frame));
        hwnd = frame->GetSafeHwnd();
    }
    void TearDown() override
    {
        frame->SetStepDocument(nullptr);
        if (CWnd::FromHandle(hwnd)) {
            frame->DestroyWindow();
        }
        app.reset();
        CRegistry::SetConfigFolder("");
    }

    void OpenProject()
    {
        const fs::path folder = dir.path() / "Search" / "SYN";
        fs::create_directories(folder);
        const std::string path = (folder / "SYN.qpx").string();
        ASSERT_TRUE(frame->GetZelFile().New(CString(path), CString("SYN"), CString("")));
        ASSERT_EQ(frame->GetZelFile().Open(CString(path)), 1);
    }

    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        EXPECT_TRUE(frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) << id;
        return ui.m_bEnabled != FALSE;
    }

    // The template of each dialog the command opened (each is closed).
    std::vector<UINT> Opened(UINT id)
    {
        CScopedDialogAnswer answer(IDCANCEL);
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        return answer.Asked();
    }

    // A search folder under the root with its obs.txt and, unless told
    // otherwise, a project file of its name.
    void WriteSearch(const std::string& id, const std::string& obs, bool withProject = true)
    {
        const fs::path folder = dir.path() / "Search" / id;
        fs::create_directories(folder);
        if (withProject) {
            CZelFile project;
            ASSERT_TRUE(project.New(CString((folder / (id + ".qpx")).string()), CString(id), CString("")));
        }
        TempDir::WriteBytes((folder / "obs.txt").string(), obs);
    }
    // The search root and the personal code given, the project of the
    // search `id` open and the main window shown.
    void ShowSearch(const std::string& id, const char* personalCode)
    {
        CZelInfo& info = frame->GetZelInfo();
        info.m_ProjectDir = CString(dir.path().string());
        info.m_PersonalCode = CString(personalCode);
        ASSERT_EQ(frame->GetZelFile().Open(CString((dir.path() / "Search" / id / (id + ".qpx")).string())), 1);
        frame->ShowWindow(SW_SHOW);
    }
    // The orbit dialog's lines, top to bottom.
    static std::vector<std::string> ListedLines(CDialog& d)
    {
        std::vector<std::string> lines;
        auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(IDC_ORBIT_LIST)->GetWidget());
        EXPECT_NE(list, nullptr);
        for (int i = 0; list && i < list->count(); ++i) {
            lines.push_back(list->item(i)->text().toStdString());
        }
        return lines;
    }

    // In the orbit dialog: ticks the lines that tick(index, text) picks, each
    // with a click on the line and the space bar, and presses 実行.
    static void TickAndRun(CDialog& d, const std::function<bool(int, const QString&)>& tick)
    {
        auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(IDC_ORBIT_LIST)->GetWidget());
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) {
            if (tick(i, list->item(i)->text())) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
                QTest::keyClick(list->viewport(), Qt::Key_Space);
            }
        }
        QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
    }
    // In the result dialog: 天体名設定 pressed, the rows' names kept, and
    // the dialog closed with button.
    static void NameRowsAndClose(CDialog& d, UINT button, std::vector<std::string>* names)
    {
        auto& result = dynamic_cast<CDlgIdentify&>(d);
        QTest::mouseClick(d.GetDlgItem(IDC_IDENTIFY_SET_NAMES)->GetWidget(), Qt::LeftButton);
        for (int row = 0; row < result.GetRowCount(); ++row) {
            names->push_back(result.GetRowName(row).str());
        }
        QTest::mouseClick(d.GetDlgItem(button)->GetWidget(), Qt::LeftButton);
    }
    // After the orbit dialog's run: the result dialog (its row count kept)
    // and the orbit dialog closed with their Cancel buttons; then 探索(P) >
    // 軌道決定/同定 is chosen from the keyboard. False when the menu did not
    // run it.
    bool RunOrbitRoad(ScreenUser& user, int* results)
    {
        user.Dialog(IDD_IDENTIFY, [results](CDialog& d) {
            *results = dynamic_cast<CDlgIdentify&>(d).GetRowCount();
            QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton);
        });
        user.Dialog(IDD_ZEL_ORBIT,
                    [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton); });
        return user_input::ChooseByKey(frame, QStringLiteral("探索(P)"), Qt::Key_O);
    }

    TempDir dir;
    std::unique_ptr<CVrkappApp> app;
    CMainFrame* frame = nullptr;
    HWND hwnd = nullptr;
};

constexpr UINT kSteps[] = {ID_SEARCH_DARKFLAT,    ID_SEARCH_MATCHING, ID_SEARCH_POSITIONADJUST,
                           ID_SEARCH_SKYADJUST,   ID_SEARCH_MASKPATTERN, ID_SEARCH_FIRST,
                           ID_SEARCH_SECOND,      ID_SEARCH_ASTROMETRY};

TEST_F(SearchMenuTest, StepsAreOfferedOnceTheStepBeforeIsDone)
{
    for (UINT id : kSteps) {
        EXPECT_FALSE(Enabled(id)) << "no project: " << id;
    }
    EXPECT_TRUE(Enabled(ID_SEARCH_SETTING));

    OpenProject();
    CZelParam& p = frame->GetZelFile().m_Param;
    // Each row: the flag set (cumulatively) and the commands enabled then.
    struct Row {
        int CZelParam::*flag;
        std::vector<UINT> enabled;
    };
    const Row rows[] = {
        {nullptr, {ID_SEARCH_DARKFLAT}},
        {&CZelParam::m_bDarkFlat, {ID_SEARCH_DARKFLAT, ID_SEARCH_MATCHING, ID_SEARCH_POSITIONADJUST}},
        {&CZelParam::m_bPositionAdjust,
         {ID_SEARCH_DARKFLAT, ID_SEARCH_MATCHING, ID_SEARCH_POSITIONADJUST, ID_SEARCH_SKYADJUST}},
        {&CZelParam::m_bSkyAdjust,
         {ID_SEARCH_DARKFLAT, ID_SEARCH_MATCHING, ID_SEARCH_POSITIONADJUST, ID_SEARCH_SKYADJUST,
          ID_SEARCH_MASKPATTERN}},
        {&CZelParam::m_bMaskPattern,
         {ID_SEARCH_DARKFLAT, ID_SEARCH_MATCHING, ID_SEARCH_POSITIONADJUST, ID_SEARCH_SKYADJUST,
          ID_SEARCH_MASKPATTERN, ID_SEARCH_FIRST}},
        {&CZelParam::m_bFirstSearch,
         {ID_SEARCH_DARKFLAT, ID_SEARCH_MATCHING, ID_SEARCH_POSITIONADJUST, ID_SEARCH_SKYADJUST,
          ID_SEARCH_MASKPATTERN, ID_SEARCH_FIRST, ID_SEARCH_SECOND}},
        // The astrometry needs the plate solution too.
        {&CZelParam::m_bSecondSearch,
         {ID_SEARCH_DARKFLAT, ID_SEARCH_MATCHING, ID_SEARCH_POSITIONADJUST, ID_SEARCH_SKYADJUST,
          ID_SEARCH_MASKPATTERN, ID_SEARCH_FIRST, ID_SEARCH_SECOND}},
        {&CZelParam::m_bMatching, {kSteps[0], kSteps[1], kSteps[2], kSteps[3], kSteps[4], kSteps[5],
                                    kSteps[6], ID_SEARCH_ASTROMETRY}},
    };
    for (const Row& row : rows) {
        if (row.flag) {
            p.*row.flag = 1;
        }
        for (UINT id : kSteps) {
            const bool expected = std::find(row.enabled.begin(), row.enabled.end(), id) != row.enabled.end();
            EXPECT_EQ(Enabled(id), expected) << "command " << id << " after " << row.enabled.size() << " steps";
        }
    }
    // A later step alone does not offer the ones after an undone step.
    p.m_bDarkFlat = 0;
    EXPECT_FALSE(Enabled(ID_SEARCH_MATCHING));
    EXPECT_TRUE(Enabled(ID_SEARCH_FIRST));

    // While a step image is shown no step can start.
    CDocument stepImage;
    frame->SetStepDocument(&stepImage);
    for (UINT id : kSteps) {
        EXPECT_FALSE(Enabled(id)) << "step image shown: " << id;
    }
    EXPECT_TRUE(Enabled(ID_SEARCH_SETTING));
    frame->SetStepDocument(nullptr);
    EXPECT_TRUE(Enabled(ID_SEARCH_DARKFLAT));
}

TEST_F(SearchMenuTest, EachCommandOpensTheDialogOfItsStep)
{
    OpenProject();
    CZelFile& project = frame->GetZelFile();
    for (int CZelParam::*flag : {&CZelParam::m_bMatching, &CZelParam::m_bMaskPattern, &CZelParam::m_bFirstSearch,
                                 &CZelParam::m_bSecondSearch}) {
        project.m_Param.*flag = 1;
    }
    // The first search needs the masked images listed.
    CScopedMessageBoxAnswer boxes(IDOK);
    EXPECT_TRUE(Opened(ID_SEARCH_FIRST).empty());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().text, FindString(IDS_NO_MASK_PATTERN));
    project.m_MaskImage.Add(CZelMaskImageItem());

    const struct {
        UINT command;
        UINT dialog;
    } cases[] = {
        {ID_SEARCH_FIRST, IDD_ZEL_FIRST_SEARCH},
        {ID_SEARCH_SECOND, IDD_ZEL_SECOND_SEARCH},
        {ID_SEARCH_ASTROMETRY, IDD_ZEL_ASTROMETRY},
    };
    for (const auto& c : cases) {
        const std::vector<UINT> opened = Opened(c.command);
        ASSERT_EQ(opened.size(), 1u) << c.command;
        EXPECT_EQ(opened[0], c.dialog) << c.command;
    }
}

TEST_F(SearchMenuTest, OrbitDeterminationOpensItsDialogWithTheSearchRoot)
{
    EXPECT_FALSE(Enabled(ID_SEARCH_ORBIT)) << "no project";
    OpenProject();
    EXPECT_TRUE(Enabled(ID_SEARCH_ORBIT)) << "no step done is needed";
    CDocument stepImage;
    frame->SetStepDocument(&stepImage);
    EXPECT_FALSE(Enabled(ID_SEARCH_ORBIT)) << "step image shown";
    frame->SetStepDocument(nullptr);

    CZelInfo& info = frame->GetZelInfo();
    info.m_ProjectDir = CString(dir.path().string());
    // Without a personal code the user is asked first; No ends the command.
    info.m_PersonalCode = CString("");
    {
        CScopedMessageBoxAnswer no(IDNO);
        EXPECT_TRUE(Opened(ID_SEARCH_ORBIT).empty());
        ASSERT_EQ(no.Count(), 1);
        EXPECT_EQ(no.Last().text, FindString(IDS_NO_PERSONAL_CODE));
    }
    {
        CScopedMessageBoxAnswer yes(IDYES);
        const std::vector<UINT> opened = Opened(ID_SEARCH_ORBIT);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], IDD_ZEL_ORBIT);
    }
    // With a personal code the dialog opens without a question, and the
    // search root comes back unchanged from a cancelled dialog.
    info.m_PersonalCode = CString("ABC");
    CScopedMessageBoxAnswer boxes(IDOK);
    const std::vector<UINT> opened = Opened(ID_SEARCH_ORBIT);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], IDD_ZEL_ORBIT);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(std::string(info.m_ProjectDir), dir.path().string());
}

// The orbit road as a user takes it, every window answered in its own
// loop: 探索 > 軌道決定/同定 from the menu bar without a personal code asks
// first; answered Yes, the orbit dialog runs the identification of the
// ticked searches (it does not refuse), the result dialog gives no
// automatic names, and the projects of the run are marked.
TEST_F(SearchMenuTest, OrbitRoadFromTheMenuWithoutAPersonalCodeGoesAheadWhenAnsweredYes)
{
    const fs::path root = dir.path();
    ASSERT_NO_FATAL_FAILURE(WriteSearch("N1", kSaveN1Obs));
    ASSERT_NO_FATAL_FAILURE(WriteSearch("N2", kSaveN2Obs));
    ASSERT_NO_FATAL_FAILURE(ShowSearch("N1", "  "));  // blanks are no code

    int results = 0;
    std::vector<std::string> names;
    std::string question;
    ScreenUser user;
    user.Message([&](QMessageBox& box) {
        question = box.text().toStdString();
        QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
    });
    std::vector<std::string> cut;
    const auto look = [&cut](CDialog& d) {
        for (const std::string& text : clipped_text::ClippedTexts(d.GetWidget())) {
            cut.push_back(text);
        }
    };
    user.Dialog(IDD_ZEL_ORBIT, [&](CDialog& d) {
        look(d);
        // Each search ticked with a click on its line and the space bar.
        auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(IDC_ORBIT_LIST)->GetWidget());
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
            QTest::keyClick(list->viewport(), Qt::Key_Space);
        }
        QWidget* limit = d.GetDlgItem(IDC_ORBIT_LIMIT)->GetWidget();
        limit->setFocus();
        QTest::keyClick(limit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(limit, QStringLiteral("1.0"));
        QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
    });
    user.Dialog(IDD_IDENTIFY, [&](CDialog& d) {
        look(d);
        results = dynamic_cast<CDlgIdentify&>(d).GetRowCount();
        NameRowsAndClose(d, IDCANCEL, &names);
    });
    user.Dialog(IDD_ZEL_ORBIT, [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton); });
    ASSERT_TRUE(user_input::ChooseByKey(frame, QStringLiteral("探索(P)"), Qt::Key_O));

    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    EXPECT_EQ(cut, std::vector<std::string>{}) << "texts the orbit and result dialogs cut";
    EXPECT_EQ(question, FindString(IDS_NO_PERSONAL_CODE));
    // The dialog's own question before the run, agreed to: no refusal; then
    // 天体名設定 says why it names nothing.
    ASSERT_EQ(user.AgreedMessages().size(), 2u);
    EXPECT_EQ(user.AgreedMessages().back(), FindString(IDS_IDENTIFY_NO_PERSONAL_CODE));
    EXPECT_EQ(results, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"", ""}));
    for (const char* id : {"N1", "N2"}) {
        CZelFile project;
        ASSERT_TRUE(project.Open(CString((root / "Search" / id / (std::string(id) + ".qpx")).string())));
        EXPECT_EQ(project.m_Param.m_bOrbit, 1) << id;
    }
}

// 探索 > 軌道決定/同定 lists the searches by name, letter case aside (as the
// project tree and a folder listing on the system the projects come from
// show them), whatever order the file system gives; the searches ticked go
// to the run, and its question, in that order.
TEST_F(SearchMenuTest, OrbitRoadListsTheSearchesByName)
{
    for (const auto& [id, obs] : std::vector<std::pair<std::string, std::string>>{
             {"b", "x\r\n"}, {"n2", kSaveN2Obs}, {"B0", "x\r\n"}, {"_x", "x\r\n"}, {"N1", kSaveN1Obs}, {"a", "x\r\n"}}) {
        ASSERT_NO_FATAL_FAILURE(WriteSearch(id, obs));
    }
    ASSERT_NO_FATAL_FAILURE(ShowSearch("a", "QD"));

    std::vector<std::string> listed;
    int results = -1;
    ScreenUser user;
    user.Dialog(IDD_ZEL_ORBIT, [&](CDialog& d) {
        listed = ListedLines(d);
        auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(IDC_ORBIT_LIST)->GetWidget());
        ASSERT_NE(list, nullptr);
        if (const char* shots = std::getenv("VRKAPP_TEST_SCREENSHOT"); shots && *shots) {
            d.GetWidget()->grab().save(QString::fromUtf8(shots) + QStringLiteral("/orbit-list.png"), "PNG");
        }
        // The open project "a" is ticked already: the user takes it off and
        // ticks the two searches of the body, n2 first.
        auto* checks = dynamic_cast<CCheckListBox*>(d.GetDlgItem(IDC_ORBIT_LIST));
        ASSERT_NE(checks, nullptr);
        for (const char* id : {"a", "n2", "N1"}) {
            const QList<QListWidgetItem*> found = list->findItems(QString::fromUtf8(id), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << id;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
            QTest::keyClick(list->viewport(), Qt::Key_Space);
        }
        QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
    });
    ASSERT_TRUE(RunOrbitRoad(user, &results));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    EXPECT_EQ(listed, (std::vector<std::string>{"_x", "a", "b", "B0", "N1", "n2"}));
    ASSERT_EQ(user.AgreedMessages().size(), 1u);
    EXPECT_EQ(user.AgreedMessages().front(), "以下の2夜の観測から同定を行ないます。\n  N1\n  n2");
    EXPECT_EQ(results, 2);
}

// 天体名設定 without a personal code says why it names nothing, in a box
// that shows each of its sentences on one line (a box of Qt's usual width
// broke the first inside a word: 「…設定できませ」「ん。」).
TEST_F(SearchMenuTest, TheNamesBoxWithoutAPersonalCodeShowsEachSentenceWhole)
{
    ASSERT_NO_FATAL_FAILURE(WriteSearch("N1", kSaveN1Obs));
    ASSERT_NO_FATAL_FAILURE(WriteSearch("N2", kSaveN2Obs));
    ASSERT_NO_FATAL_FAILURE(ShowSearch("N1", ""));

    std::string text;
    std::vector<std::string> broken;
    std::vector<std::string> cut;
    int results = -1;
    ScreenUser user;
    user.Message([](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); });
    user.Dialog(IDD_ZEL_ORBIT, [](CDialog& d) {
        TickAndRun(d, [](int, const QString& id) { return id == QStringLiteral("N2"); });
    });
    user.Dialog(IDD_IDENTIFY, [&](CDialog& d) {
        results = dynamic_cast<CDlgIdentify&>(d).GetRowCount();
        QTest::mouseClick(d.GetDlgItem(IDC_IDENTIFY_SET_NAMES)->GetWidget(), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton);
    });
    user.Message([&](QMessageBox& box) {
        text = box.text().toStdString();
        broken = clipped_text::BrokenLines(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
        cut = clipped_text::ClippedTexts(&box);
        if (const char* shots = std::getenv("VRKAPP_TEST_SCREENSHOT"); shots && *shots) {
            box.grab().save(QString::fromUtf8(shots) + QStringLiteral("/identify-no-personal-code.png"), "PNG");
        }
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    user.Dialog(IDD_ZEL_ORBIT, [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton); });
    ASSERT_TRUE(user_input::ChooseByKey(frame, QStringLiteral("探索(P)"), Qt::Key_O));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    EXPECT_EQ(results, 2);
    EXPECT_EQ(text, FindString(IDS_IDENTIFY_NO_PERSONAL_CODE));
    EXPECT_EQ(broken, std::vector<std::string>{});
    EXPECT_EQ(cut, std::vector<std::string>{});
}

// The dates of the residual table in an orbit text, in the order shown.
std::vector<std::string> ResidualDates(const std::string& text)
{
    std::vector<std::string> dates;
    const std::size_t table = text.find("Object        Date(UT)");
    std::size_t start = table == std::string::npos ? text.size() : text.find('\n', text.find('\n', table) + 1) + 1;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.size() > 30) {
            dates.push_back(line.substr(14, 16));
        }
        start = end + 1;
    }
    return dates;
}

// The residual table of an orbit as 探索 > 軌道決定/同定 shows it for each
// result row clicked, with the earlier observations in one search folder
// and then in the other (the folders are listed as the file system gives
// them): the lines go in the order of time either way.
TEST_F(SearchMenuTest, OrbitRoadShowsTheResidualsInTheOrderOfTime)
{
    const fs::path root = dir.path();
    CZelInfo& info = frame->GetZelInfo();
    info.m_ProjectDir = CString(root.string());
    info.m_PersonalCode = CString("VKT");
    frame->ShowWindow(SW_SHOW);
    for (const bool earlierInN2 : {false, true}) {
        SCOPED_TRACE(earlierInN2 ? "earlier lines in N2" : "earlier lines in N1");
        ASSERT_NO_FATAL_FAILURE(WriteSearch("N1", earlierInN2 ? kSaveN2Obs : kSaveN1Obs));
        ASSERT_NO_FATAL_FAILURE(WriteSearch("N2", earlierInN2 ? kSaveN1Obs : kSaveN2Obs));
        ASSERT_EQ(frame->GetZelFile().Open(CString((root / "Search" / "N1" / "N1.qpx").string())), 1);
        std::vector<std::vector<std::string>> tables;
        ScreenUser user;
        // N1, the open project, is ticked already.
        user.Dialog(IDD_ZEL_ORBIT, [](CDialog& d) {
            TickAndRun(d, [](int, const QString& text) { return text == QStringLiteral("N2"); });
        });
        user.Dialog(IDD_IDENTIFY, [&](CDialog& d) {
            auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(IDC_IDENTIFY_LIST)->GetWidget());
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->count(); ++i) {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
                CString text;
                d.GetDlgItemText(IDC_IDENTIFY_TEXT, text);
                tables.push_back(ResidualDates(text.str()));
            }
            QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton);
        });
        user.Dialog(IDD_ZEL_ORBIT,
                    [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton); });
        ASSERT_TRUE(user_input::ChooseByKey(frame, QStringLiteral("探索(P)"), Qt::Key_O));
        EXPECT_EQ(user.Faults(), std::vector<std::string>{});
        frame->GetZelFile().Close();
        ASSERT_EQ(tables.size(), 2u);
        for (const std::vector<std::string>& dates : tables) {
            EXPECT_EQ(dates, (std::vector<std::string>{"2024 03 31.60000", "2024 03 31.62083", "2024 03 31.64166",
                                                       "2024 04 15.60000", "2024 04 15.62083", "2024 04 15.64166"}));
        }
    }
}

// The dates (columns 16-31) of the 80-column observation lines of a file,
// in its order.
std::vector<std::string> LineDates(const std::string& text)
{
    std::vector<std::string> dates;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.size() == 80) {
            dates.push_back(line.substr(15, 16));
        }
        start = end + 2;
    }
    return dates;
}

// The files of a run as the user saves them: the earlier nights' lines in
// the search folder the orbit dialog lists second, both searches ticked in
// 探索 > 軌道決定/同定, the objects named with 天体名設定 and saved with OK.
// Each object's obs.txt and the combined report list its lines in the
// order of time (they went search by search: the later night first).
TEST_F(SearchMenuTest, OrbitRoadWritesTheLinesInTheOrderOfTime)
{
    const fs::path root = dir.path();
    ASSERT_NO_FATAL_FAILURE(WriteSearch("N1", kSaveN1Obs));
    ASSERT_NO_FATAL_FAILURE(WriteSearch("N2", kSaveN1Obs));
    ASSERT_NO_FATAL_FAILURE(ShowSearch("N1", "VKT"));

    std::vector<std::string> names;
    ScreenUser user;
    user.Dialog(IDD_ZEL_ORBIT, [&](CDialog& d) {
        // The later nights in the folder listed first (the list keeps the
        // folder listing's order), before the run reads them.
        auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(IDC_ORBIT_LIST)->GetWidget());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        TempDir::WriteBytes((root / "Search" / list->item(0)->text().toStdString() / "obs.txt").string(), kSaveN2Obs);
        TickAndRun(d, [](int, const QString& text) { return text == QStringLiteral("N2"); });
    });
    user.Dialog(IDD_IDENTIFY, [&](CDialog& d) { NameRowsAndClose(d, IDOK, &names); });
    user.Dialog(IDD_ZEL_ORBIT, [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL)->GetWidget(), Qt::LeftButton); });
    ASSERT_TRUE(user_input::ChooseByKey(frame, QStringLiteral("探索(P)"), Qt::Key_O));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});

    ASSERT_EQ(names.size(), 2u);
    const std::vector<std::string> belt = {"2024 03 31.60000", "2024 03 31.62083", "2024 03 31.64166",
                                           "2024 04 15.60000", "2024 04 15.62083", "2024 04 15.64166"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string obs = TempDir::ReadBytes((root / "Object" / name / "obs.txt").string());
        EXPECT_EQ(LineDates(obs), belt);
        // The first line in time carries the discovery mark.
        ASSERT_GT(obs.size(), 13u);
        EXPECT_EQ(obs[12], '*');
    }
    std::vector<std::string> both = belt;
    both.insert(both.end(), belt.begin(), belt.end());
    // The report is named after the searches in the list's order, which
    // is the folder listing's.
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(root / "Search")) {
        if (entry.path().extension() == ".txt") {
            reports.push_back(entry.path());
        }
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].filename() == "N1_N2.txt" || reports[0].filename() == "N2_N1.txt") << reports[0];
    EXPECT_EQ(LineDates(TempDir::ReadBytes(reports[0].string())), both);
}

// Search folders made outside the program, chosen in 探索 > 軌道決定/同定
// as a user does: a name with a tab in it (DEMO<TAB>) is no name the
// program's folders take, so it is not listed; a name that begins with a
// blank is one, and is listed and identified as it stands, on its own
// observations, never on those of the DEMO its trimmed name would be.
TEST_F(SearchMenuTest, OrbitRoadListsOnlyFolderNamesTheProgramTakesAndRunsEachOnItsOwn)
{
    const fs::path root = dir.path();
    // DEMO's obs.txt holds no observation: a run on it goes nowhere.
    for (const auto& [id, obs] : std::vector<std::pair<std::string, std::string>>{
             {"DEMO", "x\r\n"}, {"N2", kSaveN2Obs}, {"DEMO\t", kSaveN1Obs}, {" DEMO", kSaveN1Obs}}) {
        ASSERT_NO_FATAL_FAILURE(WriteSearch(id, obs, id == "DEMO" || id == "N2"));
    }
    ASSERT_NO_FATAL_FAILURE(ShowSearch("N2", "QD"));

    std::vector<std::string> listed;
    int results = -1;
    ScreenUser user;
    user.Dialog(IDD_ZEL_ORBIT, [&](CDialog& d) {
        listed = ListedLines(d);
        // " DEMO" and N2 ticked with a click on the line and the space bar.
        TickAndRun(d, [](int, const QString& text) {
            return text == QStringLiteral(" DEMO") || text == QStringLiteral("N2");
        });
    });
    ASSERT_TRUE(RunOrbitRoad(user, &results));

    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{" DEMO", "DEMO", "N2"})) << "DEMO<TAB> is not listed";
    // The question names the folders as they stand; the run linked the
    // observations of " DEMO" with N2's (DEMO has none).
    ASSERT_EQ(user.AgreedMessages().size(), 1u);
    EXPECT_NE(user.AgreedMessages().front().find("\n   DEMO"), std::string::npos) << user.AgreedMessages().front();
    EXPECT_EQ(results, 2);
    CZelFile demo;
    ASSERT_TRUE(demo.Open(CString((root / "Search" / "DEMO" / "DEMO.qpx").string())));
    EXPECT_EQ(demo.m_Param.m_bOrbit, 0) << "DEMO took no part in the run";
}

// The open project lies in "DEMO<TAB>" (opened from the file menu's road,
// the ID question answered OK): its file's ID reads back as "DEMO", the
// name of another search beside it. The orbit dialog ticks no line for it
// (its folder is not listed) and not DEMO's; a run of DEMO and N2, ticked by
// the user, marks both (DEMO was left out before: its name is the open
// project's ID).
TEST_F(SearchMenuTest, OrbitRoadKnowsTheOpenProjectByItsFolderNotByItsId)
{
    const fs::path root = dir.path();
    for (const auto& [id, obs] : std::vector<std::pair<std::string, std::string>>{
             {"DEMO", kSaveN1Obs}, {"N2", kSaveN2Obs}, {"DEMO\t", kSaveN1Obs}}) {
        ASSERT_NO_FATAL_FAILURE(WriteSearch(id, obs, id != "DEMO\t"));
    }
    const std::string open = (root / "Search" / "DEMO\t" / "DEMO\t.qpx").string();
    TempDir::WriteBytes(open, "[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n[General]\r\nID=DEMO\t\r\n");
    CZelInfo& info = frame->GetZelInfo();
    info.m_ProjectDir = CString(root.string());
    info.m_PersonalCode = CString("QD");
    {
        CScopedMessageBoxAnswer ok(IDOK);
        ASSERT_EQ(frame->OpenSearchProject(open.c_str()), 1);
        ASSERT_EQ(ok.Count(), 1) << "the ID question";
        EXPECT_NE(ok.Last().text.find("Search/DEMO\\t/DEMO\\t.qpx"), std::string::npos) << ok.Last().text;
    }
    ASSERT_EQ(std::string(frame->GetZelFile().m_Param.m_ID), "DEMO");
    frame->ShowWindow(SW_SHOW);

    std::vector<std::string> listed;
    std::vector<std::string> ticked;
    int results = -1;
    ScreenUser user;
    user.Dialog(IDD_ZEL_ORBIT, [&](CDialog& d) {
        auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(IDC_ORBIT_LIST)->GetWidget());
        auto* checks = dynamic_cast<CCheckListBox*>(d.GetDlgItem(IDC_ORBIT_LIST));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(checks, nullptr);
        for (int i = 0; i < list->count(); ++i) {
            listed.push_back(list->item(i)->text().toStdString());
            if (checks->GetCheck(i) == 1) {
                ticked.push_back(list->item(i)->text().toStdString());
            }
        }
        // The user ticks each line not ticked yet.
        TickAndRun(d, [checks](int i, const QString&) { return checks->GetCheck(i) != 1; });
    });
    ASSERT_TRUE(RunOrbitRoad(user, &results));

    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"DEMO", "N2"}));
    EXPECT_EQ(ticked, std::vector<std::string>{}) << "DEMO is not the open project";
    EXPECT_EQ(results, 2);
    for (const char* id : {"DEMO", "N2"}) {
        CZelFile project;
        ASSERT_TRUE(project.Open(CString((root / "Search" / id / (std::string(id) + ".qpx")).string())));
        EXPECT_EQ(project.m_Param.m_bOrbit, 1) << id << " took part";
    }
}

}  // namespace
