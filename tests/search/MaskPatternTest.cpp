// Mask pattern step: median of the images after the reference image (the
// reference standing in where none of them reaches), mask, masked and
// cropped images, their files and mask-image entries.
#include "CDlgProgress.h"
#include "CMaskPattern.h"
#include "DcmResource.h"
#include "CZelFile.h"
#include "MessageBox.h"
#include "SearchResource.h"
#include "StringTable.h"
#include "ZelTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MaskPatternTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        fs::create_directories(dir.path() / "Search" / "ABC");
        ASSERT_EQ(project.New(CString(dir.file("Search/ABC/ABC.qpx")), "ABC", ""), 1);
        for (const char* sub : {"Image", "Mask", "Temp"}) {
            fs::create_directories(dir.path() / "Search" / "ABC" / sub);
        }
    }

    // Loaded images of the given positions (x, y of the reference star),
    // each width x height, every pixel at sky; fill may change pixels.
    void AddImages(const std::vector<CfPoint>& positions, int width, int height, float sky,
                   const std::function<void(int, COmbImage&)>& fill = {})
    {
        for (size_t i = 0; i < positions.size(); ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", static_cast<int>(i) + 1);
            e.m_Jd = 2451000.5 + static_cast<double>(i) / 24.0;
            e.m_Position = positions[i];
            auto* image = new COmbImage(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    image->SetPixelGrayRaw(x, y, sky, 0);
                }
            }
            if (fill) {
                fill(static_cast<int>(i), *image);
            }
            e.m_pImage = image;
            project.m_Image.Add(e);
        }
    }

    // The whole chain without sky flat; 1 on success.
    int RunChain(int maskValue)
    {
        CMaskPattern step(project);
        COmbImage* medianOut = nullptr;
        if (!step.MakeMedianImage(&medianOut, nullptr)) {
            return 0;
        }
        median.reset(medianOut);
        COmbImage* maskOut = nullptr;
        if (!step.MakeMaskPattern(median.get(), maskValue, 0, &maskOut, nullptr)) {
            return 0;
        }
        mask.reset(maskOut);
        return step.Do(median.get(), mask.get(), nullptr, nullptr);
    }

    bool Exists(const std::string& name) const { return fs::exists(dir.path() / "Search" / "ABC" / name); }

    CZelFile project;
    std::unique_ptr<COmbImage> median;
    std::unique_ptr<COmbImage> mask;
};

TEST(MaskPatternWindow, SkyFlatWindowIsThreeFwhmClampedToTenAndFifty)
{
    const struct {
        double fwhm;
        int window;
    } cases[] = {{0.0, 10}, {2.0, 10}, {3.5, 11}, {5.0, 15}, {16.5, 50}, {20.0, 50}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMaskPattern::SkyFlatWindow(c.fwhm), c.window) << c.fwhm;
    }
}

TEST_F(MaskPatternTest, MedianIsThatOfTheImagesAfterTheReference)
{
    // The reference image (1000) takes no part; the others give 10, 20, 30.
    AddImages({CfPoint(5.0, 5.0), CfPoint(5.0, 5.0), CfPoint(5.0, 5.0), CfPoint(5.0, 5.0)}, 8, 6, 0.0f,
              [](int i, COmbImage& image) {
                  const float v[] = {1000.0f, 10.0f, 30.0f, 20.0f};
                  for (int y = 0; y < 6; ++y) {
                      for (int x = 0; x < 8; ++x) {
                          image.SetPixelGrayRaw(x, y, v[i], 0);
                      }
                  }
              });
    COmbImage* out = nullptr;
    ASSERT_EQ(CMaskPattern(project).MakeMedianImage(&out, nullptr), 1);
    std::unique_ptr<COmbImage> owned(out);
    EXPECT_FLOAT_EQ(out->GetPixelGrayRaw(3, 2, 0), 20.0f);
    EXPECT_TRUE(Exists("Temp/median.fts"));
}

