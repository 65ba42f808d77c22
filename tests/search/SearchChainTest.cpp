// The search steps in a row on a small synthetic field: mask pattern, first
// search, second search. The fixed stars are removed, the planted body is
// found at its motion and position, its extent lies in the accepted range
// and its cut-out is written.
#include "CFirstSearch.h"
#include "CMaskPattern.h"
#include "CSecondSearch.h"
#include "CZelFile.h"
#include "ZelTestSupport.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

float Noise(int i, int x, int y)
{
    std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(x) * 19349663u ^
                      static_cast<std::uint32_t>(y) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(static_cast<int>(h % 7u) - 3);
}

double Gauss(double x, double y, double cx, double cy, double amplitude)
{
    const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return amplitude * std::exp(-r2 / (2.0 * 1.2 * 1.2));
}

class SearchChainTest : public ZelTest {
protected:
    // Five images over a quarter of a day, shifted by whole pixels against
    // each other; two fixed stars; a body moving by (16, 8) from mask point
    // (14, 12) (the mask frame starts one pixel right of the first image).
    void MakeProject()
    {
        const CString path = CZelFile::MakeProjectFolder(dir.path().c_str(), "CH");
        ASSERT_FALSE(path.IsEmpty());
        ASSERT_EQ(project.New(path, "CH", ""), 1);
        project.m_Param.m_SkyMedian = 100.0;
        project.m_Param.m_SkyRect = CRect(2, 2, 12, 12);
        project.m_Param.m_PixelResX = 2.0;  // cut-outs of 32
        project.m_Param.m_PixelResY = 2.0;
        CZelFirstSearch& first = project.m_Param.m_FirstSearch;
        first.m_bUseMotion = 0;
        first.m_Min = CSize(-16, -16);
        first.m_Max = CSize(16, 16);
        first.m_Step = 8;
        first.m_Threshold = 60;
        first.m_RejectScope = 20;

        const double offsets[kCount] = {0.0, 2.0, -1.0, 1.0, 0.0};
        const double stars[2][2] = {{30.0, 8.0}, {20.0, 28.0}};
        for (int i = 0; i < kCount; ++i) {
            CZelImageItem e;
            e.m_FileName.Format("img%d.fts", i + 1);
            e.m_Jd = 2451000.5 + 0.25 * i / (kCount - 1);
            e.m_Position = CfPoint(24.0 + offsets[i], 20.0);
            const double t = static_cast<double>(i) / (kCount - 1);
            const double bx = 14.0 + std::floor(16.0 * t + 0.5) + offsets[i] + 1.0;
            const double by = 12.0 + std::floor(8.0 * t + 0.5);
            auto* image = new COmbImage(-32, kWidth, kHeight, 1, 1.0, 0.0, 1, nullptr, nullptr);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    double v = 100.0 + Noise(i, x, y) + Gauss(x, y, bx, by, 150.0);
                    for (const auto& s : stars) {
                        v += Gauss(x, y, s[0] + offsets[i], s[1], 3000.0);
                    }
                    image->SetPixelGrayRaw(x, y, static_cast<float>(v), 0);
                }
            }
            e.m_pImage = image;
            project.m_Image.Add(e);
        }
        // The project's images are files of its Image folder, which the
        // second search reads again.
        ASSERT_EQ(project.WriteAllImage(nullptr), 1);
    }

    // Mask pattern, first and second search as the step dialogs run them.
    void RunSteps()
    {
        CMaskPattern mask(project);
        COmbImage* medianOut = nullptr;
        ASSERT_EQ(mask.MakeMedianImage(&medianOut, nullptr), 1);
        std::unique_ptr<COmbImage> median(medianOut);
        COmbImage* maskOut = nullptr;
        ASSERT_EQ(mask.MakeMaskPattern(median.get(), 150, 0, &maskOut, nullptr), 1);
        std::unique_ptr<COmbImage> maskImage(maskOut);
        ASSERT_EQ(mask.Do(median.get(), maskImage.get(), nullptr, nullptr), 1);
        EXPECT_EQ(project.m_Param.m_MaskImageSize, CSize(kWidth - 3, kHeight));

        ASSERT_EQ(project.ReadAllMaskImage(nullptr), 1);
        ASSERT_EQ(CFirstSearch(project).Do(nullptr, nullptr, 1), 1);
        ASSERT_GE(project.m_FirstResult.GetSize(), 1);
        ASSERT_EQ(CSecondSearch(project).Do(nullptr, nullptr), 1);
    }

    static constexpr int kWidth = 56;
    static constexpr int kHeight = 40;
    static constexpr int kCount = 5;
    CZelFile project;
};

TEST_F(SearchChainTest, MaskFirstAndSecondSearchFindThePlantedBody)
{
    MakeProject();
    RunSteps();
    ASSERT_EQ(project.m_SecondResult.GetSize(), 1);
    const CZelSearchResultItem& r = project.m_SecondResult[0];
    EXPECT_EQ(r.m_Shift.cx, 16);
    EXPECT_EQ(r.m_Shift.cy, 8);
    EXPECT_EQ(r.m_Pos.x, 14);
    EXPECT_EQ(r.m_Pos.y, 12);
    EXPECT_GT(r.m_Extent, project.m_Param.m_SecondSearch.m_RejectExtent);
    EXPECT_LT(r.m_Extent, 9.0);
    CString cutOut;
    cutOut.Format("~CH-%03d.fts", r.m_Number);
    EXPECT_TRUE(fs::exists(fs::path(project.GetTempPathName().str()) / cutOut.str()));
}

// Links planted at the project's Temp and Mask folders: the steps replace
// them by folders of their own and write nothing where they lead.
TEST_F(SearchChainTest, NothingIsWrittenThroughLinksPlantedAtTempAndMask)
{
    MakeProject();
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    TempDir::WriteBytes((outside / "kept.txt").string(), "kept");
    for (const std::string& folder : {project.GetTempPathName().str(), project.GetMaskPathName().str()}) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directory_symlink(outside, folder);
    }
    RunSteps();
    ASSERT_EQ(project.m_SecondResult.GetSize(), 1);
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(outside)) {
        there.push_back(e.path().filename().string());
    }
    EXPECT_EQ(there, std::vector<std::string>{"kept.txt"});
    for (const std::string& folder : {project.GetTempPathName().str(), project.GetMaskPathName().str()}) {
        EXPECT_FALSE(fs::is_symlink(folder)) << folder;
        EXPECT_FALSE(fs::is_empty(folder)) << folder;
    }
}

}  // namespace
