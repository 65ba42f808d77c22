// Measures identification on real observation lines: every arc of three or
// four nights in a row of one body's Minor Planet Center lines, each night
// a search of its own, run through CIdentify::Doit as the orbit dialog runs
// it. Per arc: whether it is linked, how (fitted, an unimproved trial, an
// assumed distance), the root mean square of the kept orbit's residuals
// against the best least-squares orbit of the arc's lines that the tool
// finds of its own (Gauss-Newton on the state from starts at 0.05 to 6 AU
// along the middle line of sight, and from the kept orbit), and how far the
// kept orbit is off the body 30 days after the arc's last line.
//
// The body's place 30 days on comes from a reference orbit: a least-squares
// orbit (the tool's Gauss-Newton on the state) of the body's lines of the
// known stations from 90 days before that time to 60 days after it, grown
// out from the arc's own best orbit in steps (each fit starts from the one
// before), so that it interpolates where the file has later lines and
// extrapolates a longer arc where it has none. Its residuals are printed
// with --verbose.
//
// The lines: Debian's python3-astroquery ships 1,401 records of (12893)
// 1998 QS55 (1983-2019) as test data, 1,387 of them 80-column optical
// lines; the tool reads that file (JSON, the field "original_record";
// scripts/install-deps.sh --measuring installs it). A night is the lines
// of one station within half a day. The arcs are cut as an observer's
// would be: every run of two, three and four nights in a row at the
// stations of the program's own identify/obscode.txt, each night of at
// least two lines, each night 0.5 to 10 days after the one before (87 and
// 54 arcs of three and four nights). The reference orbits also use the lines of T08 (its line of
// the Center's list is added to a code file of the tool's own).
//
//   measure_real_arcs [--file PATH] [--limit ARCSEC] [--gap DAYS] [--min-lines N] [--threads T] [--verbose]
//
// The table gives, for the arcs of two, three and four nights: arcs, linked,
// fitted, typed 'C', marked '?', kept at more than 3 times the rms of the
// best least-squares orbit of the arc's lines, and more than 1,000" off the
// body 30 days on (all, and of them shown without '?').
//
// A tool, not a test; bench/orbit-results.md keeps its printout.
#include "CDlgIdentify.h"
#include "CIdentify.h"
#include "CRegistry.h"
#include "MessageBox.h"
#include "HeadlessTool.h"
#include "OrbitJobGenerator.h"
#include "SolarSystem.h"
#include "TempDir.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace orbitjobs;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kK = 0.01720209895;
constexpr const char* kDefaultFile = "/usr/lib/python3/dist-packages/astroquery/mpc/tests/data/mpc_obs.dat";
// The Minor Planet Center's line of station T08 (ATLAS-MLO, Mauna Loa).
constexpr const char* kStationT08 = "T08 204.423950.943290+0.332467ATLAS-MLO, Mauna Loa";

struct Options {
    std::string file = kDefaultFile;
    double limit = 2.0;
    double gap = 10.0;  // the most days from one night to the next
    int minLines = 2;   // the fewest lines a night
    int threads = 0;
    bool verbose = false;
};

// The 80-column lines of the file's records.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::vector<std::string> out;
    const std::string key = "\"original_record\":\"";
    for (std::size_t at = all.find(key); at != std::string::npos; at = all.find(key, at + 1)) {
        const std::size_t begin = at + key.size();
        const std::size_t end = all.find('"', begin);
        if (end != std::string::npos && end - begin == 80) {
            out.push_back(all.substr(begin, 80));
        }
    }
    return out;
}

// The stations of a code file (columns as the Center's list).
std::map<std::string, Station> ReadStations(const std::string& path)
{
    std::map<std::string, Station> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        line.resize(std::max<std::size_t>(line.size(), 30), ' ');
        Station s;
        s.longitude = std::atof(line.substr(4, 9).c_str());
        s.rhoCos = std::atof(line.substr(13, 8).c_str());
        s.rhoSin = std::atof(line.substr(21, 9).c_str());
        out[line.substr(0, 3)] = s;
    }
    return out;
}

struct Night {
    std::string code;
    std::vector<std::string> lines;
    std::vector<Sighting> sightings;
    double first = 0.0;
};

