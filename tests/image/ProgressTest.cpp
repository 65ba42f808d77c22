#include "COmbImage.h"
#include "FakeMainFrame.h"
#include "ImgStrings.h"
#include "StringTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ProgressTest : public ::testing::Test {
protected:
    FakeMainFrame frame;
    COmbImage img{-32, 4, 4, 1, 1.0, 0.0, 1, nullptr, nullptr};
};

TEST_F(ProgressTest, CountedReportsEveryStepOfTheTotal)
{
    struct Case {
        int total;
        int calls;
        std::vector<LPARAM> first;  // the first percentages sent
        int messages;
        LPARAM last;
    };
    const Case cases[] = {
        {200, 200, {0, 2, 4, 6}, 50, 98},  // step 4: counts 1, 5, 9, .. 197; none says 100
        {30, 30, {3, 6, 10, 13}, 30, 100},  // step 30 / 50 = 0, raised to 1
        {50, 50, {2, 4, 6}, 50, 100},
    };
    for (const Case& c : cases) {
        frame.Clear();
        img.ShowProgressInit(1, "work", c.total);
        for (int i = 0; i < c.calls; ++i) {
            EXPECT_EQ(img.ShowProgress(1), 1);
        }
        img.ShowProgressEnd();
        const std::vector<LPARAM> p = frame.Percents();
        ASSERT_EQ(static_cast<int>(p.size()), c.messages) << c.total;
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(p[i], c.first[i]) << c.total << " #" << i;
        }
        EXPECT_EQ(p.back(), c.last) << c.total;
        ASSERT_EQ(frame.Reports().front().code, PROGRESS_START);
        EXPECT_EQ(frame.Reports().front().text, "work");
        EXPECT_EQ(frame.Reports().back().code, PROGRESS_END);
        EXPECT_FALSE(frame.Reports().back().hasText);
    }
}

TEST_F(ProgressTest, ACountRunningAheadReportsOnEveryCallUntilCaughtUp)
{
    img.ShowProgressInit(1, "work", 100);  // step 2
    img.ShowProgress(10);
    for (int i = 0; i < 11; ++i) {
        img.ShowProgress(1);
    }
    // 10 at once; then counts 11..19 each pass the threshold (2, 4, .. 18);
    // at 20 the threshold 20 has caught up; 21 passes it again.
    const std::vector<LPARAM> expected = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21};
    EXPECT_EQ(frame.Percents(), expected);
}

TEST_F(ProgressTest, ProgressOffReportsNothing)
{
    img.ShowProgressInit(0, "quiet", 10);
    EXPECT_EQ(img.ShowProgress(5), 1);
    img.ShowProgressEnd("done");
    img.ShowProgressEnd(static_cast<int>(IDS_IMG_HISTOGRAM));
    EXPECT_TRUE(frame.Reports().empty());
    // Text-only messages go out in any state.
    img.ShowProgressMsg("note");
    ASSERT_EQ(frame.Reports().size(), 1u);
    EXPECT_EQ(frame.Reports()[0].code, PROGRESS_TEXT);
    EXPECT_EQ(frame.Reports()[0].text, "note");
}

TEST_F(ProgressTest, DirectPercentMode)
{
    img.ShowProgressInit(static_cast<int>(IDS_IMG_HISTOGRAM));
    img.ShowProgress(37);
    img.ShowProgress(250);  // passed on as it is; the receiver clamps
    img.ShowProgressMsg(static_cast<int>(IDS_IMG_TO_GRAY));
    img.ShowProgressEnd(static_cast<int>(IDS_IMG_TO_COLOR));
    const auto& r = frame.Reports();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].code, PROGRESS_START);
    EXPECT_EQ(r[0].text, "ヒストグラム計算中...");
    EXPECT_EQ(r[1].value, 37);
    EXPECT_EQ(r[2].value, 250);
    EXPECT_EQ(r[3].code, PROGRESS_TEXT);
    EXPECT_EQ(r[3].text, "モノクロモード変換処理中...");
    EXPECT_EQ(r[4].code, PROGRESS_END);
    EXPECT_EQ(r[4].text, "カラーモード変換処理中...");
    // The direct form always sends its start, even with a null text.
    frame.Clear();
    img.ShowProgressInit(static_cast<const char*>(nullptr));
    ASSERT_EQ(frame.Reports().size(), 1u);
    EXPECT_FALSE(frame.Reports()[0].hasText);
}

