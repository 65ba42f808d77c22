// The image menu of the image windows and the dialogs it opens: the level
// dialog, the automatic-level settings, the quick operations (negative,
// mirror, flip), measuring the automatic-level values and the blink
// comparator.
#include "CDlgAutoLevel.h"
#include "CDlgLevel.h"
#include "CDlgZelBlink.h"
#include "CPrcAutoLevel.h"
#include "COmbImageIO.h"
#include "CScopedDialogAnswer.h"
#include "CZelFile.h"
#include "Kernel.h"
#include "ImageWindowFixture.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "ScreenUser.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// numpy.histogram of the test image, 400 bins over 0 .. 4096
// (tests/tools/level_histogram_fixture.py).
const std::pair<int, int> kNumpyHistogram[] = {
    {0, 9}, {1, 4}, {2, 10}, {3, 8}, {4, 8}, {5, 4}, {6, 10}, {7, 8},
    {8, 8}, {9, 4}, {10, 10}, {11, 8}, {12, 8}, {13, 4}, {14, 11}, {15, 8},
    {16, 10}, {17, 5}, {18, 9}, {19, 7}, {20, 9}, {21, 5}, {22, 10}, {23, 6},
    {24, 9}, {25, 5}, {26, 11}, {27, 5}, {28, 9}, {29, 6}, {30, 11}, {31, 6},
    {32, 9}, {33, 5}, {34, 10}, {35, 5}, {36, 9}, {37, 6}, {38, 9}, {39, 5},
    {40, 10}, {41, 7}, {42, 8}, {43, 5}, {44, 10}, {45, 8}, {46, 10}, {47, 4},
    {48, 8}, {49, 8}, {50, 10}, {51, 4}, {52, 8}, {53, 8}, {54, 10}, {55, 5},
    {56, 8}, {57, 8}, {58, 10}, {59, 5}, {60, 8}, {61, 10}, {62, 8}, {63, 4},
    {64, 8}, {65, 10}, {66, 8}, {67, 4}, {68, 8}, {69, 10}, {70, 8}, {71, 4},
    {72, 8}, {73, 10}, {74, 8}, {75, 4}, {76, 10}, {77, 8}, {78, 7}, {79, 4},
    {80, 11}, {81, 8}, {82, 7}, {83, 4}, {84, 12}, {85, 7}, {86, 8}, {87, 4},
    {88, 13}, {89, 6}, {90, 9}, {91, 5}, {92, 11}, {93, 5}, {94, 9}, {95, 6},
    {96, 12}, {97, 4}, {98, 9}, {99, 7}, {100, 11}, {101, 4}, {102, 9}, {103, 8},
    {104, 10}, {105, 5}, {106, 9}, {107, 7}, {108, 9}, {109, 5}, {110, 9}, {111, 8},
    {112, 8}, {113, 5}, {114, 9}, {115, 8}, {116, 8}, {117, 5}, {118, 9}, {119, 8},
    {120, 10}, {121, 5}, {122, 7}, {123, 8}, {124, 10}, {125, 5}, {126, 8}, {127, 8},
    {128, 10}, {129, 5}, {130, 8}, {131, 8}, {132, 10}, {133, 5}, {134, 8}, {135, 10},
    {136, 9}, {137, 4}, {138, 8}, {139, 10}, {140, 9}, {141, 4}, {142, 8}, {143, 10},
    {144, 9}, {145, 4}, {146, 8}, {147, 9}, {148, 9}, {149, 4}, {150, 11}, {151, 7},
    {152, 8}, {153, 4}, {154, 12}, {155, 6}, {156, 8}, {157, 4}, {158, 13}, {159, 5},
    {160, 8}, {161, 5}, {162, 13}, {163, 4}, {164, 9}, {165, 7}, {166, 11}, {167, 4},
    {168, 7}, {169, 10}, {170, 8}, {171, 6}, {172, 6}, {173, 12}, {174, 5}, {175, 8},
    {176, 5}, {177, 14}, {178, 4}, {179, 9}, {180, 7}, {181, 11}, {182, 4}, {183, 9},
    {184, 8}, {185, 10}, {186, 4}, {187, 8}, {188, 9}, {189, 9}, {190, 4}, {191, 8},
    {192, 10}, {193, 8}, {194, 5}, {195, 9}, {196, 8}, {197, 8}, {198, 5}, {199, 9},
    {200, 8}, {201, 8}, {202, 5}, {203, 9}, {204, 8}, {205, 8}, {206, 5}, {207, 10},
    {208, 8}, {209, 10}, {210, 5}, {211, 8}, {212, 8}, {213, 10}, {214, 5}, {215, 8},
    {216, 8}, {217, 10}, {218, 5}, {219, 8}, {220, 8}, {221, 10}, {222, 5}, {223, 8},
    {224, 10}, {225, 9}, {226, 4}, {227, 8}, {228, 9}, {229, 9}, {230, 4}, {231, 9},
    {232, 8}, {233, 9}, {234, 4}, {235, 10}, {236, 7}, {237, 9}, {238, 4}, {239, 13},
    {240, 5}, {241, 8}, {242, 5}, {243, 13}, {244, 4}, {245, 8}, {246, 6}, {247, 13},
    {248, 4}, {249, 8}, {250, 7}, {251, 12}, {252, 4}, {253, 9}, {254, 9}, {255, 9},
    {256, 4}, {257, 9}, {258, 10}, {259, 8}, {260, 4}, {261, 9}, {262, 10}, {263, 8},
    {264, 4}, {265, 9}, {266, 10}, {267, 8}, {268, 4}, {269, 10}, {270, 8}, {271, 8},
    {272, 4}, {273, 10}, {274, 8}, {275, 8}, {276, 4}, {277, 10}, {278, 8}, {279, 8},
    {280, 4}, {281, 10}, {282, 8}, {283, 10}, {284, 4}, {285, 8}, {286, 8}, {287, 10},
    {288, 5}, {289, 8}, {290, 8}, {291, 10}, {292, 5}, {293, 8}, {294, 8}, {295, 10},
    {296, 5}, {297, 9}, {298, 9}, {299, 9}, {300, 4}, {301, 10}, {302, 8}, {303, 9},
    {304, 4}, {305, 11}, {306, 7}, {307, 9}, {308, 4}, {309, 11}, {310, 6}, {311, 9},
    {312, 5}, {313, 13}, {314, 4}, {315, 8}, {316, 6}, {317, 12}, {318, 4}, {319, 8},
    {320, 7}, {321, 11}, {322, 4}, {323, 8}, {324, 8}, {325, 10}, {326, 4}, {327, 9},
    {328, 10}, {329, 8}, {330, 4}, {331, 9}, {332, 10}, {333, 8}, {334, 4}, {335, 9},
    {336, 10}, {337, 8}, {338, 4}, {339, 8}, {340, 10}, {341, 8}, {342, 5}, {343, 10},
    {344, 8}, {345, 8}, {346, 5}, {347, 10}, {348, 8}, {349, 7}, {350, 5}, {351, 10},
    {352, 8}, {353, 7}, {354, 4}, {355, 10}, {356, 8}, {357, 9}, {358, 5}, {359, 8},
    {360, 8}, {361, 9}, {362, 5}, {363, 9}, {364, 7}, {365, 9}, {366, 5}, {367, 10},
    {368, 6}, {369, 9}, {370, 5}, {371, 11}, {372, 7}, {373, 9}, {374, 4}, {375, 11},
    {376, 7}, {377, 6}, {378, 8}, {379, 7}, {380, 9}, {381, 5}, {382, 10}, {383, 6},
    {384, 9}, {385, 5}, {386, 11}, {387, 7}, {388, 9}, {389, 4}, {390, 11}, {391, 6},
    {392, 9}, {393, 5}, {394, 10}, {395, 5}, {396, 9}, {397, 6}, {398, 9}, {399, 5},
};

