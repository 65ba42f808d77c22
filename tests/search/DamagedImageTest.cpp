// One image of the series damaged before a step of the search chain: cut
// short inside its data, cut inside its header, or not an image at all.
// Every step, on one thread and on eight, fails, tells the user once with
// the damaged file's name, and no thread but this one shows a
// window or sends a window message (the test programs stop at such a call:
// WindowThreadCheck.cpp; the count is checked too).
#include "CFirstSearch.h"
#include "CFits.h"
#include "CSecondSearch.h"
#include "MessageBox.h"
#include "SearchChainRunner.h"
#include "SearchFieldGenerator.h"
#include "WindowThread.h"
#include "ZelTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The first search reads its masked images whole, or a band at a time
// (part reading) while the pool stacks the band's rows.
enum class Step { kMatching, kPositionAdjust, kSkyAdjust, kMaskPattern, kFirstSearch, kFirstSearchByParts, kSecondSearch };
enum class Damage { kTruncated, kShort, kNotAnImage };

const char* Name(Step s)
{
    switch (s) {
    case Step::kMatching: return "Matching";
    case Step::kPositionAdjust: return "PositionAdjust";
    case Step::kSkyAdjust: return "SkyAdjust";
    case Step::kMaskPattern: return "MaskPattern";
    case Step::kFirstSearch: return "FirstSearch";
    case Step::kFirstSearchByParts: return "FirstSearchByParts";
    case Step::kSecondSearch: return "SecondSearch";
    }
    return "";
}

const char* Name(Damage d)
{
    switch (d) {
    case Damage::kTruncated: return "Truncated";
    case Damage::kShort: return "Short";
    case Damage::kNotAnImage: return "NotAnImage";
    }
    return "";
}

// Damages the file in place (it keeps its name and extension).
void DamageFile(const std::string& path, Damage damage)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    ASSERT_FALSE(ec) << path;
    ASSERT_GT(size, 2880u * 2) << path;
    switch (damage) {
    case Damage::kTruncated:  // the header whole, half the data
        fs::resize_file(path, 2880 + (size - 2880) / 2, ec);
        break;
    case Damage::kShort:  // inside the first header block
        fs::resize_file(path, 1000, ec);
        break;
    case Damage::kNotAnImage: {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 200; ++i) {
            out << "this is a text file, not an image\n";
        }
        break;
    }
    }
    ASSERT_FALSE(ec) << path;
}

using Case = std::tuple<Step, Damage, int>;

class DamagedImageTest : public ZelTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override
    {
        CFirstSearch::SetThreadCount(0);
        CFits::SetReadThreads(0);
        ZelTest::TearDown();
    }
};

