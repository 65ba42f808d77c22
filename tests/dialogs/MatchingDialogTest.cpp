// The matching dialog on the synthetic search field: the plate solution it
// stores against the matching step run directly on a twin project, the
// field values from the image header, the checks, the reuse of the star
// detection, cancelling, and the result circles.
#include "AngleMath.h"
#include "CComboBox.h"
#include "CDlgZelMatching.h"
#include "CFitsHeader.h"
#include "CMatching.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CQtEventHooks.h"
#include "CReadParam.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "CZelFile.h"
#include "CZelInfo.h"
#include "D01Resource.h"
#include "Kernel.h"
#include "LogFont.h"
#include "MainWindowDouble.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "SearchResource.h"
#include "SearchFieldGenerator.h"
#include "NonRegularFiles.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Text(UINT id)
{
    const char* text = FindString(id);
    return text ? text : "";
}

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

fixtures::SearchFieldOptions FieldOptions()
{
    fixtures::SearchFieldOptions o;
    o.seed = 21;
    o.images = 3;
    return o;
}

class MatchingDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        field = fixtures::MakeSearchField(FieldOptions());
        gscPath = dir.file("gsc");
        fs::create_directories(gscPath);
        fixtures::WriteSearchCatalog(field, gscPath);
        info.m_GscPath = gscPath.c_str();
        for (CZelFile* p : {&viaDialog, &direct}) {
            const std::string path =
                fixtures::WriteSearchProject(field, dir.file("root"), p == &viaDialog ? "DLG" : "DIR");
            ASSERT_FALSE(path.empty());
            ASSERT_EQ(p->Open(path.c_str()), 1);
        }
    }
    void TearDown() override
    {
        CMatching::Destroy();
        CRegistry::SetConfigFolder("");
    }

    // The user's guess: 10 h 01 m 02.500 s, +12 29 50.00, the field 10 %
    // larger than the image, in degrees.
    static constexpr int kRaH = 10;
    static constexpr int kRaM = 1;
    static constexpr double kRaS = 2.5;
    static constexpr int kDecD = 12;
    static constexpr int kDecM = 29;
    static constexpr double kDecS = 50.0;
    const char* FieldW() const { return "0.19556"; }
    const char* FieldH() const { return "0.15644"; }

    static void TypeGuess(CDlgZelMatching& d, const char* w, const char* h)
    {
        d.SetDlgItemText(IDC_MATCHING_RA_H, "10");
        d.SetDlgItemText(IDC_MATCHING_RA_M, "1");
        d.SetDlgItemText(IDC_MATCHING_RA_S, "2.500");
        d.CheckRadioButton(IDC_MATCHING_DEC_PLUS, IDC_MATCHING_DEC_MINUS, IDC_MATCHING_DEC_PLUS);
        d.SetDlgItemText(IDC_MATCHING_DEC_D, "12");
        d.SetDlgItemText(IDC_MATCHING_DEC_M, "29");
        d.SetDlgItemText(IDC_MATCHING_DEC_S, "50.00");
        static_cast<CComboBox*>(d.GetDlgItem(IDC_MATCHING_UNIT))->SetCurSel(0);
        d.SetDlgItemText(IDC_MATCHING_WIDTH, w);
        d.SetDlgItemText(IDC_MATCHING_HEIGHT, h);
    }

    // The project's first image file.
    static CString FirstImagePath(CZelFile& project)
    {
        return ZelJoinPath(project.GetImagePathName(), project.m_Image[0].m_FileName);
    }
    // The image file at path, read as the matching step reads it.
    static void ReadImage(const CString& path, COmbImage* image)
    {
        CReadParam param;
        param.SetFileTypeDefaulted(path);
        int autoLevel = 0;
        ASSERT_EQ(COmbImageIO::ReadFile(image, path, &param, -32, &autoLevel), 1);
    }

    // The matching step as the end-to-end test runs it, from the same guess.
    void MatchDirectly()
    {
        CZelParam& z = direct.m_Param;
        z.m_CenterRA = HourTo10(kRaH, kRaM, kRaS) * 15.0;
        z.m_CenterDecl = DegTo10(1, kDecD, kDecM, kDecS);
        z.m_AngleX = std::atof(FieldW());
        z.m_AngleY = std::atof(FieldH());
        z.m_StarCountToRejectInAstrometry = 2 * z.m_StarCountToRemove;
        COmbImage image;
        ASSERT_NO_FATAL_FAILURE(ReadImage(FirstImagePath(direct), &image));
        CMatching matching(direct);
        ASSERT_TRUE(matching.Create(&image, &main) && matching.StarDetection(nullptr, &main) &&
                    matching.Do(CMatching::kCatalogueGscAct, gscPath.c_str(), nullptr, &main, 0, 0));
        CMatching::Destroy();
    }

    // Opens the dialog; each step of the list may act on it and gives the
    // button to press; after the list, Close.
    using Step = std::function<int(CDlgZelMatching&)>;
    int Run(CZelFile& project, const std::vector<Step>& steps, CDlgZelMatching** seen = nullptr)
    {
        CDlgZelMatching dialog(&info, &project, &main);
        std::size_t next = 0;
        CScopedDialogAnswer answer([&](CDialog& d) {
            if (d.GetTemplateId() != IDD_ZEL_MATCHING) {
                return IDCANCEL;
            }
            auto& m = static_cast<CDlgZelMatching&>(d);
            if (seen) {
                *seen = &m;
            }
            return next < steps.size() ? steps[next++](m) : IDCANCEL;
        });
        return dialog.DoModal();
    }

    TempDir dir;
    CQtEventHooks hooks;
    MainWindowDouble main;
    CZelInfo info;
    fixtures::SearchField field;
    std::string gscPath;
    CZelFile viaDialog;
    CZelFile direct;
};

