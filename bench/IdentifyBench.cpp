// The identification driver: combinations per second for 6 and 9
// observations (a true body, whose orbit is found, corrected and checked,
// and a mix of detections that no orbit fits), and a whole job of ten
// search runs of ten detections (one true body among straight tracks of
// random direction and speed), on one thread and on every core.
//
// Lines of the single combinations come from tests/identify's fixtures;
// the job's files are made here with the library's propagator.
#include "AngleMath.h"
#include "AstroCalendar.h"
#include "AstroTime.h"
#include "CIdentify.h"
#include "CLocale.h"
#include "CObjectCombination.h"
#include "CObsCodeTable.h"
#include "CRegistry.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "OrbitFitBound.h"
#include "OrbitJobGenerator.h"
#include "SolarSystem.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Reaches the driver's work on one combination.
class CIdentifyTestAccess {
public:
    static void Prepare(CIdentify& identify, CJobInfo& job)
    {
        identify.m_pJob = &job;
        identify.m_table.LoadObsCodes(job.m_strObsCodeFile);
        identify.m_table.SetOwnSite(job.m_Site);
    }
    static int Try(const CIdentify& identify, CMPCObsArray& obs, CElmObsArray* results)
    {
        return identify.TryDetermineOrbit(obs, results);
    }
};

namespace {

#include "OrbitTrialFixtures.inc"

namespace fs = std::filesystem;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_identify";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

CJobInfo MakeJob()
{
    CJobInfo job;
    job.m_strObsCode = "XXX";
    job.m_strObsCodeFile = VK_OBSCODE_FILE;
    job.m_Site = tagSITE{kTrialJobLatitude, kTrialJobLongitude, kTrialJobHeight};
    job.m_dResidualLimit = 1.0;
    return job;
}

const CObsCodeTable& Codes()
{
    static CObsCodeTable* table = [] {
        auto* t = new CObsCodeTable;
        t->LoadObsCodes(VK_OBSCODE_FILE);
        t->SetOwnSite(tagSITE{kTrialJobLatitude, kTrialJobLongitude, kTrialJobHeight});
        return t;
    }();
    return *table;
}

// range(0): 6 or 9 observations; range(1): 1 a true body, 0 detections of
// three different things.
void BM_Combination(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool truth = state.range(1) == 1;
    std::vector<const char*> lines;
    if (truth) {
        lines.assign(kRecoveryCases[0].lines, kRecoveryCases[0].lines + 9);
    } else {
        // Three decoys that all move west, so the direction check lets them
        // through to the trials.
        const int first[3] = {6, 6, 3};
        for (int run = 0; run < 3; ++run) {
            for (int i = 0; i < 3; ++i) {
                lines.push_back(kLinkRuns[run].lines[first[run] + i]);
            }
        }
    }
    if (n == 6) {
        // The first and the last night.
        lines.erase(lines.begin() + 3, lines.begin() + 6);
    }
    CMPCObsArray source;
    for (const char* line : lines) {
        auto* rec = new CMPCObs;
        ParseMpcLine(*rec, line, Codes());
        source.Add(rec);
    }
    CJobInfo job = MakeJob();
    CIdentify identify(nullptr);
    CIdentifyTestAccess::Prepare(identify, job);
    int found = 0;
    for (auto _ : state) {
        CMPCObsArray obs;
        obs.AppendCopies(source);
        CElmObsArray results;
        found = CIdentifyTestAccess::Try(identify, obs, &results);
        benchmark::DoNotOptimize(found);
    }
    state.counters["orbit found"] = found;
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = combinations");
}
BENCHMARK(BM_Combination)->Args({6, 1})->Args({9, 1})->Args({6, 0})->Args({9, 0})->Unit(benchmark::kMicrosecond);

// An 80-column line of a position.
std::string Line(const std::string& designation, double jdUtc, double ra, double dec, const char* code)
{
    int year = 0, month = 0;
    double day = 0.0;
    JdToDateForPrint(jdUtc, 5, &year, &month, &day);
    int sign = 0, h = 0, m = 0, d = 0, dm = 0;
    double s = 0.0, ds = 0.0;
    HourTo60(degmal(ra) / 15.0, &sign, &h, &m, &s);
    DegTo60(dec, &sign, &d, &dm, &ds);
    if (s >= 59.9995) {
        s = 59.999;
    }
    if (ds >= 59.995) {
        ds = 59.99;
    }
    return clocale_io::Format("%-12.12s  C%04d %02d %08.5f %02d %02d %06.3f%c%02d %02d %05.2f         18.5 V      %3s",
                              designation.c_str(), year, month, day, h, m, s, sign < 0 ? '-' : '+', d, dm, ds, code);
}

// Ten nights one day apart over one field, ten detections each: the
// main-belt body of the fixtures, which crosses the field, and nine straight
// tracks of random place in the field and speed, and of random direction
// (turn 180) or within turn degrees of the body's.
struct Job {
    explicit Job(double turn)
    {
        root = fs::temp_directory_path() /
               ("vk-identify-bench-" + std::to_string(getpid()) + "-" + std::to_string(static_cast<int>(turn)));
        fs::create_directories(root / "Search");
        CRegistry::SetConfigFolder((root / "config").c_str());
        job = MakeJob();
        job.m_strSearchFolder = (root / "Search").c_str();
        tagORBIT orbit{};
        const TrueOrbit& t = kRecoveryCases[0].orbit;
        orbit.type = 'M';
        orbit.q = t.q;
        orbit.e = t.e;
        orbit.T = t.T;
        orbit.peri = t.peri;
        orbit.node = t.node;
        orbit.incl = t.incl;
        orbit.equinox = 2000.0;
        auto position = [&orbit](double jd) {
            tagATIME time;
            SetATimeJd(jd, 0.0, nullptr, &time);
            Codes().SetObserver(time, "703", jd);
            tagSUN sun;
            CalcSun(&time, &sun);
            tagCOMETPOS pos{};
            CalcComet(&time, &orbit, &sun, &pos);
            return pos;
        };
        const tagCOMETPOS centre = position(2460400.6 + 4.5);
        std::mt19937 random(20240415);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int night = 0; night < 10; ++night) {
            const std::string id = clocale_io::Format("N%02d", night);
            fs::create_directories(root / "Search" / id);
            std::ofstream out(root / "Search" / id / "obs.txt", std::ios::binary);
            const double jd0 = 2460400.6 + night;
            double rate = 0.0;
            double heading = 0.0;
            for (int i = 0; i < 3; ++i) {
                const double jd = jd0 + i * 0.02083;
                const tagCOMETPOS pos = position(jd);
                if (i == 2) {
                    const tagCOMETPOS before = position(jd0);
                    const double east = degmal2(pos.ra - before.ra) * std::cos(pos.dec * M_PI / 180.0);
                    rate = std::hypot(east, pos.dec - before.dec) / (jd - jd0);
                    heading = std::atan2(east, pos.dec - before.dec);
                }
                out << Line(clocale_io::Format("     VKT%02d01", night), jd, pos.ra, pos.dec, "703") << "\r\n";
            }
            for (int k = 2; k <= 10; ++k) {
                const double angle = heading + turn * M_PI / 180.0 * (2.0 * unit(random) - 1.0);
                const double speed = rate * (0.5 + 1.5 * unit(random));
                const double dec = centre.dec + 1.5 * (unit(random) - 0.5);
                const double ra = centre.ra + 3.0 * (unit(random) - 0.5) / std::cos(dec * M_PI / 180.0);
                for (int i = 0; i < 3; ++i) {
                    const double dt = i * 0.02083;
                    out << Line(clocale_io::Format("     VKD%02d%02d", night, k), jd0 + dt,
                                ra + speed * std::sin(angle) * dt / std::cos(dec * M_PI / 180.0),
                                dec + speed * std::cos(angle) * dt, "703")
                        << "\r\n";
                }
            }
            job.m_strSearchId[night] = id.c_str();
        }
    }