TEST_P(DamagedImageTest, StepEndsAndTellsOnceNamingTheFile)
{
    const auto [step, damage, threads] = GetParam();
    CFirstSearch::SetThreadCount(threads);
    CFits::SetReadThreads(threads);
    CScopedMessageBoxAnswer answer(IDOK);
    fixtures::SearchFieldOptions options;
    ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 3, &options));
    const fixtures::SearchField field = fixtures::MakeSearchField(options);
    fixtures::SearchChain chain(field, dir.path().string());
    ASSERT_TRUE(chain.Ready());
    CZelFile& project = chain.project;

    // The steps before the one under test, on the whole images.
    double hint = -1.0;
    if (step > Step::kMatching) {
        chain.MatchingPage();
        ASSERT_EQ(chain.DoMatchingStep(), 1);
    }
    if (step > Step::kPositionAdjust) {
        ASSERT_EQ(chain.PositionAdjustPage(), 1);
        ASSERT_EQ(chain.DoPositionAdjustStep(), 1);
    }
    if (step > Step::kSkyAdjust) {
        ASSERT_EQ(chain.SkyLevelPage(&hint), 1);
        ASSERT_EQ(chain.DoSkyAdjustStep(), 1);
    }
    if (step > Step::kMaskPattern) {
        ASSERT_EQ(chain.DoMaskPatternStep(), 1);
    }
    if (step > Step::kFirstSearchByParts) {
        chain.FirstSearchPage(hint);
        ASSERT_EQ(chain.DoFirstSearchStep(), 1);
        // The second search's masked images are read beforehand, as its
        // step dialog reads them.
        ASSERT_EQ(project.ReadAllMaskImage(nullptr), 1);
    }
    ASSERT_EQ(answer.Count(), 0);

    // The step's own image: the first for the matching (the one the user
    // opened), a masked image for the first search (the step reads those),
    // else a later image of the series.
    const int k = step == Step::kMatching ? 0 : 2;
    const bool first = step == Step::kFirstSearch || step == Step::kFirstSearchByParts;
    const std::string damaged =
        first
            ? ZelJoinPath(project.GetMaskPathName(), project.m_MaskImage[k].m_FileName).str()
            : ZelJoinPath(project.GetImagePathName(), project.m_Image[k].m_FileName).str();
    ASSERT_NO_FATAL_FAILURE(DamageFile(damaged, damage));
    if (first) {
        project.RemoveAllMaskImage();
    }

    const int offThreadBefore = OffThreadWindowCalls();
    int ok = -1;
    switch (step) {
    case Step::kMatching:
        chain.MatchingPage();
        ok = chain.DoMatchingStep();
        break;
    case Step::kPositionAdjust:
        ASSERT_EQ(chain.PositionAdjustPage(), 1);
        ok = chain.DoPositionAdjustStep();
        break;
    case Step::kSkyAdjust:
        // The step works on the images its page reads.
        project.RemoveAllImage();
        ok = chain.SkyLevelPage(&hint) && chain.DoSkyAdjustStep() ? 1 : 0;
        break;
    case Step::kMaskPattern: ok = chain.DoMaskPatternStep(); break;
    case Step::kFirstSearch:
    case Step::kFirstSearchByParts:
        chain.FirstSearchPage(hint);
        project.m_Param.m_FirstSearch.m_bReadPartImage = step == Step::kFirstSearchByParts ? 1 : 0;
        ok = chain.DoFirstSearchStep();
        break;
    case Step::kSecondSearch:
        chain.SecondSearchPage(0);
        ok = CSecondSearch(project).Do(nullptr, &chain.mainFrame);
        break;
    }
    EXPECT_EQ(OffThreadWindowCalls(), offThreadBefore);
    ASSERT_EQ(answer.Count(), 1) << "messages";
    EXPECT_NE(answer.Last().text.find(damaged), std::string::npos) << answer.Last().text;
    EXPECT_EQ(ok, 0);
    if (step == Step::kSecondSearch) {
        // The second search fails: it cannot measure as the mask step saw
        // the images, and does not measure otherwise without a word.
        EXPECT_TRUE(CSecondSearch::Failed());
        EXPECT_EQ(project.m_SecondResult.GetSize(), 0);
        EXPECT_FALSE(std::any_of(chain.logs.begin(), chain.logs.end(), [](const std::string& line) {
            return line.find("measuring on the masked images as they are") != std::string::npos;
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ChainSteps, DamagedImageTest,
    ::testing::Combine(::testing::Values(Step::kMatching, Step::kPositionAdjust, Step::kSkyAdjust, Step::kMaskPattern,
                                         Step::kFirstSearch, Step::kFirstSearchByParts, Step::kSecondSearch),
                       ::testing::Values(Damage::kTruncated, Damage::kShort, Damage::kNotAnImage),
                       ::testing::Values(1, 8)),
    [](const ::testing::TestParamInfo<Case>& info) {
        return std::string(Name(std::get<0>(info.param))) + Name(std::get<1>(info.param)) + "On" +
               std::to_string(std::get<2>(info.param)) + "Threads";
    });

// The whole chain on eight threads over whole images: no thread but this
// one shows a window or sends a window message (counted here rather than
// stopping the program, so the figure shows).
class ChainThreadsTest : public ZelTest {};

TEST_F(ChainThreadsTest, ChainOnEightThreadsMakesNoWindowCallFromAnotherThread)
{
    CScopedOffThreadWindowCallsAllowed counted;
    CFirstSearch::SetThreadCount(8);
    CFits::SetReadThreads(8);
    CScopedMessageBoxAnswer answer(IDOK);
    fixtures::SearchFieldOptions options;
    ASSERT_TRUE(fixtures::MakeSearchFieldKind("standard", 3, &options));
    fixtures::SearchChain chain(fixtures::MakeSearchField(options), dir.path().string());
    const int before = OffThreadWindowCalls();
    std::string failed = chain.RunToFirstSearch();
    if (failed.empty()) {
        failed = chain.RunSecondSearchAndReport(1, 0.0);
    }
    const int calls = OffThreadWindowCalls() - before;
    CFirstSearch::SetThreadCount(0);
    CFits::SetReadThreads(0);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_EQ(calls, 0) << "window calls from other threads";
}

}  // namespace
