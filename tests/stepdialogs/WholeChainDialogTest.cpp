// The whole search driven through its dialogs: on twin projects of the
// synthetic field, the matching, position-adjust, sky-level, mask-pattern,
// first-search, second-search and astrometry dialogs, answered as a user
// answers them, write the same obs.txt and result.txt as the step classes
// called directly with the values the dialogs used.
#include "AngleMath.h"
#include "CComboBox.h"
#include "CDlgZelAstrometry.h"
#include "CDlgZelFirstSearch.h"
#include "CDlgZelMaskPattern.h"
#include "CDlgZelMatching.h"
#include "CDlgZelPositionadjust.h"
#include "CDlgZelSecondSearch.h"
#include "CDlgZelSkyadjust.h"
#include "CMatching.h"
#include "COmbImage.h"
#include "CQtEventHooks.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "D01Resource.h"
#include "DbtResource.h"
#include "FileioMsgBox.h"
#include "ImmutableFile.h"
#include "Kernel.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "StringTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Whether text begins as the message id's text does (up to its first
// field).
bool Begins(const std::string& text, UINT id)
{
    const char* message = FindString(id);
    const std::string head = message ? std::string(message).substr(0, std::string(message).find('%')) : "?";
    return text.compare(0, head.size(), head) == 0;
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

class WholeChainDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        fixtures::SearchFieldOptions options;
        fixtures::MakeSearchFieldKind("standard", 5, &options);
        const fixtures::SearchField field = fixtures::MakeSearchField(options);
        viaDialog = std::make_unique<fixtures::SearchChain>(field, dir.file("dialog"), "SYN");
        direct = std::make_unique<fixtures::SearchChain>(field, dir.file("direct"), "SYN");
        ASSERT_TRUE(viaDialog->Ready() && direct->Ready());
        info.m_GscPath = dir.file("dialog/gsc").c_str();
        info.m_ObsCode = "D35";
        info.m_MagBand = 'V';
    }
    void TearDown() override
    {
        CMatching::Destroy();
        CRegistry::SetConfigFolder("");
    }

    // Opens a modal dialog on the dialog-side project; each step gets it
    // once and returns the button to press; after the steps, Close.
    template <typename Dialog>
    int Run(std::vector<std::function<int(Dialog&)>> steps)
    {
        Dialog dialog(&info, &viaDialog->project, &main);
        std::size_t next = 0;
        CScopedDialogAnswer answer([&](CDialog& d) {
            if (next >= steps.size()) {
                return IDCANCEL;
            }
            return steps[next++](static_cast<Dialog&>(d));
        });
        return dialog.DoModal();
    }

    // The position-adjust dialog, as a user runs it: the automatic
    // reference star in a 15-pixel box, then OK; afterRun once it has run,
    // while the dialog is still open.
    void AdjustPosition(const std::function<void()>& afterRun = [] {})
    {
        std::unique_ptr<COmbImage> image = viaDialog->OpenProjectImage(0);
        ASSERT_TRUE(image);
        CDlgZelPositionadjust dialog(&main);
        dialog.Set(nullptr, image.get(), nullptr);
        ASSERT_EQ(dialog.Create(&info, &viaDialog->project, &main), 1);
        dialog.SetDlgItemText(IDC_PA_PIXEL, "15");
        Press(dialog, IDC_PA_AUTO);
        Press(dialog, IDOK);
        afterRun();
        dialog.DestroyWindow();
    }
    // The sky-level dialog: the automatic rectangle, which the main window
    // makes the image's selection, then OK; afterRun as above.
    void AdjustSky(const std::function<void()>& afterRun = [] {})
    {
        std::unique_ptr<COmbImage> image = viaDialog->OpenProjectImage(0);
        ASSERT_TRUE(image);
        COmbImage* shown = image.get();
        main.handler = [shown](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            if (message == UM_SET_SKY_RECT) {
                CRect rect(*reinterpret_cast<const RECT*>(lParam));
                shown->SetSelection(&rect);
            }
            return 0;
        };
        CDlgZelSkyadjust dialog(&main);
        dialog.Set(nullptr, image.get(), nullptr);
        ASSERT_EQ(dialog.Create(&info, &viaDialog->project, &main), 1);
        Press(dialog, IDC_SKY_AUTO);
        Press(dialog, IDOK);
        afterRun();
        dialog.DestroyWindow();
        main.handler = nullptr;
        viaDialog->project.RemoveAllImage();
    }

    TempDir dir;
    CQtEventHooks hooks;
    MainWindowDouble main;
    CZelInfo info;
    std::unique_ptr<fixtures::SearchChain> viaDialog;
    std::unique_ptr<fixtures::SearchChain> direct;
};