// Sends image menu commands to an open document, as the menu does, and checks the pixels, levels
// and flags they leave. A typical test fills an image with computed values, registers an answer
// that will act on the dialog in the user's place, and only then sends the command, since the
// dialog runs inside that call. The lambda gets the live dialog, works its handlers and returns
// the button that closes it. The fills and Pixels() share image_ and doc_, which Open() of the
// base fixture must have set before.
class ImageMenuTest : public ImageWindowTest {
protected:
    // ASSERT_TRUE in a helper leaves only the helper: after a refused command the calling test is
    // marked failed but still runs on.
    void Command(UINT id) { ASSERT_TRUE(doc_->OnCmdMsg(id, CN_COMMAND, nullptr)); }
    // Reads every pixel plane by plane, row by row, so pixel (x, y) of plane p stands at (p *
    // height + y) * width + x. The values come from the document's current image; image_ only
    // gives the size, which the commands here leave alone.
    std::vector<float> Pixels() const
    {
        std::vector<float> v;
        for (int p = 0; p < image_->GetPlanes(); ++p) {
            for (int y = 0; y < image_->GetHeight(); ++y) {
                for (int x = 0; x < image_->GetWidth(); ++x) {
                    v.push_back(doc_->GetImage()->GetPixelGrayRaw(x, y, p));
                }
            }
        }
        return v;
    }
    // The test image of the histogram fixture, level 0 .. 4096.
    void FillHistogramImage(COmbImage* image)
    {
        for (int y = 0; y < image->GetHeight(); ++y) {
            for (int x = 0; x < image->GetWidth(); ++x) {
                // Pixel (1, 0) for example is 37 * 4.1 + 0.3 + 0.013 = 152.013; with bins of 4096
                // / 400 = 10.24 it counts in bin 14. A change of this formula makes the numpy
                // table above stale.
                image->SetPixelGrayRaw(x, y, static_cast<float>(((37 * x + 101 * y) % 1000) * 4.1 + 0.3 + 0.013 * (x % 7)), 0);
            }
        }
        image->SetLevel(0, 0.0, 4096.0);
    }
    // Gives each pixel of a 40 x 40 image its own value, x + 40 * y from 0 to 1599, so a pixel
    // that moved can be told by its value. Whole numbers of this size are exact in a float, which
    // allows comparing with ==.
    void FillRamp()
    {
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                image_->SetPixelGrayRaw(x, y, static_cast<float>(x + 40 * y), 0);
            }
        }
        image_->SetLevel(0, 0.0, 1600.0);
    }
};