TEST_F(MatchingDialogTest, AFifoOrADeviceAsResultFileOrStarListIsReadAsNothing)
{
    const std::string results = std::string(direct.GetMatchingResFileName());
    const std::string list = dir.file("stars.txt");
    COmbImage image;
    ASSERT_NO_FATAL_FAILURE(ReadImage(FirstImagePath(direct), &image));
    CScopedMessageBoxAnswer boxes(IDOK);
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(results, kind));
        ASSERT_TRUE(non_regular_files::Plant(list, kind));
        EXPECT_TRUE(non_regular_files::EndsWithin([&] {
            CDlgZelMatching dialog(&info, &direct, &main);
            dialog.ReadResultMarks();
        })) << "matching_res.txt a " << non_regular_files::Name(kind);
        EXPECT_TRUE(non_regular_files::EndsWithin([&] {
            CMatching matching(direct);
            if (matching.Create(&image, &main) && matching.StarDetection(nullptr, &main)) {
                matching.Do(CMatching::kCatalogueText, list.c_str(), nullptr, &main, 0, 0);
            }
            CMatching::Destroy();
        }, 30.0)) << "a star list a " << non_regular_files::Name(kind);
        CDlgZelMatching dialog(&info, &direct, &main);
        EXPECT_TRUE(dialog.ReadResultMarks().empty());
    }
}

