// Measures the kept orbit and the link checks over generated bodies of
// every kind, as a user meets them: each job runs through CIdentify::Doit
// as the orbit dialog runs it, and the tool reads what the program shows,
// the result row (its mark and type) and the orbit text that the dialog
// shows and orbit.txt holds (its elements, read back from the printed
// digits, and its reasons).
//
// The kinds: main-belt bodies, Hungarias, Hildas, Jupiter's Trojans,
// Atiras, Atens, Apollos, Amors, Centaurs, bodies at 30 to 48 AU,
// parabolic comets near the Sun (q 0.4 to 1.5 AU) and far from it (q 3 to
// 8 AU), hyperbolic comets (e 1.01 to 3) and main-belt twins (a body and a
// parallel mover 0.5' to 5' away); each on 24 patterns of nights (one
// night; two nights 1, 3, 7, 30, 60 and 90 days apart; three nights on
// days 0-1-2, 0-1-4, 0-3-7, 0-7-14, 0-14-28, 0-30-60, 0-45-90 and
// 0-60-120; four on days 0-1-2-5, 0-2-7-14, 0-7-14-21, 0-20-40-60,
// 0-28-56-84, 0-30-60-90, 0-40-80-120, 0-50-100-150 and 0-60-120-180),
// exact and with 0.3" of noise.
// Every job holds its bodies and three decoy tracks a run. The truth comes from the
// generator (tests/tools/OrbitJobGenerator: ERFA's Earth and site, a
// two-body propagator of its own), never from the program's orbit code.
//
// Per body: linked or lost (and lost although the true orbit fits its
// lines within the limit), a true ellipse (e < 0.99) typed 'C', how far
// the printed orbit is off the body 30 days after the last line (marked or
// not), and the kept orbit against the best least-squares fit of its lines
// (the tool's own Gauss-Newton from the truth and from the kept orbit, the
// lesser sum): better or worse a month on by more than 25 % and 50", by
// the reason the orbit text gives for its choice; of exact lines, the kept
// sum of squares against that least. Per job: processor and wall time and
// the context switches of the process (voluntary: a thread waited; and
// involuntary: the system gave its processor to another thread, which a
// busy machine does the more the more threads run); with --bodies a line
// per body
// (linked or not, its row's mark and type, the printed orbit's error a
// month on). With --limits every job runs at
// each of the residual limits given: bodies lost at one limit and linked at
// a smaller one are counted apart.
// With --check-order every job runs again with its folders named in
// another order, with --odd-even again with the odd runs' folders listed
// before the even ones, with --check-threads again on one thread: the
// orbit text of every result must be the same, and the processor times
// are compared. With --stop-at S every job runs once more and the user
// clicks stop S seconds after it starts: how long the job takes to end. On
// every run the tool notes the longest the message loop waited. One job
// runs once before any is measured (the first run of a process loads what
// later ones find ready).
//
// --ten measures jobs of ten runs of five detections a day to two months
// apart (main-belt bodies with 0.3" of noise: five bodies, three and two
// parallel movers, or two and two parallel movers and a decoy): bodies
// lost, false links, and each job's processor and wall time. --cap S
// clicks stop S seconds into a job that has not ended by then (it counts
// as capped, its bodies as lost).
//
//   measure_orbit_goals [--seed S] [--jobs N] [--threads T] [--limit ARCSEC]
//                       [--kinds a,b] [--patterns 0-1-4,...] [--exact|--noisy]
//                       [--limits 2,3,4] [--bodies] [--check-order] [--odd-even] [--check-threads]
//                       [--stop-at S] [--cap S] [--verbose]
//   measure_orbit_goals --ten [--seed S] [--jobs N] [--threads T] [--spacings 1,7,28]
//                       [--odd-even] [--check-threads] [--stop-at S] [--cap S] [--verbose]
//   measure_orbit_goals [--seed S] [--verbose] [--pruning off|always] --job Trojan-noisy/0-1#3
//   measure_orbit_goals [--seed S] --fixtures NAME... > tests/identify/OrbitGoalFixtures.inc
//
// A tool, not a test; bench/orbit-results.md keeps its printout.
#include "CDlgIdentify.h"
#include "CDlgProgress.h"
#include "CIdentify.h"
#include "CRegistry.h"
#include "IdentifyReports.h"
#include "MainMessages.h"
#include "MessageBox.h"
#include "Messages.h"
#include "HeadlessTool.h"
#include "OrbitJobGenerator.h"
#include "TempDir.h"

#include <QApplication>
#include <erfa.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace orbitjobs;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
// A kept orbit this far (arcseconds) off the body 30 days after its last
// line is a gross result.
constexpr double kGross = 1000.0;
// A kept orbit differs from the best fit a month on where their errors
// part by more than this factor and this many arcseconds.
constexpr double kApartFactor = 1.25;
constexpr double kApartArcsec = 50.0;

struct KindSpec {
    const char* name;
    BodyKind kind;
    double oppositionLo, oppositionHi;  // degrees from opposition
    double eMin = 0.0, eMax = 0.0;      // both 0: the kind's own
    int parallel = 0;                   // bodies with a parallel mover
};

const KindSpec kKinds[] = {
    {"main-belt", BodyKind::MainBelt, 0.0, 40.0},
    {"Hungaria", BodyKind::Hungaria, 0.0, 40.0},
    {"Hilda", BodyKind::Hilda, 0.0, 40.0},
    {"Trojan", BodyKind::Trojan, 0.0, 40.0},
    {"Atira", BodyKind::Atira, 115.0, 145.0},
    {"Aten", BodyKind::Aten, 40.0, 130.0},
    {"Apollo", BodyKind::Apollo, 0.0, 60.0},
    {"Amor", BodyKind::Amor, 0.0, 50.0},
    {"Centaur", BodyKind::Centaur, 0.0, 40.0},
    {"distant", BodyKind::Distant, 0.0, 30.0},
    {"comet-near", BodyKind::CometNear, 0.0, 70.0},
    {"comet-far", BodyKind::CometFar, 0.0, 60.0},
    {"hyperbolic", BodyKind::Hyperbolic, 0.0, 60.0, 1.01, 3.0},
    {"twins", BodyKind::MainBelt, 0.0, 40.0, 0.0, 0.0, 1},
};

struct Pattern {
    const char* name;
    std::vector<double> days;
};