TEST_F(ImageMenuTest, InvertThenUndoRestoresIdenticalPixels)
{
    Open(1);
    FillRamp();
    const std::vector<float> before = Pixels();
    Command(ID_IMAGE_INVERT);
    // Pixel (0, 0) holds 0, and the negative is taken within the level 0 .. 1600, so it becomes
    // 1600 - 0.
    EXPECT_EQ(doc_->GetImage()->GetPixelGrayRaw(0, 0, 0), 1600.0f);
    EXPECT_TRUE(doc_->IsModified());
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Pixels(), before);

    // With a selection only the selection changes.
    doc_->GetSelectTracker().SetRect(view_, CRect(2, 3, 5, 7));
    Command(ID_IMAGE_INVERT);
    // The right and bottom edges of the rectangle are outside it: columns 2 .. 4 and rows 3 .. 6
    // change. So (4, 6) is the last pixel inside, 244 becoming 1356, while (1, 3) and (5, 6) lie
    // just outside and keep their values.
    EXPECT_EQ(doc_->GetImage()->GetPixelGrayRaw(1, 3, 0), 1.0f + 40 * 3);
    EXPECT_EQ(doc_->GetImage()->GetPixelGrayRaw(2, 3, 0), 1600.0f - (2 + 40 * 3));
    EXPECT_EQ(doc_->GetImage()->GetPixelGrayRaw(4, 6, 0), 1600.0f - (4 + 40 * 6));
    EXPECT_EQ(doc_->GetImage()->GetPixelGrayRaw(5, 6, 0), 5.0f + 40 * 6);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(ImageMenuTest, MirrorAndFlipMovePixelsAndClearReferencePoints)
{
    Open(1);
    FillRamp();
    image_->SetStdPt(0, CfPoint(3.0, 4.0));
    const std::vector<float> before = Pixels();
    Command(ID_IMAGE_MIRROR);
    // The image is asked of the document again after the command instead of being read through
    // image_.
    COmbImage* mirrored = doc_->GetImage();
    EXPECT_EQ(mirrored->GetPixelGrayRaw(39, 5, 0), 0.0f + 40 * 5);
    EXPECT_EQ(mirrored->GetPixelGrayRaw(0, 5, 0), 39.0f + 40 * 5);
    EXPECT_FALSE(mirrored->IsValidStdPt(0));
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Pixels(), before);
    // The undo before this gives the flip the plain ramp to work on, so row 0 lands in row 39 and
    // (7, 0) gets 7 + 40 * 39 = 1567.
    Command(ID_IMAGE_FLIP);
    EXPECT_EQ(doc_->GetImage()->GetPixelGrayRaw(7, 39, 0), 7.0f);
    EXPECT_EQ(doc_->GetImage()->GetPixelGrayRaw(7, 0, 0), 7.0f + 40 * 39);
}

TEST_F(ImageMenuTest, TheLevelDialogsHistogramEqualsNumpys)
{
    Open(1);
    CDocument* doc = nullptr;
    COmbImage* image = nullptr;
    // The table was counted for this size; another width or height changes the counts. The
    // document is made apart from the one Open() gave.
    ASSERT_EQ(CPymDoc::MakeNewDocument(-32, 64, 48, 1, &doc, &image, 1), 1);
    FillHistogramImage(image);
    std::vector<int> counts;
    int bins = 0;
    double gap = 0.0;
    bool radiosOff = false;
    // The values are copied out because the dialog is at hand only while the command runs. ASSERT
    // macros cannot stand in these lambdas either: they return nothing, and the lambda must return
    // a button. The cast to a reference throws if another dialog comes up.
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgLevel&>(d);
        bins = dlg.GetBins();
        gap = dlg.GetGap();
        counts = dlg.GetHistogram();
        radiosOff = !d.GetDlgItem(IDC_LVL_RGB)->IsWindowEnabled() && !d.GetDlgItem(IDC_LVL_R)->IsWindowEnabled();
        return IDCANCEL;
    });
    ASSERT_TRUE(doc->OnCmdMsg(ID_IMAGE_LEVEL, CN_COMMAND, nullptr));
    // Shows that the lambda ran; otherwise the checks below would look at the start values of the
    // locals.
    ASSERT_EQ(answer.Count(), 1);
    ASSERT_EQ(bins, 400);
    EXPECT_EQ(gap, 102.0) << "4096 / 400 * 10, cut down";
    EXPECT_TRUE(radiosOff) << "a monochrome image has no plane choice";
    // Starting from zeros, a bin without an entry in the table counts as expected empty. The bin
    // count was asserted to be 400 above, and comparing the vectors compares their lengths too.
    std::vector<int> expected(400, 0);
    for (const auto& [bin, count] : kNumpyHistogram) {
        expected[static_cast<std::size_t>(bin)] = count;
    }
    EXPECT_EQ(counts, expected);
}