TEST_F(MatchingDialogTest, TheDialogStoresTheStepsPlateSolution)
{
    MatchDirectly();
    CScopedMessageBoxAnswer boxes(Agree);
    int detections = 0;
    Run(viaDialog, {[&](CDlgZelMatching& d) {
                        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
                        EXPECT_EQ(d.m_strState, CString(Text(IDS_D01_NOT_DONE)));
                        TypeGuess(d, FieldW(), FieldH());
                        return IDOK;
                    },
                    [&](CDlgZelMatching& d) {
                        detections = d.GetStarDetectionCount();
                        return IDCANCEL;
                    }});
    EXPECT_TRUE(Asked(boxes, IDS_D01_MATCHING_DONE));
    EXPECT_EQ(detections, 1);
    const CZelParam& a = viaDialog.m_Param;
    const CZelParam& b = direct.m_Param;
    EXPECT_DOUBLE_EQ(a.m_CenterRA, b.m_CenterRA);
    EXPECT_DOUBLE_EQ(a.m_CenterDecl, b.m_CenterDecl);
    EXPECT_DOUBLE_EQ(a.m_PixelResX, b.m_PixelResX);
    EXPECT_DOUBLE_EQ(a.m_PixelResY, b.m_PixelResY);
    EXPECT_DOUBLE_EQ(a.m_PositionAngleOfUp, b.m_PositionAngleOfUp);
    EXPECT_EQ(a.m_ComparisonStar, b.m_ComparisonStar);
    EXPECT_NEAR(a.m_PositionAngleOfUp, field.options.positionAngle, 0.05);
    EXPECT_EQ(TempDir::ReadBytes(viaDialog.GetMatchingResFileName().str()),
              TempDir::ReadBytes(direct.GetMatchingResFileName().str()));
    // Saved with the done flag and the catalogue; the frame was told.
    CZelFile saved;
    ASSERT_EQ(saved.Open(viaDialog.GetOpenFileName()), 1);
    EXPECT_EQ(saved.m_Param.m_bMatching, 1);
    EXPECT_EQ(saved.m_Param.m_Catalogue, 0);
    EXPECT_NEAR(saved.m_Param.m_PixelResX, b.m_PixelResX, 0.005);  // as the project file keeps it
    ASSERT_EQ(main.Count(UM_PROJECT_CHANGED), 1);
    EXPECT_EQ(main.Of(UM_PROJECT_CHANGED).front().text, viaDialog.GetOpenFileName().str());
    // The plate solver's progress reached the main window with its texts;
    // the star detection starts at 5 %.
    std::vector<std::string> starts;
    const std::vector<MainWindowDouble::Message> progress = main.Of(UM_MAIN_PROGRESS);
    for (std::size_t i = 0; i < progress.size(); ++i) {
        if (progress[i].wParam == PROGRESS_START && !progress[i].text.empty()) {
            starts.push_back(progress[i].text);
            if (progress[i].text == Text(IDS_D01_STAR_DETECTION)) {
                ASSERT_LT(i + 1, progress.size());
                EXPECT_EQ(progress[i + 1].wParam, static_cast<WPARAM>(PROGRESS_PERCENT));
                EXPECT_EQ(progress[i + 1].lParam, 5);
            }
        }
    }
    EXPECT_NE(std::find(starts.begin(), starts.end(), Text(IDS_D01_STAR_DETECTION)), starts.end());
    EXPECT_NE(std::find(starts.begin(), starts.end(), Text(IDS_D01_PAIRING)), starts.end());
}

TEST_F(MatchingDialogTest, TheStarDetectionIsKeptWhileItsSettingsStay)
{
    CScopedMessageBoxAnswer boxes(Agree);
    std::vector<int> counts;
    auto run = [&](std::function<void(CDlgZelMatching&)> edit) {
        return [&, edit](CDlgZelMatching& d) {
            edit(d);
            return IDOK;
        };
    };
    auto count = [&](CDlgZelMatching& d) {
        counts.push_back(d.GetStarDetectionCount());
        return 0;
    };
    Run(viaDialog, {run([&](CDlgZelMatching& d) { TypeGuess(d, FieldW(), FieldH()); }),
                    [&](CDlgZelMatching& d) {
                        count(d);
                        d.SetDlgItemText(IDC_MATCHING_LIMIT_MAG, "14.5");
                        return IDOK;
                    },
                    [&](CDlgZelMatching& d) {
                        count(d);
                        d.SetDlgItemText(IDC_MATCHING_STAR_COUNT, "2");
                        return IDOK;
                    },
                    [&](CDlgZelMatching& d) {
                        count(d);
                        return IDCANCEL;
                    }});
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2}));
    // Each run after the first discarded the result first.
    EXPECT_TRUE(Asked(boxes, IDS_D01_DISCARD_MATCHING));
    EXPECT_EQ(viaDialog.m_Param.m_StarCountToRemove, 2);
    EXPECT_EQ(viaDialog.m_Param.m_StarCountToRejectInAstrometry, 4);
    EXPECT_DOUBLE_EQ(viaDialog.m_Param.m_MatchingLimitingMag, 14.5);
}

