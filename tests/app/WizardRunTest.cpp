// The search wizard of the main program, headless, on the synthetic search
// field: the dialog answer handler presses the pages' buttons, the
// reference point and the sky rectangle are preset in the project. A step
// that finds nothing stops the run and keeps the steps before; Back and
// Cancel walk the pages as the state machine says and leave the project as
// it was; a run over a series without a time span, a field without a
// typical motion and an existing observation file are handled before
// anything is lost. (The whole run as a user takes it, through the pages'
// own loops with the sky rectangle dragged, is tests/app/DemoRoadTest.cpp.)
#include "CDlgWizard.h"
#include "CDlgWizardDoProcess.h"
#include "CDlgWizardPages.h"
#include "CMainFrame.h"
#include "COmbImage.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CVrkappApp.h"
#include "CZelFile.h"
#include "MainMessages.h"
#include "FileioMsgBox.h"
#include "ImmutableFile.h"
#include "MenuChoice.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "Resource.h"
#include "WizardResource.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "SearchResource.h"
#include "StringTable.h"
#include "TempDir.h"
#include "WizResource.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class WizardRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder((dir_.path() / "config").string().c_str());
        app_ = std::make_unique<CVrkappApp>();
        app_->AddImageTemplate();
        frame_ = new CMainFrame;
        ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
        app_->SetMainWnd(frame_);
        frame_->ShowWindow(SW_SHOW);

        fixtures::SearchFieldOptions options;
        ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 1, &options));
        field_ = fixtures::MakeSearchField(options);
    }
    void TearDown() override
    {
        app_->CloseAllDocuments(TRUE);
        if (frame_ && CWnd::FromHandle(frame_->GetSafeHwnd())) {
            frame_->DestroyWindow();
        }
        app_.reset();
        CRegistry::SetConfigFolder("");
    }

    // The field's project under root, open in the main window.
    std::unique_ptr<fixtures::SearchChain> OpenProject(const std::string& root)
    {
        auto chain = std::make_unique<fixtures::SearchChain>(field_, root, "SYN");
        EXPECT_TRUE(chain->Ready());
        EXPECT_EQ(frame_->OpenSearchProject(chain->ProjectPath().c_str()), 1);
        CZelInfo& info = frame_->GetZelInfo();
        info.m_GscPath = (fs::path(root) / "gsc").string().c_str();
        info.m_ObsCode = "D35";
        info.m_MagBand = 'V';
        return chain;
    }

    // Marks the steps up to last done in the open project (memory only).
    void MarkDone(int last)
    {
        CZelParam& p = frame_->GetZelFile().m_Param;
        int* flags[] = {&p.m_bMatching,    &p.m_bPositionAdjust, &p.m_bSkyAdjust,  &p.m_bMaskPattern,
                        &p.m_bFirstSearch, &p.m_bSecondSearch,   &p.m_bAstrometry};
        for (int i = 0; i <= last; ++i) {
            *flags[i] = 1;
        }
    }

    // Presets of a fresh project: the user's guess of the field, a bright
    // star of the first image as reference point, and the sky rectangle
    // proposed for it. The reference point.
    CfPoint Preset(fixtures::SearchChain& chain)
    {
        CZelFile& project = frame_->GetZelFile();
        chain.MatchingPage();
        const CZelParam& guess = chain.project.m_Param;
        project.m_Param.m_CenterRA = guess.m_CenterRA;
        project.m_Param.m_CenterDecl = guess.m_CenterDecl;
        project.m_Param.m_AngleX = guess.m_AngleX;
        project.m_Param.m_AngleY = guess.m_AngleY;
        project.m_Param.m_MatchingLimitingMag = guess.m_MatchingLimitingMag;
        double bestMag = 99.0;
        CfPoint star;
        for (const fixtures::SkyStar& s : field_.stars) {
            double x = 0.0, y = 0.0;
            field_.SkyToIndex(0, s.ra, s.dec, &x, &y);
            if (s.mag < bestMag && x > 40 && y > 40 && x < field_.options.width - 40 &&
                y < field_.options.height - 40) {
                bestMag = s.mag;
                star = CfPoint(std::round(x), std::round(y));
            }
        }
        project.m_Param.m_StdPt = star;
        double unused = 0.0;
        EXPECT_EQ(chain.SkyLevelPage(&unused), 1);
        project.m_Param.m_SkyRect = chain.project.m_Param.m_SkyRect;
        return star;
    }

    TempDir dir_;
    std::unique_ptr<CVrkappApp> app_;
    CMainFrame* frame_ = nullptr;
    fixtures::SearchField field_;
};

