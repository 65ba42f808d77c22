// The identification driver on observation files of known orbits. The
// lines and the true elements come from tests/tools/orbit_trial_fixtures.py
// (ERFA's Earth and site rotation, a Kepler propagator of its own with light
// time; see OrbitTrialFixtures.inc, where an independent least-squares refit
// of each case shows what the rounding of the lines leaves).
#include "AngleMath.h"
#include "AstroTime.h"
#include "CDlgProgress.h"
#include "CIdentify.h"
#include "CObsCodeTable.h"
#include "CObjectCombination.h"
#include "CRegistry.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "QtTestApp.h"
#include "SolarSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

#include "OrbitTrialFixtures.inc"
#include "TrialCodes.h"

namespace fs = std::filesystem;

// What the view was handed: copies of the results.
struct SeenResult {
    CCometElm elm;
    double meanResidual;
    std::vector<CMPCObs> obs;
};

class RecordingView : public CIdentifyResultView {
public:
    int ShowResults(CWnd* parent, CJobInfo& job, CElmObsArray& results, int searchCount) override
    {
        ++calls;
        this->parent = parent;
        this->job = &job;
        this->searchCount = searchCount;
        seen.clear();
        for (const CElmObs* r : results) {
            SeenResult s{r->m_Elm, r->m_dMeanResidual, {}};
            for (const CMPCObs* o : r->m_Obs) {
                s.obs.push_back(*o);
            }
            seen.push_back(s);
        }
        return IDOK;
    }

    int calls = 0;
    CWnd* parent = nullptr;
    CJobInfo* job = nullptr;
    int searchCount = 0;
    std::vector<SeenResult> seen;
};

// A search root with one folder per search; the job points at it.
class IdentifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CRegistry::SetConfigFolder((dir.path() / "config").c_str());
        fs::create_directories(dir.path() / "Search");
        job.m_strObsCode = "XXX";
        job.m_strSearchFolder = (dir.path() / "Search").c_str();
        job.m_strObjectFolder = (dir.path() / "Object").c_str();
        job.m_strObsCodeFile = VK_OBSCODE_FILE;
        job.m_Site = tagSITE{kTrialJobLatitude, kTrialJobLongitude, kTrialJobHeight};
        job.m_dResidualLimit = 1.0;
        identify.SetResultView(&view);
    }
    void TearDown() override { CRegistry::SetConfigFolder(""); }

    void AddSearch(const std::string& id, const std::vector<std::string>& lines)
    {
        fs::create_directories(dir.path() / "Search" / id);
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        TempDir::WriteBytes((dir.path() / "Search" / id / "obs.txt").string(), text);
        for (int i = 0; i < CJobInfo::kMaxSearches; ++i) {
            if (job.m_strSearchId[i].IsEmpty()) {
                job.m_strSearchId[i] = id.c_str();
                break;
            }
        }
    }

    // A run of the job over three searches of three lines each (a
    // nine-line case), in a search folder of its own; what the view saw.
    std::vector<SeenResult> RunThreeNights(const char* const* lines, const char* lineEnd)
    {
        TempDir root;
        CJobInfo local = job;
        for (CString& id : local.m_strSearchId) {
            id.Empty();
        }
        local.m_strSearchFolder = (root.path() / "Search").c_str();
        for (int night = 0; night < 3; ++night) {
            const std::string id = "N" + std::to_string(night + 1);
            fs::create_directories(root.path() / "Search" / id);
            std::string text;
            for (int i = 0; i < 3; ++i) {
                text += std::string(lines[3 * night + i]) + lineEnd;
            }
            TempDir::WriteBytes((root.path() / "Search" / id / "obs.txt").string(), text);
            local.m_strSearchId[night] = id.c_str();
        }
        RecordingView seen;
        CIdentify driver(nullptr);
        driver.SetResultView(&seen);
        EXPECT_EQ(driver.Doit(&local), 1);
        return seen.seen;
    }

    TempDir dir;
    CJobInfo job;
    RecordingView view;
    CIdentify identify{nullptr};
};

double SemiMajorAxis(double q, double e)
{
    return q / (1.0 - e);
}

// The observed position of a line, and where an orbit puts the body then.
struct Position {
    double ra;
    double dec;
};