const Pattern kPatterns[] = {
    {"0", {0.0}},
    {"0-1", {0.0, 1.0}},
    {"0-3", {0.0, 3.0}},
    {"0-7", {0.0, 7.0}},
    {"0-1-2", {0.0, 1.0, 2.0}},
    {"0-1-4", {0.0, 1.0, 4.0}},
    {"0-3-7", {0.0, 3.0, 7.0}},
    {"0-7-14", {0.0, 7.0, 14.0}},
    {"0-14-28", {0.0, 14.0, 28.0}},
    {"0-1-2-5", {0.0, 1.0, 2.0, 5.0}},
    {"0-2-7-14", {0.0, 2.0, 7.0, 14.0}},
    {"0-7-14-21", {0.0, 7.0, 14.0, 21.0}},
    {"0-28-56-84", {0.0, 28.0, 56.0, 84.0}},
    {"0-30-60-90", {0.0, 30.0, 60.0, 90.0}},
    // Arcs of one to three months on two to four nights.
    {"0-30", {0.0, 30.0}},
    {"0-60", {0.0, 60.0}},
    {"0-90", {0.0, 90.0}},
    {"0-30-60", {0.0, 30.0, 60.0}},
    {"0-45-90", {0.0, 45.0, 90.0}},
    {"0-20-40-60", {0.0, 20.0, 40.0, 60.0}},
    // Beyond three months, where the windows of searches are longer than
    // the arc the checks of the links were first measured on.
    {"0-60-120", {0.0, 60.0, 120.0}},
    {"0-40-80-120", {0.0, 40.0, 80.0, 120.0}},
    {"0-50-100-150", {0.0, 50.0, 100.0, 150.0}},
    {"0-60-120-180", {0.0, 60.0, 120.0, 180.0}},
};

struct Options {
    unsigned seed = 8401;
    int jobs = 2;  // per kind, pattern and noise
    int threads = 8;
    double limit = 2.0;
    std::set<std::string> kinds;
    std::set<std::string> patterns;
    bool exactOnly = false;
    bool noisyOnly = false;
    bool checkOrder = false;
    bool checkThreads = false;
    bool oddEven = false;
    double stopAt = -1.0;
    double cap = -1.0;
    std::vector<double> limits;
    bool verbose = false;
    bool bodies = false;
    bool ten = false;
    std::vector<int> spacings = {1, 2, 3, 5, 7, 10, 14, 17, 21, 24, 28, 31, 35, 40, 46, 50, 60};
};

// One result as the program shows it.
struct Shown {
    std::set<std::string> designations;
    char mark = ' ';
    char type = 'M';
    std::string text;  // the orbit text (elements, mean residual, reasons, residual table)
    std::string row;   // the result dialog's row (mark, type, the designations joined, ...)
    tagORBIT orbit{};  // the internal elements (for sums of squares to the lines' rounding)
    double lastJd = 0.0;
};

class ShowingView : public CIdentifyResultView {
public:
    int ShowResults(CWnd*, CJobInfo&, CElmObsArray& results, int) override
    {
        shown.clear();
        for (const CElmObs* r : results) {
            Shown s;
            const CString row = CDlgIdentify::FormatRow(*r, "");
            s.mark = row.GetAt(0);
            s.type = row.GetAt(1);
            s.text = IdentifyReports::FormatOrbitText(*r).str();
            s.row = row.str();
            s.orbit = r->m_Elm;
            for (const CMPCObs* o : r->m_Obs) {
                const std::string d = DesignationOf(o->m_szLine);
                s.designations.insert(d);
                s.lastJd = std::max(s.lastJd, o->m_dJdUtc);
            }
            shown.push_back(s);
        }
        return IDCANCEL;
    }
    std::vector<Shown> shown;
};

struct Outcome {
    int code = 0;
    double cpu = 0.0;   // processor seconds, every thread
    double wall = 0.0;  // seconds
    // The longest the job left the user waiting (s): between two turns of
    // the message loop, or from the stop to the job's end.
    double gap = 0.0;
    double stopped = -1.0;  // from the click on stop to Doit's return (s); -1 when not stopped
    long switches = 0;      // voluntary context switches of the process meanwhile (a thread waited)
    long preempted = 0;     // involuntary ones (another thread was given the processor)
    std::vector<Shown> shown;
};

// How the job lists the runs' folders: in the order of time, named in
// another order (B01, B02, ... from the second run on) and listed by name,
// or the odd runs first and the even ones after them.
enum class Listing { Date, Rotated, OddEven };

// The process's context switches so far: voluntary and involuntary.
std::pair<long, long> ContextSwitches()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return {use.ru_nvcsw, use.ru_nivcsw};
}

double ProcessorSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

// Runs the job as the orbit dialog does, its folders listed as listing
// says; with stopAfter of 0 or more, the user clicks the progress dialog's
// stop button (and answers yes) that many seconds after the job starts.
Outcome RunJob(const Job& generated, double limit, int threads, Listing listing = Listing::Date,
               double stopAfter = -1.0)
{
    Job job = generated;
    const int n = static_cast<int>(job.runs.size());
    if (listing == Listing::Rotated) {
        for (int k = 0; k < n; ++k) {
            char id[16];
            std::snprintf(id, sizeof id, "B%02d", (k + 1) % n + 1);
            job.runs[static_cast<std::size_t>(k)].id = id;
        }
        std::sort(job.runs.begin(), job.runs.end(), [](const Run& a, const Run& b) { return a.id < b.id; });
    } else if (listing == Listing::OddEven) {
        std::vector<Run> runs;
        for (int first : {0, 1}) {
            for (int k = first; k < n; k += 2) {
                runs.push_back(job.runs[static_cast<std::size_t>(k)]);
            }
        }
        job.runs = runs;
    }
    TempDir root;
    WriteJob(job, (root.path() / "Search").string());
    CJobInfo info;
    info.m_strObsCode = "XXX";
    info.m_strSearchFolder = (root.path() / "Search").c_str();
    info.m_strObjectFolder = (root.path() / "Object").c_str();
    info.m_strObsCodeFile = VK_OBSCODE_FILE;
    info.m_Site = tagSITE{job.site.latitude, job.site.longitude, job.site.height};
    info.m_dResidualLimit = limit;
    for (int i = 0; i < n && i < CJobInfo::kMaxSearches; ++i) {
        info.m_strSearchId[i] = job.runs[static_cast<std::size_t>(i)].id.c_str();
    }
    ShowingView view;
    CIdentify::SetThreadCount(threads);
    CIdentify identify(nullptr);
    identify.SetResultView(&view);
    Outcome out;
    // The progress dialog, as the main window learns of it.
    CRecordingWindow main;
    CDlgProgress* progress = nullptr;
    main.SetHandler([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == UM_MAIN_PROGRESS && wParam == PROGRESS_ATTACH) {
            progress = reinterpret_cast<CDlgProgress*>(lParam);
        } else if (message == UM_MAIN_PROGRESS && wParam == PROGRESS_DETACH) {
            progress = nullptr;
        }
        return 0;
    });
    CScopedMainWindow scoped(main.GetSafeHwnd());
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastTurn = start;
    bool turned = false;
    std::optional<Clock::time_point> click;
    SetMessagePump([&] {
        const auto now = Clock::now();
        if (turned) {
            out.gap = std::max(out.gap, std::chrono::duration<double>(now - lastTurn).count());
        }
        turned = true;
        lastTurn = now;
        if (stopAfter >= 0.0 && !click && progress &&
            std::chrono::duration<double>(now - start).count() >= stopAfter) {
            click = now;
            progress->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        QCoreApplication::processEvents();
        lastTurn = Clock::now();
    });
    const double cpu = ProcessorSeconds();
    const std::pair<long, long> switches = ContextSwitches();
    out.code = identify.Doit(&info);
    const auto end = Clock::now();
    out.switches = ContextSwitches().first - switches.first;
    out.preempted = ContextSwitches().second - switches.second;
    SetMessagePump(nullptr);
    out.wall = std::chrono::duration<double>(end - start).count();
    out.cpu = ProcessorSeconds() - cpu;
    if (click) {
        out.stopped = std::chrono::duration<double>(end - *click).count();
        out.gap = std::max(out.gap, out.stopped);
    }
    out.shown = view.shown;
    return out;
}