// What the processing page showed when the run ended.
struct ProcessEnd {
    std::vector<std::string> marks;
    std::string completed;
    std::string aborted;
    std::string reason;
    std::string button;
    std::string title;
    bool asked = false;
};

void ReadProcessPage(CDialog& d, ProcessEnd* end)
{
    auto& page = dynamic_cast<CDlgWizardDoProcess&>(d);
    end->asked = true;
    end->marks.clear();
    for (int i = 0; i < 7; ++i) {
        end->marks.push_back(page.GetMark(i).str());
    }
    CString text;
    if (page.GetDlgItem(IDC_WIZ_DO_COMPLETED)->IsWindowVisible()) {
        page.GetDlgItemText(IDC_WIZ_DO_COMPLETED, text);
        end->completed = text.str();
    }
    if (page.GetDlgItem(IDC_WIZ_DO_ABORTED)->IsWindowVisible()) {
        page.GetDlgItemText(IDC_WIZ_DO_ABORTED, text);
        end->aborted = text.str();
        page.GetDlgItemText(IDC_WIZ_DO_REASON, text);
        end->reason = text.str();
    }
    page.GetDlgItemText(IDOK, text);
    end->button = text.str();
    page.GetDlgItemText(IDC_WIZ_TITLE, text);
    end->title = text.str();
}

TEST_F(WizardRunTest, StepThatFindsNothingStopsTheRunAndKeepsTheStepsBefore)
{
    auto chain = OpenProject((dir_.path() / "root").string());
    Preset(*chain);
    ProcessEnd end;
    CScopedDialogAnswer press([&](CDialog& d) {
        if (d.GetTemplateId() == IDD_WIZARD_FIRSTSEARCH) {
            d.CheckRadioButton(IDC_WIZ_FS_MOTION, IDC_WIZ_FS_EKBO, IDC_WIZ_FS_MOTION);
            d.SetDlgItemText(IDC_WIZ_FS_RA_MIN, "-30");
            d.SetDlgItemText(IDC_WIZ_FS_RA_MAX, "30");
            d.SetDlgItemText(IDC_WIZ_FS_DC_MIN, "-30");
            d.SetDlgItemText(IDC_WIZ_FS_DC_MAX, "30");
            d.SetDlgItemText(IDC_WIZ_FS_THRESHOLD, "1000");  // above every body
        }
        if (d.GetTemplateId() == IDD_WIZARD_DOPROCESS) {
            ReadProcessPage(d, &end);
        }
        return IDOK;
    });
    CScopedMessageBoxAnswer yes(IDYES);  // the high threshold: go on
    frame_->OnSearchWizard();
    EXPECT_EQ(end.aborted, "処理を中断しました。");
    EXPECT_EQ(end.title, "処理中断");
    EXPECT_EQ(end.reason, "1次探索で移動天体が見つかりませんでした。");
    EXPECT_EQ(end.marks, (std::vector<std::string>{"済", "済", "済", "済", "", "", ""}));
    // The steps before are saved in the project file; the first search is
    // not marked done, its (empty) result file is written.
    CZelFile saved;
    ASSERT_EQ(saved.Open(chain->ProjectPath().c_str()), 1);
    EXPECT_EQ(saved.m_Param.m_bMatching, 1);
    EXPECT_EQ(saved.m_Param.m_bPositionAdjust, 1);
    EXPECT_EQ(saved.m_Param.m_bSkyAdjust, 1);
    EXPECT_EQ(saved.m_Param.m_bMaskPattern, 1);
    EXPECT_EQ(saved.m_Param.m_bFirstSearch, 0);
    EXPECT_EQ(saved.m_Param.m_FirstSearch.m_Threshold, 1000);
    EXPECT_TRUE(fs::exists(chain->ProjectFile("matching_info.txt")));
    EXPECT_TRUE(fs::exists(chain->ProjectFile("result.txt")));
    EXPECT_FALSE(fs::exists(chain->ProjectFile("obs.txt")));
    EXPECT_EQ(frame_->LastCompletedStep(), 3);
}

