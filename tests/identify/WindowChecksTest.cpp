// The checks of windows of searches, on their own: which windows a job
// checks at which spacing, that they answer the windows a walk over the
// combinations meets (each once, on any number of threads) as the check of
// the window's own observations answers them, that a stop ends them, and
// that they keep no window that fails. The jobs' lines come from the
// measuring tool's generator (OrbitLinkFixtures.inc).
#include "CObjectCombination.h"
#include "CObsCodeTable.h"
#include "CWorkPool.h"
#include "OrbitFitBound.h"
#include "WindowChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// (a namespace of its own: the fixtures are also held by the linking
// tests, with which this file may be compiled as one)
namespace windowcheckstest {
namespace {

#include "OrbitLinkFixtures.inc"

using namespace std::chrono_literals;

const LinkJob& JobNamed(const char* name)
{
    for (const LinkJob& job : kLinkJobs) {
        if (std::strcmp(job.name, name) == 0) {
            return job;
        }
    }
    ADD_FAILURE() << "no job " << name;
    return kLinkJobs[0];
}

// A job's searches as the driver holds them: each sorted by designation
// and time, with the first record of each object.
struct Searches {
    std::vector<std::unique_ptr<CMPCObsArray>> files;
    std::vector<std::vector<int>> starts;
};

void FindStarts(Searches& s)
{
    s.starts.clear();
    for (const auto& file : s.files) {
        std::vector<int> starts;
        for (int r = 0; r < file->GetSize(); ++r) {
            if (r == 0 || std::memcmp((*file)[r]->m_szLine, (*file)[r - 1]->m_szLine, 12) != 0) {
                starts.push_back(r);
            }
        }
        s.starts.push_back(starts);
    }
}

Searches SearchesOf(const LinkJob& link)
{
    CObsCodeTable codes;
    EXPECT_TRUE(codes.LoadObsCodes(VK_OBSCODE_FILE));
    codes.SetOwnSite(tagSITE{link.siteLatitude, link.siteLongitude, link.siteHeight});
    Searches s;
    for (const char* const* line = link.lines; *line; ++line) {
        if (std::strlen(*line) < 80) {
            s.files.push_back(std::make_unique<CMPCObsArray>());
            continue;
        }
        auto* o = new CMPCObs;
        EXPECT_EQ(ParseMpcLine(*o, *line, codes), 1);
        s.files.back()->Add(o);
    }
    for (auto& file : s.files) {
        SortObservations(*file);
    }
    FindStarts(s);
    return s;
}

// Searches of objects of two records an hour apart, the searches spacing
// days apart (times alone: what the widths are chosen by).
Searches SearchesApart(int count, double spacing)
{
    Searches s;
    for (int f = 0; f < count; ++f) {
        auto file = std::make_unique<CMPCObsArray>();
        for (int r = 0; r < 2; ++r) {
            auto* o = new CMPCObs;
            std::snprintf(o->m_szLine, sizeof o->m_szLine, "N%02d-001", f + 1);
            o->m_dJdTT = 2460000.5 + spacing * f + r / 24.0;
            file->Add(o);
        }
        s.files.push_back(std::move(file));
    }
    FindStarts(s);
    return s;
}

// Whether each pair of objects of neighbouring searches may be one body,
// by the check itself.
std::vector<std::vector<char>> PairsOf(const Searches& s, double limit)
{
    std::vector<std::vector<char>> pairs;
    for (std::size_t f = 0; f + 1 < s.files.size(); ++f) {
        std::vector<char> p;
        for (int a : s.starts[f]) {
            for (int b : s.starts[f + 1]) {
                std::vector<const CMPCObs*> seq;
                AppendObject(*s.files[f], a, seq);
                AppendObject(*s.files[f + 1], b, seq);
                p.push_back(AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), limit) ? 1 : 0);
            }
        }
        pairs.push_back(p);
    }
    return pairs;
}