TEST_F(ImageMenuTest, LevelDialogSlidersRangeModeAndHistogramZoom)
{
    Open(1);
    FillHistogramImage(image_);
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgLevel&>(d);
        // The minimum handle dragged past the maximum stops g below it.
        dlg.OnSlideMin(400);
        // Position 400 is the top end, 4096, where the maximum stands. The minimum is held one gap
        // of 102 below it, at 3994.
        EXPECT_DOUBLE_EQ(dlg.m_dMin, 4096.0 - 102.0);
        EXPECT_LE(dlg.GetSlider().GetPos1(), dlg.GetSlider().GetRangeMax());
        // Zoom in on 1000 .. 1100 in 0 .. 4096: (1050 -/+ 1024).
        dlg.m_dMin = 1000.0;
        dlg.m_dMax = 1100.0;
        dlg.OnHstExt();
        // Zooming in halves the shown range and centres it on the middle of minimum and maximum:
        // 4096 becomes 2048, half of it on either side of 1050.
        EXPECT_DOUBLE_EQ(dlg.GetLower(), 26.0);
        EXPECT_DOUBLE_EQ(dlg.GetUpper(), 2074.0);
        // Zoom out: both ends 0.2 of the range further out.
        dlg.OnHstSrt();
        // A fifth of the 2048 now shown is 409.6, giving -383.6 .. 2483.6. The histogram's range
        // may thus run below the image's lowest level.
        EXPECT_DOUBLE_EQ(dlg.GetLower(), 26.0 - 409.6);
        EXPECT_DOUBLE_EQ(dlg.GetUpper(), 2074.0 + 409.6);
        // Range mode: a new minimum keeps the range.
        dlg.CheckDlgButton(IDC_LVL_USE_RANGE, BST_CHECKED);
        // Setting the check mark and calling its handler are two steps here; the handler is what
        // switches the dialog to range mode.
        dlg.OnLvlChkRange();
        CString label;
        dlg.GetDlgItemText(IDC_LVL_MAX_LABEL, label);
        EXPECT_EQ(label, "ﾚﾝｼﾞ(&X)：");
        // Changing the text alone is enough for the dialog to take the value, with no further
        // call. The range was 1100 - 1000 = 100, so a minimum of 500 moves the maximum to 600.
        dlg.SetDlgItemText(IDC_LVL_MIN, "500");
        EXPECT_DOUBLE_EQ(dlg.m_dMin, 500.0);
        EXPECT_DOUBLE_EQ(dlg.m_dMax, 600.0);
        CString shown;
        dlg.GetDlgItemText(IDC_LVL_MAX, shown);
        // In range mode the box of the maximum shows the difference, 600 - 500, while m_dMax still
        // holds the end itself.
        EXPECT_EQ(shown, "100.0");
        return IDOK;
    });
    ASSERT_TRUE(doc_->OnCmdMsg(ID_IMAGE_LEVEL, CN_COMMAND, nullptr));
    // OK stores the true ends in the image, not the 100.0 that the box shows in range mode.
    EXPECT_EQ(image_->GetLevelMin(0), 500.0);
    EXPECT_EQ(image_->GetLevelMax(0), 600.0);
    EXPECT_TRUE(doc_->IsModified());
    EXPECT_TRUE(doc_->IsLevelCapture());
}

TEST_F(ImageMenuTest, CancellingAfterAPreviewBringsBackTheLevels)
{
    Open(1);
    FillHistogramImage(image_);
    // Cleared so that the check at the end speaks of the dialog alone, not of the preparation.
    doc_->SetModifiedFlag(FALSE);
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgLevel&>(d);
        // The new minimum goes into the dialog first, UpdateVal takes it over and OnPreView puts
        // it on the image. The preview thus writes to the real image's level, which is why
        // cancelling has something to take back.
        dlg.SetMinimum(1000.0);
        dlg.UpdateVal(1);
        dlg.OnPreView(0, 0);
        EXPECT_EQ(image_->GetLevelMin(0), 1000.0) << "the preview shows the new level";
        // Preview off: the first level is back.
        dlg.CheckDlgButton(IDC_PREVIEW, BST_UNCHECKED);
        dlg.OnPreviewSwitch();
        EXPECT_EQ(image_->GetLevelMin(0), 0.0);
        // The dialog kept its 1000 while the image showed the first level, so the value need not
        // be set again. The preview is on again when the dialog is cancelled, and the checks after
        // the command therefore test a real way back from 1000 to 0.
        dlg.CheckDlgButton(IDC_PREVIEW, BST_CHECKED);
        dlg.OnPreviewSwitch();
        dlg.OnPreView(0, 0);
        EXPECT_EQ(image_->GetLevelMin(0), 1000.0);
        return IDCANCEL;
    });
    ASSERT_TRUE(doc_->OnCmdMsg(ID_IMAGE_LEVEL, CN_COMMAND, nullptr));
    EXPECT_EQ(image_->GetLevelMin(0), 0.0);
    EXPECT_EQ(image_->GetLevelMax(0), 4096.0);
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(ImageMenuTest, AFlatImageNeitherDividesByZeroNorLeavesTheSlider)
{
    Open(1);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            image_->SetPixelGrayRaw(x, y, 7.0f, 0);
        }
    }
    // Minimum equal to maximum makes the level range 0, the divisor when a value is turned into a
    // slider position.
    image_->SetLevel(0, 7.0, 7.0);
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgLevel&>(d);
        EXPECT_EQ(dlg.ValueToPos(7.0), 0);
        EXPECT_EQ(dlg.GetGap(), 0.0);
        // Moves the maximum and zooms both ways with a range of 0. isfinite fails for infinity and
        // for NaN, the two things a division by zero would leave in the shown range.
        dlg.OnSlideMax(400);
        dlg.OnHstExt();
        dlg.OnHstSrt();
        EXPECT_TRUE(std::isfinite(dlg.GetLower()) && std::isfinite(dlg.GetUpper()));
        EXPECT_GE(dlg.GetSlider().GetPos2(), 0);
        EXPECT_LE(dlg.GetSlider().GetPos2(), dlg.GetBins());
        return IDCANCEL;
    });
    ASSERT_TRUE(doc_->OnCmdMsg(ID_IMAGE_LEVEL, CN_COMMAND, nullptr));
    // The command could succeed without the dialog; the count shows that the checks inside ran.
    EXPECT_EQ(answer.Count(), 1);
}