std::set<std::string> DesignationsOf(const PlantedBody& body)
{
    std::set<std::string> out;
    for (const std::string& d : body.designations) {
        if (!d.empty()) {
            out.insert(d);
        }
    }
    return out;
}

// The orbit the text prints, read back from its digits: the minor-planet
// form (epoch, M, n, a, e and the angles) or the comet form (epoch, T, q,
// e and the angles). false when the text holds neither.
bool ReadPrintedOrbit(const std::string& text, Elements* out)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    double epoch = NAN, M = NAN, n = NAN, a = NAN, e = NAN, q = NAN, T = NAN;
    double peri = NAN, node = NAN, incl = NAN;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "Epoch") {
            const std::size_t at = line.find("JDT");
            if (at != std::string::npos) {
                epoch = std::atof(line.c_str() + at + 3);
            }
        } else if (first == "M") {
            words >> M;
        } else if (first == "n") {
            words >> n;
        } else if (first == "a") {
            words >> a;
        } else if (first == "e") {
            words >> e;
        } else if (first == "q") {
            words >> q;
        } else if (first == "T") {
            int year = 0;
            std::string month;
            double day = 0.0;
            words >> year >> month >> day;
            for (int m = 0; m < 12; ++m) {
                if (month.compare(0, 3, kMonths[m]) == 0) {
                    double d1 = 0.0, d2 = 0.0;
                    if (eraCal2jd(year, m + 1, static_cast<int>(std::floor(day)), &d1, &d2) == 0) {
                        T = d1 + d2 + (day - std::floor(day));
                    }
                }
            }
        }
        for (auto [label, value] : {std::pair{"Peri.", &peri}, {"Node", &node}, {"Incl.", &incl}}) {
            const std::size_t at = line.find(label);
            if (at != std::string::npos) {
                *value = std::atof(line.c_str() + at + std::strlen(label));
            }
        }
    }
    if (std::isnan(e) || std::isnan(peri) || std::isnan(node) || std::isnan(incl) || std::isnan(epoch)) {
        return false;
    }
    Elements el;
    el.e = e;
    el.peri = peri;
    el.node = node;
    el.incl = incl;
    if (!std::isnan(M) && !std::isnan(n) && !std::isnan(a)) {
        // The mean motion from a, as the program makes it (n's six
        // decimals would move T by a day on a distant body).
        el.a = a;
        el.q = a * (1.0 - e);
        el.T = epoch - M / (0.9856076686014251 / (a * std::sqrt(a)));
    } else if (!std::isnan(q) && !std::isnan(T)) {
        el.q = q;
        el.a = e < 1.0 ? q / (1.0 - e) : 0.0;
        el.T = T;
    } else {
        return false;
    }
    *out = el;
    return true;
}

// The text's line on which orbit of the window is shown, cut to its
// gist; "best" where the text gives no reason.
std::string ChoiceOf(const std::string& text)
{
    const std::string marker = "表示は";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) {
        return "best";
    }
    const std::size_t end = text.find('\r', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    static const std::pair<const char*, const char*> kChoices[] = {
        {"最小二乗法", "best"}, {"円に近い", "roundest"}, {"放物線", "parabola"}, {"小惑星型", "asteroid"}};
    for (const auto& [words, name] : kChoices) {
        if (line.find(words) != std::string::npos) {
            return name;
        }
    }
    return line;
}

double SkyApart(const State& a, const State& b, const Site& site, double jd)
{
    double ra1, dec1, ra2, dec2, delta;
    Observe(a, site, jd, &ra1, &dec1, &delta);
    Observe(b, site, jd, &ra2, &dec2, &delta);
    return ArcsecondsApart(ra1, dec1, ra2, dec2);
}

Elements ElementsOfOrbit(const tagORBIT& o)
{
    Elements el;
    el.q = o.q;
    el.e = o.e;
    el.incl = o.incl;
    el.node = o.node;
    el.peri = o.peri;
    el.T = o.T;
    return el;
}

double SumOfSquares(const State& s, const std::vector<Sighting>& lines)
{
    double sum = 0.0;
    for (double r : Residuals(s, lines)) {
        sum += r * r;
    }
    return sum;
}

struct Choice {
    int kept = 0;    // results kept so
    int better = 0;  // ... nearer the body a month on than the best fit
    int worse = 0;   // ... farther from it
};

struct Tally {
    int jobs = 0;
    int bodies = 0;
    int linked = 0;
    int lost = 0;
    int lostFittable = 0;  // lost although the true orbit fits its lines within the limit
    int falseLinks = 0;
    int falsePlain = 0;
    int ellipseC = 0;  // a true ellipse (e < 0.99) typed 'C'
    int ellipseCPlain = 0;
    int gross = 0;  // the printed orbit more than kGross off a month on
    int grossPlain = 0;
    int marked = 0;
    int unreadable = 0;  // orbit texts the tool could not read back
    int exact = 0;       // linked bodies of exact lines
    int exactAbove = 0;  // ... kept above 1.1 times their least sum
    double exactWorst = 0.0;
    int orderDiffers = 0;   // jobs whose orbit texts change with the folders' order
    int threadsDiffer = 0;  // ... with one thread against many
    std::map<std::string, Choice> choices;
    int capped = 0;  // jobs stopped at --cap
    std::vector<double> sky, bestSky, cpu, wall, switches;
    // Per job measured so, its processor time (and context switches) on
    // one thread and with the odd runs' folders listed first (beside cpu's
    // entry), and the longest wait of the user; per job stopped, how long
    // the stop took.
    std::vector<std::pair<double, double>> oneThread, oneThreadSwitches, oneThreadPreempted, oddEven;
    std::vector<double> gap, stopped;
    // With --limits: per limit, bodies lost; bodies linked at one limit and
    // lost at a larger one; false links shown plain at any limit.
    std::map<double, int> lostAt;
    int lostAbove = 0;
    int falsePlainAny = 0;
};