TEST_F(MaskPatternTest, BorderThatNoLaterImageCoversKeepsNoFixedStar)
{
    // Every image after the reference drifts by a fraction of a pixel toward
    // the same low side, so that none of them reaches the reference's first
    // row (or column) and the rounded crop keeps that border. A fixed star
    // sits on it; the images show it where their drift puts it.
    const struct {
        const char* what;
        double driftX[3];
        double driftY[3];
        double starX;
        double starY;
    } cases[] = {
        {"up", {0.0, 0.0, 0.0}, {-0.3, -0.4, -0.2}, 6.0, 0.2},
        {"left", {-0.3, -0.4, -0.2}, {0.0, 0.0, 0.0}, 0.2, 5.0},
    };
    for (const auto& c : cases) {
        project.RemoveAllImage();
        project.m_Image.RemoveAll();
        project.m_Param.m_SkyMedian = 100.0;
        std::vector<CfPoint> positions{CfPoint(30.0, 40.0)};
        for (int k = 0; k < 3; ++k) {
            positions.emplace_back(30.0 + c.driftX[k], 40.0 + c.driftY[k]);
        }
        const auto star = [&](double x, double y) {
            return 100.0 + 5000.0 * std::exp(-((x - c.starX) * (x - c.starX) + (y - c.starY) * (y - c.starY)) / 1.28);
        };
        AddImages(positions, 14, 12, 100.0f, [&](int i, COmbImage& image) {
            const double sx = i == 0 ? 0.0 : c.driftX[i - 1];
            const double sy = i == 0 ? 0.0 : c.driftY[i - 1];
            for (int y = 0; y < 12; ++y) {
                for (int x = 0; x < 14; ++x) {
                    image.SetPixelGrayRaw(x, y, static_cast<float>(star(x - sx, y - sy)), 0);
                }
            }
        });
        const float reference = project.m_Image[0].m_pImage->GetPixelGrayRaw(0, 0, 0);
        ASSERT_EQ(RunChain(1000), 1) << c.what;
        // The uncovered border of the median holds the reference's pixels.
        EXPECT_FLOAT_EQ(median->GetPixelGrayRaw(0, 0, 0), reference) << c.what;
        EXPECT_EQ(project.m_Param.m_MaskImageSize, CSize(14, 12)) << c.what;
        for (int i = 0; i < 4; ++i) {
            const COmbImage* image = project.m_Image[i].m_pImage;
            float peak = 0.0f;
            for (int y = 0; y < image->GetHeight(); ++y) {
                for (int x = 0; x < image->GetWidth(); ++x) {
                    peak = std::max(peak, image->GetPixelGrayRaw(x, y, 0));
                }
            }
            // Only the small residues of the star's faint wings remain.
            EXPECT_LT(peak, 100.0f + 150.0f) << c.what << " " << i;
        }
    }
}

TEST_F(MaskPatternTest, OnlyImageIsSubtractedFromItself)
{
    // With no later image the reference stands for the whole median, its
    // first row too.
    project.m_Param.m_SkyMedian = 100.0;
    AddImages({CfPoint(5.0, 5.0)}, 8, 6, 100.0f, [](int, COmbImage& image) {
        image.SetPixelGrayRaw(3, 0, 5000.0f, 0);
        image.SetPixelGrayRaw(5, 4, 3000.0f, 0);
    });
    const COmbImage reference(*project.m_Image[0].m_pImage);
    ASSERT_EQ(RunChain(1000), 1);
    const COmbImage* image = project.m_Image[0].m_pImage;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_FLOAT_EQ(median->GetPixelGrayRaw(x, y, 0), reference.GetPixelGrayRaw(x, y, 0)) << x << " " << y;
            EXPECT_FLOAT_EQ(image->GetPixelGrayRaw(x, y, 0), 100.0f) << x << " " << y;
        }
    }
}

TEST_F(MaskPatternTest, EqualPositionsKeepFullSizeAndStarsAreBlanked)
{
    project.m_Param.m_SkyMedian = 100.0;
    // Sky 100, a fixed star at (4, 3) in every image, a moving point of +50
    // at a different column in each image.
    AddImages({CfPoint(5.0, 5.0), CfPoint(5.0, 5.0), CfPoint(5.0, 5.0), CfPoint(5.0, 5.0)}, 12, 10, 100.0f,
              [](int i, COmbImage& image) {
                  image.SetPixelGrayRaw(4, 3, 5000.0f, 0);
                  image.SetPixelGrayRaw(1 + 2 * i, 7, 150.0f, 0);
              });
    ASSERT_EQ(RunChain(1000), 1);

    EXPECT_EQ(project.m_Param.m_MaskImageSize, CSize(12, 10));
    ASSERT_EQ(project.m_MaskImage.GetSize(), 4);
    for (int i = 0; i < 4; ++i) {
        const COmbImage* image = project.m_Image[i].m_pImage;
        EXPECT_EQ(image->GetWidth(), 12);
        EXPECT_EQ(image->GetHeight(), 10);
        // Star blanked, then the sky level added back; sky stays at it.
        EXPECT_FLOAT_EQ(image->GetPixelGrayRaw(4, 3, 0), 100.0f) << i;
        EXPECT_FLOAT_EQ(image->GetPixelGrayRaw(10, 1, 0), 100.0f) << i;
        EXPECT_FLOAT_EQ(image->GetPixelGrayRaw(1 + 2 * i, 7, 0), 150.0f) << i;
        const CZelMaskImageItem& e = project.m_MaskImage[i];
        EXPECT_EQ(e.m_FileName, "_" + project.m_Image[i].m_FileName);
        EXPECT_EQ(e.m_pImage, nullptr);
        // No sky rectangle: both 0.
        EXPECT_EQ(e.m_SkyMedian, 0.0);
        EXPECT_EQ(e.m_SkyStddev, 0.0);
        EXPECT_TRUE(Exists("Mask/_" + project.m_Image[i].m_FileName.str()));
    }
    EXPECT_TRUE(Exists("Temp/median.fts"));
    EXPECT_TRUE(Exists("Temp/mask.fts"));
    EXPECT_FALSE(Exists("Temp/skyflat.fts"));
}