// The searches' lists in comb, walked over the pairs marked in pairs
// only.
void Prepare(CObjectCombination& comb, const Searches& s, const std::vector<std::vector<char>>& pairs)
{
    for (int f = 0; f < static_cast<int>(s.files.size()); ++f) {
        comb.SetList(f, s.files[static_cast<std::size_t>(f)].get());
    }
    comb.SetPairFilter([&s, &pairs](int f, int first, int next) {
        const std::vector<int>& a = s.starts[static_cast<std::size_t>(f)];
        const std::vector<int>& b = s.starts[static_cast<std::size_t>(f) + 1];
        const auto i = std::find(a.begin(), a.end(), first) - a.begin();
        const auto j = std::find(b.begin(), b.end(), next) - b.begin();
        return pairs[static_cast<std::size_t>(f)][static_cast<std::size_t>(i) * b.size() +
                                                  static_cast<std::size_t>(j)] != 0;
    });
}

// The combinations (objects by their numbers) a walk over the
// combinations of passing pairs keeps when it checks each one's windows
// in turn, by their own observations, stopping at the first that fails;
// asked gets every window it had to check.
std::set<std::vector<int>> WalkCheckingEachWindow(const Searches& s, const std::vector<std::vector<char>>& pairs,
                                                  const WindowChecks& widths, double limit,
                                                  std::set<std::vector<int>>* asked)
{
    const int count = static_cast<int>(s.files.size());
    CObjectCombination comb(count);
    Prepare(comb, s, pairs);
    std::map<std::vector<int>, bool> answers;  // (first search, objects...) -> passes
    std::set<std::vector<int>> kept;
    for (const int* index = comb.First(); index; index = comb.Next()) {
        std::vector<int> objects;
        for (int f = 0; f < count; ++f) {
            const std::vector<int>& st = s.starts[static_cast<std::size_t>(f)];
            objects.push_back(static_cast<int>(std::find(st.begin(), st.end(), index[f]) - st.begin()));
        }
        bool passes = true;
        for (int f = 0; f < count && passes; ++f) {
            const int width = widths.WidthFrom(f);
            if (width == 0) {
                continue;
            }
            std::vector<int> key = {f};
            key.insert(key.end(), objects.begin() + f, objects.begin() + f + width);
            auto it = answers.find(key);
            if (it == answers.end()) {
                std::vector<const CMPCObs*> seq;
                for (int k = 0; k < width; ++k) {
                    AppendObject(*s.files[static_cast<std::size_t>(f + k)], index[f + k], seq);
                }
                it = answers.emplace(key, AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), limit)).first;
                asked->insert(key);
            }
            passes = it->second;
        }
        if (passes) {
            kept.insert(objects);
        }
    }
    return kept;
}

// The combinations the driver's walk meets with the checks' answers, and
// their count.
std::set<std::vector<int>> WalkWithTheChecks(const Searches& s, const std::vector<std::vector<char>>& pairs,
                                             const WindowChecks& windows, std::uint64_t* count)
{
    const int files = static_cast<int>(s.files.size());
    CObjectCombination comb(files);
    Prepare(comb, s, pairs);
    comb.SetObjectFilter([&](int file, const int* objects) { return windows.Passes(file, objects); });
    *count = comb.Count();
    std::set<std::vector<int>> walked;
    for (const int* index = comb.First(); index; index = comb.Next()) {
        std::vector<int> objects;
        for (int f = 0; f < files; ++f) {
            const std::vector<int>& st = s.starts[static_cast<std::size_t>(f)];
            objects.push_back(static_cast<int>(std::find(st.begin(), st.end(), index[f]) - st.begin()));
        }
        walked.insert(objects);
    }
    return walked;
}