Position Predict(const tagORBIT& orbit, const char* line, const CObsCodeTable& codes)
{
    CMPCObs rec;
    EXPECT_EQ(ParseMpcLine(rec, line, codes), 1) << line;
    tagATIME t;
    SetATimeJd(rec.m_dJdUtc, 0.0, nullptr, &t);
    codes.SetObserver(t, rec.GetObsCode(), rec.m_dJdUtc);
    tagSUN sun;
    CalcSun(&t, &sun);
    tagCOMETPOS pos{};
    EXPECT_EQ(CalcComet(&t, &orbit, &sun, &pos), 1);
    return {pos.ra, pos.dec};
}

Position Observed(const char* line, const CObsCodeTable& codes)
{
    CMPCObs rec;
    EXPECT_EQ(ParseMpcLine(rec, line, codes), 1) << line;
    return {rec.m_dRa, rec.m_dDec};
}

double Separation(Position a, Position b)
{
    const double r = M_PI / 180.0;
    const double c = std::sin(a.dec * r) * std::sin(b.dec * r) +
                     std::cos(a.dec * r) * std::cos(b.dec * r) * std::cos((a.ra - b.ra) * r);
    const double s = std::hypot(std::cos(b.dec * r) * std::sin((a.ra - b.ra) * r),
                                std::cos(a.dec * r) * std::sin(b.dec * r) -
                                    std::sin(a.dec * r) * std::cos(b.dec * r) * std::cos((a.ra - b.ra) * r));
    return std::atan2(s, c) / r * 3600.0;
}

// ---- recovery of known orbits -------------------------------------------------------

TEST_F(IdentifyTest, RecoversThirtyDayOrbitsEverywhereOnTheSky)
{
    for (const RecoveryCase& c : kRecoveryCases) {
        SCOPED_TRACE(c.label);
        const std::vector<SeenResult> seen = RunThreeNights(c.lines, "\r\n");
        ASSERT_EQ(seen.size(), 1u);
        const SeenResult& r = seen[0];
        const CCometElm& e = r.elm;
        if (c.orbit.e < 0.95) {
            EXPECT_NEAR(SemiMajorAxis(e.q, e.e), SemiMajorAxis(c.orbit.q, c.orbit.e), 1e-4);
        } else {
            // a of a near-parabolic orbit is not fixed by a month; its q is.
            EXPECT_NEAR(e.q, c.orbit.q, 1e-4);
        }
        EXPECT_NEAR(e.e, c.orbit.e, 1e-4);
        EXPECT_NEAR(e.incl * 3600.0, c.orbit.incl * 3600.0, 2.0);
        EXPECT_NEAR(degmal2(e.node - c.orbit.node), 0.0, 0.01);
        EXPECT_NEAR(degmal2(e.peri - c.orbit.peri), 0.0, 0.05);
        EXPECT_LT(r.meanResidual, 0.05);
        double worst = 0.0;
        for (const CMPCObs& o : r.obs) {
            worst = std::max({worst, std::fabs(o.m_dResRa), std::fabs(o.m_dResDec)});
            EXPECT_EQ(o.m_nUse, 0);
        }
        EXPECT_LT(worst, 0.1);
        EXPECT_EQ(std::string(e.m_strName.GetString()).substr(0, 12), std::string(c.lines[0], 12));
    }
}

TEST_F(IdentifyTest, WeekLongArcsPredictTheFourthNight)
{
    for (const WeekCase& c : kWeekCases) {
        SCOPED_TRACE(c.label);
        const std::vector<SeenResult> seen = RunThreeNights(c.lines, "\n");
        ASSERT_EQ(seen.size(), 1u);
        for (const char* line : c.fourth) {
            EXPECT_LT(Separation(Predict(seen[0].elm, line, TrialCodes()), Observed(line, TrialCodes())), 60.0)
                << line;
        }
    }
}

// ---- linking ------------------------------------------------------------------------