TEST_F(MaskPatternTest, CroppedSizeFollowsTheRoundedSpanOfTheOffsets)
{
    const struct {
        std::vector<double> dx;
        std::vector<double> dy;
        int width;
        int height;
    } cases[] = {
        {{0.0, -3.4, 2.6}, {0.0, 0.0, 0.0}, 20 - 6, 16},
        {{0.0, 0.4, -0.4}, {0.0, 1.5, 0.2}, 20 - 1, 16 - 2},
        {{0.0, 0.2, 0.3}, {0.0, -0.2, -0.4}, 20, 16},
        {{0.0, 5.0, 10.0}, {0.0, -7.0, 0.0}, 20 - 10, 16 - 7},
    };
    for (const auto& c : cases) {
        project.RemoveAllImage();
        project.m_Image.RemoveAll();
        std::vector<CfPoint> positions;
        for (size_t i = 0; i < c.dx.size(); ++i) {
            positions.emplace_back(30.0 + c.dx[i], 40.0 + c.dy[i]);
        }
        AddImages(positions, 20, 16, 100.0f);
        ASSERT_EQ(RunChain(1000), 1);
        EXPECT_EQ(project.m_Param.m_MaskImageSize, CSize(c.width, c.height));
        for (int i = 0; i < project.m_Image.GetSize(); ++i) {
            EXPECT_EQ(project.m_Image[i].m_pImage->GetWidth(), c.width);
            EXPECT_EQ(project.m_Image[i].m_pImage->GetHeight(), c.height);
        }
    }
}

TEST_F(MaskPatternTest, SkyRectangleStatisticsAreClippedToTheMaskedImage)
{
    project.m_Param.m_SkyMedian = 100.0;
    AddImages({CfPoint(5.0, 5.0), CfPoint(5.0, 5.0), CfPoint(5.0, 5.0)}, 12, 10, 100.0f);
    project.m_Param.m_SkyRect = CRect(2, 2, 6, 6);
    ASSERT_EQ(RunChain(1000), 1);
    // Median and deviation over the rectangle: flat sky of 100.
    EXPECT_DOUBLE_EQ(project.m_MaskImage[0].m_SkyMedian, 100.0);
    EXPECT_DOUBLE_EQ(project.m_MaskImage[0].m_SkyStddev, 0.0);

    // A rectangle reaching past the image is cut to it.
    project.RemoveAllImage();
    project.m_Image.RemoveAll();
    AddImages({CfPoint(5.0, 5.0), CfPoint(5.0, 5.0), CfPoint(5.0, 5.0)}, 12, 10, 100.0f);
    project.m_Param.m_SkyRect = CRect(8, 6, 40, 40);
    ASSERT_EQ(RunChain(1000), 1);
    EXPECT_DOUBLE_EQ(project.m_MaskImage[2].m_SkyMedian, 100.0);
}

TEST_F(MaskPatternTest, MaskedImagesAreNeverWrittenOverTheOriginals)
{
    AddImages({CfPoint(5.0, 5.0), CfPoint(5.0, 5.0)}, 8, 6, 100.0f);
    ASSERT_EQ(RunChain(1000), 1);
    {
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(project.WriteAllImage(nullptr), 0);
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_EQ(answer.Last().text, FindString(IDS_ZEL_IMAGE_MASKED));
    }
    EXPECT_FALSE(Exists("Image/img1.fts"));
    // Released images may be read and written again.
    project.RemoveAllImage();
    EXPECT_EQ(project.m_bImageMasked, 0);
}

