// Sky adjust step: images brought to the median sky level and saved, the
// project's sky values, and the search for a quiet sky rectangle.
#include "CSkyAdjust.h"
#include "CZelFile.h"
#include "MessageBox.h"
#include "SearchResource.h"
#include "StringTable.h"
#include "ZelTestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class SkyAdjustTest : public ZelTest {
protected:
    void SetUp() override
    {
        ZelTest::SetUp();
        fs::create_directories(dir.path() / "Search" / "ABC" / "Image");
        ASSERT_EQ(project.New(CString(dir.file("Search/ABC/ABC.qpx")), "ABC", ""), 1);
    }

    // Loaded images at one position; pixel (x, y) of image i holds
    // sky[i] + a small pattern of mean 0 over whole periods.
    void AddImages(std::initializer_list<float> skies, int width, int height)
    {
        int i = 0;
        for (const float sky : skies) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", ++i);
            e.m_Jd = 2451000.5 + i / 24.0;
            e.m_Position = CfPoint(10.0, 10.0);
            auto* image = new COmbImage(-32, width, height, 1, 1.0, 0.0, 1, nullptr, nullptr);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    image->SetPixelGrayRaw(x, y, sky + Pattern(x, y), 0);
                }
            }
            e.m_pImage = image;
            project.m_Image.Add(e);
        }
    }
    static float Pattern(int x, int y) { return static_cast<float>((x + 2 * y) % 4) - 1.5f; }

    CZelFile project;
};

TEST_F(SkyAdjustTest, SkyLevelsAreShiftedToTheirMedianAndSaved)
{
    AddImages({100.0f, 120.0f, 130.0f}, 16, 12);
    project.m_Param.m_SkyRect = CRect(0, 0, 8, 8);
    ASSERT_EQ(CSkyAdjust(project).Do(nullptr, nullptr), 1);
    EXPECT_DOUBLE_EQ(project.m_Param.m_SkyMedian, 120.0);
    EXPECT_GT(project.m_Param.m_SkyStddev, 0.0);
    for (int i = 0; i < 3; ++i) {
        const COmbImage* image = project.m_Image[i].m_pImage;
        EXPECT_FLOAT_EQ(image->GetPixelGrayRaw(5, 3, 0), 120.0f + Pattern(5, 3)) << i;
        EXPECT_TRUE(fs::exists(dir.path() / "Search" / "ABC" / "Image" / project.m_Image[i].m_FileName.str()));
    }
}

TEST_F(SkyAdjustTest, EmptySkyRectangleOrNoImageIsRefused)
{
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(CSkyAdjust(project).Do(nullptr, nullptr), 0);
    EXPECT_EQ(answer.Count(), 0);

    AddImages({100.0f, 130.0f}, 16, 12);
    project.m_Param.m_SkyMedian = 7.0;
    EXPECT_EQ(CSkyAdjust(project).Do(nullptr, nullptr), 0);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, FindString(IDS_ZEL_NO_SKY_RECT));
    EXPECT_FLOAT_EQ(project.m_Image[0].m_pImage->GetPixelGrayRaw(0, 0, 0), 100.0f + Pattern(0, 0));
    EXPECT_EQ(project.m_Param.m_SkyMedian, 7.0);
}

TEST(SkyAdjustSelect, QuietSquareIsSoughtFromLargeWindowsAndNarrowRegionsDown)
{
    const struct {
        int width;
        int height;
        int found;
        CRect cell;
    } cases[] = {
        // k 8 to 5 leave gy below 64; k 4 gives the region (100, 75)-(300, 225).
        {400, 300, 1, CRect(100, 75, 164, 139)},
        // Window 64 never fits; window 32 first with k 6: region +-33.
        {200, 200, 1, CRect(67, 67, 99, 99)},
        // Window 16 with k 4 only.
        {64, 64, 1, CRect(16, 16, 32, 32)},
        {60, 200, 0, CRect(1, 2, 3, 4)},
    };
    for (const auto& c : cases) {
        COmbImage image(-32, c.width, c.height, 1, 1.0, 0.0, 1, nullptr, nullptr);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                image.SetPixelGrayRaw(x, y, 100.0f, 0);
            }
        }
        CZelFile project;
        CRect out(1, 2, 3, 4);
        EXPECT_EQ(CSkyAdjust(project).AutoSelect(&image, &out), c.found) << c.width << "x" << c.height;
        EXPECT_EQ(out, c.cell) << c.width << "x" << c.height;
    }
}

}  // namespace