// From each search the widest window of four or three searches that spans
// no more than the longest checked arc, three only where the window from
// the search before was not four wide; none for fewer than four searches.
TEST(WindowChecksTest, TheWindowsCheckedDependOnTheSearchesSpans)
{
    struct Case {
        int searches;
        double spacing;  // days
        std::vector<int> widths;
    };
    const Case cases[] = {
        {3, 1.0, {0, 0, 0}},
        {4, 1.0, {4, 0, 0, 0}},
        {10, 7.0, {4, 4, 4, 4, 4, 4, 4, 0, 0, 0}},
        {10, 61.0, {4, 4, 4, 4, 4, 4, 4, 0, 0, 0}},
        // four searches span 186 days and an hour: three at a time
        {10, 62.0, {3, 3, 3, 3, 3, 3, 3, 3, 0, 0}},
        {6, 92.0, {3, 3, 3, 3, 0, 0}},
        {6, 93.0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.searches << " searches " << c.spacing << " days apart");
        const Searches s = SearchesApart(c.searches, c.spacing);
        const std::vector<std::vector<char>> pairs;
        WindowChecks windows(s.files, s.starts, pairs, 2.0);
        std::vector<int> widths;
        for (int f = 0; f < c.searches; ++f) {
            widths.push_back(windows.WidthFrom(f));
        }
        EXPECT_EQ(widths, c.widths);
    }
}

// On four runs a fortnight apart of two pairs of bodies moving in parallel
// and decoys, and on ten runs a week apart: the walk with the checks'
// answers meets exactly the combinations a walk checking each one's
// windows by their own observations keeps, the count says how many, and
// every window that walk had to check was worked out once, on one thread
// or on six alike.
TEST(WindowChecksTest, TheWalkMeetsTheCombinationsWhoseWindowsEachPass)
{
    for (const char* name : {"parallel-4run-14day-noisy#1", "parallel-10run-weekly#1"}) {
        SCOPED_TRACE(name);
        const Searches s = SearchesOf(JobNamed(name));
        const double limit = 2.0;
        const std::vector<std::vector<char>> pairs = PairsOf(s, limit);
        for (int threads : {1, 6}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            WindowChecks windows(s.files, s.starts, pairs, limit);
            CWorkPool pool(threads + 1);
            int tends = 0;
            ASSERT_TRUE(windows.Check(pool, 100ms, [&tends] { return ++tends > 0; }));
            EXPECT_GE(tends, 1);
            std::set<std::vector<int>> asked;
            const std::set<std::vector<int>> expected = WalkCheckingEachWindow(s, pairs, windows, limit, &asked);
            std::uint64_t count = 0;
            const std::set<std::vector<int>> walked = WalkWithTheChecks(s, pairs, windows, &count);
            EXPECT_EQ(walked, expected);
            EXPECT_EQ(count, expected.size());
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(windows.Checked(), asked.size());
            EXPECT_GT(windows.Checked(), 0u);
        }
    }
}

// Only the windows that pass are kept for the walk: on ten runs of two
// pairs of parallel movers and decoys, the windows of mixed movers fail
// and are not held, where a cache of every answer would hold them all.
TEST(WindowChecksTest, OnlyTheWindowsThatPassAreKept)
{
    const Searches s = SearchesOf(JobNamed("parallel-10run#1"));
    const std::vector<std::vector<char>> pairs = PairsOf(s, 2.0);
    WindowChecks windows(s.files, s.starts, pairs, 2.0);
    CWorkPool pool(4);
    ASSERT_TRUE(windows.Check(pool, 100ms, [] { return true; }));
    EXPECT_GT(windows.Checked(), 0u);
    EXPECT_GT(windows.Kept(), 0u);
    EXPECT_LT(windows.Kept(), windows.Checked());
}

// A stop asked for while the windows are worked out ends the checks: they
// say so, and the workers are free again.
TEST(WindowChecksTest, AStopEndsTheChecks)
{
    const Searches s = SearchesOf(JobNamed("parallel-10run#1"));
    std::vector<std::vector<char>> all;
    for (std::size_t f = 0; f + 1 < s.files.size(); ++f) {
        all.emplace_back(s.starts[f].size() * s.starts[f + 1].size(), 1);
    }
    for (int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        WindowChecks windows(s.files, s.starts, all, 2.0);
        CWorkPool pool(threads);
        int tends = 0;
        EXPECT_FALSE(windows.Check(pool, 0ms, [&tends] { return ++tends < 2; }));
        EXPECT_EQ(tends, 2);
        std::atomic<int> runs{0};
        pool.RunTended([&](int) { runs.fetch_add(1); }, 1h, [] { return true; });
        EXPECT_EQ(runs.load(), pool.Workers());
    }
}

}  // namespace
}  // namespace windowcheckstest