TEST_F(WholeChainDialogTest, DialogsFromMatchingToAstrometryWriteTheStepsObsTxt)
{
    CScopedMessageBoxAnswer boxes(Agree);
    CZelFile& dlg = viaDialog->project;
    CZelFile& ref = direct->project;

    // Matching: the wizard's guess shown by the dialog, the field typed in
    // degrees; the direct step gets the guess as the dialog read it.
    viaDialog->MatchingPage();
    direct->MatchingPage();
    char w[32];
    char h[32];
    std::snprintf(w, sizeof w, "%.5f", dlg.m_Param.m_AngleX);
    std::snprintf(h, sizeof h, "%.5f", dlg.m_Param.m_AngleY);
    Run<CDlgZelMatching>({[&](CDlgZelMatching& d) {
        static_cast<CComboBox*>(d.GetDlgItem(IDC_MATCHING_UNIT))->SetCurSel(0);
        d.SetDlgItemText(IDC_MATCHING_WIDTH, w);
        d.SetDlgItemText(IDC_MATCHING_HEIGHT, h);
        const int sign = d.IsDlgButtonChecked(IDC_MATCHING_DEC_MINUS) == BST_CHECKED ? -1 : 1;
        CZelParam& z = ref.m_Param;
        z.m_CenterRA = HourTo10(std::atoi(ItemText(d, IDC_MATCHING_RA_H).c_str()),
                                std::atoi(ItemText(d, IDC_MATCHING_RA_M).c_str()),
                                std::atof(ItemText(d, IDC_MATCHING_RA_S).c_str())) *
                       15.0;
        z.m_CenterDecl = DegTo10(sign, std::atoi(ItemText(d, IDC_MATCHING_DEC_D).c_str()),
                                 std::atoi(ItemText(d, IDC_MATCHING_DEC_M).c_str()),
                                 std::atof(ItemText(d, IDC_MATCHING_DEC_S).c_str()));
        z.m_AngleX = std::atof(w);
        z.m_AngleY = std::atof(h);
        z.m_MatchingLimitingMag = std::atof(ItemText(d, IDC_MATCHING_LIMIT_MAG).c_str());
        z.m_MaxResidual = std::atof(ItemText(d, IDC_MATCHING_MAX_RESIDUAL).c_str());
        z.m_StarCountToRemove = std::atoi(ItemText(d, IDC_MATCHING_STAR_COUNT).c_str());
        z.m_StarCountToRejectInAstrometry = 2 * z.m_StarCountToRemove;
        return IDOK;
    }});
    ASSERT_EQ(dlg.m_Param.m_bMatching, 1);
    ASSERT_EQ(direct->DoMatchingStep(), 1);
    EXPECT_EQ(dlg.m_Param.m_CenterRA, ref.m_Param.m_CenterRA);
    EXPECT_EQ(TempDir::ReadBytes(dlg.GetMatchingResFileName().str()),
              TempDir::ReadBytes(ref.GetMatchingResFileName().str()));

    // Position adjust: the automatic reference star in a 15-pixel box.
    ASSERT_NO_FATAL_FAILURE(AdjustPosition());
    ASSERT_EQ(dlg.m_Param.m_bPositionAdjust, 1);
    ASSERT_TRUE(direct->PositionAdjustPage() && direct->DoPositionAdjustStep());
    EXPECT_EQ(ref.m_Param.m_StdPt.fx, dlg.m_Param.m_StdPt.fx);

    // Sky level: the automatic rectangle.
    ASSERT_NO_FATAL_FAILURE(AdjustSky());
    ASSERT_EQ(dlg.m_Param.m_bSkyAdjust, 1);
    double hint = -1.0;
    ASSERT_TRUE(direct->SkyLevelPage(&hint) && direct->DoSkyAdjustStep());
    EXPECT_EQ(CRect(ref.m_Param.m_SkyRect), CRect(dlg.m_Param.m_SkyRect));
    for (int i = 0; i < ref.m_Image.GetSize(); ++i) {
        EXPECT_EQ(TempDir::ReadBytes(ZelJoinPath(dlg.GetImagePathName(), dlg.m_Image[i].m_FileName).str()),
                  TempDir::ReadBytes(ZelJoinPath(ref.GetImagePathName(), ref.m_Image[i].m_FileName).str()))
            << i;
    }

    // Mask pattern with the value the dialog proposes.
    EXPECT_EQ(Run<CDlgZelMaskPattern>({[](CDlgZelMaskPattern&) { return IDOK; }}), IDOK);
    ASSERT_EQ(dlg.m_Param.m_bMaskPattern, 1);
    ASSERT_EQ(direct->DoMaskPatternStep(), 1);
    EXPECT_EQ(ref.m_Param.m_MaskValue, dlg.m_Param.m_MaskValue);
    const std::string mask = TempDir::ReadBytes(ref.GetTempPathName().str() + "/mask.fts");
    EXPECT_FALSE(mask.empty());
    EXPECT_EQ(TempDir::ReadBytes(dlg.GetTempPathName().str() + "/mask.fts"), mask);

    // First search: the wizard's values shown, the dialog's run; the direct
    // step with the values the dialog stored.
    viaDialog->FirstSearchPage(-1.0);
    Run<CDlgZelFirstSearch>({[](CDlgZelFirstSearch&) { return IDOK; }});
    ASSERT_EQ(dlg.m_Param.m_bFirstSearch, 1);
    ref.m_Param.m_FirstSearch = dlg.m_Param.m_FirstSearch;
    ASSERT_EQ(direct->DoFirstSearchStep(), 1);
    ASSERT_EQ(dlg.ReadResult(), 1);

    // Second search, high precision.
    Run<CDlgZelSecondSearch>({[](CDlgZelSecondSearch& d) {
        d.CheckDlgButton(IDC_SS_HIGH_PREC, BST_CHECKED);
        return IDOK;
    }});
    ASSERT_EQ(dlg.ReadResult(), 1);
    ASSERT_GT(dlg.m_SecondResult.GetSize(), 0);
    ref.m_Param.m_SecondSearch = dlg.m_Param.m_SecondSearch;
    ASSERT_EQ(direct->DoSecondSearchStep(), 1);

    // Astrometry at the first and last image.
    EXPECT_EQ(Run<CDlgZelAstrometry>({[](CDlgZelAstrometry& d) {
                  d.CheckDlgButton(IDC_ASTRO_FIRST_LAST, BST_CHECKED);
                  Press(d, IDC_ASTRO_FIRST_LAST);
                  return IDOK;
              }}),
              IDOK);
    ASSERT_EQ(dlg.m_Param.m_bAstrometry, 1);
    ref.m_Param.m_CorrectSec = dlg.m_Param.m_CorrectSec;
    ref.m_Param.m_bMeasureFirstLast = dlg.m_Param.m_bMeasureFirstLast;
    ref.m_Param.m_AstrometryArc = dlg.m_Param.m_AstrometryArc;
    ASSERT_EQ(direct->DoAstrometryStep(), 1);

    const std::string expected = TempDir::ReadBytes(ref.GetObsFileName().str());
    ASSERT_FALSE(expected.empty());
    EXPECT_GT(fixtures::ReadObsLines(ref.GetObsFileName().str()).size(), 0u);
    EXPECT_EQ(TempDir::ReadBytes(dlg.GetObsFileName().str()), expected);
    EXPECT_EQ(TempDir::ReadBytes(dlg.GetResultFileName().str()),
              TempDir::ReadBytes(ref.GetResultFileName().str()));
}

