// Measures identification on real observation lines: every arc of three or
// four nights in a row of one body's Minor Planet Center lines, each night
// a search of its own, run through CIdentify::Doit as the orbit dialog runs
// it. Per arc: whether it is linked, how (fitted, an unimproved trial, an
// assumed distance), the root mean square of the kept orbit's residuals
// against the best least-squares orbit of the arc's lines that the tool
// finds of its own (Gauss-Newton on the state from starts at 0.05 to 6 AU
// along the middle line of sight, and from the kept orbit), and how far the
// kept orbit is off the body's own line 25 to 40 days after the arc.
//
// The lines: Debian's python3-astroquery ships 1,401 records of (12893)
// 1998 QS55 (1983-2019) as test data, 1,387 of them 80-column optical
// lines; the tool reads that file (JSON, the field "original_record"). A
// night is the lines of one station within half a day; the arcs use the
// stations of identify/obscode.txt and T08 (its line of the Center's list
// is added to a code file of the tool's own).
//
//   measure_real_arcs [--file PATH] [--limit ARCSEC] [--span DAYS] [--threads T] [--verbose]
//
// A tool, not a test; docs/orbit.md keeps its printout.
#include "CIdentify.h"
#include "CRegistry.h"
#include "MessageBox.h"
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
    double span = 10.0;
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
    double sky = NAN;  // arcseconds off the body's line 25 to 40 days on
    double seconds = 0.0;
    tagORBIT orbit{};
    double bestE = NAN;      // the eccentricity of the best least-squares orbit
    double bestWorst = NAN;  // and its largest residual component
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
            }
        }
        return IDCANCEL;
    }
    int count = 0;
    bool found = false;
    int lines = 0;
    int fit = 0;
    tagORBIT orbit{};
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

double SkyOff(const tagORBIT& orbit, const Sighting& later)
{
    const State s = StateOf(orbit, TtOfUtc(later.jd));
    double ra, dec, delta;
    ObserveFrom(s, later.observer, later.jd, &ra, &dec, &delta);
    const double c = std::sin(dec * kDeg) * std::sin(later.dec * kDeg) +
                     std::cos(dec * kDeg) * std::cos(later.dec * kDeg) * std::cos((ra - later.ra) * kDeg);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg * 3600.0;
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
    auto keep = [&](const State& fit) {
        const std::vector<double> r = Residuals(fit, sightings);
        if (Rms(r) < best) {
            best = Rms(r);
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
        const State kept = StateOf(view.orbit, t0);
        out.rmsKept = Rms(Residuals(kept, sightings));
        keep(kept);
        keep(LeastSquares(sightings, kept));
        const double last = sightings.back().jd;
        for (const Sighting& s : all) {
            if (s.jd >= last + 25.0 && s.jd <= last + 40.0) {
                out.sky = SkyOff(view.orbit, s);
                break;
            }
        }
    }
    out.rmsBest = best;
    return out;
}

double Median(std::vector<double> v)
{
    if (v.empty()) {
        return NAN;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
        } else if (arg == "--span") {
            options.span = std::atof(value().c_str());
        } else if (arg == "--threads") {
            options.threads = std::atoi(value().c_str());
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            std::fprintf(stderr, "usage: measure_real_arcs [--file PATH] [--limit ARCSEC] [--span DAYS] [--threads T] "
                                 "[--verbose]\n");
            return 2;
        }
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qargc = 1;
    char qname[] = "measure_real_arcs";
    char* qargv[] = {qname, nullptr};
    QApplication app(qargc, qargv);
    TempDir config;
    CRegistry::SetConfigFolder(config.path().c_str());
    CScopedMessageBoxAnswer answers(IDOK);
    CIdentify::SetThreadCount(options.threads);

    // The program's code file and T08.
    const std::string codeFile = (config.path() / "obscode.txt").string();
    {
        std::ifstream in(VK_OBSCODE_FILE, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf() << kStationT08 << "\n";
        TempDir::WriteBytes(codeFile, text.str());
    }
    const std::map<std::string, Station> stations = ReadStations(codeFile);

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

    std::printf("%zu lines of %s at known stations, %zu nights; arcs of 3 and 4 nights in a row, nights at least\n"
                "half a day apart, %.0f days at most; residual limit %.1f\".\n\n",
                timed.size(), options.file.c_str(), nights.size(), options.span, options.limit);
    int arcs = 0, linked = 0, fitted = 0, trial = 0, assumed = 0, above10 = 0, worse3 = 0;
    std::vector<double> ratio, sky, seconds;
    for (int k : {3, 4}) {
        for (std::size_t i = 0; i + k <= nights.size(); ++i) {
            std::vector<const Night*> arc;
            bool ok = true;
            for (int j = 0; j < k; ++j) {
                arc.push_back(&nights[i + j]);
                if (j > 0 && nights[i + j].first - nights[i + j - 1].first < 0.5) {
                    ok = false;
                }
            }
            if (!ok || arc.back()->sightings.back().jd - arc.front()->first > options.span) {
                continue;
            }
            ++arcs;
            const Outcome o = RunArc(arc, codeFile, options, all);
            seconds.push_back(o.seconds);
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
            ++linked;
            fitted += o.fit == CElmObs::kFitted ? 1 : 0;
            trial += o.fit == CElmObs::kTrialOnly ? 1 : 0;
            assumed += o.fit == CElmObs::kAssumedDistance ? 1 : 0;
            const double r = o.rmsKept / std::max(o.rmsBest, 1e-9);
            ratio.push_back(r);
            above10 += r > 1.1 ? 1 : 0;
            worse3 += r > 3.0 && o.fit == CElmObs::kFitted ? 1 : 0;
            if (std::isfinite(o.sky)) {
                sky.push_back(o.sky);
            }
            if (options.verbose) {
                const double a = o.orbit.e < 1.0 ? o.orbit.q / (1.0 - o.orbit.e) : 0.0;
                std::printf("%s: kept a %.3f e %.3f (%s), rms %.3f\" against %.3f\" (e %.3f), %.0f\" off later\n",
                            label.c_str(), a, o.orbit.e,
                            o.fit == CElmObs::kFitted ? "fitted" : o.fit == CElmObs::kTrialOnly ? "trial" : "assumed",
                            o.rmsKept, o.rmsBest, o.bestE, o.sky);
            }
        }
    }
    double total = 0.0;
    for (double s : seconds) {
        total += s;
    }
    std::printf("\narcs linked fitted trial assumed r>1.1 r>3f rt max sky med sky max s/arc\n");
    std::printf("%4d %6d %6d %5d %7d %5d %4d %6.2f %7.0f %7.0f %5.2f\n", arcs, linked, fitted, trial, assumed,
                above10, worse3, ratio.empty() ? NAN : *std::max_element(ratio.begin(), ratio.end()), Median(sky),
                sky.empty() ? NAN : *std::max_element(sky.begin(), sky.end()), arcs ? total / arcs : 0.0);
    std::printf("\nlinked: one result holds every line of the arc; fitted, trial, assumed: how its orbit was found;\n"
                "r>1.1: kept with an rms more than 10%% above the best least-squares orbit of the arc's lines that\n"
                "the tool finds of its own; r>3f: of them fitted and more than 3 times it; rt max: the largest ratio;\n"
                "sky: the kept orbit off the body's first line 25 to 40 days after the arc (arcseconds).\n");
    CRegistry::SetConfigFolder("");
    return 0;
}