TEST_F(MatchingDialogTest, CancelDuringPairingLeavesTheMatchingUndone)
{
    CScopedMessageBoxAnswer boxes(Agree);
    main.handler = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == UM_MAIN_PROGRESS && wParam == PROGRESS_START && lParam &&
            Text(IDS_D01_PAIRING) == reinterpret_cast<const char*>(lParam) && main.progress) {
            // The user presses the progress dialog's abort and agrees.
            main.progress->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        return 0;
    };
    Run(viaDialog, {[&](CDlgZelMatching& d) {
                        TypeGuess(d, FieldW(), FieldH());
                        return IDOK;
                    },
                    [&](CDlgZelMatching& d) {
                        EXPECT_EQ(d.m_bMatched, 0);
                        EXPECT_TRUE(d.GetDlgItem(IDOK)->IsWindowEnabled());
                        return IDCANCEL;
                    }});
    EXPECT_FALSE(Asked(boxes, IDS_D01_MATCHING_DONE));
    EXPECT_EQ(viaDialog.m_Param.m_bMatching, 0);
    CZelFile saved;
    ASSERT_EQ(saved.Open(viaDialog.GetOpenFileName()), 1);
    EXPECT_EQ(saved.m_Param.m_bMatching, 0);
    EXPECT_EQ(main.Count(UM_PROJECT_CHANGED), 0);
}

TEST_F(MatchingDialogTest, TheHeaderGivesTheFieldOfAProjectWithoutCentre)
{
    // RA, DEC and the pixel scale in the first image's header.
    const CString path = FirstImagePath(viaDialog);
    COmbImage image;
    ASSERT_NO_FATAL_FAILURE(ReadImage(path, &image));
    CFitsHeader& header = image.GetFitsHeader();
    header.Add("RA      = '10 01 03.000'");
    header.Add("DEC     = '-05 30 00'");
    header.Add("CDELT1  =         -0.001562500");  // 0.5 degrees over 320 pixels
    header.Add("CDELT2  =          0.001562500");
    ASSERT_EQ(COmbImageIO::WriteImageFile(&image, path, 0), 1);
    CRegistry::Write("Dialog\\Matching", "AngleUnit", 1);

    CScopedMessageBoxAnswer boxes(Agree);
    Run(viaDialog, {[&](CDlgZelMatching& d) {
        CString text;
        d.GetDlgItemText(IDC_MATCHING_RA_H, text);
        EXPECT_EQ(std::string(text), "10");
        d.GetDlgItemText(IDC_MATCHING_RA_S, text);
        EXPECT_EQ(std::string(text), "3.000");
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_MATCHING_DEC_MINUS), BST_CHECKED);
        d.GetDlgItemText(IDC_MATCHING_DEC_M, text);
        EXPECT_EQ(std::string(text), "30");
        d.GetDlgItemText(IDC_MATCHING_WIDTH, text);
        EXPECT_EQ(std::string(text), "30.00000");
        d.GetDlgItemText(IDC_MATCHING_HEIGHT, text);
        EXPECT_EQ(std::string(text), "24.00000");
        // Another unit shows the same field.
        static_cast<CComboBox*>(d.GetDlgItem(IDC_MATCHING_UNIT))->SetCurSel(0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MATCHING_UNIT, CBN_SELCHANGE), 0);
        d.GetDlgItemText(IDC_MATCHING_WIDTH, text);
        EXPECT_EQ(std::string(text), "0.50000");
        return IDCANCEL;
    }});
    EXPECT_EQ(boxes.Count(), 0);

    double ra = 0.0;
    double dec = 0.0;
    CFitsHeader numbers;
    numbers.Add("OBJCTRA = '10:01:03'");
    numbers.Add("OBJCTDEC= '+12:30:00'");
    EXPECT_TRUE(CDlgZelMatching::HeaderRa(numbers, &ra));
    EXPECT_TRUE(CDlgZelMatching::HeaderDec(numbers, &dec));
    EXPECT_NEAR(ra, 150.2625, 1e-9);
    EXPECT_NEAR(dec, 12.5, 1e-9);
    CFitsHeader degrees;
    degrees.Add("RA      =            150.25");
    EXPECT_TRUE(CDlgZelMatching::HeaderRa(degrees, &ra));
    EXPECT_DOUBLE_EQ(ra, 150.25);
    EXPECT_FALSE(CDlgZelMatching::HeaderDec(degrees, &dec));
}