void Add(Tally& to, const Tally& t)
{
    to.jobs += t.jobs;
    to.bodies += t.bodies;
    to.linked += t.linked;
    to.lost += t.lost;
    to.lostFittable += t.lostFittable;
    to.falseLinks += t.falseLinks;
    to.falsePlain += t.falsePlain;
    to.ellipseC += t.ellipseC;
    to.ellipseCPlain += t.ellipseCPlain;
    to.gross += t.gross;
    to.grossPlain += t.grossPlain;
    to.marked += t.marked;
    to.unreadable += t.unreadable;
    to.exact += t.exact;
    to.exactAbove += t.exactAbove;
    to.exactWorst = std::max(to.exactWorst, t.exactWorst);
    to.orderDiffers += t.orderDiffers;
    to.threadsDiffer += t.threadsDiffer;
    to.capped += t.capped;
    to.lostAbove += t.lostAbove;
    to.falsePlainAny += t.falsePlainAny;
    for (const auto& [limit, lost] : t.lostAt) {
        to.lostAt[limit] += lost;
    }
    for (const auto& [name, c] : t.choices) {
        Choice& d = to.choices[name];
        d.kept += c.kept;
        d.better += c.better;
        d.worse += c.worse;
    }
    for (auto [a, b] : {std::pair{&to.sky, &t.sky}, {&to.bestSky, &t.bestSky}, {&to.cpu, &t.cpu}, {&to.wall, &t.wall},
                        {&to.switches, &t.switches}, {&to.gap, &t.gap}, {&to.stopped, &t.stopped}}) {
        a->insert(a->end(), b->begin(), b->end());
    }
    for (auto [a, b] : {std::pair{&to.oneThread, &t.oneThread}, {&to.oneThreadSwitches, &t.oneThreadSwitches},
                        {&to.oneThreadPreempted, &t.oneThreadPreempted}, {&to.oddEven, &t.oddEven}}) {
        a->insert(a->end(), b->begin(), b->end());
    }
}

// Whether two runs show the same results (the same lines linked, the same
// row and orbit text); why not in why.
bool SameShown(const std::vector<Shown>& a, const std::vector<Shown>& b, std::string* why)
{
    std::map<std::set<std::string>, std::string> texts;
    for (const Shown& s : a) {
        texts[s.designations] = s.row + "\n" + s.text;
    }
    if (b.size() != a.size()) {
        *why = std::to_string(a.size()) + " results against " + std::to_string(b.size());
        return false;
    }
    for (const Shown& s : b) {
        const auto it = texts.find(s.designations);
        const std::string text = s.row + "\n" + s.text;
        if (it == texts.end()) {
            *why = "a result of other lines";
            return false;
        }
        if (it->second != text) {
            *why = it->second + "\n  against\n" + text;
            return false;
        }
    }
    return true;
}

// Runs the job at each limit of --limits: per body the limits at which it
// is linked.
void MeasureLimits(const Job& job, const Options& options, Tally& t)
{
    ++t.jobs;
    std::map<std::size_t, std::vector<bool>> linked;  // per body, per limit
    for (const double limit : options.limits) {
        const Outcome run = RunJob(job, limit, options.threads);
        t.cpu.push_back(run.cpu);
        t.wall.push_back(run.wall);
        t.switches.push_back(static_cast<double>(run.switches));
        std::set<std::set<std::string>> truths;
        for (const PlantedBody& body : job.bodies) {
            truths.insert(DesignationsOf(body));
        }
        for (const Shown& s : run.shown) {
            if (s.designations.size() > 1 && truths.count(s.designations) == 0) {
                ++t.falseLinks;
                t.falsePlainAny += s.mark == ' ' ? 1 : 0;
                if (options.verbose && s.mark == ' ') {
                    std::fprintf(stderr, "%s: a false link shown plain at %.1f\"\n", job.name.c_str(), limit);
                }
            }
        }
        for (std::size_t b = 0; b < job.bodies.size(); ++b) {
            const PlantedBody& body = job.bodies[b];
            const std::set<std::string> key = DesignationsOf(body);
            const bool found = std::any_of(run.shown.begin(), run.shown.end(),
                                           [&key](const Shown& s) { return s.designations == key; });
            linked[b].push_back(found);
            if (!found) {
                ++t.lostAt[limit];
                if (options.verbose) {
                    std::fprintf(stderr, "%s: %s body (a %.3f q %.3f e %.4f) lost at %.1f\"\n", job.name.c_str(),
                                 BodyKindName(body.kind), body.elements.a, body.elements.q, body.elements.e, limit);
                }
            }
        }
    }
    for (const auto& [b, at] : linked) {
        if (std::any_of(job.bodies[b].designations.begin(), job.bodies[b].designations.end(),
                        [](const std::string& d) { return d.empty(); })) {
            continue;
        }
        ++t.bodies;
        bool seen = false, lostAfter = false;
        for (bool l : at) {
            lostAfter = lostAfter || (seen && !l);
            seen = seen || l;
        }
        t.lostAbove += lostAfter ? 1 : 0;
        t.linked += std::all_of(at.begin(), at.end(), [](bool l) { return l; }) ? 1 : 0;
    }
}