// Every step dialog with the project file that cannot be saved (as
// `chattr +i` makes it): the step may run, but it does not say it is done;
// the failed save is told once, naming the project file and why; the step
// is not marked done, in the file or in the program. With the file
// writable again the same dialog runs the step to its end, and the chain
// goes on to the next step.
TEST_F(WholeChainDialogTest, NoStepDialogSaysDoneWhenTheProjectFileCannotBeSaved)
{
    CZelFile& dlg = viaDialog->project;
    const std::string projectFile = dlg.GetOpenFileName().str();
    {
        ImmutableFile probe(projectFile);
        if (!probe.Set()) {
            GTEST_SKIP() << probe.Why();
        }
    }
    viaDialog->MatchingPage();
    struct Step {
        const char* name;
        // Runs the step; afterRun is called once the run has ended, while
        // a modal dialog is still open (its close saves the project too).
        std::function<void(const std::function<void()>& afterRun)> run;
        UINT done;
        int CZelParam::*flag;
    };
    const std::vector<Step> steps = {
        {"matching", [&](const std::function<void()>& after) {
             Run<CDlgZelMatching>({[](CDlgZelMatching&) { return IDOK; }, [&](CDlgZelMatching&) {
                                       after();
                                       return IDCANCEL;
                                   }});
         }, IDS_D01_MATCHING_DONE,
         &CZelParam::m_bMatching},
        {"position adjust", [&](const std::function<void()>& after) { AdjustPosition(after); },
         IDS_DBT_POSITION_DONE, &CZelParam::m_bPositionAdjust},
        {"sky level", [&](const std::function<void()>& after) { AdjustSky(after); },
         IDS_DBT_SKY_DONE, &CZelParam::m_bSkyAdjust},
        {"mask pattern", [&](const std::function<void()>& after) {
             Run<CDlgZelMaskPattern>({[](CDlgZelMaskPattern&) { return IDOK; }, [&](CDlgZelMaskPattern&) {
                                          after();
                                          return IDCANCEL;
                                      }});
             after();
         },
         IDS_DBT_MASK_DONE, &CZelParam::m_bMaskPattern},
        {"first search",
         [&](const std::function<void()>& after) {
             viaDialog->FirstSearchPage(-1.0);
             Run<CDlgZelFirstSearch>({[](CDlgZelFirstSearch&) { return IDOK; }, [&](CDlgZelFirstSearch&) {
                                          after();
                                          return IDCANCEL;
                                      }});
         },
         IDS_DBT_FIRST_DONE, &CZelParam::m_bFirstSearch},
        {"second search", [&](const std::function<void()>& after) {
             Run<CDlgZelSecondSearch>({[](CDlgZelSecondSearch&) { return IDOK; }, [&](CDlgZelSecondSearch&) {
                                           after();
                                           return IDCANCEL;
                                       }});
         },
         IDS_DBT_SECOND_DONE, &CZelParam::m_bSecondSearch},
        {"astrometry", [&](const std::function<void()>& after) {
             Run<CDlgZelAstrometry>({[](CDlgZelAstrometry&) { return IDOK; }, [&](CDlgZelAstrometry&) {
                                         after();
                                         return IDCANCEL;
                                     }});
             after();
         },
         IDS_D01_ASTROMETRY_DONE, &CZelParam::m_bAstrometry},
    };
    const std::string denied = FileioSystemErrorText(EPERM);
    int doneAfterAFailedSave = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(dlg.m_Param.*step.flag, 0);
        const std::string bytes = TempDir::ReadBytes(projectFile);
        {
            // The file unwritable for the run; writable again (the user
            // has seen to it) before the dialog is closed.
            ImmutableFile frozen(projectFile);
            ASSERT_TRUE(frozen.Set()) << frozen.Why();
            CScopedMessageBoxAnswer boxes(Agree);
            std::vector<std::string> told;
            bool seen = false;
            step.run([&] {
                if (seen) {
                    return;
                }
                seen = true;
                frozen.Undo();
                for (const auto& asked : boxes.Asked()) {
                    told.push_back(asked.text);
                }
                // A save group whose journal stays (its renames failed
                // after it was written) keeps the program at what the
                // journal will make the files; no other step is marked.
                const bool journal = fs::exists(fs::path(projectFile).parent_path() / ".replace-journal");
                EXPECT_EQ(dlg.m_Param.*step.flag, journal ? 1 : 0) << "marked done in the program";
                EXPECT_EQ(TempDir::ReadBytes(projectFile), bytes);
            });
            ASSERT_TRUE(seen);
            int failures = 0;
            for (const std::string& text : told) {
                failures += text.find(denied) != std::string::npos ? 1 : 0;
                EXPECT_FALSE(Begins(text, step.done)) << text;
                doneAfterAFailedSave += Begins(text, step.done) ? 1 : 0;
            }
            EXPECT_EQ(failures, 1) << ::testing::PrintToString(told);
            for (std::size_t i = told.size(); i < boxes.Asked().size(); ++i) {
                EXPECT_FALSE(Begins(boxes.Asked()[i].text, step.done)) << boxes.Asked()[i].text;
            }
        }
        // The close saved what the dialog held; the step runs again.
        dlg.m_Param.*step.flag = 0;
        CScopedMessageBoxAnswer boxes(Agree);
        step.run([] {});
        bool done = false;
        for (const auto& asked : boxes.Asked()) {
            done = done || Begins(asked.text, step.done);
        }
        EXPECT_TRUE(done) << "the step did not run to its end once the file was writable";
        ASSERT_EQ(dlg.m_Param.*step.flag, 1);
        CZelFile stored;
        ASSERT_EQ(stored.Open(dlg.GetOpenFileName()), 1);
        EXPECT_EQ(stored.m_Param.*step.flag, 1);
    }
    RecordProperty("done_after_a_failed_save", doneAfterAFailedSave);
}

}  // namespace