TEST_F(IdentifyTest, LinksTheOneTrueBodyAmongDecoys)
{
    for (const LinkRun& run : kLinkRuns) {
        AddSearch(run.id, std::vector<std::string>(run.lines, run.lines + run.count));
    }
    ASSERT_EQ(identify.Doit(&job), 1);
    EXPECT_EQ(view.calls, 1);
    EXPECT_EQ(view.searchCount, 3);
    EXPECT_EQ(view.job, &job);
    ASSERT_EQ(view.seen.size(), 1u);
    const SeenResult& r = view.seen[0];
    ASSERT_EQ(r.obs.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(std::string(r.obs[static_cast<std::size_t>(i)].m_szLine, 12), kLinkTrue[i / 3]);
    }
    EXPECT_EQ(std::string(r.elm.m_strName.GetString()),
              std::string(kLinkTrue[0]) + " = " + kLinkTrue[1] + " = " + kLinkTrue[2]);
    EXPECT_NEAR(r.elm.e, kLinkOrbit.e, 1e-3);
    EXPECT_NEAR(r.elm.q, kLinkOrbit.q, 1e-3);
    // Distances, motions and the magnitude parameters of a minor planet.
    EXPECT_GT(r.elm.H, 10.0);
    EXPECT_LT(r.elm.H, 20.0);
    EXPECT_EQ(r.elm.G, 0.15);
    for (const CMPCObs& o : r.obs) {
        EXPECT_GT(o.m_dDelta, 1.0);
        EXPECT_LT(o.m_dDelta, 2.0);
        // About -50"/h in right ascension, +7"/h in declination at first.
        EXPECT_LT(o.m_dMotionRa, -30.0);
        EXPECT_GT(o.m_dMotionRa, -80.0);
    }
    // The first night moves -1.04 s and +3.25" in 30 minutes.
    EXPECT_NEAR(r.obs[0].m_dMotionRa, -1.045 * 15.0 * 2.0, 1.0);
    EXPECT_NEAR(r.obs[0].m_dMotionDec, 3.25 * 2.0, 0.3);
}

TEST_F(IdentifyTest, LinksSixBodiesAlikeOnOneThreadOrMany)
{
    // Six of the recovery cases share their nights: three searches of six
    // detections, 216 combinations, six bodies.
    std::vector<std::string> nights[3];
    std::vector<const RecoveryCase*> bodies;
    for (const RecoveryCase& c : kRecoveryCases) {
        if (std::string(c.label) != "crossing 0h") {
            bodies.push_back(&c);
            for (int i = 0; i < 9; ++i) {
                nights[i / 3].push_back(c.lines[i]);
            }
        }
    }
    ASSERT_EQ(bodies.size(), 6u);
    for (int n = 0; n < 3; ++n) {
        AddSearch("S" + std::to_string(n + 1), nights[n]);
    }
    std::vector<std::vector<SeenResult>> runs;
    for (int threads : {1, 3, 8}) {
        CIdentify::SetThreadCount(threads);
        RecordingView seen;
        CIdentify driver(nullptr);
        driver.SetResultView(&seen);
        ASSERT_EQ(driver.Doit(&job), 1);
        runs.push_back(seen.seen);
    }
    CIdentify::SetThreadCount(0);
    // In the order of enumeration, which is the order of the designations.
    ASSERT_EQ(runs[0].size(), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i]->label);
        EXPECT_EQ(runs[0][i].obs.size(), 9u);
        for (std::size_t k = 0; k < runs[0][i].obs.size(); ++k) {
            EXPECT_EQ(std::string(runs[0][i].obs[k].m_szLine), bodies[i]->lines[k]);
        }
    }
    for (std::size_t k = 1; k < runs.size(); ++k) {
        ASSERT_EQ(runs[k].size(), runs[0].size());
        for (std::size_t i = 0; i < runs[0].size(); ++i) {
            EXPECT_EQ(std::memcmp(static_cast<const tagORBIT*>(&runs[k][i].elm),
                                  static_cast<const tagORBIT*>(&runs[0][i].elm), sizeof(tagORBIT)),
                      0);
            EXPECT_EQ(runs[k][i].meanResidual, runs[0][i].meanResidual);
            ASSERT_EQ(runs[k][i].obs.size(), runs[0][i].obs.size());
            for (std::size_t o = 0; o < runs[0][i].obs.size(); ++o) {
                EXPECT_EQ(runs[k][i].obs[o].m_dResRa, runs[0][i].obs[o].m_dResRa);
                EXPECT_EQ(runs[k][i].obs[o].m_dMotionDec, runs[0][i].obs[o].m_dMotionDec);
            }
        }
    }
}

