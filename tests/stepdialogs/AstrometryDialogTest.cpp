// The astrometry dialog, and the last steps of a search driven through their
// dialogs: on twin projects of the synthetic field, taken to the mask
// pattern by the step classes, the first-search, second-search and
// astrometry dialogs write the same obs.txt as the step classes called the
// way the search wizard's processing chain calls them.
#include "AstroCalendar.h"
#include "CDlgZelAstrometry.h"
#include "CDlgZelFirstSearch.h"
#include "CDlgZelSecondSearch.h"
#include "CQtEventHooks.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CSpinButtonCtrl.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "D01Resource.h"
#include "Kernel.h"
#include "DbtResource.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "StringTable.h"
#include "SearchResource.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

// Whether message id was asked.
bool Asked(const CScopedMessageBoxAnswer& boxes, UINT id)
{
    std::string head = Text(id);
    head = head.substr(0, head.find('%'));
    for (const MessageBoxRequest& r : boxes.Asked()) {
        if (r.text.compare(0, head.size(), head) == 0) {
            return true;
        }
    }
    return false;
}

int Agree(const MessageBoxRequest& r)
{
    return (r.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

void Press(CWnd& dialog, int id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

std::string ItemText(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItemText(id, text);
    return text.str();
}

// A search of the standard field taken to the mask pattern by the step
// classes (with the values of the wizard's first-search page), and a copy
// of it taken on through the first and second search and the report by
// the step classes; made once for all tests.
class ChainProjects {
public:
    ChainProjects()
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        CScopedMessageBoxAnswer boxes(Agree);
        fixtures::SearchFieldOptions options;
        fixtures::MakeSearchFieldKind("standard", 5, &options);
        fixtures::SearchChain chain(fixtures::MakeSearchField(options), dir.file("direct"), "SYN");
        error = Masked(chain);
        if (error.empty()) {
            chain.project.Update(1);
            fs::copy(dir.file("direct"), dir.file("masked"), fs::copy_options::recursive);
            if (!chain.DoFirstSearchStep()) {
                error = "first search";
            }
        }
        if (error.empty()) {
            error = chain.RunSecondSearchAndReport(1, 0.0);
        }
        CRegistry::SetConfigFolder("");
    }

    static std::string Masked(fixtures::SearchChain& chain)
    {
        if (!chain.Ready()) {
            return "project";
        }
        chain.MatchingPage();
        if (!chain.DoMatchingStep()) {
            return "matching";
        }
        if (!chain.PositionAdjustPage() || !chain.DoPositionAdjustStep()) {
            return "position adjust";
        }
        double hint = -1.0;
        if (!chain.SkyLevelPage(&hint) || !chain.DoSkyAdjustStep()) {
            return "sky adjust";
        }
        if (!chain.DoMaskPatternStep()) {
            return "mask pattern";
        }
        chain.FirstSearchPage(hint);
        return std::string();
    }

    std::string Project(const char* stage) const { return dir.file(stage) + "/Search/SYN/SYN.qpx"; }

    TempDir dir;
    std::string error;
};

ChainProjects& Projects()
{
    static ChainProjects* projects = new ChainProjects;
    return *projects;
}

class AstrometryDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Projects().error, "");
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        info.m_ObsCode = "D35";
        info.m_MagBand = 'V';
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    // A copy of a stage's project ("masked" or "direct"), opened.
    void Load(const char* stage)
    {
        fs::copy(Projects().dir.file(stage), dir.file("root"), fs::copy_options::recursive);
        ASSERT_EQ(project.Open((dir.file("root") + "/Search/SYN/SYN.qpx").c_str()), 1);
        ASSERT_EQ(project.ReadResult(), 1);
    }
    std::string Obs() const { return project.GetObsFileName().str(); }

    // Opens the dialog; each step gets it once and returns the button to
    // press; after the steps, Close.
    template <typename Dialog>
    int Run(std::vector<std::function<int(Dialog&)>> steps)
    {
        Dialog dialog(&info, &project, &main);
        std::size_t next = 0;
        CScopedDialogAnswer answer([&](CDialog& d) {
            if (next >= steps.size()) {
                return IDCANCEL;
            }
            return steps[next++](static_cast<Dialog&>(d));
        });
        return dialog.DoModal();
    }

    TempDir dir;
    CQtEventHooks hooks;
    MainWindowDouble main;
    CZelInfo info;
    CZelFile project;
};

