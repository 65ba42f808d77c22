// Identification on lines as the search writes them (two per run and
// object, rounded to 0.01 s and 0.1"), with noise, bodies whose right
// ascension turns, parallel movers and decoys. The lines and the true
// orbits come from the measuring tool's generator (OrbitLinkFixtures.inc,
// made with tests/tools/MeasureOrbits.cpp: ERFA's Earth and site, a
// two-body propagator of its own).
#include "AstroTime.h"
#include "CDiffCorrection.h"
#include "CDlgIdentify.h"
#include "CIdentify.h"
#include "CObsCodeTable.h"
#include "CRegistry.h"
#include "IdentifyReports.h"
#include "KeptOrbit.h"
#include "MessageBox.h"
#include "OrbitFitBound.h"
#include "OrbitTrials.h"
#include "QtTestApp.h"
#include "SolarSystem.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

#include "OrbitLinkFixtures.inc"
#include "OrbitGoalFixtures.inc"
#include "RealArcFixtures.inc"

namespace fs = std::filesystem;

const LinkJob& JobNamed(const char* name)
{
    for (const LinkJob& job : kLinkJobs) {
        if (std::strcmp(job.name, name) == 0) {
            return job;
        }
    }
    for (const LinkJob& job : kGoalJobs) {
        if (std::strcmp(job.name, name) == 0) {
            return job;
        }
    }
    ADD_FAILURE() << "no job " << name;
    return kLinkJobs[0];
}

std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// What the view was handed, in its order.
struct Seen {
    std::vector<std::string> key;  // the designation of each search's object
    tagORBIT orbit;
    double mean;
    int fit;
    char type;
    char mark;  // column 0 of the result dialog's row
    double rms;  // root mean square of the residual components, arcseconds
    double spread = 0.0;  // how far orbits within the window of the noise part a month on (")
    int choice = CElmObs::kLeastSquares;
    std::string why;  // the orbit text's lines on why it is uncertain
    bool shares = false;  // shares a detection with a result that fits better
    std::string text;     // the orbit text (elements, reasons, residual table)
    std::string name;     // the designations joined, as the orbit record holds them
    std::string row;      // the result dialog's row
};

// The use flags of a result's lines as its orbit uses them, on every path:
// every line of an orbit least squares fitted, the trial's three of a
// trial, the first and the last of the distance scan's orbit. A result is
// marked '?' exactly when its orbit text says why.
void ExpectLinesUsedAndReasonsGiven(const CElmObs& r)
{
    const int n = r.m_Obs.GetSize();
    int used = 0;
    for (const CMPCObs* o : r.m_Obs) {
        used += o->m_nUse == 0 ? 1 : 0;
    }
    if (r.m_nFit == CElmObs::kFitted) {
        EXPECT_EQ(used, n) << r.m_Elm.m_strName.str() << ": a fitted orbit with lines shown as not used";
    } else if (r.m_nFit == CElmObs::kTrialOnly) {
        EXPECT_EQ(used, std::min(n, 3)) << r.m_Elm.m_strName.str();
    } else {
        EXPECT_EQ(used, std::min(n, 2)) << r.m_Elm.m_strName.str();
        EXPECT_EQ(r.m_Obs[0]->m_nUse, 0);
        EXPECT_EQ(r.m_Obs[n - 1]->m_nUse, 0);
    }
    const bool marked = CDlgIdentify::FormatRow(r, "").GetAt(0) == '?';
    EXPECT_EQ(marked, !IdentifyReports::UncertaintyText(r).IsEmpty()) << r.m_Elm.m_strName.str();
    EXPECT_EQ(r.m_Elm.type, r.m_Elm.e >= 1.0 ? 'C' : 'M') << r.m_Elm.m_strName.str() << ": e " << r.m_Elm.e;
}

class KeepingView : public CIdentifyResultView {
public:
    int ShowResults(CWnd*, CJobInfo&, CElmObsArray& results, int) override
    {
        seen.clear();
        for (const CElmObs* r : results) {
            ExpectLinesUsedAndReasonsGiven(*r);
            Seen s{{},
                   r->m_Elm,
                   r->m_dMeanResidual,
                   r->m_nFit,
                   r->m_Elm.type,
                   CDlgIdentify::FormatRow(*r, "").GetAt(0),
                   0.0,
                   r->m_dSpread,
                   r->m_nChoice,
                   IdentifyReports::UncertaintyText(*r).str(),
                   r->m_bSharesDetection,
                   IdentifyReports::FormatOrbitText(*r).str(),
                   r->m_Elm.m_strName.str(),
                   CDlgIdentify::FormatRow(*r, "").str()};
            double squares = 0.0;
            for (const CMPCObs* o : r->m_Obs) {
                squares += o->m_dResRa * o->m_dResRa + o->m_dResDec * o->m_dResDec;
            }
            s.rms = std::sqrt(squares / (2.0 * std::max(1, r->m_Obs.GetSize())));
            for (const CMPCObs* o : r->m_Obs) {
                std::string d(o->m_szLine, 12);
                d.erase(d.find_last_not_of(' ') + 1);
                if (s.key.empty() || s.key.back() != d) {
                    s.key.push_back(d);
                }
            }
            seen.push_back(s);
        }
        return IDCANCEL;
    }
    std::vector<Seen> seen;
};

class LinkingTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistry::SetConfigFolder(dir.file("config").c_str()); }
    void TearDown() override
    {
        CIdentify::SetPruning(CIdentify::Pruning::WhenItPays);
        CRegistry::SetConfigFolder("");
    }

    // Writes the job's searches (all, or only the first) and runs it. With
    // rotate, the searches' folders are named B01, B02, ... from the search
    // rotate on (B01 the last), and the job lists them in the order of
    // their names, not of their nights.
    std::vector<Seen> Run(const LinkJob& link, double limit, CIdentify::Pruning pruning, bool firstOnly = false,
                          int* result = nullptr, const std::string& codeFile = VK_OBSCODE_FILE, int rotate = 0)
    {
        const fs::path root = dir.path() / (std::string("job") + std::to_string(++runs));
        CJobInfo job;
        job.m_strObsCode = "XXX";
        job.m_strSearchFolder = (root / "Search").c_str();
        job.m_strObjectFolder = (root / "Object").c_str();
        job.m_strObsCodeFile = codeFile.c_str();
        job.m_Site = tagSITE{link.siteLatitude, link.siteLongitude, link.siteHeight};
        job.m_dResidualLimit = limit;
        int search = 0;
        std::string text;
        std::string id;
        auto flush = [&]() {
            if (!id.empty()) {
                fs::create_directories(root / "Search" / id);
                TempDir::WriteBytes((root / "Search" / id / "obs.txt").string(), text);
                job.m_strSearchId[search++] = id.c_str();
            }
            text.clear();
        };
        int searches = 0;
        for (const char* const* line = link.lines; *line; ++line) {
            searches += std::strlen(*line) < 80 ? 1 : 0;
        }
        int index = 0;
        for (const char* const* line = link.lines; *line; ++line) {
            if (std::strlen(*line) < 80) {
                flush();
                id = *line;
                if (rotate != 0) {
                    char name[16];
                    std::snprintf(name, sizeof name, "B%02d", (index + rotate) % searches + 1);
                    id = name;
                }
                ++index;
                if (firstOnly && search == 1) {
                    id.clear();
                    break;
                }
            } else {
                text += std::string(*line) + "\r\n";
            }
        }
        flush();
        if (rotate != 0) {
            std::sort(job.m_strSearchId, job.m_strSearchId + search,
                      [](const CString& a, const CString& b) { return a.str() < b.str(); });
        }
        CIdentify::SetPruning(pruning);
        KeepingView view;
        CIdentify identify(nullptr);
        identify.SetResultView(&view);
        CScopedMessageBoxAnswer answers(IDYES);
        const int code = identify.Doit(&job);
        if (result) {
            *result = code;
        }
        return view.seen;
    }

    TempDir dir;
    int runs = 0;
};