void Measure(const Job& job, const Options& options, bool exact, Tally& t)
{
    const Outcome run = RunJob(job, options.limit, options.threads, Listing::Date, options.cap);
    ++t.jobs;
    t.cpu.push_back(run.cpu);
    t.wall.push_back(run.wall);
    t.gap.push_back(run.gap);
    t.switches.push_back(static_cast<double>(run.switches));
    if (run.stopped >= 0.0) {
        ++t.capped;
        if (options.verbose) {
            std::fprintf(stderr, "%s: stopped at %.0f s (%.2f s processor by then)\n", job.name.c_str(), options.cap,
                         run.cpu);
        }
    }
    if (options.checkOrder && job.runs.size() > 1) {
        const Outcome other = RunJob(job, options.limit, options.threads, Listing::Rotated, options.cap);
        std::string why;
        if (!SameShown(run.shown, other.shown, &why)) {
            ++t.orderDiffers;
            if (options.verbose) {
                std::fprintf(stderr, "%s: the folders' order changes the results: %s\n", job.name.c_str(),
                             why.c_str());
            }
        }
    }
    if (options.oddEven && job.runs.size() > 2) {
        const Outcome other = RunJob(job, options.limit, options.threads, Listing::OddEven, options.cap);
        t.oddEven.emplace_back(run.cpu, other.cpu);
        t.gap.push_back(other.gap);
        std::string why;
        if (!SameShown(run.shown, other.shown, &why)) {
            ++t.orderDiffers;
            if (options.verbose) {
                std::fprintf(stderr, "%s: the odd runs listed first change the results: %s\n", job.name.c_str(),
                             why.c_str());
            }
        }
        if (options.verbose) {
            std::fprintf(stderr, "%s: %.2f s processor in the order of time, %.2f s odd runs first\n",
                         job.name.c_str(), run.cpu, other.cpu);
        }
    }
    if (options.stopAt >= 0.0) {
        const Outcome stopped = RunJob(job, options.limit, options.threads, Listing::Date, options.stopAt);
        if (stopped.stopped >= 0.0) {
            t.stopped.push_back(stopped.stopped);
            if (stopped.code != 2) {
                std::fprintf(stderr, "%s: stopped, yet Doit gave %d\n", job.name.c_str(), stopped.code);
            }
        }
    }
    if (options.checkThreads) {
        const Outcome one = RunJob(job, options.limit, 1, Listing::Date, options.cap);
        t.oneThread.emplace_back(run.cpu, one.cpu);
        t.oneThreadSwitches.emplace_back(static_cast<double>(run.switches), static_cast<double>(one.switches));
        t.oneThreadPreempted.emplace_back(static_cast<double>(run.preempted), static_cast<double>(one.preempted));
        t.gap.push_back(one.gap);
        if (options.verbose) {
            std::fprintf(stderr,
                         "%s: %.2f s processor and %ld + %ld context switches on %d threads, %.2f s and %ld + %ld on "
                         "one\n",
                         job.name.c_str(), run.cpu, run.switches, run.preempted, options.threads, one.cpu,
                         one.switches, one.preempted);
        }
        std::string why;
        if (!SameShown(run.shown, one.shown, &why)) {
            ++t.threadsDiffer;
            if (options.verbose) {
                std::fprintf(stderr, "%s: one thread and many give other results: %s\n", job.name.c_str(),
                             why.c_str());
            }
        }
    }
    std::set<std::set<std::string>> truths;
    for (const PlantedBody& body : job.bodies) {
        truths.insert(DesignationsOf(body));
    }
    for (const Shown& s : run.shown) {
        // A result of one object links nothing.
        if (s.designations.size() > 1 && truths.count(s.designations) == 0) {
            ++t.falseLinks;
            t.falsePlain += s.mark == ' ' ? 1 : 0;
            if (options.verbose) {
                std::string key;
                for (const std::string& d : s.designations) {
                    key += " " + d;
                }
                std::fprintf(stderr, "%s: false link%s, mark '%c'\n", job.name.c_str(), key.c_str(), s.mark);
            }
        }
    }
    for (const PlantedBody& body : job.bodies) {
        if (std::any_of(body.designations.begin(), body.designations.end(),
                        [](const std::string& d) { return d.empty(); })) {
            continue;
        }
        ++t.bodies;
        const std::set<std::string> key = DesignationsOf(body);
        const Shown* found = nullptr;
        for (const Shown& s : run.shown) {
            found = s.designations == key ? &s : found;
        }
        const std::vector<Sighting> lines = LinesOf(job, body);
        if (!found) {
            if (options.bodies) {
                std::printf("body %s %s: lost\n", job.name.c_str(), body.designations.front().c_str());
            }
            ++t.lost;
            double worst = 0.0;
            for (double r : Residuals(body.state, lines)) {
                worst = std::max(worst, std::fabs(r));
            }
            t.lostFittable += worst < options.limit ? 1 : 0;
            if (options.verbose) {
                std::fprintf(stderr, "%s: lost %s body (a %.3f q %.3f e %.4f i %.1f), true orbit worst %.2f\"\n",
                             job.name.c_str(), BodyKindName(body.kind), body.elements.a, body.elements.q,
                             body.elements.e, body.elements.incl, worst);
            }
            continue;
        }
        ++t.linked;
        t.marked += found->mark == '?' ? 1 : 0;
        if (body.elements.e < 0.99 && found->type == 'C') {
            ++t.ellipseC;
            t.ellipseCPlain += found->mark == '?' ? 0 : 1;
        }
        const double jd30 = found->lastJd + 30.0;
        const State kept = StateOfElements(ElementsOfOrbit(found->orbit), body.state.epoch);
        Elements printed;
        double sky = NAN;
        if (ReadPrintedOrbit(found->text, &printed)) {
            sky = SkyApart(StateOfElements(printed, body.state.epoch), body.state, job.site, jd30);
        } else {
            ++t.unreadable;
            sky = SkyApart(kept, body.state, job.site, jd30);
        }
        t.sky.push_back(sky);
        if (options.bodies) {
            std::printf("body %s %s: %c%c e %.4f q %.4f, %.0f\" off a month on\n", job.name.c_str(),
                        body.designations.front().c_str(), found->mark, found->type, found->orbit.e, found->orbit.q,
                        sky);
        }
        if (sky > kGross) {
            ++t.gross;
            t.grossPlain += found->mark == '?' ? 0 : 1;
        }
        // The best least-squares fit of the body's lines: the lesser sum
        // from the truth and from the kept orbit.
        const State fromTrue = LeastSquares(lines, body.state);
        const State fromKept = LeastSquares(lines, kept);
        const double sumTrue = SumOfSquares(fromTrue, lines);
        const double sumKept = SumOfSquares(fromKept, lines);
        const State& best = sumTrue <= sumKept ? fromTrue : fromKept;
        const double least = std::min({sumTrue, sumKept, SumOfSquares(kept, lines)});
        const double bestSky = SkyApart(best, body.state, job.site, jd30);
        // The kept orbit against the best fit on their own elements (the
        // printed digits of a long ellipse alone can move it by a few
        // hundred arcseconds).
        const double keptSky = SkyApart(kept, body.state, job.site, jd30);
        t.bestSky.push_back(bestSky);
        // Of three lines or fewer every orbit fits: there is no best to
        // compare with.
        const std::string choice = ChoiceOf(found->text);
        const bool comparable = lines.size() > 3;
        const bool apart = comparable && std::fabs(keptSky - bestSky) > kApartArcsec &&
                           std::max(keptSky, bestSky) > kApartFactor * std::min(keptSky, bestSky);
        if (comparable) {
            Choice& c = t.choices[choice];
            ++c.kept;
            c.better += apart && keptSky < bestSky ? 1 : 0;
            c.worse += apart && keptSky > bestSky ? 1 : 0;
        }
        if (exact && lines.size() > 3) {
            const double ratio = SumOfSquares(kept, lines) / std::max(least, 1e-12);
            ++t.exact;
            t.exactAbove += ratio > 1.1 ? 1 : 0;
            t.exactWorst = std::max(t.exactWorst, ratio);
            if (options.verbose && ratio > 1.1) {
                std::fprintf(stderr, "%s: exact lines kept at %.2f times their least sum (%s)\n", job.name.c_str(),
                             ratio, choice.c_str());
            }
        }
        if (options.verbose && comparable && (sky > kGross || found->type == 'C' || apart)) {
            const Elements fit = ElementsOf(best);
            std::fprintf(stderr,
                         "%s: %s body (a %.3f q %.3f e %.4f) shown %c%c q %.3f e %.4f (%s), %.0f\" off a month on "
                         "(printed %.0f\"); best fit q %.3f e %.4f %.0f\" off, its sum %.3g of the kept's %.3g\n",
                         job.name.c_str(), BodyKindName(body.kind), body.elements.a, body.elements.q, body.elements.e,
                         found->mark, found->type, found->orbit.q, found->orbit.e, choice.c_str(), keptSky, sky, fit.q,
                         fit.e, bestSky, std::min(sumTrue, sumKept), SumOfSquares(kept, lines));
        }
    }
}

// The processor time of the jobs measured another way against the way
// they ran first: the ratio of the sums, and the largest ratio of one job
// among those that took at least least (a tenth of a second) the first
// way.
struct Ratio {
    double sums = 0.0;
    double most = 0.0;
};

Ratio RatioOf(const std::vector<std::pair<double, double>>& pairs, bool firstOverSecond, double least = 0.1)
{
    double a = 0.0, b = 0.0;
    Ratio r;
    for (auto [first, second] : pairs) {
        const double num = firstOverSecond ? first : second;
        const double den = firstOverSecond ? second : first;
        a += num;
        b += den;
        if (den >= least) {
            r.most = std::max(r.most, num / den);
        }
    }
    r.sums = b > 0.0 ? a / b : 0.0;
    return r;
}