TEST_F(AstrometryDialogTest, DialogsFromFirstSearchToAstrometryWriteTheStepsObsTxt)
{
    Load("masked");
    ASSERT_FALSE(fs::exists(Obs()));
    CScopedMessageBoxAnswer boxes(Agree);
    Run<CDlgZelFirstSearch>({[](CDlgZelFirstSearch&) { return IDOK; }});
    ASSERT_TRUE(Asked(boxes, IDS_DBT_FIRST_DONE));
    ASSERT_EQ(project.m_Param.m_bFirstSearch, 1);
    ASSERT_EQ(project.ReadResult(), 1);
    Run<CDlgZelSecondSearch>({[](CDlgZelSecondSearch& d) {
        d.CheckDlgButton(IDC_SS_HIGH_PREC, BST_CHECKED);
        return IDOK;
    }});
    ASSERT_TRUE(Asked(boxes, IDS_DBT_SECOND_DONE));
    ASSERT_EQ(project.ReadResult(), 1);
    ASSERT_GT(project.m_SecondResult.GetSize(), 0);
    const int answered = Run<CDlgZelAstrometry>({[](CDlgZelAstrometry& d) {
        // A high-precision search measures at the first and last image.
        EXPECT_TRUE(d.GetDlgItem(IDC_ASTRO_FIRST_LAST)->IsWindowEnabled());
        d.CheckDlgButton(IDC_ASTRO_FIRST_LAST, BST_CHECKED);
        Press(d, IDC_ASTRO_FIRST_LAST);
        EXPECT_FALSE(d.GetDlgItem(IDC_ASTRO_ARC)->IsWindowEnabled());
        return IDOK;
    }});
    EXPECT_EQ(answered, IDOK);
    EXPECT_TRUE(Asked(boxes, IDS_D01_ASTROMETRY_DONE));
    EXPECT_FALSE(Asked(boxes, IDS_D01_OBS_EXISTS));

    CZelFile direct;
    ASSERT_EQ(direct.Open(Projects().Project("direct").c_str()), 1);
    const std::string expected = TempDir::ReadBytes(direct.GetObsFileName().str());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(TempDir::ReadBytes(Obs()), expected);
    EXPECT_EQ(TempDir::ReadBytes(project.GetResultFileName().str()),
              TempDir::ReadBytes(direct.GetResultFileName().str()));
    CZelFile saved;
    ASSERT_EQ(saved.Open(project.GetOpenFileName()), 1);
    EXPECT_EQ(saved.m_Param.m_bAstrometry, 1);
    EXPECT_EQ(saved.m_Param.m_bMeasureFirstLast, 1);
    EXPECT_EQ(main.Of(UM_PROJECT_CHANGED).back().text, project.GetOpenFileName().str());
}