TEST_F(ImageMenuTest, ColourPlanesFollowTheCommonLevelInProportion)
{
    Open(1);
    CDocument* doc = nullptr;
    COmbImage* image = nullptr;
    ASSERT_EQ(CPymDoc::MakeNewDocument(-32, 8, 8, 3, &doc, &image, 1), 1);
    // Three different ranges, the last not starting at 0, so that scaling in proportion gives
    // other numbers than copying or adding would.
    image->SetLevel(0, 0.0, 100.0);
    image->SetLevel(1, 0.0, 200.0);
    image->SetLevel(2, 100.0, 300.0);
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgLevel&>(d);
        EXPECT_TRUE(d.GetDlgItem(IDC_LVL_G)->IsWindowEnabled());
        dlg.SetMinimum(10.0);  // a tenth of the common first range
        dlg.UpdateVal(0);
        // The number here is one above the image's plane index: 2 brings up plane 1, as its range
        // 0 .. 200 shows. The common minimum had moved by 10 of 100, so this plane's minimum has
        // moved by a tenth of 200, to 20.
        dlg.ChangePlane(2);
        EXPECT_DOUBLE_EQ(dlg.m_dMin, 20.0);
        EXPECT_DOUBLE_EQ(dlg.m_dMax, 200.0);
        // Set while a single plane is chosen, so it changes this plane only: the maximum of plane
        // 2 is still 300 at the end.
        dlg.SetMaximum(150.0);
        dlg.UpdateVal(0);
        return IDOK;
    });
    ASSERT_TRUE(doc->OnCmdMsg(ID_IMAGE_LEVEL, CN_COMMAND, nullptr));
    EXPECT_DOUBLE_EQ(image->GetLevelMin(0), 10.0);
    EXPECT_DOUBLE_EQ(image->GetLevelMin(1), 20.0);
    EXPECT_DOUBLE_EQ(image->GetLevelMax(1), 150.0);
    // A tenth of the range 200 above its own start: 100 + 0.1 * 200 = 120.
    EXPECT_DOUBLE_EQ(image->GetLevelMin(2), 120.0);
    EXPECT_DOUBLE_EQ(image->GetLevelMax(2), 300.0);
}

// The histogram control as it is on the screen: the dark pixels of its
// bottom line inside the frame (the feet of the bars) and of its middle
// line (where the text stands).
struct HistogramPicture {
    int bars = 0;
    int middle = 0;
};
// grab() makes the control paint itself, so a call is not a mere look: it is the paint in which
// the histogram may be counted. The clock test below depends on how often and when this is called.
HistogramPicture Picture(CDlgLevel& dlg)
{
    const QImage image = dlg.GetDlgItem(IDC_LVL_HISTOGRAM)->GetWidget()->grab().toImage();
    HistogramPicture p;
    // Two columns at each side are left out so that the dark frame is not taken for bars; the line
    // height - 2 keeps clear of the bottom frame likewise.
    for (int x = 2; x < image.width() - 2; ++x) {
        p.bars += qGray(image.pixel(x, image.height() - 2)) < 128 ? 1 : 0;
        p.middle += qGray(image.pixel(x, image.height() / 2)) < 128 ? 1 : 0;
    }
    return p;
}

TEST_F(ImageMenuTest, TheHistogramSaysItIsCountedWhenACountTookASecondOnAClockThatStepsASecond)
{
    Open(1);
    FillHistogramImage(image_);
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgLevel&>(d);
        EXPECT_GT(Picture(dlg).bars, 0) << "a quick count is drawn at once";
        // From here every reading of the clock is a second after the last.
        DWORD now = 0;
        // A count timed by two readings now seems to take at least a second, however fast it was.
        // The source refers to the local variable now, so it must be taken away before the lambda
        // ends.
        SetTickCountSource([&now] { return now += 1000; });
        dlg.OnHstSrt();
        // Whether to draw at once is decided by the time of the count before, which was still
        // quick. This paint counts under the stepping clock, and so it is the one that makes the
        // next count be announced.
        const HistogramPicture first = Picture(dlg);
        EXPECT_GT(first.bars, 0) << "the count before took no second: drawn at once";
        // Changes the shown range again, so the histogram has to be counted anew, this time after
        // a count that took a second.
        dlg.OnHstSrt();
        const HistogramPicture busy = Picture(dlg);
        EXPECT_EQ(busy.bars, 0) << "this paint only says that the count runs";
        EXPECT_GT(busy.middle, 0) << "ヒストグラム計算中";
        // The announced count is left to the event loop, so events must run before the bars can be
        // there.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_GT(Picture(dlg).bars, 0) << "the count follows with the next paint";
        // Gives the clock back. A failed EXPECT does not leave the lambda, so this line is reached
        // after failures above as well.
        SetTickCountSource(nullptr);
        return IDCANCEL;
    });
    ASSERT_TRUE(doc_->OnCmdMsg(ID_IMAGE_LEVEL, CN_COMMAND, nullptr));
}