// The columns of the times: N threads against one (processor time and
// context switches), the odd runs first against the order of time, the
// longest wait of the user and the longest stop.
std::string TimeColumns(const Tally& t)
{
    const Ratio threads = RatioOf(t.oneThread, true);
    const Ratio switches = RatioOf(t.oneThreadSwitches, true, 1.0);
    const Ratio preempted = RatioOf(t.oneThreadPreempted, true, 1.0);
    const Ratio order = RatioOf(t.oddEven, false);
    char text[200];
    std::snprintf(text, sizeof text, " %5.2f/%-5.2f %5.2f/%-5.2f %6.2f %5.2f/%-5.2f %6.2f", threads.sums, threads.most,
                  switches.sums, switches.most, preempted.sums, order.sums, order.most, Largest(t.gap));
    std::string columns = text;
    if (t.stopped.empty()) {
        columns += "      -";
    } else {
        std::snprintf(text, sizeof text, " %6.2f", Largest(t.stopped));
        columns += text;
    }
    return columns;
}

const char* const kTimeHead = "  thr x/mx    cs x/mx   pre x    ord x/mx  wait mx stop mx";

void PrintHead()
{
    std::printf("%-22s %5s %5s %5s %4s %4s %7s %9s %9s %4s %8s %7s %7s %7s %6s %6s %6s %6s%s\n", "class", "jobs",
                "bodies", "linkd", "lost", "fit", "false/p", "ellC/?", "gross/?", "'?'", "x>1.1/ex", "x max",
                "sky md", "best md", "cpu md", "cpu mx", "wall mx", "ord/thr", kTimeHead);
}

void PrintRow(const std::string& name, const Tally& t)
{
    std::printf("%-22s %5d %5d %5d %4d %4d %3d/%-3d %4d/%-4d %4d/%-4d %4d %4d/%-3d %7.2f %7.0f %7.0f %6.2f %6.2f %6.2f "
                "%2d/%-2d%s\n",
                name.c_str(), t.jobs, t.bodies, t.linked, t.lost, t.lostFittable, t.falseLinks, t.falsePlain,
                t.ellipseC, t.ellipseCPlain, t.gross, t.grossPlain, t.marked, t.exactAbove, t.exact, t.exactWorst,
                Median(t.sky), Median(t.bestSky), Median(t.cpu), Largest(t.cpu), Largest(t.wall), t.orderDiffers,
                t.threadsDiffer, TimeColumns(t).c_str());
}

void PrintChoices(const Tally& t)
{
    std::printf("\nkept orbit by the text's reason (four lines or more): kept / nearer the body a month on than the\n"
                "best fit / farther, by more than 25 %% and 50\"\n");
    for (const auto& [name, c] : t.choices) {
        std::printf("  %-12s %5d %5d %5d\n", name.c_str(), c.kept, c.better, c.worse);
    }
}

std::uint32_t SeedOf(unsigned seed, std::size_t kind, std::size_t pattern, bool noisy, int j)
{
    return static_cast<std::uint32_t>(seed * 1000003u + kind * 7919u + pattern * 613u + (noisy ? 97u : 0u) +
                                      static_cast<unsigned>(j) * 13u);
}

JobSpec ClassSpec(std::size_t k, std::size_t p, bool noisy, int j, unsigned seed)
{
    const KindSpec& kind = kKinds[k];
    const Pattern& pattern = kPatterns[p];
    JobSpec spec;
    spec.name = std::string(kind.name) + (noisy ? "-noisy" : "") + "/" + pattern.name + "#" + std::to_string(j + 1);
    spec.seed = SeedOf(seed, k, p, noisy, j);
    spec.kind = kind.kind;
    spec.bodies = 1;
    spec.parallel = kind.parallel;
    spec.runs = static_cast<int>(pattern.days.size());
    spec.days = pattern.days;
    spec.detectionsPerRun = 1 + kind.parallel + 3;
    spec.opposition =
        kind.oppositionLo + (kind.oppositionHi - kind.oppositionLo) * ((spec.seed % 1000) + 0.5) / 1000.0;
    spec.noise = noisy ? 0.3 : 0.0;
    spec.epoch = 2460000.5 + static_cast<double>(spec.seed % 2920);
    spec.eMin = kind.eMin;
    spec.eMax = kind.eMax;
    return spec;
}

struct Mix {
    const char* name;
    int bodies, parallel;
};
const Mix kMixes[] = {{"5-bodies", 5, 0}, {"3+2-twins", 3, 2}, {"2+2-twins+decoy", 2, 2}};

JobSpec TenRunSpec(int spacing, std::size_t m, int j, unsigned seed)
{
    JobSpec spec;
    spec.name = "ten/" + std::to_string(spacing) + "d/" + kMixes[m].name + "#" + std::to_string(j + 1);
    spec.seed = static_cast<std::uint32_t>(seed * 1000003u + static_cast<unsigned>(spacing) * 131u + m * 17u +
                                           static_cast<unsigned>(j));
    spec.bodies = kMixes[m].bodies;
    spec.parallel = kMixes[m].parallel;
    spec.runs = 10;
    spec.spacing = spacing;
    spec.detectionsPerRun = 5;
    spec.opposition = 20.0;
    spec.noise = 0.3;
    spec.epoch = 2460000.5 + static_cast<double>(spec.seed % 2920);
    return spec;
}

// The job of a name as the tool prints it ("Trojan-noisy/0-1#3",
// "ten/28d/3+2-twins#1"), with "@seed" after it for another seed than
// seed.
JobSpec NamedSpec(std::string name, unsigned seed)
{
    const std::size_t at = name.find('@');
    if (at != std::string::npos) {
        seed = static_cast<unsigned>(std::atoi(name.c_str() + at + 1));
        name = name.substr(0, at);
    }
    const std::size_t hash = name.find('#');
    const int j = std::atoi(name.c_str() + hash + 1) - 1;
    const std::string head = name.substr(0, hash);
    if (head.compare(0, 4, "ten/") == 0) {
        const int spacing = std::atoi(head.c_str() + 4);
        const std::string mix = head.substr(head.find('/', 4) + 1);
        for (std::size_t m = 0; m < std::size(kMixes); ++m) {
            if (mix == kMixes[m].name) {
                return TenRunSpec(spacing, m, j, seed);
            }
        }
    } else {
        const std::size_t slash = head.find('/');
        std::string kind = head.substr(0, slash);
        const std::string pattern = head.substr(slash + 1);
        const bool noisy = kind.size() > 6 && kind.compare(kind.size() - 6, 6, "-noisy") == 0;
        if (noisy) {
            kind.resize(kind.size() - 6);
        }
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            for (std::size_t p = 0; p < std::size(kPatterns); ++p) {
                if (kind == kKinds[k].name && pattern == kPatterns[p].name) {
                    return ClassSpec(k, p, noisy, j, seed);
                }
            }
        }
    }
    std::fprintf(stderr, "no job %s\n", name.c_str());
    std::exit(2);
}