TEST_F(MaskPatternTest, UnusableImagesAreRefusedBeforeAnythingChanges)
{
    const struct {
        const char* what;
        std::vector<CfPoint> positions;
        int secondWidth;
        UINT message;
    } cases[] = {
        {"sizes differ", {CfPoint(5.0, 5.0), CfPoint(5.0, 5.0)}, 9, IDS_ZEL_IMAGE_SIZE_DIFFERS},
        {"span leaves one column", {CfPoint(5.0, 5.0), CfPoint(12.0, 5.0)}, 8, IDS_ZEL_MASK_TOO_SMALL},
        {"span leaves one row", {CfPoint(5.0, 5.0), CfPoint(5.0, 0.4)}, 8, IDS_ZEL_MASK_TOO_SMALL},
    };
    for (const auto& c : cases) {
        project.RemoveAllImage();
        project.m_Image.RemoveAll();
        AddImages(c.positions, 8, 6, 100.0f);
        COmbImage* second = project.m_Image[1].m_pImage;
        if (c.secondWidth != 8) {
            project.m_Image[1].m_pImage = new COmbImage(-32, c.secondWidth, 6, 1, 1.0, 0.0, 1, nullptr, nullptr);
            delete second;
        }
        COmbImage same(*project.m_Image[0].m_pImage);
        CScopedMessageBoxAnswer answer(IDOK);
        EXPECT_EQ(CMaskPattern(project).Do(&same, &same, nullptr, nullptr), 0) << c.what;
        ASSERT_EQ(answer.Count(), 1) << c.what;
        EXPECT_EQ(answer.Last().text, FindString(c.message)) << c.what;
        EXPECT_EQ(project.m_Image[0].m_pImage->GetWidth(), 8) << c.what;
        EXPECT_FLOAT_EQ(project.m_Image[0].m_pImage->GetPixelGrayRaw(0, 0, 0), 100.0f) << c.what;
        EXPECT_EQ(project.m_bImageMasked, 0) << c.what;
    }
    // A null median or mask gives 0 without a question.
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(CMaskPattern(project).Do(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(answer.Count(), 0);
}

TEST_F(MaskPatternTest, SkyFlatOfTheMedianIsWrittenWhenAsked)
{
    AddImages({CfPoint(5.0, 5.0), CfPoint(5.0, 5.0), CfPoint(5.0, 5.0)}, 16, 12, 100.0f);
    CMaskPattern step(project);
    COmbImage* medianOut = nullptr;
    ASSERT_EQ(step.MakeMedianImage(&medianOut, nullptr), 1);
    median.reset(medianOut);
    COmbImage* maskOut = nullptr;
    ASSERT_EQ(step.MakeMaskPattern(median.get(), 1000, 1, &maskOut, nullptr), 1);
    mask.reset(maskOut);
    EXPECT_TRUE(Exists("Temp/skyflat.fts"));
    EXPECT_TRUE(Exists("Temp/mask.fts"));
    EXPECT_EQ(CDarkFlat(project).Do(nullptr, nullptr), 1);
}

TEST_F(MaskPatternTest, CancelLeavesNoMedianFileAndReleasesImagesOfTheSkyFlat)
{
    AddImages({CfPoint(5.0, 5.0), CfPoint(5.0, 5.0), CfPoint(5.0, 5.0)}, 8, 6, 100.0f);
    CDlgProgress dlg;
    ASSERT_TRUE(dlg.Create(CDlgProgress::STYLE_OVERALL_BAR, nullptr, IDD_PROGRESS));
    int pumps = 0;
    SetMessagePump([&] {
        if (++pumps == 5) {
            CScopedMessageBoxAnswer yes(IDYES);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    COmbImage placeholder;
    COmbImage* out = &placeholder;
    EXPECT_EQ(CMaskPattern(project).MakeMedianImage(&out, &dlg), 0);
    SetMessagePump(nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(Exists("Temp/median.fts"));
    EXPECT_EQ(project.IsImageReaded(), 1);

    // The dialog stays cancelled: the sky flat of every image stops at once
    // and releases the loaded images.
    EXPECT_EQ(CMaskPattern(project).SkyFlatAllImage(&dlg), 0);
    EXPECT_EQ(project.IsImageReaded(), 0);
    EXPECT_EQ(project.m_Image.GetSize(), 3);
}

}  // namespace