TEST_F(ImageMenuTest, AutoLevelSettingsRefuseLowNotBelowHighAndRunCanBeTakenBack)
{
    Open(1);
    FillRamp();
    // The settings are stored as fractions, while the dialog shows percent: 0.1 and 0.9 come up as
    // 10 and 90.
    CPrcAutoLevel::WriteReg(0.1, 0.9, 0);
    CScopedMessageBoxAnswer box(IDOK);
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgAutoLevel&>(d);
        EXPECT_EQ(dlg.m_dLow, 10.0);
        EXPECT_EQ(dlg.m_dHigh, 90.0);
        // Equal values are the edge of the rule: low must be below high, not just no greater. The
        // refusal shows one message and applies nothing.
        dlg.SetDlgItemText(IDC_ALV_LOW, "0.5");
        dlg.SetDlgItemText(IDC_ALV_HIGH, "0.5");
        dlg.OnAlvBtnRun();
        EXPECT_EQ(box.Count(), 1);
        EXPECT_EQ(box.Last().text, "最小値は最大値より小さい値に設定してください。");
        EXPECT_EQ(dlg.m_bApplied, 0);
        dlg.SetDlgItemText(IDC_ALV_HIGH, "50");
        dlg.OnAlvBtnRun();
        EXPECT_EQ(dlg.m_bApplied, 1);
        // The run changes the image while the dialog is still open, so the cancel that follows has
        // levels to bring back.
        EXPECT_NE(image_->GetLevelMax(0), 1600.0);
        return IDCANCEL;
    });
    ASSERT_TRUE(doc_->OnCmdMsg(ID_IMAGE_AUTOLEVEL_SETTING, CN_COMMAND, nullptr));
    // Cancelling returns the image's levels but not the settings: the run has stored 0.5 % and 50
    // %, read back below as 0.005 and 0.5.
    EXPECT_EQ(image_->GetLevelMin(0), 0.0);
    EXPECT_EQ(image_->GetLevelMax(0), 1600.0);
    double low = 0.0;
    double high = 0.0;
    // Starts at a value that is neither choice, so the 0 checked below must come from ReadReg.
    int perPlane = -1;
    CPrcAutoLevel::ReadReg(&low, &high, &perPlane);
    EXPECT_DOUBLE_EQ(low, 0.005);
    EXPECT_DOUBLE_EQ(high, 0.5);
    EXPECT_EQ(perPlane, 0) << "the luminance radio stays chosen";
}

TEST_F(ImageMenuTest, MeasuringTheAutoLevelValuesStoresTheFractionsOfTheSelection)
{
    Open(1);
    FillRamp();
    // Stored values far from the expected ones, so that 0.25 and 0.75 can only come from the
    // measurement. The 1 has to survive it.
    CPrcAutoLevel::WriteReg(0.1, 0.9, 1);
    image_->SetLevel(0, 400.0, 1200.0);
    Command(ID_IMAGE_AUTOLEVEL_GET);
    double low = 0.0;
    double high = 0.0;
    int perPlane = 0;
    CPrcAutoLevel::ReadReg(&low, &high, &perPlane);
    // No selection is set, so the whole ramp counts: 400 of its 1600 values lie below 400, and
    // 1200 below 1200. The tolerance of 0.002 is about three pixels.
    EXPECT_NEAR(low, 0.25, 0.002);
    EXPECT_NEAR(high, 0.75, 0.002);
    // Cutting the value at six decimals must not change it. The 1e-9 keeps a product that falls a
    // hair below a whole number from being cut down by one.
    EXPECT_EQ(low, std::floor(low * 1e6 + 1e-9) / 1e6) << "six decimals";
    EXPECT_EQ(perPlane, 1);
    EXPECT_EQ(image_->GetLevelMin(0), 400.0) << "the image is not changed";
}

TEST_F(ImageMenuTest, AutoLevelOverTheSelection)
{
    Open(1);
    FillRamp();
    doc_->SetModifiedFlag(FALSE);
    CPrcAutoLevel::WriteReg(0.5, 0.9995, 0);
    // The levels the same settings give over the whole image and over the
    // bottom quarter, on copies.
    COmbImage whole;
    // The copies are levelled directly by CPrcAutoLevel, so image_ keeps its first level until the
    // menu command runs.
    whole.CopyImage(*image_, nullptr, nullptr);
    CPrcAutoLevel(whole).Do(nullptr);
    COmbImage bottom;
    bottom.CopyImage(*image_, nullptr, nullptr);
    // Rows 30 .. 39 hold the ramp's values 1200 .. 1599, so the point with half the pixels below
    // it lies far higher than in the whole image.
    CRect quarter(0, 30, 40, 40);
    CPrcAutoLevel(bottom).Do(&quarter);
    // If both areas gave the same minimum, the comparison below could not tell whether the command
    // heeds the selection.
    ASSERT_NE(whole.GetLevelMin(0), bottom.GetLevelMin(0));

    doc_->GetSelectTracker().SetRect(view_, quarter);
    Command(ID_IMAGE_AUTOLEVEL);
    EXPECT_EQ(image_->GetLevelMin(0), bottom.GetLevelMin(0));
    EXPECT_EQ(image_->GetLevelMax(0), bottom.GetLevelMax(0));
    EXPECT_TRUE(doc_->IsModified());
    // The command changes the level, and undo has to bring that back as it does pixels.
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(image_->GetLevelMin(0), 0.0);
    EXPECT_EQ(image_->GetLevelMax(0), 1600.0);
}