// The project file that cannot be saved (as `chattr +i` makes it): the
// chain stops at the first step whose save fails, with that step's reason,
// and marks it (and no later step) done nowhere: not on the page, not in
// the file, not in the program. The failed save is told once, naming the
// project file and why.
TEST_F(WizardRunTest, AProjectFileThatCannotBeSavedStopsTheChainAndNoStepIsDone)
{
    auto chain = OpenProject((dir_.path() / "root").string());
    Preset(*chain);
    const std::string file = chain->ProjectPath();
    const std::string before = ReadAll(file);
    ImmutableFile frozen(file);
    if (!frozen.Set()) {
        GTEST_SKIP() << frozen.Why();
    }
    ProcessEnd end;
    CScopedDialogAnswer press([&](CDialog& d) {
        if (d.GetTemplateId() == IDD_WIZARD_DOPROCESS) {
            ReadProcessPage(d, &end);
        }
        return IDOK;
    });
    std::vector<std::string> boxes;
    CScopedMessageBoxAnswer answer([&](const MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDYES;
    });
    frame_->OnSearchWizard();
    frozen.Undo();
    ASSERT_TRUE(end.asked);
    EXPECT_EQ(end.aborted, "処理を中断しました。");
    EXPECT_EQ(end.reason, FindString(IDS_CHAIN_MATCHING_FAILED));
    EXPECT_EQ(end.marks, std::vector<std::string>(7, ""));
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find(file), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(FileioSystemErrorText(EPERM)), std::string::npos) << boxes[0];
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bMatching, 0);
    EXPECT_EQ(ReadAll(file), before);
}

TEST_F(WizardRunTest, BackAndCancelWalkThePagesAndLeaveTheProjectAsItWas)
{
    auto chain = OpenProject((dir_.path() / "root").string());
    MarkDone(3);
    const std::string before = ReadAll(chain->ProjectPath());
    const CZelParam saved = frame_->GetZelFile().m_Param;
    std::vector<UINT> pages;
    std::vector<int> answers = {IDOK,          // intro
                                IDOK,          // selection: only box 5 (the first search)
                                IDC_WIZ_BACK,  // first search, the first step: back to the selection
                                IDOK,          // selection
                                IDC_WIZ_BACK,  // first search: back again
                                IDOK,          // selection
                                IDOK,          // first search, the last step: the ready page
                                IDC_WIZ_BACK,  // ready: back to the last step's page
                                IDCANCEL};     // first search: Cancel, confirmed
    std::size_t index = 0;
    CScopedDialogAnswer press([&](CDialog& d) {
        pages.push_back(d.GetTemplateId());
        if (d.GetTemplateId() == IDD_WIZARD_SELPROC) {
            for (int i = 0; i < 7; ++i) {
                d.CheckDlgButton(IDC_WIZ_SEL_CHECK0 + i, i == 4 ? 1 : 0);
            }
        }
        return index < answers.size() ? answers[index++] : IDCANCEL;
    });
    CScopedMessageBoxAnswer yes(IDYES);
    frame_->OnSearchWizard();
    const std::vector<UINT> expected = {IDD_WIZARD_INTRO,       IDD_WIZARD_SELPROC, IDD_WIZARD_FIRSTSEARCH,
                                        IDD_WIZARD_SELPROC,     IDD_WIZARD_FIRSTSEARCH, IDD_WIZARD_SELPROC,
                                        IDD_WIZARD_FIRSTSEARCH, IDD_WIZARD_READY,   IDD_WIZARD_FIRSTSEARCH};
    EXPECT_EQ(pages, expected);
    ASSERT_EQ(yes.Count(), 1);
    EXPECT_EQ(yes.Last().text, "探索ウィザードを中止しますか？");
    // Nothing of the pages reached the project or its file.
    EXPECT_EQ(ReadAll(chain->ProjectPath()), before);
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_FirstSearch.m_Threshold, saved.m_FirstSearch.m_Threshold);
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_FirstSearch.m_bReadPartImage, saved.m_FirstSearch.m_bReadPartImage);
    EXPECT_TRUE(frame_->IsWindowEnabled());
    EXPECT_FALSE(frame_->IsWizardRunning());
}