struct Outcome {
    bool linked = false;
    int fit = 0;
    double rmsKept = 0.0;
    double rmsBest = 0.0;
    double sky = NAN;      // arcseconds off the body 30 days after the last line
    double skyBest = NAN;  // the same of the best least-squares orbit of the arc's lines
    double skyOfBest = NAN;  // the kept orbit off that orbit 30 days on
    double refRms = NAN;   // rms (") and span (days) of the reference orbit's lines
    double refSpan = 0.0;
    char type = ' ';
    char mark = ' ';
    double seconds = 0.0;
    tagORBIT orbit{};
    double bestE = NAN;      // the eccentricity of the best least-squares orbit
    double bestWorst = NAN;  // and its largest residual component
    bool unused = false;  // fitted, with lines shown as not used
    int code = 0;     // what Doit returned
    int results = 0;  // results shown
};

class KeptView : public CIdentifyResultView {
public:
    int ShowResults(CWnd*, CJobInfo&, CElmObsArray& results, int) override
    {
        count = results.GetSize();
        for (const CElmObs* r : results) {
            if (!found || r->m_Obs.GetSize() > lines) {
                found = true;
                lines = r->m_Obs.GetSize();
                orbit = r->m_Elm;
                fit = r->m_nFit;
                type = r->m_Elm.type;
                // A fitted orbit whose text brackets lines as not used.
                unused = false;
                for (const CMPCObs* o : r->m_Obs) {
                    unused = unused || (r->m_nFit == CElmObs::kFitted && o->m_nUse == 1);
                }
                mark = CDlgIdentify::FormatRow(*r, "").GetAt(0);
            }
        }
        return IDCANCEL;
    }
    int count = 0;
    bool found = false;
    int lines = 0;
    int fit = 0;
    tagORBIT orbit{};
    char type = ' ';
    char mark = ' ';
    bool unused = false;
};

// The state at TT t of an orbit's elements (tagORBIT: ecliptic J2000).
State StateOf(const tagORBIT& o, double t)
{
    Elements el;
    el.q = o.q;
    el.e = o.e;
    el.T = o.T;
    el.peri = o.peri;
    el.node = o.node;
    el.incl = o.incl;
    return StateOfElements(el, t);
}

// Starts for the tool's own least squares: the body at a distance along
// the middle line of sight of the arc, moving as the lines move (a
// straight line through the first and the last sighting's directions).
State StartAt(const std::vector<Sighting>& s, double rho, double t0)
{
    auto unit = [](const Sighting& p, double out[3]) {
        out[0] = std::cos(p.dec * kDeg) * std::cos(p.ra * kDeg);
        out[1] = std::cos(p.dec * kDeg) * std::sin(p.ra * kDeg);
        out[2] = std::sin(p.dec * kDeg);
    };
    const Sighting& a = s.front();
    const Sighting& b = s.back();
    const double ta = TtOfUtc(a.jd), tb = TtOfUtc(b.jd);
    double la[3], lb[3];
    unit(a, la);
    unit(b, lb);
    State out;
    out.epoch = t0;
    const double f = (t0 - ta) / (tb - ta);
    for (int k = 0; k < 3; ++k) {
        const double l = la[k] + f * (lb[k] - la[k]);
        const double dl = (lb[k] - la[k]) / (tb - ta);
        const double o = a.observer[k] + f * (b.observer[k] - a.observer[k]);
        const double dobs = (b.observer[k] - a.observer[k]) / (tb - ta);
        out.r[k] = o + rho * l;
        out.v[k] = dobs + rho * dl;
    }
    return out;
}

// Where two orbits show the body from the Earth's centre at UTC jd: the
// angle between them (arcseconds).
double SkyApart(const State& a, const State& b, double jd)
{
    double earth[3];
    ObserverPosition(Station{}, jd, earth);
    double ra1, dec1, ra2, dec2, delta;
    ObserveFrom(Propagate(a, TtOfUtc(jd)), earth, jd, &ra1, &dec1, &delta);
    ObserveFrom(Propagate(b, TtOfUtc(jd)), earth, jd, &ra2, &dec2, &delta);
    return ArcsecondsApart(ra1, dec1, ra2, dec2);
}