TEST_F(IdentifyTest, ASingleSearchLinksEachObjectAlone)
{
    // The three nights of the main-belt body under one designation each, in
    // one file: three objects of three observations, none of which fits an
    // orbit alone better than the whole arc would. With the whole arc under
    // one designation the file holds one object of nine.
    std::vector<std::string> lines;
    for (const char* line : kRecoveryCases[0].lines) {
        std::string l = line;
        l.replace(0, 12, "     ONEBODY");
        lines.push_back(l);
    }
    AddSearch("ONE", lines);
    ASSERT_EQ(identify.Doit(&job), 1);
    ASSERT_EQ(view.seen.size(), 1u);
    EXPECT_EQ(view.searchCount, 1);
    EXPECT_EQ(view.seen[0].obs.size(), 9u);
    EXPECT_EQ(std::string(view.seen[0].elm.m_strName.GetString()), "     ONEBODY");
}

TEST_F(IdentifyTest, BandsOtherThanVBNAndTLeaveTheMagnitudeUnknown)
{
    std::vector<std::string> lines;
    for (const char* line : kRecoveryCases[0].lines) {
        std::string l = line;
        l[70] = 'R';
        lines.push_back(l);
    }
    for (int night = 0; night < 3; ++night) {
        AddSearch("R" + std::to_string(night), {lines[3 * night], lines[3 * night + 1], lines[3 * night + 2]});
    }
    ASSERT_EQ(identify.Doit(&job), 1);
    ASSERT_EQ(view.seen.size(), 1u);
    EXPECT_EQ(view.seen[0].elm.H, -1.0);
    EXPECT_EQ(view.seen[0].elm.G, -1.0);
}

// ---- failures -----------------------------------------------------------------------