TEST_F(ProgressTest, EscapeStopsOnlyARunningReport)
{
    int pumps = 0;
    SetMessagePump([&] { ++pumps; });
    img.ShowProgressInit(1, "work", 10);
    EXPECT_EQ(img.ShowProgress(1), 1);
    EXPECT_EQ(pumps, 1);
    {
        ScopedEscapeDown escape;
        EXPECT_EQ(img.ShowProgress(1), 0);
        EXPECT_EQ(pumps, 1);  // Escape answers before anything is pumped
        img.ShowProgressInit("direct");
        EXPECT_EQ(img.ShowProgress(50), 0);
        img.ShowProgressEnd();
        frame.Clear();
        EXPECT_EQ(img.ShowProgress(1), 1);  // off: no check, no message
        EXPECT_TRUE(frame.Reports().empty());
        EXPECT_TRUE(GetAsyncKeyState(VK_ESCAPE) & 0x8000);  // still waiting
    }
    SetMessagePump(nullptr);
}

TEST_F(ProgressTest, ReportsGoToTheImagesProgressWindow)
{
    CRecordingWindow other;
    img.SetProgressHandle(other.GetSafeHwnd());
    img.ShowProgressInit(1, "work", 2);
    img.ShowProgress(1);
    img.ShowProgressEnd();
    EXPECT_TRUE(frame.Reports().empty());
    EXPECT_EQ(other.Count(UM_MAIN_PROGRESS), 3);
}

TEST_F(ProgressTest, ASecondStartRestartsTheCounters)
{
    img.ShowProgressInit(1, "first", 4);
    img.ShowProgress(3);
    img.ShowProgressInit(1, "second", 4);
    img.ShowProgress(1);
    EXPECT_EQ(frame.Count(PROGRESS_START), 2);
    EXPECT_EQ(frame.Percents(), (std::vector<LPARAM>{75, 25}));
}

TEST_F(ProgressTest, ATotalOfZeroNeverDivides)
{
    img.ShowProgressInit(1, "nothing", 0);
    img.ShowProgress(1);
    img.ShowProgressInit(1, "negative", -5);
    img.ShowProgress(1);
    EXPECT_EQ(frame.Percents(), (std::vector<LPARAM>{100, 100}));
}

TEST(ImgStringsTest, TheLibrarysTextsAreInTheChain)
{
    EXPECT_EQ(GetImgStringCount(), 79);
    EXPECT_STREQ(FindString(IDS_IMG_FIRST), "Lチャンネルを作成中...");
    EXPECT_STREQ(FindString(6105), "フラット補正処理中...");
    EXPECT_STREQ(FindString(6120), "中央値フィルタ処理中");
    EXPECT_STREQ(FindString(6148), FindString(6150));
    EXPECT_STREQ(FindString(6151), "キャンセルされました。");
    EXPECT_STREQ(FindString(6157), "ルーシー＆リチャードソン法(ESC：ｷｬﾝｾﾙ) - 処理中 プレーン %d (%d回目)");
    EXPECT_STREQ(FindString(6170), "画像プレーン変更中...");
    EXPECT_STREQ(FindString(IDS_IMG_LAST), "スカイフラット作成中...");
    EXPECT_EQ(FindString(6145), nullptr);
    EXPECT_EQ(FindString(6184), nullptr);
}

}  // namespace