// Runs the wizard over the first search alone (steps before marked done),
// every page answered Next, and returns what the processing page showed.
ProcessEnd RunFirstSearchAlone(CMainFrame* frame, std::vector<std::string>* boxes)
{
    ProcessEnd end;
    CScopedDialogAnswer press([&](CDialog& d) {
        if (d.GetTemplateId() == IDD_WIZARD_SELPROC) {
            for (int i = 0; i < 7; ++i) {
                d.CheckDlgButton(IDC_WIZ_SEL_CHECK0 + i, i == 4 ? 1 : 0);
            }
        }
        if (d.GetTemplateId() == IDD_WIZARD_DOPROCESS) {
            ReadProcessPage(d, &end);
        }
        return IDOK;
    });
    CScopedMessageBoxAnswer answer([&](const MessageBoxRequest& r) {
        boxes->push_back(r.text);
        return IDYES;
    });
    frame->OnSearchWizard();
    return end;
}

TEST_F(WizardRunTest, SeriesWithoutTimeSpanIsRefusedBeforeAnyStep)
{
    auto chain = OpenProject((dir_.path() / "root").string());
    MarkDone(3);
    CZelParam& p = frame_->GetZelFile().m_Param;
    p.m_ObsEndJd = p.m_ObsStartJd;
    std::vector<std::string> boxes;
    const ProcessEnd end = RunFirstSearchAlone(frame_, &boxes);
    EXPECT_EQ(end.aborted, "処理を中断しました。");
    EXPECT_EQ(end.reason, "画像の観測時間が0のため、探索できません。画像の観測時刻を確かめてください。");
    EXPECT_EQ(end.button, "閉じる(&X)");
    EXPECT_EQ(end.marks, std::vector<std::string>(7, ""));
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bFirstSearch, 0);
    EXPECT_FALSE(fs::exists(chain->ProjectFile("result.txt")));
}

TEST_F(WizardRunTest, FieldWithoutTypicalMotionStopsTheFirstSearch)
{
    auto chain = OpenProject((dir_.path() / "root").string());
    MarkDone(3);
    CZelParam& p = frame_->GetZelFile().m_Param;
    p.m_CenterDecl = 89.5;  // half a degree from the pole
    p.m_FirstSearch.m_SearchTargetType = 1;
    std::vector<std::string> boxes;
    const ProcessEnd end = RunFirstSearchAlone(frame_, &boxes);
    EXPECT_EQ(end.reason,
              "この視野では天体の典型的な移動量を計算できません。1次探索設定でﾓｰｼｮﾝの範囲を指定してください。");
    EXPECT_EQ(end.marks[4], "");
    EXPECT_EQ(frame_->GetZelFile().m_Param.m_bFirstSearch, 0);
    EXPECT_FALSE(fs::exists(chain->ProjectFile("result.txt")));  // no search over a range of zero
}

TEST_F(WizardRunTest, ExistingObservationFileIsReplacedOnlyWhenTheUserSaysSo)
{
    auto chain = OpenProject((dir_.path() / "root").string());
    MarkDone(5);
    const std::string obs = chain->ProjectFile("obs.txt");
    {
        std::ofstream out(obs, std::ios::binary);
        out << "earlier lines\r\n";
    }
    ProcessEnd end;
    std::vector<UINT> pages;
    CScopedDialogAnswer press([&](CDialog& d) {
        pages.push_back(d.GetTemplateId());
        if (d.GetTemplateId() == IDD_WIZARD_SELPROC) {
            for (int i = 0; i < 7; ++i) {
                d.CheckDlgButton(IDC_WIZ_SEL_CHECK0 + i, i == 6 ? 1 : 0);
            }
        }
        if (d.GetTemplateId() == IDD_WIZARD_DOPROCESS) {
            ReadProcessPage(d, &end);
        }
        return IDOK;
    });
    // Cancel keeps the astrometry page; No appends.
    std::vector<int> replies = {IDCANCEL, IDNO};
    std::vector<std::string> texts;
    CScopedMessageBoxAnswer answer([&](const MessageBoxRequest& r) {
        texts.push_back(r.text);
        const int a = replies[std::min(texts.size() - 1, replies.size() - 1)];
        return a;
    });
    frame_->OnSearchWizard();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "観測値ファイル " + obs + " が存在します。上書きしますか？");
    EXPECT_EQ(std::count(pages.begin(), pages.end(), IDD_WIZARD_ASTROMETRY), 2);
    // No second-search result: the step stops, the file stays as it was.
    EXPECT_EQ(end.reason, "2次探索の結果が存在しないため、精測処理を中断しました。");
    EXPECT_EQ(ReadAll(obs), "earlier lines\r\n");
}