TEST_F(IdentifyTest, FailuresShowTheirMessageAndReturnThree)
{
    CScopedMessageBoxAnswer answer(IDOK);
    // No search at all.
    EXPECT_EQ(identify.Doit(&job), 3);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, "2つ以上の観測値ファイルを指定してください。");

    // A search without obs.txt.
    job.m_strSearchId[0] = "MISSING";
    EXPECT_EQ(identify.Doit(&job), 3);
    ASSERT_EQ(answer.Count(), 2);
    EXPECT_NE(answer.Last().text.find("観測値ファイル " + (dir.path() / "Search/MISSING/obs.txt").string() +
                                      " の読み込みに失敗しました。"),
              std::string::npos)
        << answer.Last().text;

    // A separator line that an appending astrometry run leaves.
    job.m_strSearchId[0].Empty();
    AddSearch("SEP", {kRecoveryCases[0].lines[0], "----------x", kRecoveryCases[0].lines[1]});
    EXPECT_EQ(identify.Doit(&job), 3);
    ASSERT_EQ(answer.Count(), 3);
    EXPECT_NE(answer.Last().text.find("SEP/obs.txt"), std::string::npos);

    // A station missing from the code file: the message, in the program's
    // language, names the code, the line, the code file and where a user's
    // own list goes.
    job.m_strSearchId[0].Empty();
    std::string station = kRecoveryCases[0].lines[1];
    station.replace(77, 3, "T08");
    AddSearch("CODE", {kRecoveryCases[0].lines[0], station});
    const char* home = std::getenv("XDG_DATA_HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    EXPECT_EQ(identify.Doit(&job), 3);
    if (home) {
        ::setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    ASSERT_EQ(answer.Count(), 4);
    EXPECT_EQ(answer.Last().text,
              "観測値ファイル " + (dir.path() / "Search/CODE/obs.txt").string() +
                  " の読み込みに失敗しました。\n2 行目：観測地コード「T08」（78～80 桁目）が観測地コードファイル " +
                  std::string(VK_OBSCODE_FILE) + " にありません。\n小惑星センターの観測地コード一覧を " +
                  (dir.path() / "data/Quenwick/VarkolinPro/obscode.txt").string() +
                  " として置くと、プログラムのものの代わりに読み込まれます。");

    // The code file.
    job.m_strObsCodeFile = (dir.path() / "nothing.txt").c_str();
    EXPECT_EQ(identify.Doit(&job), 3);
    ASSERT_EQ(answer.Count(), 5);
    EXPECT_EQ(answer.Last().text,
              "観測地コードファイル " + (dir.path() / "nothing.txt").string() + " の読み込みに失敗しました。");
    EXPECT_EQ(view.calls, 0);
}

TEST_F(IdentifyTest, NoFittingCombinationReturnsThreeWithoutAMessage)
{
    CScopedMessageBoxAnswer answer(IDOK);
    // Three decoys of different runs.
    AddSearch("D1", {kLinkRuns[0].lines[3], kLinkRuns[0].lines[4], kLinkRuns[0].lines[5]});
    AddSearch("D2", {kLinkRuns[1].lines[0], kLinkRuns[1].lines[1], kLinkRuns[1].lines[2]});
    AddSearch("D3", {kLinkRuns[2].lines[0], kLinkRuns[2].lines[1], kLinkRuns[2].lines[2]});
    EXPECT_EQ(identify.Doit(&job), 3);
    EXPECT_EQ(answer.Count(), 0);
    EXPECT_EQ(view.calls, 0);
}

TEST_F(IdentifyTest, CancelInTheProgressDialogReturnsTwo)
{
    for (const LinkRun& run : kLinkRuns) {
        AddSearch(run.id, std::vector<std::string>(run.lines, run.lines + run.count));
    }
    CIdentify::SetThreadCount(1);
    CRecordingWindow main;
    CDlgProgress* progress = nullptr;
    main.SetHandler([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == UM_MAIN_PROGRESS && wParam == PROGRESS_ATTACH) {
            progress = reinterpret_cast<CDlgProgress*>(lParam);
        }
        return 0;
    });
    CScopedMainWindow scoped(main.GetSafeHwnd());
    int pumps = 0;
    SetMessagePump([&] {
        if (++pumps == 2 && progress) {
            CScopedMessageBoxAnswer yes(IDYES);
            progress->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    const int result = identify.Doit(&job);
    SetMessagePump(nullptr);
    CIdentify::SetThreadCount(0);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(view.calls, 0);
    ASSERT_NE(progress, nullptr);
}

TEST_F(IdentifyTest, ManyCombinationsAskBeforeTheJobStarts)
{
    for (const LinkRun& run : kLinkRuns) {
        AddSearch(run.id, std::vector<std::string>(run.lines, run.lines + run.count));
    }
    // (counted after the checks of neighbouring objects, which leave the
    // true body's combination)
    ASSERT_EQ(CRegistry::Write(CIdentify::kSettingsKey, CIdentify::kCombinationLimitValue, 0.5), 1);
    {
        CScopedMessageBoxAnswer no(IDNO);
        EXPECT_EQ(identify.Doit(&job), 2);
        ASSERT_EQ(no.Count(), 1);
        EXPECT_NE(no.Last().text.find("天体の組み合わせが "), std::string::npos);
        EXPECT_EQ(no.Last().type & MB_TYPEMASK, MB_YESNO);
        EXPECT_EQ(view.calls, 0);
    }
    {
        CScopedMessageBoxAnswer yes(IDYES);
        EXPECT_EQ(identify.Doit(&job), 1);
        EXPECT_EQ(yes.Count(), 1);
        EXPECT_EQ(view.calls, 1);
    }
    // Within the limit nothing is asked.
    ASSERT_EQ(CRegistry::Write(CIdentify::kSettingsKey, CIdentify::kCombinationLimitValue, 1000.0), 1);
    CScopedMessageBoxAnswer none(IDNO);
    EXPECT_EQ(identify.Doit(&job), 1);
    EXPECT_EQ(none.Count(), 0);
}

// ---- the direction checks -------------------------------------------------------------

std::vector<CMPCObs> Track(std::initializer_list<std::pair<double, double>> timeAndRa)
{
    std::vector<CMPCObs> out;
    for (const auto& [t, ra] : timeAndRa) {
        CMPCObs o;
        o.m_dJdTT = t;
        o.m_dJdUtc = t;
        o.m_dRa = ra;
        o.m_dDec = 60.0;
        out.push_back(o);
    }
    return out;
}

bool Agree(const std::vector<CMPCObs>& track, double tolerance = 0.0, const std::vector<double>& orbitRa = {})
{
    std::vector<const CMPCObs*> p;
    for (const CMPCObs& o : track) {
        p.push_back(&o);
    }
    return CIdentify::RaDirectionsAgree(p.data(), static_cast<int>(p.size()), tolerance,
                                        orbitRa.empty() ? nullptr : orbitRa.data());
}

TEST(IdentifyChecksTest, RightAscensionDirectionsAcross0h)
{
    // Decreasing through 0h, as one away from it.
    EXPECT_TRUE(Agree(Track({{1.0, 0.2}, {1.1, 0.1}, {2.0, 359.9}, {2.1, 359.8}})));
    EXPECT_TRUE(Agree(Track({{1.0, 10.2}, {1.1, 10.1}, {2.0, 9.9}, {2.1, 9.8}})));
    EXPECT_TRUE(Agree(Track({{1.0, 359.8}, {1.1, 359.9}, {2.0, 0.1}, {2.1, 0.2}})));
    // Turning back, and standing still (a product of 0 counts as negative).
    EXPECT_FALSE(Agree(Track({{1.0, 10.2}, {1.1, 10.1}, {2.0, 10.3}})));
    EXPECT_FALSE(Agree(Track({{1.0, 10.2}, {1.1, 10.2}, {2.0, 10.3}})));
    EXPECT_TRUE(Agree(Track({{1.0, 10.2}, {1.1, 10.2}, {2.0, 10.2}})));
    // Observations out of time order compare alike.
    EXPECT_TRUE(Agree(Track({{2.0, 9.9}, {1.0, 10.2}, {2.1, 9.8}})));
    // Fewer than three observations always agree.
    EXPECT_TRUE(Agree(Track({{1.0, 10.2}, {1.1, 10.3}})));
}

TEST(IdentifyChecksTest, RightAscensionTurnsWithinTheToleranceOrOfTheOrbitPass)
{
    // Two lines of a night 0.0001 degrees apart in right ascension (0.18"
    // at declination 60), then the next night 0.1 degrees back.
    const std::vector<CMPCObs> turn = Track({{1.0, 10.2}, {1.05, 10.2001}, {2.0, 10.1}});
    EXPECT_FALSE(Agree(turn));
    EXPECT_FALSE(Agree(turn, 0.15));
    EXPECT_TRUE(Agree(turn, 0.2));
    // A turn of 0.05 degrees each way (90") is beyond any tolerance of a
    // few arcseconds; it passes where the orbit turns the same way there.
    const std::vector<CMPCObs> wide = Track({{1.0, 10.2}, {2.0, 10.25}, {3.0, 10.2}});
    EXPECT_FALSE(Agree(wide, 4.0));
    EXPECT_TRUE(Agree(wide, 4.0, {10.2001, 10.2499, 10.2002}));
    EXPECT_FALSE(Agree(wide, 4.0, {10.2, 10.25, 10.3}));
    EXPECT_FALSE(Agree(wide, 4.0, {10.3, 10.25, 10.2}));
}

TEST(IdentifyChecksTest, PositionAnglesAcrossNorthAndSouth)
{
    EXPECT_TRUE(CIdentify::PositionAnglesAgree(179.0, 181.0));  // 179 and -179: 2 degrees apart
    EXPECT_TRUE(CIdentify::PositionAnglesAgree(359.0, 1.0));
    EXPECT_TRUE(CIdentify::PositionAnglesAgree(10.0, 85.0));   // 75 passes
    EXPECT_FALSE(CIdentify::PositionAnglesAgree(10.0, 85.5));
    EXPECT_FALSE(CIdentify::PositionAnglesAgree(350.0, 70.0));
    EXPECT_TRUE(CIdentify::PositionAnglesAgree(320.0, 30.0));
}

// ---- magnitude parameters -------------------------------------------------------------

TEST(IdentifyMagnitudeTest, MinorPlanetAndCometFromDistancesAndPhase)
{
    tagCOMETPOS pos{};
    tagSUN sun{};
    // At opposition (phase 0), also when rounding makes s slightly negative.
    pos.vector[0] = 2.5;
    pos.delta = 1.5;
    for (double R : {1.0, 1.0 - 1e-12}) {
        sun.distance = R;
        EXPECT_NEAR(CIdentify::GetMagParamMP(&pos, &sun, 18.0), 18.0 - 5.0 * std::log10(2.5 * 1.5), 1e-9);
    }
    EXPECT_NEAR(CIdentify::GetMagParamComet(&pos, &sun, 18.0), 18.0 - 5.0 * std::log10(1.5) - 10.0 * std::log10(2.5),
                1e-12);
    // A right angle at the body: r = 1, delta = 1, R = sqrt 2 (phase 90).
    pos.vector[0] = 1.0;
    pos.delta = 1.0;
    sun.distance = std::sqrt(2.0);
    const double t = std::tan(M_PI / 4.0);
    const double phase = 0.85 * std::exp(-3.33 * std::pow(t, 0.63)) + 0.15 * std::exp(-1.87 * std::pow(t, 1.22));
    EXPECT_NEAR(CIdentify::GetMagParamMP(&pos, &sun, 18.0), 18.0 + 2.5 * std::log10(phase), 1e-9);
    // s above 1 (the Sun farther than r + delta by rounding) and distances of
    // 0 fail the magnitude alone.
    sun.distance = 2.0 + 1e-12;
    EXPECT_TRUE(std::isnan(CIdentify::GetMagParamMP(&pos, &sun, 18.0)));
    pos.delta = 0.0;
    EXPECT_TRUE(std::isnan(CIdentify::GetMagParamMP(&pos, &sun, 18.0)));
    EXPECT_TRUE(std::isnan(CIdentify::GetMagParamComet(&pos, &sun, 18.0)));
    pos.delta = 1.0;
    pos.vector[0] = 0.0;
    EXPECT_TRUE(std::isnan(CIdentify::GetMagParamMP(&pos, &sun, 18.0)));
    EXPECT_TRUE(std::isnan(CIdentify::GetMagParamComet(&pos, &sun, 18.0)));
}

// ---- combinations -------------------------------------------------------------------

// A file of objects with the given numbers of records each.
std::unique_ptr<CMPCObsArray> FileOf(std::initializer_list<int> records, char tag)
{
    auto list = std::make_unique<CMPCObsArray>();
    int object = 0;
    for (int n : records) {
        for (int i = 0; i < n; ++i) {
            auto* o = new CMPCObs;
            std::snprintf(o->m_szLine, sizeof o->m_szLine, "%c%011d", tag, object);
            o->m_dJdTT = i;
            list->Add(o);
        }
        ++object;
    }
    return list;
}

TEST(ObjectCombinationTest, OdometerWithTheLastFileFastest)
{
    auto a = FileOf({1, 2, 1}, 'A');
    auto b = FileOf({3, 1, 1, 2}, 'B');
    CObjectCombination comb(2);
    comb.SetList(0, a.get());
    comb.SetList(1, b.get());
    EXPECT_EQ(comb.Count(), 12u);
    std::vector<std::pair<int, int>> seen;
    for (const int* i = comb.First(); i; i = comb.Next()) {
        seen.emplace_back(i[0], i[1]);
    }
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 3}, {0, 4}, {0, 5}, {1, 0}, {1, 3},
                                                       {1, 4}, {1, 5}, {3, 0}, {3, 3}, {3, 4}, {3, 5}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(comb.Next(), nullptr);
    EXPECT_EQ(comb.ObjectLength(1, 0), 3);
    EXPECT_EQ(comb.ObjectLength(1, 5), 2);
}

TEST(ObjectCombinationTest, PairFilterSkipsWithoutWalkingAndCountsExactly)
{
    // Ten files of ten objects: 10^10 combinations unfiltered.
    std::vector<std::unique_ptr<CMPCObsArray>> files;
    CObjectCombination comb(10);
    for (int f = 0; f < 10; ++f) {
        files.push_back(FileOf({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, static_cast<char>('A' + f)));
        comb.SetList(f, files.back().get());
    }
    EXPECT_EQ(comb.Count(), 10000000000u);
    // Only objects whose numbers differ by at most one may follow each other.
    int calls = 0;
    comb.SetPairFilter([&calls](int, int a, int b) {
        ++calls;
        return std::abs(a - b) <= 1;
    });
    const std::uint64_t count = comb.Count();
    EXPECT_EQ(calls, 9 * 100);
    std::uint64_t walked = 0;
    for (const int* i = comb.First(); i; i = comb.Next()) {
        for (int f = 0; f + 1 < 10; ++f) {
            ASSERT_LE(std::abs(i[f] - i[f + 1]), 1);
        }
        ++walked;
    }
    EXPECT_EQ(walked, count);
    EXPECT_LT(count, 200000u);
    // A filter that lets nothing through leaves no combination.
    comb.SetPairFilter([](int, int, int) { return false; });
    EXPECT_EQ(comb.Count(), 0u);
    EXPECT_EQ(comb.First(), nullptr);
}

// A filter of the objects of four files in a row: the walk meets exactly
// the combinations that pass it and the pair filter, in the odometer's
// order, and Count counts them (against every combination tried in turn).
TEST(ObjectCombinationTest, ObjectFilterSkipsWithoutWalkingAndCountsExactly)
{
    constexpr int kFiles = 6;
    constexpr int kObjects = 4;
    std::vector<std::unique_ptr<CMPCObsArray>> files;
    CObjectCombination comb(kFiles);
    for (int f = 0; f < kFiles; ++f) {
        files.push_back(FileOf({1, 2, 1, 1}, static_cast<char>('A' + f)));
        comb.SetList(f, files.back().get());
    }
    auto pairPasses = [](int a, int b) { return a != 3 || b != 0; };
    // No four in a row of one object, and no 0 1 2 in a row.
    auto windowPasses = [](const int* o, int file) {
        if (file >= 3 && o[file] == o[file - 1] && o[file] == o[file - 2] && o[file] == o[file - 3]) {
            return false;
        }
        return !(file >= 2 && o[file - 2] == 0 && o[file - 1] == 1 && o[file] == 2);
    };
    const int firstRecord[kObjects] = {0, 1, 3, 4};
    comb.SetPairFilter([&](int, int first, int next) {
        const auto a = std::find(firstRecord, firstRecord + kObjects, first) - firstRecord;
        const auto b = std::find(firstRecord, firstRecord + kObjects, next) - firstRecord;
        return pairPasses(static_cast<int>(a), static_cast<int>(b));
    });
    comb.SetObjectFilter([&](int file, const int* objects) { return windowPasses(objects, file); });
    std::vector<std::vector<int>> expected;
    std::vector<int> o(kFiles, 0);
    for (int n = 0; n < 4096; ++n) {
        for (int f = 0, rest = n; f < kFiles; ++f, rest /= kObjects) {
            o[static_cast<std::size_t>(kFiles - 1 - f)] = rest % kObjects;
        }
        bool passes = true;
        for (int f = 0; f < kFiles && passes; ++f) {
            passes = (f == 0 || pairPasses(o[static_cast<std::size_t>(f) - 1], o[static_cast<std::size_t>(f)])) &&
                     windowPasses(o.data(), f);
        }
        if (passes) {
            std::vector<int> records;
            for (int f = 0; f < kFiles; ++f) {
                records.push_back(firstRecord[o[static_cast<std::size_t>(f)]]);
            }
            expected.push_back(records);
        }
    }
    std::vector<std::vector<int>> walked;
    for (const int* i = comb.First(); i; i = comb.Next()) {
        walked.emplace_back(i, i + kFiles);
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(comb.Count(), expected.size());
    EXPECT_LT(expected.size(), 4096u);
}

TEST(ObjectCombinationTest, CountsSaturateInSixtyFourBits)
{
    // Ten files of 100 objects: 10^20 combinations.
    std::vector<std::unique_ptr<CMPCObsArray>> files;
    CObjectCombination comb(10);
    for (int f = 0; f < 10; ++f) {
        auto list = std::make_unique<CMPCObsArray>();
        for (int o = 0; o < 100; ++o) {
            auto* rec = new CMPCObs;
            std::snprintf(rec->m_szLine, sizeof rec->m_szLine, "%c%011d", 'A' + f, o);
            list->Add(rec);
        }
        files.push_back(std::move(list));
        comb.SetList(f, files.back().get());
    }
    EXPECT_EQ(comb.Count(), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