TEST_F(MatchingDialogTest, FieldChecks)
{
    struct Case {
        const char* name;
        const char* width;
        const char* residual;
        UINT message;
    };
    const Case cases[] = {
        {"thirty degrees", "30", "2.0", IDS_D01_FIELD_TOO_LARGE},
        {"no width", "0", "2.0", IDS_D01_BAD_FIELD},
        {"residual", "0.2", "25", IDS_D01_BAD_MAX_RESIDUAL},
        {"29.9 degrees", "29.9", "2.0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScopedMessageBoxAnswer boxes(IDOK);
        Run(viaDialog, {[&](CDlgZelMatching& d) {
            TypeGuess(d, c.width, "0.2");
            d.SetDlgItemText(IDC_MATCHING_MAX_RESIDUAL, c.residual);
            d.UpdateData(TRUE);
            d.DlgDataToPrm();
            EXPECT_EQ(d.CheckValue(), c.message == 0 ? 1 : 0);
            if (c.message) {
                EXPECT_TRUE(Asked(boxes, c.message));
            } else {
                EXPECT_EQ(boxes.Count(), 0);
            }
            return IDCANCEL;
        }});
    }
    // The external list must exist.
    CScopedMessageBoxAnswer boxes(IDOK);
    Run(viaDialog, {[&](CDlgZelMatching& d) {
        TypeGuess(d, "0.2", "0.2");
        d.CheckRadioButton(IDC_MATCHING_GSC, IDC_MATCHING_EXTERNAL, IDC_MATCHING_EXTERNAL);
        d.SetDlgItemText(IDC_MATCHING_EXT_FILE, "/no/such/list.txt");
        d.UpdateData(TRUE);
        d.DlgDataToPrm();
        EXPECT_EQ(d.CheckValue(), 0);
        EXPECT_TRUE(Asked(boxes, IDS_D01_NO_STAR_LIST));
        EXPECT_NE(boxes.Last().text.find("/no/such/list.txt"), std::string::npos);
        return IDCANCEL;
    }});
}

// A list out of time order (as a project file or another program may
// leave it) is refused when the matching, the first step, is run: one
// message, and the project, its files and the dialog's state as they were.
TEST_F(MatchingDialogTest, AListOutOfTimeOrderIsRefusedBeforeAnythingChanges)
{
    struct Case {
        const char* name;
        std::vector<int> order;  // entries of the saved list, in turn
        bool sameTime;           // the second entry takes the first's time
    };
    const Case cases[] = {
        {"reversed", {2, 1, 0}, false},
        {"shuffled", {0, 2, 1}, false},
        {"two images at one time", {0, 1, 2}, true},
    };
    auto tree = [](const std::string& folder) {
        // Each file and folder with a digest of its bytes.
        std::vector<std::pair<std::string, std::size_t>> out;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            out.emplace_back(e.path().string(),
                             std::hash<std::string>{}(e.is_regular_file() ? TempDir::ReadBytes(e.path().string()) : ""));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const Case& c : cases) {
        const std::string root = dir.file(std::string("order ") + c.name);
        const std::string path = fixtures::WriteSearchProject(field, root, "ORD");
        ASSERT_FALSE(path.empty()) << c.name;
        CZelFile project;
        ASSERT_EQ(project.Open(path.c_str()), 1) << c.name;
        std::vector<CZelImageItem> kept;
        for (int k = 0; k < project.m_Image.GetSize(); ++k) {
            kept.push_back(project.m_Image[k]);
        }
        project.m_Image.RemoveAll();
        for (int k : c.order) {
            project.m_Image.Add(kept[k]);
        }
        if (c.sameTime) {
            project.m_Image[1].m_Jd = project.m_Image[0].m_Jd;
        }
        ASSERT_EQ(project.Update(1), 1) << c.name;
        const auto before = tree(root);
        const int changes = main.Count(UM_PROJECT_CHANGED);

        CScopedMessageBoxAnswer boxes(Agree);
        CString state;
        Run(project, {[&](CDlgZelMatching& d) {
                          TypeGuess(d, FieldW(), FieldH());
                          return IDOK;
                      },
                      [&](CDlgZelMatching& d) {
                          state = d.m_strState;
                          return IDCANCEL;
                      }});
        ASSERT_EQ(boxes.Count(), 1) << c.name;
        EXPECT_TRUE(Asked(boxes, IDS_ZEL_IMAGES_NOT_IN_TIME_ORDER)) << c.name;
        EXPECT_EQ(state, CString(Text(IDS_D01_NOT_DONE))) << c.name;
        EXPECT_EQ(project.m_Param.m_bMatching, 0) << c.name;
        EXPECT_EQ(tree(root), before) << c.name;
        EXPECT_EQ(main.Count(UM_PROJECT_CHANGED), changes) << c.name;
    }
}

TEST_F(MatchingDialogTest, WithoutAnImageNothingRuns)
{
    CZelFile empty;
    CScopedMessageBoxAnswer boxes(IDOK);
    CDlgZelMatching* seen = nullptr;
    Run(empty, {[&](CDlgZelMatching& d) {
                    EXPECT_EQ(d.GetMatchImage(), nullptr);
                    EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowEnabled());
                    return IDOK;
                },
                [&](CDlgZelMatching&) { return IDCANCEL; }},
        &seen);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(main.Count(UM_PROJECT_CHANGED), 0);
}