// How far (arcseconds) an orbit puts its body from where it is seen from
// the geocentre (right ascension and declination, degrees) at UTC jd.
double SkyOff(const tagORBIT& orbit, double jd, double ra, double dec)
{
    tagATIME t{};
    SetATimeJd(jd, 0.0, nullptr, &t);
    tagSUN sun{};
    CalcSun(&t, &sun);
    tagCOMETPOS pos{};
    if (!CalcComet(&t, &orbit, &sun, &pos)) {
        return INFINITY;
    }
    constexpr double kRad = 0.017453292519943295;
    const double c = std::sin(dec * kRad) * std::sin(pos.dec * kRad) +
                     std::cos(dec * kRad) * std::cos(pos.dec * kRad) * std::cos((ra - pos.ra) * kRad);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kRad * 3600.0;
}

// The largest ratio of a kept orbit's root mean square residual to the
// best least-squares orbit's that the choice allows on n lines: the window
// of the noise, 1 + (6 + 2 sqrt 12) / (2 n - 6) in the sum of squares.
double WindowRms(int lines)
{
    return std::sqrt(1.0 + (6.0 + 2.0 * std::sqrt(12.0)) / (2.0 * lines - 6.0));
}

int LineCount(const LinkJob& link, const LinkBody& body)
{
    int count = 0;
    for (const std::string& d : Split(body.designations)) {
        for (const char* const* line = link.lines; *line; ++line) {
            count += std::strncmp(*line, d.c_str(), d.size()) == 0 && (*line)[d.size()] == ' ' ? 1 : 0;
        }
    }
    return count;
}

// The observations of a job by the designation of their object, parsed as
// the program parses them.
std::map<std::string, std::vector<std::unique_ptr<CMPCObs>>> ParsedObjects(const LinkJob& link)
{
    CObsCodeTable codes;
    EXPECT_TRUE(codes.LoadObsCodes(VK_OBSCODE_FILE));
    codes.SetOwnSite(tagSITE{link.siteLatitude, link.siteLongitude, link.siteHeight});
    std::map<std::string, std::vector<std::unique_ptr<CMPCObs>>> objects;
    for (const char* const* line = link.lines; *line; ++line) {
        if (std::strlen(*line) >= 80) {
            auto o = std::make_unique<CMPCObs>();
            EXPECT_EQ(ParseMpcLine(*o, *line, codes), 1);
            std::string d(*line, 12);
            d.erase(d.find_last_not_of(' ') + 1);
            objects[d].push_back(std::move(o));
        }
    }
    return objects;
}

bool Shares(const Seen& a, const Seen& b)
{
    for (std::size_t i = 0; i < a.key.size() && i < b.key.size(); ++i) {
        if (a.key[i] == b.key[i]) {
            return true;
        }
    }
    return false;
}

const Seen* Find(const std::vector<Seen>& seen, const std::vector<std::string>& key)
{
    for (const Seen& s : seen) {
        if (s.key == key) {
            return &s;
        }
    }
    return nullptr;
}