TEST_F(ImageMenuTest, TheBlinkShowsOpenImagesAlignedOnTheirReferencePoints)
{
    Open(1);
    FillRamp();
    CDocument* doc = nullptr;
    COmbImage* second = nullptr;
    ASSERT_EQ(CPymDoc::MakeNewDocument(-32, 40, 40, 1, &doc, &second, 1), 1);
    second->SetLevel(0, 0.0, 100.0);
    image_->SetStdPt(0, CfPoint(10.0, 12.0));
    second->SetStdPt(0, CfPoint(13.0, 10.0));
    doc_->SetModifiedFlag(FALSE);
    const std::vector<float> before = Pixels();
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgZelBlink&>(d);
        EXPECT_EQ(dlg.GetFrameCount(), 2);
        // The shift brings the second image's reference point onto the first's: (10 - 13, 12 - 10)
        // = (-3, 2). Frame 0 is the document that got the command.
        EXPECT_EQ(dlg.GetFrameShift(1), CPoint(-3, 2));
        dlg.ShowFrame(1);
        EXPECT_EQ(dlg.GetCurrentFrame(), 1);
        // The blink is still running when the lambda answers OK, so the dialog is also closed in
        // mid-blink.
        dlg.StartBlink(1);
        EXPECT_TRUE(dlg.IsBlinking());
        return IDOK;
    });
    ASSERT_TRUE(doc_->OnCmdMsg(ID_IMAGE_BLINK, CN_COMMAND, nullptr));
    EXPECT_EQ(answer.Count(), 1);
    // Aligning is a matter of display: neither the pixels nor the modified flag of the document
    // may change.
    EXPECT_EQ(Pixels(), before);
    EXPECT_FALSE(doc_->IsModified());
}

}  // namespace

namespace {

TEST_F(ImageMenuTest, TheBlinkTakesReferenceStarsFromTheOpenProject)
{
    namespace fs = std::filesystem;
    const fs::path folder = dir_.path() / "data" / "Search" / "BLK";
    fs::create_directories(folder / "Image");
    const std::string qpx = (folder / "BLK.qpx").string();
    {
        // The block ends the life of the project object before the entries below are written into
        // the same file.
        CZelFile project;
        ASSERT_TRUE(project.New(CString(qpx.c_str()), CString("BLK"), CString("")));
    }
    for (const char* name : {"a.fts", "b.fts", "c.fts"}) {
        COmbImage field(-32, 30, 20, 1, 1.0, 0.0, 1, nullptr, nullptr);
        ASSERT_EQ(COmbImageIO::WriteImageFile(&field, (folder / "Image" / name).string().c_str(), 0), 1);
    }
    WritePrivateProfileString("Image", "Count", "3", qpx.c_str());
    // An entry holds the file name, a number and the x and y of the reference star; the blink
    // takes the last two as the image's reference point.
    WritePrivateProfileString("Image", "Image001", "a.fts, 2450000.5, 12.00, 9.00", qpx.c_str());
    // The y of 0 marks the position as not usable, even though x is given.
    WritePrivateProfileString("Image", "Image002", "b.fts, 2450000.6, 15.00, 0.00", qpx.c_str());
    WritePrivateProfileString("Image", "Image003", "c.fts, 2450000.7, 14.00, 8.00", qpx.c_str());
    CScopedMessageBoxAnswer boxes(IDOK);
    ASSERT_TRUE(app_->OpenSearchFile(qpx.c_str()));
    auto open = [&](const char* name) {
        const std::string path = (folder / "Image" / name).string();
        // SendMessage returns only when the message is handled, so the pointer into the local path
        // stays valid for as long as it is needed. If the image did not open, the lookup and the
        // cast give null, which the assertion below catches.
        frame_->SendMessage(UM_OPEN_IMAGE, reinterpret_cast<WPARAM>(path.c_str()), 0);
        return dynamic_cast<CLantrimDoc*>(app_->FindDocument(path.c_str()));
    };
    CLantrimDoc* a = open("a.fts");
    CLantrimDoc* b = open("b.fts");
    ASSERT_TRUE(a && b);
    Open(1);  // an image that is not the project's
    // A point of its own, different from the stored 15, shows which of the two the blink uses.
    b->GetImage()->SetStdPt(0, CfPoint(7.0, 7.0));
    int frames = 0;
    CPoint shift;
    CScopedDialogAnswer answer([&](CDialog& d) {
        auto& dlg = dynamic_cast<CDlgZelBlink&>(d);
        frames = dlg.GetFrameCount();
        shift = dlg.GetFrameShift(1);
        return IDCANCEL;
    });
    ASSERT_TRUE(a->OnCmdMsg(ID_IMAGE_BLINK, CN_COMMAND, nullptr));
    // c.fts is in the project but was not opened, and the image from Open(1) is open but not in
    // the project: neither becomes a frame.
    EXPECT_EQ(frames, 2) << "the open images of the project only";
    // The image had no point set here; the blink has written the project's into it, and it stays
    // there after the cancel.
    EXPECT_EQ(a->GetImage()->GetStdPt(0).fx, 12.0);
    EXPECT_EQ(a->GetImage()->GetStdPt(0).fy, 9.0);
    EXPECT_EQ(b->GetImage()->GetStdPt(0).fx, 7.0) << "a stored coordinate of 0 keeps the image's own point";
    // The stored point of a less b's own: (12 - 7, 9 - 7).
    EXPECT_EQ(shift, CPoint(5, 2));
}

}  // namespace