TEST_F(AstrometryDialogTest, AnsweringNoAppendsWithTheSeparatorLine)
{
    Load("direct");
    const std::string first = TempDir::ReadBytes(Obs());
    ASSERT_FALSE(first.empty());
    const std::size_t lines = fixtures::ReadObsLines(Obs()).size();
    ASSERT_GT(lines, 0u);
    CScopedMessageBoxAnswer no([](const MessageBoxRequest& r) {
        return (r.type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDNO : IDOK;
    });
    EXPECT_EQ(Run<CDlgZelAstrometry>({[](CDlgZelAstrometry&) { return IDOK; }}), IDOK);
    EXPECT_TRUE(Asked(no, IDS_D01_OBS_EXISTS));
    // The same lines again after the separator the step writes.
    EXPECT_EQ(TempDir::ReadBytes(Obs()), first + "----------\n" + first);
    // The orbit side reads the file as the lines of both runs.
    EXPECT_EQ(fixtures::ReadObsLines(Obs()).size(), 2 * lines);

    // Yes writes it anew; Cancel writes nothing and leaves the dialog open.
    CScopedMessageBoxAnswer yes([](const MessageBoxRequest& r) {
        return (r.type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDYES : IDOK;
    });
    EXPECT_EQ(Run<CDlgZelAstrometry>({[](CDlgZelAstrometry&) { return IDOK; }}), IDOK);
    EXPECT_EQ(TempDir::ReadBytes(Obs()), first);
    CScopedMessageBoxAnswer cancel([](const MessageBoxRequest& r) {
        return (r.type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    });
    EXPECT_EQ(Run<CDlgZelAstrometry>({[](CDlgZelAstrometry&) { return IDOK; }}), IDCANCEL);
    EXPECT_TRUE(Asked(cancel, IDS_D01_OBS_EXISTS));
    EXPECT_FALSE(Asked(cancel, IDS_D01_ASTROMETRY_DONE));
    EXPECT_EQ(TempDir::ReadBytes(Obs()), first);
}

// Two images of one time: the report is refused with the one message that
// names them, before it asks whether to replace obs.txt, and obs.txt stays.
TEST_F(AstrometryDialogTest, AListOfTwoImagesAtOneTimeIsRefusedBeforeTheQuestion)
{
    Load("direct");
    const std::string first = TempDir::ReadBytes(Obs());
    ASSERT_FALSE(first.empty());
    ASSERT_GT(project.m_Image.GetSize(), 2);
    project.m_Image[2].m_Jd = project.m_Image[1].m_Jd;
    CScopedMessageBoxAnswer boxes(IDYES);
    EXPECT_EQ(Run<CDlgZelAstrometry>({[](CDlgZelAstrometry&) { return IDOK; }}), IDCANCEL);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(Asked(boxes, IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER));
    EXPECT_NE(boxes.Last().text.find(project.m_Image[1].m_FileName.str()), std::string::npos);
    EXPECT_NE(boxes.Last().text.find(project.m_Image[2].m_FileName.str()), std::string::npos);
    EXPECT_EQ(TempDir::ReadBytes(Obs()), first);
}

TEST_F(AstrometryDialogTest, SpanTextAndIntervalCheck)
{
    Load("direct");
    // Observations from 21:00:00 to 23:30:00 of one night.
    const int n = project.m_Image.GetSize();
    ASSERT_GE(n, 2);
    const double start = CalcJd(2025, 10, 14.875);
    for (int i = 0; i < n; ++i) {
        project.m_Image[i].m_Jd = start + i * (150.0 / 1440.0) / (n - 1);
    }
    project.m_Param.m_SecondSearch.m_bHighPrec = 0;
    project.m_Param.m_bMeasureFirstLast = 1;
    project.m_Param.m_AstrometryArc = 30;
    // Cancel to the overwrite question: the checks passed, nothing runs.
    CScopedMessageBoxAnswer boxes([](const MessageBoxRequest& r) {
        return (r.type & MB_TYPEMASK) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    });
    int marks[2] = {0, 0};
    Run<CDlgZelAstrometry>({[&](CDlgZelAstrometry& d) {
        CString span;
        span.Format(Text(IDS_D01_SEARCH_SPAN).c_str(), 2025, 10, 14.875, 10, 14.875 + 150.0 / 1440.0, 150.0);
        EXPECT_EQ(ItemText(d, IDC_ASTRO_SPAN), span.str());
        EXPECT_NE(ItemText(d, IDC_ASTRO_SPAN).find("150.0分間"), std::string::npos);
        // Not of high precision: the first-and-last check is off and
        // disabled; the interval controls stay enabled.
        EXPECT_EQ(d.m_bMeasureFirstLast, 0);
        EXPECT_FALSE(d.GetDlgItem(IDC_ASTRO_FIRST_LAST)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(IDC_ASTRO_ARC)->IsWindowEnabled());
        EXPECT_EQ(ItemText(d, IDC_ASTRO_ARC), "30");
        d.SetDlgItemText(IDC_ASTRO_ARC, "151");
        return IDOK;
    },
                            [&](CDlgZelAstrometry& d) {
                                marks[0] = boxes.Count();
                                d.SetDlgItemText(IDC_ASTRO_ARC, "150");
                                return IDOK;
                            },
                            [&](CDlgZelAstrometry& d) {
                                marks[1] = boxes.Count();
                                d.SetDlgItemText(IDC_ASTRO_ARC, "0");
                                return IDOK;
                            },
                            [&](CDlgZelAstrometry& d) {
                                // The time offset: -999 .. 999 seconds,
                                // read back whole.
                                d.SetDlgItemText(IDC_ASTRO_ARC, "150");
                                d.SetDlgItemText(IDC_ASTRO_OFFSET, "-999.5");
                                return IDOK;
                            },
                            [&](CDlgZelAstrometry& d) {
                                d.SetDlgItemText(IDC_ASTRO_OFFSET, "-123.4");
                                auto* spin = static_cast<CSpinButtonCtrl*>(d.GetDlgItem(IDC_ASTRO_OFFSET_SPIN));
                                spin->ClickArrow(1);
                                EXPECT_DOUBLE_EQ(d.m_dCorrectSec, -122.4);
                                auto* arc = static_cast<CSpinButtonCtrl*>(d.GetDlgItem(IDC_ASTRO_ARC_SPIN));
                                arc->ClickArrow(-1);
                                EXPECT_EQ(d.m_nAstrometryArc, 140);
                                return IDOK;
                            }});
    ASSERT_EQ(boxes.Count(), 5);
    EXPECT_EQ(boxes.Asked()[0].text, Text(IDS_D01_BAD_ARC));
    EXPECT_EQ(boxes.Asked()[1].text.rfind(Text(IDS_D01_OBS_EXISTS).substr(0, 10), 0), 0u);
    EXPECT_EQ(boxes.Asked()[2].text, Text(IDS_D01_BAD_ARC));
    CString offset;
    offset.Format(Text(IDS_D01_BAD_OFFSET).c_str(), -999.0, 999.0);
    EXPECT_EQ(boxes.Asked()[3].text, offset.str());
    EXPECT_EQ(boxes.Asked()[4].text.rfind(Text(IDS_D01_OBS_EXISTS).substr(0, 10), 0), 0u);
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[1], 2);
    // Cancel stored nothing.
    CZelFile saved;
    ASSERT_EQ(saved.Open(project.GetOpenFileName()), 1);
    EXPECT_NE(saved.m_Param.m_AstrometryArc, 140);
}

TEST_F(AstrometryDialogTest, WithoutObjectsNothingRuns)
{
    Load("direct");
    project.m_SecondResult.RemoveAll();
    const std::string before = TempDir::ReadBytes(Obs());
    CScopedMessageBoxAnswer boxes(IDOK);
    EXPECT_EQ(Run<CDlgZelAstrometry>({[](CDlgZelAstrometry&) { return IDOK; }}), IDCANCEL);
    EXPECT_TRUE(Asked(boxes, IDS_D01_NO_OBJECTS));
    EXPECT_EQ(TempDir::ReadBytes(Obs()), before);
}

// With QPXDBT_SCREENSHOT naming a folder, saves pictures of the first-search
// dialog with its candidates (firstsearch.png), the second-search dialog
// with its image pane and the first object selected (secondsearch.png),
// the same while it blinks composites (secondsearch-blink.png) and the
// astrometry dialog (astrometry.png). Run it on Xvfb (docs/screenshots.md).
TEST_F(AstrometryDialogTest, ScreenshotsWhenAsked)
{
    const char* folder = std::getenv("QPXDBT_SCREENSHOT");
    if (!folder || !*folder) {
        GTEST_SKIP() << "QPXDBT_SCREENSHOT not set";
    }
    const std::string stem = std::string(folder) + "/";
    auto save = [&](CWnd& d, const char* name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.GetWidget()->grab().save((stem + name).c_str())) << name;
    };
    Load("direct");
    CRegistry::Write("Dialog\\SecondSearch", "DlgExtend", 1, DATATYPE_FLAG);
    CScopedMessageBoxAnswer boxes(Agree);
    Run<CDlgZelFirstSearch>({[&](CDlgZelFirstSearch& d) {
        static_cast<CListBox*>(d.GetDlgItem(IDC_FS_LIST))->SetSel(0, TRUE);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_FS_LIST), LBN_SELCHANGE), 0);
        save(d, "firstsearch.png");
        return IDCANCEL;
    }});
    Run<CDlgZelSecondSearch>({[&](CDlgZelSecondSearch& d) {
        d.GetList().SetSel(0, TRUE);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDC_SS_LIST), LBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(d.GetList().GetSafeHwnd()));
        save(d, "secondsearch.png");
        d.SetDlgItemText(IDC_SS_COUNT, "3");
        d.CheckDlgButton(IDC_SS_COMPOSITE, BST_CHECKED);
        Press(d, IDC_SS_BLINK);
        save(d, "secondsearch-blink.png");
        Press(d, IDC_SS_BLINK);
        return IDCANCEL;
    }});
    Run<CDlgZelAstrometry>({[&](CDlgZelAstrometry& d) {
        save(d, "astrometry.png");
        return IDCANCEL;
    }});
}

}  // namespace