// Bodies whose trials settle on a wrong branch, whose first correction
// steps can leave the ellipse or hover above the convergence test,
// whose right ascension turns (with and without noise): each is linked,
// with an orbit fitted by least squares, close to its true one. (On three
// nights the roundest ellipse within the noise is kept, which the
// rounding of exact lines lets lie up to 0.04 below the true e.)
TEST_F(LinkingTest, HardBodiesAreLinkedWithFittedOrbits)
{
    struct Case {
        const char* job;
        double de;  // the largest |e - e true| the lines allow here
    };
    const Case cases[] = {
        {"mb-3night#3", 0.05}, {"mb-3night#29", 0.05}, {"neo-noisy#1", 0.05},
        {"neo#2", 0.02},       {"reversing#1", 0.05},  {"reversing-noisy#2", 0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const LinkJob& link = JobNamed(c.job);
        const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        for (int b = 0; b < link.bodyCount; ++b) {
            const LinkBody& body = link.bodies[b];
            const Seen* s = Find(seen, Split(body.designations));
            ASSERT_NE(s, nullptr) << body.designations;
            EXPECT_EQ(s->fit, CElmObs::kFitted) << body.designations;
            EXPECT_NEAR(s->orbit.e, body.e, c.de) << body.designations;
            EXPECT_NEAR(s->orbit.q, body.q, 10.0 * c.de) << body.designations;
            EXPECT_LT(SkyOff(s->orbit, body.jd30, body.ra30, body.dec30), 1000.0) << body.designations;
        }
    }
}

// Bodies the trials can miss or leave unimproved: hyperbolic comets of
// exact and noisy lines (one on a 30-day arc whose e of 2.56 the Gauss
// trial gave up on), a main-belt body kept on an assumed distance and a
// noisy near-Earth object kept as a trial at 3.5 times the attainable
// residual. Each is linked with an orbit fitted by least squares, comets
// typed as comets, within the window of the noise of the tool's own
// least-squares orbit of the same lines (within a tenth on arcs of a month
// and for near-Earth bodies, whose best fit is kept), and close to the
// true orbit where the lines fix it. The exact lines of a hyperbolic comet
// over four days fix its orbit (no ellipse fits them, and the orbits they
// allow stay within 1,000" of one another a month on), so it is shown
// plain; the noisy comet's and near-Earth body's lines allow orbits
// thousands of arcseconds apart, and they are marked.
TEST_F(LinkingTest, OrbitsOfAnyEccentricityAreFittedAsWellAsTheLinesAllow)
{
    struct Case {
        const char* job;
        double dq;     // the largest |q - q true| / q true the lines allow here
        bool bestFit;  // the best fit is kept
        char mark;
    };
    const Case cases[] = {
        // (3-night arcs do not fix q: the tool's own least-squares orbit of
        // hyperbolic-high#4 is 1.0% off; the noisy comet's lines fit orbits
        // of q 2.59 and 3.09 alike)
        {"hyperbolic-high#4", 0.02, true, ' '}, {"hyperbolic-noisy#2", 0.2, true, '?'},
        {"hyperbolic-30day#3", 0.001, true, ' '}, {"mb-3night#15", 0.2, false, ' '},
        {"neo-noisy#3", 0.1, true, '?'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const LinkJob& link = JobNamed(c.job);
        const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        for (int b = 0; b < link.bodyCount; ++b) {
            const LinkBody& body = link.bodies[b];
            const Seen* s = Find(seen, Split(body.designations));
            ASSERT_NE(s, nullptr) << body.designations;
            EXPECT_EQ(s->fit, CElmObs::kFitted) << body.designations;
            EXPECT_EQ(s->mark, c.mark) << body.designations;
            EXPECT_LE(s->rms, (c.bestFit ? 1.1 : WindowRms(LineCount(link, body))) * body.lsqRms) << body.designations;
            EXPECT_NEAR(s->orbit.q / body.q, 1.0, c.dq) << body.designations;
            if (body.e > 1.0) {
                EXPECT_GT(s->orbit.e, 1.0) << body.designations;
                EXPECT_EQ(s->type, 'C') << body.designations;
            }
        }
    }
}

// Exact lines (rounded as the search writes them): the kept orbit's sum of
// squares within 1.1 times the least sum least squares reaches from the
// true orbit (the measuring tool's own fit, OrbitLinkFixtures.inc). Where
// the lines left the orbit open the prior chose among every orbit within
// their rounding's window: a main-belt body of three nights was kept at 3.7
// times that sum, one of two nights at 5.3, comets at 2.8 and 3.7. A body on
// an ellipse is typed as a minor planet (a body at 30 to 48 AU, whose best
// fit is a hyperbola, is kept as the roundest ellipse of its window: its
// sum is not checked), and none is more than 1,000" off a month on without
// a mark.
TEST_F(LinkingTest, ExactLinesKeepAnOrbitAsGoodAsTheirLeastSquares)
{
    struct Case {
        const char* job;
        bool least;  // the kept sum within 1.1 times the least
    };
    const Case cases[] = {{"mb-3night#32", true}, {"mb-2night#9", true}, {"hyp-near#4", true},
                          {"near-parabolic#2", true}, {"distant#5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const LinkJob& link = JobNamed(c.job);
        const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        for (int b = 0; b < link.bodyCount; ++b) {
            const LinkBody& body = link.bodies[b];
            const Seen* s = Find(seen, Split(body.designations));
            ASSERT_NE(s, nullptr) << body.designations;
            EXPECT_EQ(s->fit, CElmObs::kFitted) << body.designations;
            if (c.least) {
                EXPECT_LE(s->rms * s->rms, 1.1 * body.lsqRms * body.lsqRms) << body.designations;
            }
            if (body.e < 0.99) {
                EXPECT_EQ(s->type, 'M') << body.designations;
            }
            EXPECT_TRUE(s->mark == '?' || SkyOff(s->orbit, body.jd30, body.ra30, body.dec30) < 1000.0)
                << body.designations;
        }
    }
}

// Jupiter's Trojans and an outer Hilda (a 3.8 to 5.3 AU, q 3.1 to 4.9 AU)
// on two and three nights: their best fits are hyperbolas or long ellipses,
// and they were kept as parabolas or hyperbolas typed 'C' (the
// minor-planet shape reached 4 AU, the asteroid shape's aphelion 5.2 AU).
// Each is kept as an ellipse fitted to its lines, typed as a minor planet,
// and marked where its lines leave it free.
TEST_F(LinkingTest, TrojansAndHildasAreKeptAsEllipses)
{
    for (const char* name :
         {"Trojan-noisy/0-1-4#1", "Trojan-noisy/0-7-14#2", "Hilda-noisy/0-3#1", "Trojan/0-1#2"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        const LinkBody& body = link.bodies[0];
        const Seen* s = Find(seen, Split(body.designations));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->fit, CElmObs::kFitted);
        EXPECT_EQ(s->type, 'M');
        EXPECT_LT(s->orbit.e, 1.0);
        EXPECT_TRUE(s->mark == '?' || SkyOff(s->orbit, body.jd30, body.ra30, body.dec30) < 1000.0);
    }
}

// Bodies on arcs of weeks that the checks of objects and of windows of
// searches refused (near-Earth bodies inside the Earth's orbit and Atens on
// four nights up to 84 days; ten runs of five main-belt bodies four weeks
// apart, whose windows of four searches span 84 days): every window of
// every body's lines may fit, and every body is linked, with the checks and
// without, at residual limits of 2", 4" and 5".
TEST_F(LinkingTest, BodiesOnArcsOfWeeksPassEveryCheckAndAreLinked)
{
    for (const char* name : {"Atira/0-28-56-84#3", "Aten/0-28-56-84#2", "Atira-noisy/0-2-7-14#3", "Aten/0-2-7-14#3",
                             "ten/28d/5-bodies#1"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const auto objects = ParsedObjects(link);
        for (int b = 0; b < link.bodyCount; ++b) {
            const std::vector<std::string> runs = Split(link.bodies[b].designations);
            for (std::size_t width = 2; width <= 4; ++width) {
                for (std::size_t first = 0; first + width <= runs.size(); ++first) {
                    std::vector<const CMPCObs*> window;
                    for (std::size_t r = first; r < first + width; ++r) {
                        for (const auto& o : objects.at(runs[r])) {
                            window.push_back(o.get());
                        }
                    }
                    EXPECT_TRUE(AnyOrbitMayFit(window.data(), static_cast<int>(window.size()), 2.0))
                        << link.bodies[b].designations << ": " << width << " searches from " << first;
                }
            }
        }
        const bool short_ = std::strncmp(name, "ten/", 4) != 0;
        for (const double limit : {2.0, 4.0, 5.0}) {
            for (const auto pruning : {CIdentify::Pruning::WhenItPays, CIdentify::Pruning::Always}) {
                if (!short_ && (limit != 2.0 || pruning != CIdentify::Pruning::WhenItPays)) {
                    continue;  // ten runs: once, as the dialog runs them
                }
                const std::vector<Seen> seen = Run(link, limit, pruning);
                for (int b = 0; b < link.bodyCount; ++b) {
                    EXPECT_NE(Find(seen, Split(link.bodies[b].designations)), nullptr)
                        << link.bodies[b].designations << " at " << limit << "\"";
                }
            }
        }
    }
}

// A comet of e 1.82 on two nights a day apart, 0.3" of noise, whose lines
// fit a hyperbola best and whose window holds no parabola: it was kept as
// the best-fitting ellipse of an asteroid's shape in the window (e 0.70,
// 3,765" off a month on where the best was 2,336"). The best is kept,
// unbound and typed 'C', and marked.
TEST_F(LinkingTest, AnUnboundBestIsNotGivenUpForAnAsteroidsShape)
{
    const LinkJob& link = JobNamed("hyperbolic-noisy/0-1#4");
    const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
    const LinkBody& body = link.bodies[0];
    const Seen* s = Find(seen, Split(body.designations));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->choice, CElmObs::kLeastSquares);
    EXPECT_GT(s->orbit.e, 1.0);
    EXPECT_EQ(s->type, 'C');
    EXPECT_EQ(s->mark, '?');
}

// The same lines give the same orbit and the same name whatever folder
// holds which night: with the searches' folders named in another order
// than their nights (B01 the last night, the others after it), every
// result's row, name, orbit text and residual table are as with the
// folders in the order of time, and the results come in the same order.
// A three-night job of (12893) fitted in the folders' order would part by
// 4" a month on, one orbit marked and one not.
TEST_F(LinkingTest, TheSameLinesGiveTheSameOrbitWhateverTheFoldersOrder)
{
    for (const char* name : {"Trojan-noisy/0-1-4#1", "Aten/0-2-7-14#3", "mb-3night-noisy#24@3", "hyp-near-noisy#6",
                             "parallel-4run-14day-noisy#1"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const std::vector<Seen> inOrder = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        const std::vector<Seen> rotated =
            Run(link, 2.0, CIdentify::Pruning::WhenItPays, false, nullptr, VK_OBSCODE_FILE, 1);
        ASSERT_FALSE(inOrder.empty());
        ASSERT_EQ(rotated.size(), inOrder.size());
        for (std::size_t i = 0; i < inOrder.size(); ++i) {
            const Seen& s = inOrder[i];
            const Seen* other = &rotated[i];
            ASSERT_EQ(other->key, s.key);
            EXPECT_EQ(other->name, s.name);
            EXPECT_EQ(other->row, s.row);
            EXPECT_EQ(other->text, s.text);
            EXPECT_EQ(other->mark, s.mark);
            EXPECT_EQ(other->type, s.type);
            EXPECT_EQ(std::memcmp(&other->orbit, &s.orbit, sizeof(tagORBIT)), 0);
        }
    }
}

// Three nights of main-belt bodies, 0.3" of noise, whose lines a
// hyperbola fits best (kept as the best fit, one body of each job would
// show as a fitted hyperbolic comet without a mark, 2,396" to 46,989" off
// 30 days on). Every body is kept as an ellipse least squares fitted, typed as a minor planet,
// within the window of the noise of the best orbit of its lines and within
// 1,000" of where it is 30 days on; one whose best orbit is unbound is
// marked.
TEST_F(LinkingTest, ShortMainBeltArcsAreKeptAsEllipses)
{
    for (const char* name : {"mb-3night-noisy#24@3", "mb-3night-noisy#20@5", "reversing-noisy#5@4"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        int marked = 0;
        for (int b = 0; b < link.bodyCount; ++b) {
            const LinkBody& body = link.bodies[b];
            const Seen* s = Find(seen, Split(body.designations));
            ASSERT_NE(s, nullptr) << body.designations;
            EXPECT_EQ(s->fit, CElmObs::kFitted) << body.designations;
            EXPECT_EQ(s->type, 'M') << body.designations;
            EXPECT_LT(s->orbit.e, 1.0) << body.designations;
            EXPECT_LE(s->rms, WindowRms(LineCount(link, body)) * body.lsqRms) << body.designations;
            EXPECT_LT(SkyOff(s->orbit, body.jd30, body.ra30, body.dec30), 1000.0) << body.designations;
            marked += s->mark == '?' ? 1 : 0;
        }
        EXPECT_GE(marked, 1);
    }
}

// Comets on arcs of three nights over four days, 0.3" of noise: one of e
// 1.97 came back as the distance scan's ellipse, which least squares did
// not fit, although fitted orbits were among the candidates. Their lines
// allow ellipses and unbound orbits alike, and no main-belt orbit among
// them: each is kept as the parabola least squares fits, typed as a comet,
// marked with the reason in its text, and within 1,000" of where it is 30
// days on.
TEST_F(LinkingTest, ShortArcsOfCometsAreFittedAndMarked)
{
    for (const char* name : {"hyperbolic-noisy#3", "comet-1.3-noisy#1", "comet-1.3-noisy#2"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        const LinkBody& body = link.bodies[0];
        const Seen* s = Find(seen, Split(body.designations));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->fit, CElmObs::kFitted);
        EXPECT_EQ(s->mark, '?');
        EXPECT_EQ(s->choice, CElmObs::kParabola);
        EXPECT_EQ(s->orbit.e, 1.0);
        EXPECT_EQ(s->type, 'C');
        EXPECT_NE(s->why.find("※楕円軌道もノイズの範囲内で合います。"), std::string::npos) << s->why;
        EXPECT_LE(s->rms, WindowRms(LineCount(link, body)) * body.lsqRms);
        EXPECT_LT(SkyOff(s->orbit, body.jd30, body.ra30, body.dec30), 1000.0);
    }
}

// Ten runs of five detections with two pairs of bodies moving in
// parallel, 0.3" of noise: on the days clear nights gave (0, 1, 4, 6, 9,
// 11, 13, 16, 18 and 20), windows of four runs spanning 6 to 9 days were
// not checked, and a thousand mixes of the pairs each ran the whole search
// for an orbit; a week apart, and four runs a fortnight apart, windows of
// 21 and 42 days were not checked (only those of up to 30 days: 10 to 13 s
// on eight threads, measured in bench/IdentifyBench.cpp). Every body is
// linked with a plain fitted orbit close to where it is 30 days on, and no
// mixed link is shown plain, at a limit of 2" (and of 4" on the uneven
// days); every window of four runs of a true body passes the check that
// leaves windows out.
TEST_F(LinkingTest, ParallelMoversAreLinkedApartOnAnySpacing)
{
    struct Case {
        const char* job;
        std::vector<double> limits;
        int windows;  // of four runs, of the true bodies
    };
    const Case cases[] = {
        {"parallel-10run-uneven#1", {2.0, 4.0}, 28},
        {"parallel-10run-weekly#1", {2.0}, 28},
        {"parallel-4run-14day-noisy#1", {2.0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        const LinkJob& link = JobNamed(c.job);
        for (double limit : c.limits) {
            SCOPED_TRACE(testing::Message() << "limit " << limit);
            const std::vector<Seen> seen = Run(link, limit, CIdentify::Pruning::WhenItPays);
            std::vector<std::vector<std::string>> bodies;
            for (int b = 0; b < link.bodyCount; ++b) {
                const LinkBody& body = link.bodies[b];
                bodies.push_back(Split(body.designations));
                const Seen* s = Find(seen, bodies.back());
                ASSERT_NE(s, nullptr) << body.designations;
                EXPECT_EQ(s->fit, CElmObs::kFitted) << body.designations;
                EXPECT_EQ(s->mark, ' ') << body.designations;
                EXPECT_LT(SkyOff(s->orbit, body.jd30, body.ra30, body.dec30), 100.0) << body.designations;
            }
            for (const Seen& s : seen) {
                if (std::find(bodies.begin(), bodies.end(), s.key) == bodies.end()) {
                    EXPECT_NE(s.mark, ' ') << "a mixed link shown as a plain result";
                }
            }
        }
        const auto objects = ParsedObjects(link);
        int windows = 0;
        for (int b = 0; b < link.bodyCount; ++b) {
            const std::vector<std::string> d = Split(link.bodies[b].designations);
            for (std::size_t first = 0; first + 4 <= d.size(); ++first) {
                std::vector<const CMPCObs*> seq;
                for (std::size_t k = first; k < first + 4; ++k) {
                    for (const auto& o : objects.at(d[k])) {
                        seq.push_back(o.get());
                    }
                }
                EXPECT_TRUE(AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), 1.0)) << d[first];
                ++windows;
            }
        }
        EXPECT_EQ(windows, c.windows);
    }
}

// Exact lines of nights 0, 1 and 4 of main-belt bodies (one of e 0.247
// was kept as the roundest ellipse of the window, e 0.085, before), and of
// three nights in a row: the lines fix the orbit well enough that the best
// fit is kept, plain, within 0.05 of the true e.
TEST_F(LinkingTest, ExactThreeNightArcsKeepTheBestFit)
{
    for (const char* name : {"mb-014#8", "mb-3night#3", "mb-3night#29"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        for (int b = 0; b < link.bodyCount; ++b) {
            const LinkBody& body = link.bodies[b];
            const Seen* s = Find(seen, Split(body.designations));
            ASSERT_NE(s, nullptr) << body.designations;
            EXPECT_EQ(s->mark, ' ') << body.designations;
            EXPECT_EQ(s->choice, CElmObs::kLeastSquares) << body.designations;
            EXPECT_NEAR(s->orbit.e, body.e, 0.05) << body.designations;
            EXPECT_LE(s->rms, 1.1 * body.lsqRms) << body.designations;
        }
    }
}

// Two nights of exact lines leave the orbit free: a body was kept 1,393"
// off 30 days on without a mark, and another 1,055" off where the best
// fit's sum of squares, near 0 over two degrees of freedom, made the
// window of the noise too narrow (the rounding of the lines now bounds it
// below). Each body of the first job is marked, and its text says how far
// the orbits its lines allow part a month on; no body of either is more
// than 1,000" off without a mark. A comet of e 1.056 over four days, 0.3"
// of noise, is kept as its lines' parabola, within 6 % of its q.
TEST_F(LinkingTest, OrbitsTheLinesLeaveFreeAreMarkedWithHowFarTheyPart)
{
    for (const char* name : {"mb-2night#7", "mb-2night#8@3"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        for (int b = 0; b < link.bodyCount; ++b) {
            const LinkBody& body = link.bodies[b];
            const Seen* s = Find(seen, Split(body.designations));
            ASSERT_NE(s, nullptr) << body.designations;
            EXPECT_LT(s->orbit.e, 1.0) << body.designations;
            EXPECT_TRUE(s->mark == '?' || SkyOff(s->orbit, body.jd30, body.ra30, body.dec30) < 1000.0)
                << body.designations;
            if (std::strcmp(name, "mb-2night#7") == 0) {
                EXPECT_EQ(s->mark, '?') << body.designations;
                EXPECT_GT(s->spread, CElmObs::kFreeSpread) << body.designations;
                EXPECT_NE(s->why.find("※ノイズの範囲内の軌道が30日後に最大 "), std::string::npos) << s->why;
            }
        }
    }
    const LinkJob& comet = JobNamed("hyp-near-noisy#6");
    const std::vector<Seen> cometSeen = Run(comet, 2.0, CIdentify::Pruning::WhenItPays);
    const Seen* s = Find(cometSeen, Split(comet.bodies[0].designations));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mark, '?');
    EXPECT_EQ(s->choice, CElmObs::kParabola);
    EXPECT_EQ(s->type, 'C');
    EXPECT_NEAR(s->orbit.q / comet.bodies[0].q, 1.0, 0.06);
    EXPECT_NE(s->why.find("　表示はその中の放物線軌道（彗星型）です。"), std::string::npos) << s->why;
}

// The same results on one thread and on eight, bit for bit.
TEST_F(LinkingTest, ResultsAreTheSameOnOneThreadAndOnEight)
{
    for (const char* name :
         {"hyperbolic-high#4", "parallel-noisy#5", "parallel-10run#1", "parallel-10run-uneven#1", "comet-1.3-noisy#1",
          "parallel-10run-weekly#1", "mb-2night#7"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        CIdentify::SetThreadCount(1);
        const std::vector<Seen> one = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        CIdentify::SetThreadCount(8);
        const std::vector<Seen> eight = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
        CIdentify::SetThreadCount(0);
        ASSERT_EQ(one.size(), eight.size());
        ASSERT_FALSE(one.empty());
        for (std::size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(one[i].key, eight[i].key);
            EXPECT_EQ(std::memcmp(&one[i].orbit, &eight[i].orbit, sizeof(tagORBIT)), 0);
            EXPECT_EQ(one[i].mean, eight[i].mean);
            EXPECT_EQ(one[i].mark, eight[i].mark);
            EXPECT_EQ(one[i].spread, eight[i].spread);
            EXPECT_EQ(one[i].why, eight[i].why);
        }
    }
}

// Two pairs of bodies moving in parallel: at a limit of 4" mixed
// combinations of them fit too (31 in this class of jobs before). None is
// shown as a plain result: each is left out, far above the true link it
// shares a detection with, or marked and listed after it.
TEST_F(LinkingTest, MixedLinksOfParallelMoversAreLeftOutOrMarked)
{
    for (const char* name : {"parallel#15", "parallel-noisy#5"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const std::vector<Seen> seen = Run(link, 4.0, CIdentify::Pruning::WhenItPays);
        std::vector<std::vector<std::string>> bodies;
        for (int b = 0; b < link.bodyCount; ++b) {
            bodies.push_back(Split(link.bodies[b].designations));
            const Seen* s = Find(seen, bodies.back());
            ASSERT_NE(s, nullptr) << link.bodies[b].designations;
            // (a true link of noisy lines may be marked for the orbits its
            // lines leave open, never as sharing with a better one)
            EXPECT_FALSE(s->shares) << link.bodies[b].designations;
            EXPECT_TRUE(s->mark == ' ' || s->spread > CElmObs::kFreeSpread) << link.bodies[b].designations;
        }
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (std::find(bodies.begin(), bodies.end(), seen[i].key) != bodies.end()) {
                continue;
            }
            EXPECT_NE(seen[i].mark, ' ') << "a mixed link shown as a plain result";
            for (std::size_t j = i + 1; j < seen.size(); ++j) {
                const bool isTrue = std::find(bodies.begin(), bodies.end(), seen[j].key) != bodies.end();
                EXPECT_FALSE(isTrue && Shares(seen[i], seen[j])) << "mixed link " << i << " before true link " << j;
            }
        }
    }
}

// Leaving out the objects no orbit can link changes nothing in what is
// found, only how fast.
TEST_F(LinkingTest, PruningLeavesTheResultsAsTheyAre)
{
    for (const char* name : {"mb-50-70deg#3", "parallel#15"}) {
        SCOPED_TRACE(name);
        const LinkJob& link = JobNamed(name);
        const std::vector<Seen> pruned = Run(link, 4.0, CIdentify::Pruning::Always);
        const std::vector<Seen> all = Run(link, 4.0, CIdentify::Pruning::Off);
        ASSERT_EQ(pruned.size(), all.size());
        ASSERT_FALSE(pruned.empty());
        for (std::size_t i = 0; i < pruned.size(); ++i) {
            EXPECT_EQ(pruned[i].key, all[i].key);
            EXPECT_EQ(std::memcmp(&pruned[i].orbit, &all[i].orbit, sizeof(tagORBIT)), 0);
            EXPECT_EQ(pruned[i].mean, all[i].mean);
            EXPECT_EQ(pruned[i].fit, all[i].fit);
        }
    }
}

// The check of two objects: no neighbouring pair of a true body is left
// out, and most pairs of a body and a decoy track are.
TEST_F(LinkingTest, TheCheckOfTwoObjectsKeepsBodiesAndDropsDecoys)
{
    const LinkJob& link = JobNamed("mb-3night#3");
    auto objects = ParsedObjects(link);
    auto check = [&](const std::string& a, const std::string& b) {
        std::vector<const CMPCObs*> seq;
        for (const std::string& d : {a, b}) {
            for (const auto& o : objects[d]) {
                seq.push_back(o.get());
            }
        }
        return AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), 2.0);
    };
    std::vector<std::string> bodyObjects;
    for (int b = 0; b < link.bodyCount; ++b) {
        const std::vector<std::string> d = Split(link.bodies[b].designations);
        EXPECT_TRUE(check(d[0], d[1])) << link.bodies[b].designations;
        EXPECT_TRUE(check(d[1], d[2])) << link.bodies[b].designations;
        bodyObjects.insert(bodyObjects.end(), d.begin(), d.end());
    }
    int pairs = 0;
    int dropped = 0;
    for (const auto& [first, obsA] : objects) {
        for (const auto& [second, obsB] : objects) {
            const bool decoy = std::find(bodyObjects.begin(), bodyObjects.end(), second) == bodyObjects.end();
            if (first.compare(0, 3, "N01") == 0 && second.compare(0, 3, "N02") == 0 && decoy &&
                std::find(bodyObjects.begin(), bodyObjects.end(), first) != bodyObjects.end()) {
                ++pairs;
                dropped += check(first, second) ? 0 : 1;
            }
        }
    }
    ASSERT_GT(pairs, 0);
    EXPECT_GE(dropped * 10, pairs * 8) << dropped << " of " << pairs;
}

// One search alone: its objects of two lines come back with the orbit of
// an assumed distance, marked, its first and last line used (the view
// checks the use flags of every result of these tests) and its text saying
// why in Japanese.
TEST_F(LinkingTest, AnOrbitOfAnAssumedDistanceIsMarked)
{
    const LinkJob& link = JobNamed("mb-3night#3");
    int code = 0;
    // (the objects of the first search alone)
    const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays, true, &code);
    ASSERT_EQ(code, 1);
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        EXPECT_EQ(s.fit, CElmObs::kAssumedDistance);
        EXPECT_EQ(s.mark, '?');
        EXPECT_EQ(s.why.rfind("※最後の観測での距離を ", 0), 0u) << s.why;
        EXPECT_NE(s.why.find(" AU と仮定した軌道です。\r\n"), std::string::npos) << s.why;
    }
}

// Why an orbit is uncertain, under its mean residual, in Japanese: one
// line per reason and one on which orbit of those the lines allow is
// shown; nothing for a plain fitted orbit.
TEST(OrbitTextTest, AnUncertainOrbitSaysWhyAndHowFar)
{
    struct Case {
        const char* what;
        int fit;
        double spread;
        bool both;
        double e;
        int choice;
        const char* text;  // the lines after the mean residual
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"fitted, fixed by its lines", CElmObs::kFitted, 640.0, false, 0.15, CElmObs::kLeastSquares, ""},
        {"a trial", CElmObs::kTrialOnly, 0.0, false, 0.15, CElmObs::kLeastSquares,
         "※最小二乗法で改良できなかった試行軌道です。\r\n"},
        {"the distance scan's", CElmObs::kAssumedDistance, 0.0, false, 0.15, CElmObs::kLeastSquares,
         "※最後の観測での距離を 1.875 AU と仮定した軌道です。\r\n"},
        {"free, the roundest kept", CElmObs::kFitted, 12345.4, false, 0.04, CElmObs::kRoundest,
         "※ノイズの範囲内の軌道が30日後に最大 12,345\" 離れます。\r\n"
         "　表示はその中で最も円に近い小惑星帯型の軌道です。\r\n"},
        {"free, an asteroid's shape kept", CElmObs::kFitted, 4321.0, false, 0.4, CElmObs::kAsteroid,
         "※ノイズの範囲内の軌道が30日後に最大 4,321\" 離れます。\r\n"
         "　表示はその中で最もよく合う小惑星型の軌道です。\r\n"},
        {"bound and unbound, the parabola kept", CElmObs::kFitted, 800.0, true, 1.0, CElmObs::kParabola,
         "※楕円軌道もノイズの範囲内で合います。\r\n"
         "　表示はその中の放物線軌道（彗星型）です。\r\n"},
        {"both, the ellipse the best", CElmObs::kFitted, 1500.0, true, 0.3, CElmObs::kLeastSquares,
         "※ノイズの範囲内の軌道が30日後に最大 1,500\" 離れます。\r\n"
         "※放物線・双曲線の軌道もノイズの範囲内で合います。\r\n"
         "　表示は最小二乗法で最もよく合う軌道です。\r\n"},
        {"three lines", CElmObs::kFitted, inf, false, 0.2, CElmObs::kLeastSquares,
         "※観測が少なく、ノイズの範囲内の軌道が限られません。\r\n"
         "　表示は最小二乗法で最もよく合う軌道です。\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElmObs r;
        r.m_Elm.e = c.e;
        r.m_Elm.q = 2.0;
        r.m_Elm.type = c.e >= 1.0 ? 'C' : 'M';
        r.m_nFit = c.fit;
        r.m_dSpread = c.spread;
        r.m_bBoundAndUnbound = c.both;
        r.m_nChoice = c.choice;
        r.m_dMeanResidual = 0.4;
        auto* o = new CMPCObs;
        o->m_dDelta = 1.875;
        r.m_Obs.Add(o);
        EXPECT_EQ(IdentifyReports::UncertaintyText(r).str(), c.text);
        EXPECT_EQ(CDlgIdentify::FormatRow(r, "").GetAt(0), *c.text ? '?' : ' ');
        const std::string text = IdentifyReports::FormatOrbitText(r).str();
        EXPECT_NE(text.find(std::string("Mean residual: 0.4 arcsec\r\n") + c.text + "\r\nObject "), std::string::npos)
            << text;
    }
}

// Real lines: three nights each of (12893) 1998 QS55 from the Minor Planet
// Center (RealArcFixtures.inc, with the best least-squares orbit of each
// arc and the body's place 30 days after it from a reference orbit of its
// longer arc, both from numpy). The 2018 nights were kept with a
// near-Earth orbit (a 0.77 AU, 4,252" off 28 days on); the 2017 nights, the
// body near its stationary point, gave no result at any limit; the best
// orbit of the 2012, 2010 and 2015 nights is a hyperbola, and the first two
// came back as fitted hyperbolic comets without a mark (3,342" and 4,152"
// off 30 days on), the third as a trial least squares could not improve.
// Each is linked with an ellipse least squares fitted, typed as a minor
// planet, within the window of the noise of the best orbit of its lines
// and within 1,000" of the body 30 days on; marked where a hyperbola fits
// best (the lines do not tell a comet from a minor planet there).
TEST_F(LinkingTest, RealArcsAreLinkedAsMinorPlanets)
{
    // Station T08 is not in the program's selection of codes: a code file
    // of the user's own with its line.
    const std::string codes = dir.file("obscode.txt");
    {
        std::ifstream in(VK_OBSCODE_FILE, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf() << kStationT08 << "\n";
        TempDir::WriteBytes(codes, text.str());
    }
    for (const RealArc& arc : kRealArcs) {
        int lines = 0;
        for (const char* const* line = arc.lines; *line; ++line) {
            lines += std::strlen(*line) >= 80 ? 1 : 0;
        }
        for (double limit : {1.5, 2.0, 20.0}) {
            SCOPED_TRACE(testing::Message() << arc.label << ", limit " << limit);
            LinkJob link{arc.label, 35.0, 139.0, 0.0, arc.lines, nullptr, 0};
            const std::vector<Seen> seen = Run(link, limit, CIdentify::Pruning::WhenItPays, false, nullptr, codes);
            ASSERT_EQ(seen.size(), 1u);
            const Seen& s = seen[0];  // (every line of the body carries one designation)
            EXPECT_EQ(s.fit, CElmObs::kFitted);
            EXPECT_EQ(s.type, 'M');
            EXPECT_LT(s.orbit.e, 1.0);
            EXPECT_TRUE(arc.bestE < 1.0 || s.mark == '?');
            EXPECT_LE(s.rms, WindowRms(lines) * arc.bestRms);
            EXPECT_LT(SkyOff(s.orbit, arc.jd30, arc.ra30, arc.dec30), 1000.0);
        }
    }
}

// Two nights of (12893) from the Minor Planet Center (astroquery's
// mpc_obs.dat, 2007-11-13 at 703 and 11-15 at 704): their best fit grazes
// the Sun (q 0.02), and the parabola of q 0.020 was kept, 4,105" off a
// month on, where least squares from the window's orbits reaches an
// ellipse of an asteroid's shape (q 0.49, e 0.63) of a lower sum. The kept
// orbit is typed as a minor planet, its perihelion from 0.1 AU, marked.
TEST_F(LinkingTest, TwoRealNightsAreNotKeptAsASunGrazer)
{
    const char* const lines[] = {
        "N01",
        "12893         C2007 11 13.13219 22 25 13.87 -09 22 22.6          18.7 Vrw7328703",
        "12893         C2007 11 13.13939 22 25 14.16 -09 22 21.1          18.5 Vrw7328703",
        "12893         C2007 11 13.14654 22 25 14.41 -09 22 20.3          18.5 Vrw7328703",
        "12893         C2007 11 13.15369 22 25 14.59 -09 22 19.0          18.2 Vrw7328703",
        "N02",
        "12893         C2007 11 15.07501 22 26 26.89 -09 17 03.5          18.8  cw7328704",
        "12893         C2007 11 15.08793 22 26 27.40 -09 17 01.5          18.9  cw7328704",
        "12893         C2007 11 15.10079 22 26 27.84 -09 16 59.3          19.0  cw7328704",
        "12893         C2007 11 15.11370 22 26 28.34 -09 16 57.2          18.7  cw7328704",
        "12893         C2007 11 15.12646 22 26 28.80 -09 16 54.8          19.0  cw7328704",
        nullptr};
    LinkJob link{"2007-11-13 and 11-15", 35.0, 139.0, 0.0, lines, nullptr, 0};
    const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays);
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_EQ(s.fit, CElmObs::kFitted);
    EXPECT_EQ(s.type, 'M');
    EXPECT_LT(s.orbit.e, 1.0);
    EXPECT_GE(s.orbit.q, 0.1);
    EXPECT_EQ(s.mark, '?');
}

// One night of three lines per object (the lines of the dialogs' save
// tests): where the only orbit least squares fits three lines is unbound
// (e 6.4) and the window of the noise of three lines has no end, each
// object still comes back with an orbit (the choice once found none to
// keep and read through a null pointer).
TEST_F(LinkingTest, ThreeLinesOfOneNightComeBackWithAnOrbit)
{
    const char* const lines[] = {
        "N01",
        "     VKR002   C2024 04 15.60000 13 27 51.382+02 55 02.49         18.5 V      G96",
        "     VKR002   C2024 04 15.62083 13 27 50.240+02 55 03.50         18.5 V      G96",
        "     VKR002   C2024 04 15.64166 13 27 49.105+02 55 04.51         18.5 V      G96",
        "     VKR042   C2024 04 15.60000 13 03 09.666-17 33 08.23         18.5 V      703",
        "     VKR042   C2024 04 15.62083 13 03 08.378-17 33 08.14         18.5 V      703",
        "     VKR042   C2024 04 15.64166 13 03 07.095-17 33 08.06         18.5 V      703",
        nullptr};
    LinkJob link{"one night", 35.0, 139.0, 0.0, lines, nullptr, 0};
    int code = 0;
    const std::vector<Seen> seen = Run(link, 2.0, CIdentify::Pruning::WhenItPays, false, &code);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_GT(s.orbit.q, 0.0);
        EXPECT_LT(s.rms, 2.0);
    }
}

// The rules of the kept orbit on the lines of one combination alone,
// without a job or a driver: exact three-night arcs of main-belt bodies,
// from the candidates the elliptic and Gauss trials give improved by least
// squares. The lines fix the orbit: the best fit is kept, plain, within
// 0.05 of the true e, as near the body 30 days on as the generator's own
// least-squares orbit allows, with every line used.
TEST(KeptOrbitTest, TheKeptOrbitIsChosenFromTheLinesOfOneCombination)
{
    for (const char* name : {"mb-3night#3", "mb-3night#29"}) {
        const LinkJob& link = JobNamed(name);
        const auto objects = ParsedObjects(link);
        for (int b = 0; b < link.bodyCount; ++b) {
            const LinkBody& body = link.bodies[b];
            SCOPED_TRACE(testing::Message() << name << " " << body.designations);
            CMPCObsArray obs;
            for (const std::string& d : Split(body.designations)) {
                for (const auto& o : objects.at(d)) {
                    obs.Add(new CMPCObs(*o));
                }
            }
            SortObservationsByTime(obs);
            const keptorbit::Lines lines(obs, tagSITE{link.siteLatitude, link.siteLongitude, link.siteHeight}, 2.0);
            std::vector<keptorbit::Candidate> candidates;
            std::vector<CCometElm> ellipses;
            CDiffCorrection correction;
            for (auto trial : {TryEllipticOrbit, TryGaussOrbit}) {
                CCometElm elm;
                if (trial(obs, elm) && elm.e > 0.0 && elm.e < 1.0) {
                    ellipses.push_back(elm);
                    if (correction.ImproveOrbitOrUniversal(obs, elm)) {
                        keptorbit::Candidate c = keptorbit::MakeCandidate(lines, elm, "", CElmObs::kFitted);
                        if (c.result) {
                            candidates.push_back(std::move(c));
                        }
                    }
                }
            }
            ASSERT_FALSE(candidates.empty());
            CCometElm best;
            const std::unique_ptr<CElmObs> kept = keptorbit::ChooseKeptOrbit(lines, candidates, ellipses, &best);
            ASSERT_NE(kept, nullptr);
            EXPECT_FALSE(kept->Uncertain());
            EXPECT_EQ(kept->m_nChoice, CElmObs::kLeastSquares);
            EXPECT_EQ(kept->m_Elm.type, 'M');
            EXPECT_NEAR(kept->m_Elm.e, body.e, 0.05);
            EXPECT_LT(SkyOff(kept->m_Elm, body.jd30, body.ra30, body.dec30), 100.0);
            for (const CMPCObs* o : kept->m_Obs) {
                EXPECT_EQ(o->m_nUse, 0);
            }
        }
    }
}

// Lambert's problem and the propagator of the check, against a two-body
// orbit of the generator.
TEST(OrbitFitBoundTest, LambertGivesTheVelocityOfATwoBodyOrbit)
{
    double v[3];
    ASSERT_TRUE(orbitbound::SolveLambert(kLambertR1, kLambertR2, kLambertDays, v));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(v[k], kLambertV1[k], 1e-11);
    }
    double r[3];
    ASSERT_TRUE(orbitbound::Propagate(kLambertR1, kLambertV1, kLambertDays, r));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r[k], kLambertR2[k], 1e-10);
    }
    // Opposite points have no plane, and no time has no orbit.
    const double opposite[3] = {-kLambertR1[0], -kLambertR1[1], -kLambertR1[2]};
    EXPECT_FALSE(orbitbound::SolveLambert(kLambertR1, opposite, kLambertDays, v));
    EXPECT_FALSE(orbitbound::SolveLambert(kLambertR1, kLambertR2, 0.0, v));
}