TEST(MatchingResultTest, CirclesTakeTheirColourFromTheLargerResidual)
{
    // A field of 2" pixels.
    EXPECT_EQ(CDlgZelMatching::ResidualColor(0.9, 2.0), RGB(0, 255, 0));
    EXPECT_EQ(CDlgZelMatching::ResidualColor(1.5, 2.0), RGB(255, 255, 0));
    EXPECT_EQ(CDlgZelMatching::ResidualColor(2.0, 2.0), RGB(255, 0, 0));
    CDlgZelMatching::ResultMark mark;
    const std::string line = "10 01 02.50  +12 29 50.0   0.3   0.4+  1.6-   123.45   67.89   3.2";
    ASSERT_TRUE(CDlgZelMatching::ParseResultLine(line, &mark));
    EXPECT_DOUBLE_EQ(mark.x, 123.45);
    EXPECT_DOUBLE_EQ(mark.y, 67.89);
    EXPECT_DOUBLE_EQ(mark.residual, 1.6);
    EXPECT_FALSE(CDlgZelMatching::ParseResultLine("10 01 02.50", &mark));
}

}  // namespace

namespace {

// With QPXD01_SCREENSHOT naming a folder, saves a picture of the matching
// dialog after a run, the paired stars circled (matching.png). Run it on
// Xvfb (docs/screenshots.md).
TEST_F(MatchingDialogTest, ScreenshotWhenAsked)
{
    const char* folder = std::getenv("QPXD01_SCREENSHOT");
    if (!folder || !*folder) {
        GTEST_SKIP() << "QPXD01_SCREENSHOT not set";
    }
    CScopedMessageBoxAnswer boxes(Agree);
    Run(viaDialog, {[&](CDlgZelMatching& d) {
                        TypeGuess(d, FieldW(), FieldH());
                        return IDOK;
                    },
                    [&](CDlgZelMatching& d) {
                        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MATCHING_ZOOM_IN, BN_CLICKED), 0);
                        QCoreApplication::processEvents();
                        EXPECT_TRUE(
                            d.GetWidget()->grab().save((std::string(folder) + "/matching.png").c_str()));
                        return IDCANCEL;
                    }});
}

}  // namespace