// Runs a job once before any is measured: the first run of a process
// loads and starts what later runs find ready (the program's tables, the
// workers of identification), and its times would say so.
void WarmUp(const JobSpec& spec, const Options& options)
{
    try {
        const Job job = MakeJob(spec);
        RunJob(job, options.limit, options.threads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", spec.name.c_str(), e.what());
    }
}

// The table of --limits: per class, bodies lost at each limit.
void PrintLimitsHead(const Options& options)
{
    std::printf("%-22s %5s %5s %5s", "class", "jobs", "bodies", "every");
    for (double limit : options.limits) {
        std::printf(" %4.1f\"", limit);
    }
    std::printf(" %6s %7s %7s %7s\n", "up/lost", "false/p", "cpu md", "cpu mx");
}

void PrintLimitsRow(const std::string& name, const Tally& t, const Options& options)
{
    std::printf("%-22s %5d %5d %5d", name.c_str(), t.jobs, t.bodies, t.linked);
    for (double limit : options.limits) {
        const auto it = t.lostAt.find(limit);
        std::printf(" %5d", it == t.lostAt.end() ? 0 : it->second);
    }
    std::printf(" %7d %3d/%-3d %7.2f %7.2f\n", t.lostAbove, t.falseLinks, t.falsePlainAny, Median(t.cpu),
                Largest(t.cpu));
}

int MeasureClasses(const Options& options)
{
    const bool limits = !options.limits.empty();
    if (limits) {
        std::printf("Residual limits");
        for (double limit : options.limits) {
            std::printf(" %.1f\"", limit);
        }
        std::printf(", %d jobs per kind, pattern and noise, seed %u, %d threads.\n\n", options.jobs, options.seed,
                    options.threads);
    } else {
        std::printf("Residual limit %.1f\", %d jobs per kind, pattern and noise, seed %u, %d threads.\n\n",
                    options.limit, options.jobs, options.seed, options.threads);
    }
    WarmUp(ClassSpec(0, 1, false, 0, options.seed + 1), options);
    auto head = [&]() { limits ? PrintLimitsHead(options) : PrintHead(); };
    auto row = [&](const std::string& name, const Tally& t) {
        limits ? PrintLimitsRow(name, t, options) : PrintRow(name, t);
    };
    head();
    Tally all;
    std::map<std::string, Tally> byPattern;
    std::map<std::string, Tally> byNoise;
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
        const KindSpec& kind = kKinds[k];
        if (!options.kinds.empty() && options.kinds.count(kind.name) == 0) {
            continue;
        }
        for (const bool noisy : {false, true}) {
            if ((noisy && options.exactOnly) || (!noisy && options.noisyOnly)) {
                continue;
            }
            Tally tally;
            for (std::size_t p = 0; p < std::size(kPatterns); ++p) {
                const Pattern& pattern = kPatterns[p];
                if (!options.patterns.empty() && options.patterns.count(pattern.name) == 0) {
                    continue;
                }
                Tally cell;
                for (int j = 0; j < options.jobs; ++j) {
                    const JobSpec spec = ClassSpec(k, p, noisy, j, options.seed);
                    Job job;
                    try {
                        job = MakeJob(spec);
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "%s: %s\n", spec.name.c_str(), e.what());
                        continue;
                    }
                    if (limits) {
                        MeasureLimits(job, options, cell);
                    } else {
                        Measure(job, options, !noisy, cell);
                    }
                }
                Add(tally, cell);
                Add(byPattern[pattern.name], cell);
            }
            row(std::string(kind.name) + (noisy ? " noisy" : " exact"), tally);
            std::fflush(stdout);
            Add(byNoise[noisy ? "all noisy" : "all exact"], tally);
            Add(all, tally);
        }
    }
    std::printf("\n");
    head();
    for (const Pattern& pattern : kPatterns) {
        if (byPattern.count(pattern.name)) {
            row(std::string("nights ") + pattern.name, byPattern[pattern.name]);
        }
    }
    for (const auto& [name, t] : byNoise) {
        row(name, t);
    }
    row("all", all);
    if (limits) {
        std::printf("\nevery: bodies linked at every limit; then the bodies lost at each limit; up/lost: bodies linked\n"
                    "at one limit and lost at a larger one; false/p: results that are not one body, summed over the\n"
                    "limits / of them shown without a mark; cpu: processor seconds a job at one limit.\n");
        return 0;
    }
    PrintChoices(all);
    std::printf("\nbodies: planted bodies present in every run; lost: not linked; fit: lost although the true orbit\n"
                "fits its lines within the limit; false/p: results that are not one body / of them shown without a\n"
                "mark; ellC/?: true ellipses (e < 0.99) typed 'C' / of them without '?'; gross/?: printed orbits\n"
                "more than 1,000\" off the body 30 days after the last line / of them without '?'; '?': linked\n"
                "bodies marked; x>1.1/ex: bodies of exact lines kept above 1.1 times their least sum of squares /\n"
                "bodies of exact lines, x max the largest ratio; sky md, best md: the median error a month on of the\n"
                "printed orbit and of the best least-squares fit; cpu md, cpu mx: processor seconds a job (median,\n"
                "most), wall mx the longest job (s); ord/thr: jobs whose results change with the folders' order /\n"
                "on one thread; thr x/mx: processor time on the threads against one thread (--check-threads), the\n"
                "ratio of the sums / the largest of a job of 0.1 s or more on one thread; cs x/mx: the same of the\n"
                "voluntary context switches (a thread waited; the largest of a job of one or more on one thread);\n"
                "pre x: the ratio of the sums of the involuntary ones (the system gave the processor to another\n"
                "thread); ord x/mx: the same with\n"
                "the odd runs' folders listed first against the order of time (--odd-even); wait mx: the longest\n"
                "the user waited for the message loop (s); stop mx: the longest from a click on stop to the job's\n"
                "end (--stop-at).\n");
    return 0;
}