TEST_F(WizardRunTest, MainWindowDoesNotCloseUnderTheWizard)
{
    auto chain = OpenProject((dir_.path() / "root").string());
    bool refused = false;
    CScopedDialogAnswer press([&](CDialog&) {
        frame_->SendMessage(WM_CLOSE);
        refused = CWnd::FromHandle(frame_->GetSafeHwnd()) == frame_;
        return IDCANCEL;
    });
    CScopedMessageBoxAnswer yes(IDYES);
    frame_->OnSearchWizard();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(frame_->IsWizardRunning());
    // The window said why it stays, before the question whether to end the
    // wizard.
    ASSERT_GE(yes.Count(), 1);
    EXPECT_EQ(yes.Asked().front().text, "探索の処理中は終了できません。処理が終わるか中止してから終了してください。");
}

// A list out of time order is refused as the wizard is chosen, before its
// first page: one message, the project's files as they were.
TEST_F(WizardRunTest, ListOutOfTimeOrderIsRefusedBeforeTheFirstPage)
{
    const std::string root = (dir_.path() / "root").string();
    auto chain = OpenProject(root);
    CZelFile& project = frame_->GetZelFile();
    std::vector<CZelImageItem> kept;
    for (int k = 0; k < project.m_Image.GetSize(); ++k) {
        kept.push_back(project.m_Image[k]);
    }
    ASSERT_GE(kept.size(), 2u);
    project.m_Image.RemoveAll();
    for (int k = static_cast<int>(kept.size()) - 1; k >= 0; --k) {
        project.m_Image.Add(kept[k]);
    }
    project.m_Param.m_bDarkFlat = 1;
    ASSERT_EQ(project.Update(1), 1);
    auto tree = [&root] {
        // Each file and folder with a digest of its bytes.
        std::vector<std::pair<std::string, std::size_t>> out;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            out.emplace_back(e.path().string(),
                             std::hash<std::string>{}(e.is_regular_file() ? ReadAll(e.path().string()) : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto before = tree();
    std::vector<UINT> pages;
    CScopedDialogAnswer press([&](CDialog& d) {
        pages.push_back(d.GetTemplateId());
        return IDOK;
    });
    CScopedMessageBoxAnswer boxes(IDOK);
    EXPECT_TRUE(ChooseMenuItem(frame_, ID_SEARCH_WIZARD));
    EXPECT_TRUE(pages.empty());
    ASSERT_EQ(boxes.Count(), 1);
    // The message names the first two images out of order, in list order,
    // and tells how to rebuild the list.
    const std::string text = boxes.Last().text;
    const std::string head = FindString(IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER);
    EXPECT_EQ(text.rfind(head.substr(0, head.find('%')), 0), 0u) << text;
    const std::size_t first = text.find("\n" + project.m_Image[0].m_FileName.str() + "  (");
    const std::size_t second = text.find("\n" + project.m_Image[1].m_FileName.str() + "  (");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
    EXPECT_NE(text.find("ダーク／フラット補正をやり直してください。"), std::string::npos) << text;
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(project.m_Param.m_bMatching, 0);
    EXPECT_TRUE(frame_->IsWindowEnabled());
    EXPECT_FALSE(frame_->IsWizardRunning());
}

TEST_F(WizardRunTest, MenuCommandNeedsAnOpenProjectWithItsFramesCalibrated)
{
    EXPECT_FALSE(IsMenuItemEnabled(frame_, ID_SEARCH_WIZARD));  // no project
    auto chain = OpenProject((dir_.path() / "root").string());
    frame_->GetZelFile().m_Param.m_bDarkFlat = 0;
    EXPECT_FALSE(IsMenuItemEnabled(frame_, ID_SEARCH_WIZARD));
    frame_->GetZelFile().m_Param.m_bDarkFlat = 1;
    std::vector<UINT> pages;
    CScopedDialogAnswer press([&](CDialog& d) {
        pages.push_back(d.GetTemplateId());
        return IDCANCEL;
    });
    CScopedMessageBoxAnswer yes(IDYES);
    EXPECT_TRUE(ChooseMenuItem(frame_, ID_SEARCH_WIZARD));
    EXPECT_EQ(pages, std::vector<UINT>{IDD_WIZARD_INTRO});
}

}  // namespace