    // The combinations the driver walks: those whose neighbouring objects
    // some orbit may link within the job's limit.
    double Combinations() const
    {
        std::vector<std::unique_ptr<CMPCObsArray>> files;
        CObjectCombination comb(10);
        for (int night = 0; night < 10; ++night) {
            files.push_back(std::make_unique<CMPCObsArray>());
            ReadObservationFile(*files.back(), (root / "Search" / job.m_strSearchId[night].GetString() / "obs.txt").c_str(),
                                Codes());
            SortObservations(*files.back());
            comb.SetList(night, files.back().get());
        }
        comb.SetPairFilter([this, &files, &comb](int f, int a, int b) {
            std::vector<const CMPCObs*> seq;
            for (int file : {f, f + 1}) {
                const CMPCObsArray& list = *files[static_cast<std::size_t>(file)];
                const int first = file == f ? a : b;
                for (int r = first; r < first + comb.ObjectLength(file, first); ++r) {
                    seq.push_back(list[r]);
                }
            }
            return AnyOrbitMayFit(seq.data(), static_cast<int>(seq.size()), job.m_dResidualLimit);
        });
        return static_cast<double>(comb.Count());
    }

    ~Job()
    {
        CRegistry::SetConfigFolder("");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root;
    CJobInfo job;
};

class CountingView : public CIdentifyResultView {
public:
    int ShowResults(CWnd*, CJobInfo&, CElmObsArray& results, int) override
    {
        found = results.GetSize();
        return IDOK;
    }
    int found = 0;
};

// The identification of job on threads threads (0: every core), questions
// answered Yes, each iteration of the state; counters of its result, the
// objects it found and the threads.
void RunIdentify(benchmark::State& state, CJobInfo& job, int threads)
{
    CIdentify::SetThreadCount(threads);
    CScopedMessageBoxAnswer answers(IDYES);
    int result = 0;
    CountingView view;
    for (auto _ : state) {
        CIdentify identify(nullptr);
        identify.SetResultView(&view);
        result = identify.Doit(&job);
    }
    CIdentify::SetThreadCount(0);
    state.counters["result"] = result;
    state.counters["objects"] = view.found;
    state.counters["threads"] = threads > 0 ? threads : DefaultThreadCount();
}

// range(0): how far the tracks turn from the body's direction (180: any);
// range(1): threads (0: every core).
void BM_WholeJobTenRunsOfTenDetections(benchmark::State& state)
{
    App();
    const auto job = std::make_unique<Job>(static_cast<double>(state.range(0)));
    RunIdentify(state, job->job, static_cast<int>(state.range(1)));
    const double combinations = job->Combinations();
    state.counters["combinations"] = combinations;
    state.counters["combinations/s"] = benchmark::Counter(combinations, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeJobTenRunsOfTenDetections)
    ->Args({180, 1})
    ->Args({180, 0})
    ->Args({45, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The combinations left to walk when the tracks turn up to range(0)
// degrees from the body's direction (180: any direction), after the checks
// of neighbouring objects.
void BM_JobCombinationCount(benchmark::State& state)
{
    Job job(static_cast<double>(state.range(0)));
    double count = 0.0;
    for (auto _ : state) {
        count = job.Combinations();
    }
    state.counters["combinations"] = count;
}
BENCHMARK(BM_JobCombinationCount)->Arg(180)->Arg(90)->Arg(45)->Iterations(1);


// ---- ten runs of five detections (the speed goal) ------------------------------------

// A job of the measuring tool's generator (tests/tools/OrbitJobGenerator):
// ten runs on the given days, two lines per run and object as the search
// writes them, 0.3" of noise; bodies main-belt bodies, parallel of them
// with a parallel mover 0.5' to 5' away (the rest of the five detections of
// each run are decoy tracks, new every run); threads (0: every core); the
// generator's seed; the residual limit (arcseconds).
void RunTenByFive(benchmark::State& state, int bodies, int parallel, int threads, std::uint32_t seed,
                  const std::vector<double>& days, double limit = 2.0)
{
    App();
    orbitjobs::JobSpec spec;
    spec.name = "ten-by-five";
    spec.seed = seed;
    spec.bodies = bodies;
    spec.parallel = parallel;
    spec.runs = 10;
    spec.days = days;
    spec.detectionsPerRun = 5;
    spec.opposition = 20.0;
    spec.noise = 0.3;
    const orbitjobs::Job generated = orbitjobs::MakeJob(spec);
    const fs::path root = fs::temp_directory_path() / ("vk-identify-bench-ten-" + std::to_string(getpid()));
    orbitjobs::WriteJob(generated, (root / "Search").string());
    CRegistry::SetConfigFolder((root / "config").c_str());
    CJobInfo job = MakeJob();
    job.m_strSearchFolder = (root / "Search").c_str();
    job.m_Site = tagSITE{generated.site.latitude, generated.site.longitude, generated.site.height};
    job.m_dResidualLimit = limit;
    for (std::size_t i = 0; i < generated.runs.size(); ++i) {
        job.m_strSearchId[i] = generated.runs[i].id.c_str();
    }
    RunIdentify(state, job, threads);
    CRegistry::SetConfigFolder("");
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Runs a day apart: range(0) bodies, range(1) of them with a parallel
// mover, range(2) threads, range(3) the seed.
void BM_TenRunsOfFiveDetections(benchmark::State& state)
{
    RunTenByFive(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 static_cast<int>(state.range(2)), static_cast<std::uint32_t>(state.range(3)),
                 {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0});
}
BENCHMARK(BM_TenRunsOfFiveDetections)
    ->Args({2, 0, 0, 45})
    ->Args({5, 0, 0, 45})
    ->Args({2, 2, 0, 45})
    ->Args({2, 2, 1, 45})
    ->Args({2, 2, 0, 46})
    ->Args({2, 2, 0, 47})
    ->Args({2, 2, 0, 48})
    ->Args({2, 2, 0, 49})
    ->Args({3, 2, 0, 45})
    ->Args({3, 2, 0, 46})
    ->Args({3, 2, 0, 47})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Runs 1 to 3 days apart, as the weather gives them: range(0) the days
// (0: 0, 1, 4, 6, 9, 11, 13, 16, 18, 20; 1: three days apart; 2: 1 to 3
// days drawn from the seed); range(1) bodies, range(2) of them with a
// parallel mover; range(3) threads; range(4) the seed; range(5) the
// residual limit (arcseconds).
void BM_TenRunsOfFiveDetectionsUneven(benchmark::State& state)
{
    std::vector<double> days;
    if (state.range(0) == 0) {
        days = {0.0, 1.0, 4.0, 6.0, 9.0, 11.0, 13.0, 16.0, 18.0, 20.0};
    } else if (state.range(0) == 1) {
        for (int r = 0; r < 10; ++r) {
            days.push_back(3.0 * r);
        }
    } else {
        std::mt19937 random(static_cast<std::uint32_t>(state.range(4)));
        days.push_back(0.0);
        for (int r = 1; r < 10; ++r) {
            days.push_back(days.back() + 1.0 + static_cast<double>(random() % 3));
        }
    }
    RunTenByFive(state, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                 static_cast<int>(state.range(3)), static_cast<std::uint32_t>(state.range(4)), days,
                 static_cast<double>(state.range(5)));
}
BENCHMARK(BM_TenRunsOfFiveDetectionsUneven)
    ->Args({0, 2, 2, 0, 45, 2})
    ->Args({0, 2, 2, 1, 45, 2})
    ->Args({0, 2, 2, 0, 46, 2})
    ->Args({0, 2, 2, 0, 47, 2})
    ->Args({0, 2, 2, 0, 48, 2})
    ->Args({1, 2, 2, 0, 45, 2})
    ->Args({1, 2, 2, 0, 46, 2})
    ->Args({2, 2, 2, 0, 45, 2})
    ->Args({2, 2, 2, 0, 46, 2})
    ->Args({2, 2, 2, 0, 47, 2})
    ->Args({0, 1, 1, 0, 45, 2})
    ->Args({0, 3, 2, 0, 45, 2})
    ->Args({0, 2, 2, 0, 45, 4})
    ->Args({0, 2, 2, 0, 47, 4})
    ->Args({2, 2, 2, 0, 47, 4})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Runs weeks apart, each the same number of days after the one before
// (windows of four runs are checked up to 30 days apart, of three up to
// 45):
// range(0) the days between runs; range(1) bodies, range(2) of them with a
// parallel mover; range(3) threads; range(4) the seed.
void BM_TenRunsOfFiveDetectionsApart(benchmark::State& state)
{
    std::vector<double> days;
    for (int r = 0; r < 10; ++r) {
        days.push_back(static_cast<double>(state.range(0)) * r);
    }
    RunTenByFive(state, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                 static_cast<int>(state.range(3)), static_cast<std::uint32_t>(state.range(4)), days);
}
BENCHMARK(BM_TenRunsOfFiveDetectionsApart)
    ->Args({5, 2, 2, 0, 45})
    ->Args({7, 2, 2, 0, 45})
    ->Args({7, 2, 2, 0, 46})
    ->Args({10, 2, 2, 0, 45})
    ->Args({10, 2, 2, 0, 47})
    ->Args({12, 2, 2, 0, 45})
    ->Args({14, 2, 2, 0, 45})
    ->Args({14, 2, 2, 0, 46})
    ->Args({14, 2, 2, 0, 47})
    ->Args({14, 2, 2, 1, 45})
    ->Args({21, 2, 2, 0, 45})
    ->Args({28, 2, 2, 0, 45})
    ->Args({21, 2, 2, 0, 46})
    ->Args({21, 2, 2, 0, 47})
    ->Args({21, 2, 2, 0, 48})
    ->Args({21, 2, 2, 0, 49})
    ->Args({28, 2, 2, 0, 46})
    ->Args({28, 2, 2, 0, 47})
    ->Args({17, 2, 2, 0, 45})
    ->Args({17, 2, 2, 0, 46})
    ->Args({24, 2, 2, 0, 45})
    ->Args({24, 2, 2, 0, 46})
    // Five bodies, and three of them with two parallel movers.
    ->Args({1, 5, 0, 0, 45})
    ->Args({28, 5, 0, 0, 45})
    ->Args({28, 5, 0, 0, 46})
    ->Args({1, 3, 2, 0, 45})
    ->Args({21, 3, 2, 0, 45})
    ->Args({28, 3, 2, 0, 45})
    ->Args({28, 3, 2, 0, 46})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