namespace {

// The blink's picture as the screen shows it: the dialog run in its own
// loop, the picture control grabbed.
QImage BlinkPictureOf(CLantrimDoc* doc)
{
    QImage picture;
    ScreenUser user(60000);
    // What to do in the dialog is handed over before the command is sent, because the command does
    // not return until the dialog is closed. Without the click on OK it would stay open.
    user.Dialog(IDD_ZEL_BLINK, [&](CDialog& d) {
        picture = d.GetDlgItem(IDC_BLINK_PICTURE)->GetWidget()->grab().toImage();
        QTest::mouseClick(d.GetDlgItem(IDOK)->GetWidget(), Qt::LeftButton);
    });
    EXPECT_TRUE(doc->OnCmdMsg(ID_IMAGE_BLINK, CN_COMMAND, nullptr));
    EXPECT_EQ(user.Faults(), std::vector<std::string>{});
    // Still a null image if the dialog never came up, so the caller checks for that.
    return picture;
}

// The bounding box of the pixels that are not black.
QRect LitBox(const QImage& image)
{
    // An empty QRect joined with another gives the other, so the first lit pixel starts the box. A
    // wholly black picture returns the empty one.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte; an opaque black pixel would otherwise count as lit.
            if ((image.pixel(x, y) & 0xFFFFFFu) != 0) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Negative, mirror and flip change an image in place: the blink then draws
// it where it draws the image unchanged (centred, as the image has no
// reference point), each pixel the unchanged picture's, moved or inverted
// as the command does.
TEST_F(ImageMenuTest, TheBlinkDrawsAChangedImageWhereItDrawsItUnchanged)
{
    // Being constexpr, the sizes can be read in the lambdas below without a capture, and only
    // lambdas without captures turn into the plain function pointers of Case.
    constexpr int kWidth = 60;
    constexpr int kHeight = 40;
    struct Case {
        const char* name;
        UINT command;  // 0: unchanged
        // The unchanged picture's pixel (x, y) of the image that stands at
        // (x, y) once changed, and whether its grey is inverted.
        int (*fromX)(int);
        int (*fromY)(int);
        bool inverted;
    };
    // The unchanged case must stay first: it fills the picture and the box that the others are
    // compared with.
    const Case cases[] = {
        {"unchanged", 0, [](int x) { return x; }, [](int y) { return y; }, false},
        {"階調反転", ID_IMAGE_INVERT, [](int x) { return x; }, [](int y) { return y; }, true},
        {"左右反転", ID_IMAGE_MIRROR, [](int x) { return kWidth - 1 - x; }, [](int y) { return y; }, false},
        {"上下反転", ID_IMAGE_FLIP, [](int x) { return x; }, [](int y) { return kHeight - 1 - y; }, false},
    };
    QImage unchanged;
    QRect where;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocument* doc = nullptr;
        COmbImage* image = nullptr;
        ASSERT_EQ(CPymDoc::MakeNewDocument(-32, kWidth, kHeight, 1, &doc, &image, 1), 1);
        auto* imageDoc = dynamic_cast<CLantrimDoc*>(doc);
        ASSERT_NE(imageDoc, nullptr);
        // Grey levels that tell every row and column apart, none black.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The values run from 10 to 10 + 2 * 59 + 3 * 39 = 245. The negative within 0 ..
                // 255 turns these into 245 .. 10, so the inverted image has no black pixel either
                // and LitBox finds its full size.
                image->SetPixelGrayRaw(x, y, static_cast<float>(10 + 2 * x + 3 * y), 0);
            }
        }
        image->SetLevel(0, 0.0, 255.0);
        if (c.command != 0) {
            ASSERT_TRUE(imageDoc->OnCmdMsg(c.command, CN_COMMAND, nullptr));
            ASSERT_TRUE(imageDoc->IsModified());
        }
        const QImage shown = BlinkPictureOf(imageDoc);
        ASSERT_FALSE(shown.isNull());
        const QRect box = LitBox(shown);
        if (c.command == 0) {
            unchanged = shown;
            where = box;
            EXPECT_EQ(box, QRect((shown.width() - kWidth) / 2, (shown.height() - kHeight) / 2, kWidth, kHeight))
                << "the unchanged image is not centred";
        }
        EXPECT_EQ(box, where) << "drawn elsewhere than the unchanged image";
        int wrong = 0;
        // Pixels are compared only if the boxes agree; with another box the reads could fall
        // outside the picture, and the failure is already reported above.
        for (int y = 0; y < kHeight && box == where; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // For the mirror, x = 0 of the changed picture is compared with column 59 of the
                // unchanged one.
                const int before = qGray(unchanged.pixel(where.left() + c.fromX(x), where.top() + c.fromY(y)));
                const int now = qGray(shown.pixel(where.left() + x, where.top() + y));
                // One grey step of difference is allowed for rounding on the way to the screen.
                wrong += std::abs(now - (c.inverted ? 255 - before : before)) > 1 ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that are not the unchanged picture's";
        imageDoc->SetModifiedFlag(FALSE);
        // The blink takes in other open images too, so a document left open would be a further
        // frame in the next case.
        imageDoc->OnCloseDocument();
    }
}

}  // namespace
