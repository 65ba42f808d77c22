// The dark/flat panel: dark subtraction with the level moved by the dark's
// mean, flat division, the flat's own dark, and frames of another size.
#include "CDlgDarkFlat.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CRegistry.h"
#include "CScopedDialogAnswer.h"
#include "D01Resource.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "QtTestApp.h"
#include "StringTable.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kW = 6;
constexpr int kH = 4;

COmbImage Frame(int width, int height, const std::function<float(int, int)>& value)
{
    COmbImage image(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.SetPixelGrayRaw(x, y, value(x, y), 0);
        }
    }
    return image;
}

class DarkFlatPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder(dir.file("config").c_str());
        SetAppName("Varkolin");
        image = Frame(kW, kH, [](int x, int y) { return 1000.0f + 10.0f * x + y; });
        image.SetLevel(0, 1000.0, 1100.0);
        Write("dark.fits", Frame(kW, kH, [](int, int) { return 100.0f; }));
        Write("small.fits", Frame(3, 3, [](int, int) { return 100.0f; }));
        // Flat 2 on the left half, 4 on the right: mean 3.
        Write("flat.fits", Frame(kW, kH, [](int x, int) { return x < 3 ? 2.0f : 4.0f; }));
        Write("flat102.fits", Frame(kW, kH, [](int x, int) { return x < 3 ? 102.0f : 104.0f; }));
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    void Write(const char* name, COmbImage frame)
    {
        ASSERT_EQ(COmbImageIO::WriteImageFile(&frame, dir.file(name).c_str(), 0), 1);
    }

    // Runs the panel on the image with the frames and checks given.
    CDlgDarkFlat* Run(const char* dark, const char* flat, const char* flatDark, bool darkCheck)
    {
        dialog = std::make_unique<CDlgDarkFlat>(nullptr);
        dialog->Set(nullptr, &image, &undo);
        CScopedDialogAnswer answer([&](CDialog&) {
            if (dark) {
                dialog->m_cmbDark.AddFile(dir.file(dark).c_str());
            }
            if (flat) {
                dialog->m_cmbFlat.AddFile(dir.file(flat).c_str());
            }
            if (flatDark) {
                dialog->m_cmbFlatDark.AddFile(dir.file(flatDark).c_str());
            }
            dialog->m_bDark = darkCheck ? 1 : 0;
            dialog->m_bFlat = 1;
            dialog->m_bFlatDark = flatDark ? 1 : 0;
            dialog->UpdateData(FALSE);
            dialog->SetState();
            return IDOK;
        });
        EXPECT_EQ(dialog->DoModal(), IDOK);
        return dialog.get();
    }

    float At(int x, int y) const { return image.GetPixelGrayRaw(x, y, 0); }

    TempDir dir;
    COmbImage image;
    COmbImage undo;
    std::unique_ptr<CDlgDarkFlat> dialog;
};

TEST_F(DarkFlatPanelTest, WithoutADarkFrameTheFlatIsStillApplied)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    Run(nullptr, "flat.fits", nullptr, true);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(dialog->IsFailed(), 0);
    EXPECT_FLOAT_EQ(At(1, 2), (1000.0f + 10.0f + 2.0f) * 3.0f / 2.0f);
    EXPECT_FLOAT_EQ(At(4, 0), (1000.0f + 40.0f) * 3.0f / 4.0f);
    // The unprocessed image is the undo image.
    EXPECT_FLOAT_EQ(undo.GetPixelGrayRaw(1, 2, 0), 1012.0f);
}

TEST_F(DarkFlatPanelTest, ADarkOfAnotherSizeStopsBeforeTheFlat)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    Run("small.fits", "flat.fits", nullptr, true);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().text, FindString(IDS_D01_DARK_SIZE));
    EXPECT_EQ(dialog->IsFailed(), 1);
    EXPECT_FLOAT_EQ(At(1, 2), 1012.0f);
    EXPECT_FLOAT_EQ(At(4, 0), 1040.0f);
}

TEST_F(DarkFlatPanelTest, DarkThenFlatWithItsOwnDark)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    Run("dark.fits", "flat102.fits", "dark.fits", true);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(dialog->IsFailed(), 0);
    // (v - 100) x 3 / (102 - 100 or 104 - 100).
    EXPECT_FLOAT_EQ(At(1, 2), (1012.0f - 100.0f) * 3.0f / 2.0f);
    EXPECT_FLOAT_EQ(At(5, 3), (1053.0f - 100.0f) * 3.0f / 4.0f);
    // The level follows the dark's mean.
    EXPECT_DOUBLE_EQ(image.GetLevelMin(0), 900.0);
    EXPECT_DOUBLE_EQ(image.GetLevelMax(0), 1000.0);
}

TEST_F(DarkFlatPanelTest, AMissingDarkOfTheFlatFailsButTheFlatIsApplied)
{
    CScopedMessageBoxAnswer boxes(IDOK);
    dialog = std::make_unique<CDlgDarkFlat>(nullptr);
    dialog->Set(nullptr, &image, &undo);
    CScopedDialogAnswer answer([&](CDialog&) {
        dialog->m_cmbFlat.AddFile(dir.file("flat.fits").c_str());
        dialog->m_bDark = 0;
        dialog->m_bFlat = 1;
        dialog->m_bFlatDark = 1;
        dialog->UpdateData(FALSE);
        dialog->SetState();
        // The dark controls follow their check; the flat's dark needs both.
        EXPECT_FALSE(dialog->GetDlgItem(IDC_PANEL_DARK)->IsWindowEnabled());
        EXPECT_TRUE(dialog->GetDlgItem(IDC_PANEL_FLAT_DARK)->IsWindowEnabled());
        return IDOK;
    });
    EXPECT_EQ(dialog->DoModal(), IDOK);
    EXPECT_EQ(dialog->IsFailed(), 1);
    EXPECT_FLOAT_EQ(At(4, 0), 1040.0f * 3.0f / 4.0f);
}

}  // namespace

namespace {

// With QPXD01_SCREENSHOT naming a folder, saves a picture of the panel
// (darkflatpanel.png).
TEST_F(DarkFlatPanelTest, ScreenshotWhenAsked)
{
    const char* folder = std::getenv("QPXD01_SCREENSHOT");
    if (!folder || !*folder) {
        GTEST_SKIP() << "QPXD01_SCREENSHOT not set";
    }
    CDlgDarkFlat panel(nullptr);
    panel.Set(nullptr, &image, &undo);
    CScopedDialogAnswer answer([&](CDialog&) {
        panel.m_cmbDark.AddFile(dir.file("dark.fits").c_str());
        panel.m_cmbFlat.AddFile(dir.file("flat.fits").c_str());
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel.GetWidget()->grab().save((std::string(folder) + "/darkflatpanel.png").c_str()));
        return IDCANCEL;
    });
    panel.DoModal();
}

}  // namespace