// The point rho AU from the observer along o's line of sight, from the Sun.
void AlongLineOfSight(const CMPCObs& o, double rho, double out[3])
{
    constexpr double kRad = 0.017453292519943295;
    const double L[3] = {std::cos(o.m_dDec * kRad) * std::cos(o.m_dRa * kRad),
                         std::cos(o.m_dDec * kRad) * std::sin(o.m_dRa * kRad), std::sin(o.m_dDec * kRad)};
    for (int k = 0; k < 3; ++k) {
        out[k] = rho * L[k] - o.m_dSun[k];
    }
}

// Least squares with the eccentricity held: on the exact lines of a comet
// of e 2.56 over 30 days, from ends 1.5 AU along the first and the last
// line of sight, held at the body's own e it finds the body's orbit; held
// elsewhere, an orbit of that e.
TEST(OrbitFitBoundTest, HoldingTheEccentricityFitsAnOrbitOfThatEccentricity)
{
    const LinkJob& link = JobNamed("hyperbolic-30day#3");
    const LinkBody& body = link.bodies[0];
    const auto objects = ParsedObjects(link);
    std::vector<const CMPCObs*> seq;
    for (const std::string& d : Split(body.designations)) {
        for (const auto& o : objects.at(d)) {
            seq.push_back(o.get());
        }
    }
    for (double held : {body.e, body.e - 0.3}) {
        SCOPED_TRACE(testing::Message() << "e held at " << held);
        OrbitEnds ends;
        AlongLineOfSight(*seq.front(), 1.5, ends.first);
        AlongLineOfSight(*seq.back(), 1.5, ends.last);
        OrbitBoundState state;
        ASSERT_TRUE(FitHoldingEccentricity(seq.data(), static_cast<int>(seq.size()), held, &ends, &state));
        tagORBIT orbit{};
        ASSERT_TRUE(orbitbound::ElementsOf(state, orbit));
        EXPECT_NEAR(orbit.e, held, 2e-3);
        if (held == body.e) {
            EXPECT_NEAR(orbit.q / body.q, 1.0, 1e-3);
            EXPECT_NEAR(orbit.incl, body.incl, 0.01);
        }
    }
}