int MeasureTenRuns(const Options& options)
{
    if (!options.spacings.empty()) {
        WarmUp(TenRunSpec(options.spacings.front(), 0, 0, options.seed), options);
    }
    std::printf("Ten runs of five detections, main-belt bodies, 0.3\" noise, residual limit %.1f\", %d threads, "
                "seed %u.\n\n",
                options.limit, options.threads, options.seed);
    std::printf("%-22s %5s %5s %5s %4s %4s %7s %7s %7s %7s %6s %7s%s\n", "days apart / mix", "jobs", "bodies", "linkd",
                "lost", "fit", "false", "cpu md", "cpu mx", "wall mx", "capped", "ord/thr", kTimeHead);
    Tally all;
    for (const int spacing : options.spacings) {
        for (std::size_t m = 0; m < std::size(kMixes); ++m) {
            Tally t;
            for (int j = 0; j < options.jobs; ++j) {
                const JobSpec spec = TenRunSpec(spacing, m, j, options.seed);
                Job job;
                try {
                    job = MakeJob(spec);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s: %s\n", spec.name.c_str(), e.what());
                    continue;
                }
                Tally one;
                Measure(job, options, false, one);
                if (options.verbose) {
                    std::fprintf(stderr, "%s: %d of %d linked, %d false, %.2f s processor, %.2f s wall, %.0f voluntary "
                                 "context switches\n",
                                 spec.name.c_str(), one.linked, one.bodies, one.falseLinks, one.cpu.front(),
                                 one.wall.front(), one.switches.front());
                }
                Add(t, one);
            }
            std::printf("%-22s %5d %5d %5d %4d %4d %7d %7.2f %7.2f %7.2f %6d   %2d/%-2d%s\n",
                        (std::to_string(spacing) + " " + kMixes[m].name).c_str(), t.jobs, t.bodies, t.linked, t.lost,
                        t.lostFittable, t.falseLinks, Median(t.cpu), Largest(t.cpu), Largest(t.wall), t.capped,
                        t.orderDiffers, t.threadsDiffer, TimeColumns(t).c_str());
            std::fflush(stdout);
            Add(all, t);
        }
    }
    std::printf("%-22s %5d %5d %5d %4d %4d %7d %7.2f %7.2f %7.2f %6d   %2d/%-2d%s\n", "all", all.jobs, all.bodies,
                all.linked, all.lost, all.lostFittable, all.falseLinks, Median(all.cpu), Largest(all.cpu),
                Largest(all.wall), all.capped, all.orderDiffers, all.threadsDiffer, TimeColumns(all).c_str());
    int over = 0;
    for (std::size_t i = 0; i < all.cpu.size(); ++i) {
        over += all.wall[i] > 10.0 || all.cpu[i] > 60.0 ? 1 : 0;
    }
    std::printf("\njobs over 10 s of wall time or 60 s of processor time: %d of %d\n", over, all.jobs);
    return 0;
}

// Prints the fixtures of tests/identify/LinkingTest.cpp's goal jobs: the
// lines of the named jobs, and per planted body its elements, the
// designation of its object in each run, the rms of the tool's own
// least-squares orbit of its lines and where it is seen from the geocentre
// 30 days after its last line (the types of OrbitLinkFixtures.inc).
int PrintFixtures(const Options& options, const std::vector<std::string>& names)
{
    std::printf("// Generated by: build/bin/measure_orbit_goals --seed %u --fixtures <each name below, quoted> > "
                "tests/identify/OrbitGoalFixtures.inc\n",
                options.seed);
    std::printf("// Jobs of tests/tools/MeasureOrbitGoals.cpp (the tool's measurements take other seeds): lines\n"
                "// as the search writes them (OrbitJobGenerator: the Earth from ERFA's eraEpv00, the site from\n"
                "// eraGd2gc and eraC2t06a, a two-body propagator of its own, light time); per body its elements\n"
                "// (ecliptic J2000, TT) and its object in each run.\n\n");
    std::string table;
    int index = 0;
    for (const std::string& name : names) {
        const Job job = MakeJob(NamedSpec(name, options.seed));
        const std::string id = "kGoalJob" + std::to_string(index++);
        std::printf("// %s\n", name.c_str());
        std::string entry;
        std::printf("%s", LinkFixture(job, id, name, &entry).c_str());
        table += entry;
    }
    std::printf("const LinkJob kGoalJobs[] = {\n%s};\n", table.c_str());
    return 0;
}

// Runs one job and prints what the program shows of it.
int ShowJob(const Options& options, const std::string& name)
{
    const Job job = MakeJob(NamedSpec(name, options.seed));
    for (const PlantedBody& body : job.bodies) {
        std::string designations;
        for (const std::string& d : body.designations) {
            designations += " " + (d.empty() ? std::string("-") : d);
        }
        std::printf("body%s: %s, a %.4f q %.4f e %.4f i %.2f\n", designations.c_str(), BodyKindName(body.kind),
                    body.elements.a, body.elements.q, body.elements.e, body.elements.incl);
    }
    const Outcome run = RunJob(job, options.limit, options.threads, Listing::Date, options.cap);
    std::printf("Doit %d, %.2f s processor, %.2f s, %ld voluntary and %ld involuntary context switches\n", run.code,
                run.cpu, run.wall, run.switches, run.preempted);
    for (const Shown& s : run.shown) {
        std::string key;
        for (const std::string& d : s.designations) {
            key += " " + d;
        }
        std::printf("\n%c%c%s\n%s", s.mark, s.type, key.c_str(), options.verbose ? s.text.c_str() : "");
    }
    return 0;
}

std::set<std::string> ListOf(const std::string& text)
{
    std::set<std::string> out;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        out.insert(item);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string job;
    std::vector<std::string> fixtures;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--seed") {
            options.seed = static_cast<unsigned>(std::atoi(value().c_str()));
        } else if (arg == "--jobs") {
            options.jobs = std::atoi(value().c_str());
        } else if (arg == "--threads") {
            options.threads = std::atoi(value().c_str());
        } else if (arg == "--limit") {
            options.limit = std::atof(value().c_str());
        } else if (arg == "--kinds") {
            options.kinds = ListOf(value());
        } else if (arg == "--patterns") {
            options.patterns = ListOf(value());
        } else if (arg == "--spacings") {
            options.spacings.clear();
            for (const std::string& s : ListOf(value())) {
                options.spacings.push_back(std::atoi(s.c_str()));
            }
            std::sort(options.spacings.begin(), options.spacings.end());
        } else if (arg == "--exact") {
            options.exactOnly = true;
        } else if (arg == "--noisy") {
            options.noisyOnly = true;
        } else if (arg == "--check-order") {
            options.checkOrder = true;
        } else if (arg == "--check-threads") {
            options.checkThreads = true;
        } else if (arg == "--pruning") {
            const std::string mode = value();
            CIdentify::SetPruning(mode == "off"      ? CIdentify::Pruning::Off
                                  : mode == "always" ? CIdentify::Pruning::Always
                                                     : CIdentify::Pruning::WhenItPays);
        } else if (arg == "--odd-even") {
            options.oddEven = true;
        } else if (arg == "--stop-at") {
            options.stopAt = std::atof(value().c_str());
        } else if (arg == "--cap") {
            options.cap = std::atof(value().c_str());
        } else if (arg == "--limits") {
            options.limits.clear();
            for (const std::string& l : ListOf(value())) {
                options.limits.push_back(std::atof(l.c_str()));
            }
            std::sort(options.limits.begin(), options.limits.end());
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--bodies") {
            options.bodies = true;
        } else if (arg == "--ten") {
            options.ten = true;
        } else if (arg == "--job") {
            job = value();
        } else if (arg == "--fixtures") {
            for (; i + 1 < argc; ++i) {
                fixtures.push_back(argv[i + 1]);
            }
        } else {
            std::fprintf(stderr, "usage: see the head of tests/tools/MeasureOrbitGoals.cpp\n");
            return 2;
        }
    }
    HeadlessTool tool("measure_orbit_goals", IDYES);
    const int code = !fixtures.empty() ? PrintFixtures(options, fixtures)
                     : !job.empty()     ? ShowJob(options, job)
                     : options.ten      ? MeasureTenRuns(options)
                                        : MeasureClasses(options);
    return code;
}