// The reference orbit for the time target (UTC): see the top of the file.
State ReferenceOrbit(const State& start, double first, double last, double target, const std::vector<Sighting>& all,
                     double* rms, double* span)
{
    State s = start;
    const double from = target - 90.0, to = target + 60.0;
    std::vector<Sighting> used;
    for (double grow : {5.0, 10.0, 20.0, 40.0, 80.0, 160.0}) {
        used.clear();
        for (const Sighting& p : all) {
            if (p.jd >= std::max(from, first - grow) && p.jd <= std::min(to, last + grow)) {
                used.push_back(p);
            }
        }
        s = LeastSquares(used, s);
    }
    *rms = Rms(Residuals(s, used));
    *span = used.empty() ? 0.0 : used.back().jd - used.front().jd;
    return s;
}

Outcome RunArc(const std::vector<const Night*>& arc, const std::string& codeFile, const Options& options,
               const std::vector<Sighting>& all)
{
    TempDir root;
    CJobInfo job;
    job.m_strObsCode = "XXX";
    job.m_strSearchFolder = (root.path() / "Search").c_str();
    job.m_strObjectFolder = (root.path() / "Object").c_str();
    job.m_strObsCodeFile = codeFile.c_str();
    job.m_Site = tagSITE{0.0, 0.0, 0.0};
    job.m_dResidualLimit = options.limit;
    std::vector<Sighting> sightings;
    for (std::size_t n = 0; n < arc.size(); ++n) {
        const std::string id = "N" + std::to_string(n + 1);
        std::filesystem::create_directories(root.path() / "Search" / id);
        std::string text;
        for (const std::string& line : arc[n]->lines) {
            text += line + "\r\n";
        }
        TempDir::WriteBytes((root.path() / "Search" / id / "obs.txt").string(), text);
        job.m_strSearchId[n] = id.c_str();
        sightings.insert(sightings.end(), arc[n]->sightings.begin(), arc[n]->sightings.end());
    }
    KeptView view;
    CIdentify identify(nullptr);
    identify.SetResultView(&view);
    Outcome out;
    const auto start = std::chrono::steady_clock::now();
    CScopedMessageBoxAnswer answers(IDOK);
    out.code = identify.Doit(&job);
    out.results = view.count;
    if (answers.Count() > 0) {
        std::fprintf(stderr, "message: %s\n", answers.Last().text.c_str());
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int total = static_cast<int>(sightings.size());
    out.linked = view.found && view.lines == total;
    // The best least-squares orbit the tool finds for the lines.
    double t0 = 0.0;
    for (const Sighting& s : sightings) {
        t0 += TtOfUtc(s.jd);
    }
    t0 /= sightings.size();
    double best = INFINITY;
    State bestState;
    auto keep = [&](const State& fit) {
        const std::vector<double> r = Residuals(fit, sightings);
        if (Rms(r) < best) {
            best = Rms(r);
            bestState = fit;
            out.bestE = ElementsOf(fit).e;
            out.bestWorst = 0.0;
            for (double x : r) {
                out.bestWorst = std::max(out.bestWorst, std::fabs(x));
            }
        }
    };
    for (int g = 0; g < 20; ++g) {
        const double rho = 0.05 * std::pow(120.0, g / 19.0);
        keep(LeastSquares(sightings, StartAt(sightings, rho, t0)));
    }
    if (out.linked) {
        out.fit = view.fit;
        out.orbit = view.orbit;
        out.type = view.type;
        out.mark = view.mark;
        out.unused = view.unused;
        const State kept = StateOf(view.orbit, t0);
        out.rmsKept = Rms(Residuals(kept, sightings));
        keep(kept);
        keep(LeastSquares(sightings, kept));
    }
    out.rmsBest = best;
    // Thirty days on: the kept orbit and the best one of the arc's lines
    // against the reference orbit, and against each other.
    const double first = sightings.front().jd, last = sightings.back().jd;
    const State reference = ReferenceOrbit(bestState, first, last, last + 30.0, all, &out.refRms, &out.refSpan);
    out.skyBest = SkyApart(bestState, reference, last + 30.0);
    if (out.linked) {
        const State kept = StateOf(view.orbit, t0);
        out.sky = SkyApart(kept, reference, last + 30.0);
        out.skyOfBest = SkyApart(kept, bestState, last + 30.0);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--file") {
            options.file = value();
        } else if (arg == "--limit") {
            options.limit = std::atof(value().c_str());
        } else if (arg == "--gap") {
            options.gap = std::atof(value().c_str());
        } else if (arg == "--min-lines") {
            options.minLines = std::atoi(value().c_str());
        } else if (arg == "--threads") {
            options.threads = std::atoi(value().c_str());
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            std::fprintf(stderr, "usage: measure_real_arcs [--file PATH] [--limit ARCSEC] [--gap DAYS] [--min-lines N] "
                                 "[--threads T] "
                                 "[--verbose]\n");
            return 2;
        }
    }
    HeadlessTool tool("measure_real_arcs", IDOK);
    CIdentify::SetThreadCount(options.threads);

    // The program's code file and T08.
    const std::string codeFile = (tool.Config().path() / "obscode.txt").string();
    {
        std::ifstream in(VK_OBSCODE_FILE, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf() << kStationT08 << "\n";
        TempDir::WriteBytes(codeFile, text.str());
    }
    const std::map<std::string, Station> stations = ReadStations(codeFile);
    const std::map<std::string, Station> ownStations = ReadStations(VK_OBSCODE_FILE);

    const std::vector<std::string> lines = ReadLines(options.file);
    if (lines.empty()) {
        std::fprintf(stderr, "no 80-column lines in %s (Debian's python3-astroquery brings the default file)\n",
                     options.file.c_str());
        return 2;
    }
    // Every line where its station was, in time order; then the nights.
    std::vector<std::pair<Sighting, std::string>> timed;
    for (const std::string& line : lines) {
        const auto it = stations.find(line.substr(77, 3));
        if (it == stations.end() || line[14] == 'S' || line[14] == 's') {
            continue;
        }
        Sighting s = SightingOf(line);
        ObserverPosition(it->second, s.jd, s.observer);
        timed.emplace_back(s, line);
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first.jd < b.first.jd; });
    std::vector<Sighting> all;
    std::vector<Night> nights;
    for (const auto& [s, line] : timed) {
        all.push_back(s);
        Night* night = nullptr;
        for (std::size_t k = nights.size(); k-- > 0 && k + 6 >= nights.size();) {
            if (nights[k].code == line.substr(77, 3) && s.jd - nights[k].first < 0.5) {
                night = &nights[k];
                break;
            }
        }
        if (!night) {
            nights.push_back(Night{line.substr(77, 3), {}, {}, s.jd});
            night = &nights.back();
        }
        night->lines.push_back(line);
        night->sightings.push_back(s);
    }
    // The nights an arc may hold: at the program's own stations, of at
    // least the fewest lines.
    std::vector<Night> usable;
    for (const Night& n : nights) {
        if (ownStations.count(n.code) > 0 && static_cast<int>(n.lines.size()) >= options.minLines) {
            usable.push_back(n);
        }
    }
    nights.swap(usable);

    std::printf("%zu lines of %s at known stations; %zu nights of at least %d lines at the program's own\n"
                "stations; arcs of 3 and 4 nights in a row, each 0.5 to %.0f days after the one before; residual\n"
                "limit %.1f\".\n\n",
                timed.size(), options.file.c_str(), nights.size(), options.minLines, options.gap, options.limit);
    struct Tally {
        int arcs = 0, linked = 0, fitted = 0, trial = 0, assumed = 0, comet = 0, marked = 0, above10 = 0,
            worse3 = 0, far = 0, farPlain = 0, bestFar = 0, unused = 0;
        double ratioMax = 0.0;
        std::vector<double> sky, seconds;
    };
    // A kept orbit this far (arcseconds) off the body 30 days on is far off.
    constexpr double kFar = 1000.0;
    std::map<int, Tally> tallies;
    for (int k : {2, 3, 4}) {
        Tally& t = tallies[k];
        for (std::size_t i = 0; i + k <= nights.size(); ++i) {
            std::vector<const Night*> arc;
            bool ok = true;
            for (int j = 0; j < k; ++j) {
                arc.push_back(&nights[i + j]);
                const double gap = j > 0 ? nights[i + j].first - nights[i + j - 1].first : 1.0;
                if (gap < 0.5 || gap > options.gap) {
                    ok = false;
                }
            }
            if (!ok) {
                continue;
            }
            ++t.arcs;
            const Outcome o = RunArc(arc, codeFile, options, all);
            t.seconds.push_back(o.seconds);
            t.bestFar += o.skyBest > kFar ? 1 : 0;
            std::string label;
            for (const Night* n : arc) {
                // The night's date as its first line gives it.
                label += (label.empty() ? "" : ", ") + n->lines.front().substr(15, 10) + " " + n->code;
            }
            if (!o.linked) {
                if (options.verbose) {
                    std::printf("not linked: %s (best least-squares orbit: rms %.3f\", largest residual %.2f\", "
                                "e %.3f; %d results)\n",
                                label.c_str(), o.rmsBest, o.bestWorst, o.bestE, o.results);
                }
                continue;
            }
            ++t.linked;
            t.fitted += o.fit == CElmObs::kFitted ? 1 : 0;
            t.trial += o.fit == CElmObs::kTrialOnly ? 1 : 0;
            t.assumed += o.fit == CElmObs::kAssumedDistance ? 1 : 0;
            t.comet += o.type == 'C' ? 1 : 0;
            t.marked += o.mark == '?' ? 1 : 0;
            t.unused += o.unused ? 1 : 0;
            const double r = o.rmsKept / std::max(o.rmsBest, 1e-9);
            t.ratioMax = std::max(t.ratioMax, r);
            t.above10 += r > 1.1 ? 1 : 0;
            t.worse3 += r > 3.0 ? 1 : 0;
            t.sky.push_back(o.sky);
            if (o.sky > kFar) {
                ++t.far;
                t.farPlain += o.mark == '?' ? 0 : 1;
            }
            if (options.verbose) {
                const double a = o.orbit.e < 1.0 ? o.orbit.q / (1.0 - o.orbit.e) : 0.0;
                std::printf("%s: kept %c%c a %.3f q %.3f e %.3f (%s), rms %.3f\" against %.3f\" (e %.3f); 30 days on "
                            "%.0f\" off (best orbit %.0f\", kept off it %.0f\"; reference rms %.2f\" over %.0f days)\n",
                            label.c_str(), o.mark, o.type, a, o.orbit.q, o.orbit.e,
                            o.fit == CElmObs::kFitted ? "fitted" : o.fit == CElmObs::kTrialOnly ? "trial" : "assumed",
                            o.rmsKept, o.rmsBest, o.bestE, o.sky, o.skyBest, o.skyOfBest, o.refRms, o.refSpan);
            }
        }
    }
    std::printf("\nnights arcs linked fitted unused trial assumed  'C'  '?' r>1.1  r>3 rt max >1000\"/plain "
                "best>1000\" sky med sky max s/arc\n");
    for (const auto& [k, t] : tallies) {
        double total = 0.0;
        for (double x : t.seconds) {
            total += x;
        }
        std::printf("%6d %4d %6d %6d %6d %5d %7d %4d %4d %5d %4d %6.2f %7d/%-5d %11d %7.0f %7.0f %5.2f\n", k,
                    t.arcs, t.linked, t.fitted, t.unused, t.trial, t.assumed, t.comet, t.marked, t.above10, t.worse3, t.ratioMax, t.far,
                    t.farPlain, t.bestFar, Median(t.sky), Largest(t.sky),
                    t.arcs ? total / t.arcs : 0.0);
    }
    std::printf("\nlinked: one result holds every line of the arc; fitted, trial, assumed: how its orbit was found;\n"
                "unused: fitted, with lines shown as not used;\n"
                "'C', '?': typed as a comet, marked '?' in the result list; r>1.1, r>3: kept with an rms more than\n"
                "1.1 and 3 times the best least-squares orbit of the arc's lines that the tool finds of its own;\n"
                "rt max: the largest ratio; >1000\"/plain: the kept orbit more than 1,000\" off the body 30 days\n"
                "after the arc / of them without '?'; best>1000\": the same of the arc's best least-squares orbit;\n"
                "sky: the kept orbit off the body 30 days after the arc (arcseconds).\n");
    return 0;
}