// Least squares with the eccentricity held, walked down from e 0.9 to 0.4
// in steps of 0.05, each fit from the ends of the one before, as the kept
// orbit's walk does, from ends along the lines of sight at 0.3 to 10 AU:
// on two exact nights of a Trojan (a 5.33, e 0.111) every such e fits the
// lines at some distance, so each fit reaches the e held. (From 10 AU, and
// at e 0.40 from 1.5 AU and 0.45 from 2 AU, the start's e is at its least
// or most along the two distances: those eleven fits reach the e held only
// by fitting the directions alone first.)
TEST(OrbitFitBoundTest, HoldingTheEccentricityReachesEachEOfAWalkFromAnyDistance)
{
    const LinkJob& link = JobNamed("Trojan/0-1#2");
    const LinkBody& body = link.bodies[0];
    const auto objects = ParsedObjects(link);
    std::vector<const CMPCObs*> seq;
    for (const std::string& d : Split(body.designations)) {
        for (const auto& o : objects.at(d)) {
            seq.push_back(o.get());
        }
    }
    for (double rho : {0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0, 4.2, 6.0, 10.0}) {
        OrbitEnds ends;
        AlongLineOfSight(*seq.front(), rho, ends.first);
        AlongLineOfSight(*seq.back(), rho, ends.last);
        for (double held = 0.9; held > 0.375; held -= 0.05) {
            SCOPED_TRACE(testing::Message() << "from " << rho << " AU, e held at " << held);
            OrbitBoundState state;
            ASSERT_TRUE(FitHoldingEccentricity(seq.data(), static_cast<int>(seq.size()), held, &ends, &state));
            tagORBIT orbit{};
            ASSERT_TRUE(orbitbound::ElementsOf(state, orbit));
            EXPECT_NEAR(orbit.e, held, 2e-3);
        }
    }
}

}  // namespace
