#include "CImgMem.h"
#include "FakeMainFrame.h"
#include "MessageBox.h"
#include "OperationTestSupport.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

COmbImage StarImage(int w, int h, double cx, double cy, double flux, double s, double background, int planes = 1)
{
    return MakeImageFrom(w, h, planes, [=](int x, int y, int) {
        const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return background + flux / (2.0 * M_PI * s * s) * std::exp(-r2 / (2.0 * s * s));
    });
}

int CountTexts(const FakeMainFrame& frame, const std::string& part)
{
    int n = 0;
    for (const auto& r : frame.Reports()) {
        n += r.hasText && r.text.find(part) != std::string::npos;
    }
    return n;
}

}  // namespace

TEST(MemTest, GridIsThePowerOfTwoAtOrAboveEachSide)
{
    struct Case {
        int w, h, nx, ny;
    };
    for (const Case& c : {Case{100, 60, 128, 64}, Case{64, 64, 64, 64}, Case{65, 1, 128, 1}, Case{1, 1, 1, 1}}) {
        int nx = 0;
        int ny = 0;
        MaxEntropyGrid(c.w, c.h, &nx, &ny);
        EXPECT_EQ(nx, c.nx) << c.w;
        EXPECT_EQ(ny, c.ny) << c.h;
    }
}

TEST(MemTest, NoiseOfZeroFailsWithTheMemoryMessageAndChangesNothing)
{
    FakeMainFrame frame;
    CScopedMessageBoxAnswer answer(IDOK);
    COmbImage img = StarImage(32, 32, 16, 16, 2000, 1.5, 10.0);
    const COmbImage before(img);
    EXPECT_EQ(CImgMem(img).Do(1.5, 0.0, 5, nullptr, 1), 0);
    EXPECT_TRUE(SameImage(img, before));
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text,
              "メモリが不足しています。起動しているアプリケーションをいくつか終了してから、再度実行してください。");
    EXPECT_EQ(frame.Reports().back().code, static_cast<WPARAM>(PROGRESS_END));
}

TEST(MemTest, RefusesNonPositiveSigma)
{
    struct Case {
        double sigma;
        int iterations;
    };
    for (const Case& c : {Case{0.0, 5}, Case{-1.0, 5}}) {
        FakeMainFrame frame;
        CScopedMessageBoxAnswer answer(IDOK);
        COmbImage img = StarImage(16, 16, 8, 8, 500, 1.0, 5.0);
        const COmbImage before(img);
        EXPECT_EQ(CImgMem(img).Do(c.sigma, 1.0, c.iterations, nullptr, 1), 0);
        EXPECT_TRUE(SameImage(img, before));
        EXPECT_TRUE(frame.Reports().empty());
        EXPECT_EQ(answer.Count(), 0);
    }
}

TEST(MemTest, SharpensABlurredStarIntoNonNegativeValues)
{
    COmbImage img = StarImage(64, 64, 32, 32, 20000, 2.0, 10.0);
    const float peakBefore = img.GetPixelGrayRaw(32, 32, 0);
    ASSERT_EQ(CImgMem(img).Do(2.0, 1.0, 30, nullptr, 0), 1);
    float peak = 0.0f;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float v = img.GetPixelGrayRaw(x, y, 0);
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GT(v, 0.0f);
            peak = std::max(peak, v);
        }
    }
    EXPECT_GT(peak, 1.5f * peakBefore);
}

TEST(MemTest, AreaOfOneHundredBySixtyIsRestoredAloneAndIterationsLimitTheRun)
{
    FakeMainFrame frame;
    COmbImage img = StarImage(120, 70, 60, 35, 8000, 1.5, 20.0);
    const COmbImage before(img);
    CRect area(10, 5, 110, 65);
    ASSERT_EQ(CImgMem(img).Do(1.5, 2.0, 1, &area, 1), 1);
    int changed = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 120; ++x) {
            const bool inside = x >= 10 && x < 110 && y >= 5 && y < 65;
            const float v = img.GetPixelGrayRaw(x, y, 0);
            if (inside) {
                ASSERT_TRUE(std::isfinite(v));
                changed += v != before.GetPixelGrayRaw(x, y, 0);
            } else {
                ASSERT_EQ(v, before.GetPixelGrayRaw(x, y, 0)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(CountTexts(frame, "最大エントロピー法 - 準備中"), 1);
    EXPECT_EQ(CountTexts(frame, "最大エントロピー法(ESC：ｷｬﾝｾﾙ) - 前処理中"), 1);
    EXPECT_EQ(CountTexts(frame, "最大エントロピー法(ESC：ｷｬﾝｾﾙ) - 処理中 1回目"), 1);
    EXPECT_EQ(CountTexts(frame, "回目"), 1);
}

TEST(MemTest, EscapeLeavesEveryPlaneUnchanged)
{
    // Held from the start (preprocessing of plane 1), or pressed once the
    // second plane's iterations have begun.
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "second plane" : "preprocessing");
        FakeMainFrame frame;
        CScopedMessageBoxAnswer answer(IDOK);
        COmbImage img = StarImage(32, 32, 16, 15, 3000, 1.5, 12.0, 3);
        const COmbImage before(img);
        SetKeyStateSource([&](int vk) { return vk == VK_ESCAPE && (!late || CountTexts(frame, "プレーン 2 (1回目)") > 0); });
        const int result = CImgMem(img).Do(1.5, 1.0, 3, nullptr, 1);
        SetKeyStateSource(nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(SameImage(img, before));
        ASSERT_EQ(answer.Count(), 1);
        EXPECT_EQ(answer.Last().text, "キャンセルされました。");
        EXPECT_EQ(CountTexts(frame, "プレーン 2 (1回目)"), late ? 1 : 0);
        EXPECT_EQ(CountTexts(frame, "プレーン 3"), 0);
    }
}

TEST(MemTest, PlaneWithoutPositiveFluxIsPassedThrough)
{
    COmbImage img = MakeImageFrom(16, 16, 2, [](int x, int y, int p) { return p == 0 ? 0.0f : 5.0f + x + y; });
    const COmbImage before(img);
    ASSERT_EQ(CImgMem(img).Do(1.0, 1.0, 3, nullptr, 0), 1);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(img.GetPixelGrayRaw(x, y, 0), 0.0f);
            ASSERT_TRUE(std::isfinite(img.GetPixelGrayRaw(x, y, 1)));
        }
    }
}

TEST(MemTest, WithoutAnIterationLimitTheStatisticsEndTheRun)
{
    // 0 and any negative number both mean no limit: the runs are the same.
    COmbImage first;
    for (int iterations : {0, -1, -20}) {
        SCOPED_TRACE(iterations);
        FakeMainFrame frame;
        COmbImage img = StarImage(32, 32, 16, 16, 5000, 1.5, 10.0);
        ASSERT_EQ(CImgMem(img).Do(1.5, 1.0, iterations, nullptr, 1), 1);
        EXPECT_GE(CountTexts(frame, "回目"), 1);
        EXPECT_EQ(frame.Reports().back().code, static_cast<WPARAM>(PROGRESS_END));
        EXPECT_TRUE(std::isfinite(img.GetPixelGrayRaw(16, 16, 0)));
        if (iterations == 0) {
            first = img;
        } else {
            EXPECT_TRUE(SameImage(img, first));
        }
    }
}
