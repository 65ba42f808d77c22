// The chart program's polls of the engine: the main frame's idle poll (21
// queries, after every idle period) and the poll after an engine operation
// (the time zone, the animation settings, 616 constellation layers and the
// deep-sky classes, about 650 queries). Both should take well under a
// millisecond. Also one centre query in horizontal terms, which goes through
// ERFA's observed-place chain.
#include "CQuorvane.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::unique_ptr<CQuorvane> MakeEngine()
{
    auto e = std::make_unique<CQuorvane>();
    e->SetClock([] { return 2460000.3; });
    e->Execute("Initialize Ombrelar; View.Mode = Mode(EQT); View.Angle = 3.00; "
               "View.Center = Eqt(5.500000,20.000000); Time.Jd = 2460000.30000000");
    return e;
}

const std::vector<std::string>& IdlePoll()
{
    static const std::vector<std::string> q = {
        "? View.Coordinate",
        "? View.Projection",
        "? View.Zooming",
        "? View.Flip.Horizontal",
        "? View.Flip.Vertical",
        "? View.Angle",
        "? View.Angle.Maximum",
        "? View.Trace",
        "? Animation.Stop",
        "? CoordinatesLine.EquatorialGrid.Visible",
        "? DeepSky.Mark.Visible",
        "? DeepSky.Number.Visible",
        "? AngleOfField.Visible",
        "? Solar.Planet.Name.Visible",
        "? FieldOfView.Visible",
        "? Solar.MinorPlanet.ID.Visible",
        "? Solar.Comet.ID.Visible",
        "? AdfSystem.#36.Name.Visible",
        "? Status.#2.Record",
        "? Status.#2.IsEmpty",
        "? View.TheHorizonIsStraight",
    };
    return q;
}

const std::vector<std::string>& OperationPoll()
{
    static const std::vector<std::string> q = [] {
        std::vector<std::string> v = {"? Time.Timezone"};
        for (const char* u : {"Year", "Month", "Day", "Hour", "Minute", "Second"}) {
            v.push_back(std::string("? Animation.Time.Speed.Step.") + u);
        }
        v.push_back("? Animation.Time.Realtime");
        v.push_back("? Animation.Time.Speed.Step");
        for (int n = 1; n <= 88; ++n) {
            for (const char* p : {"JapaneseName", "EnglishName", "Abbreviation", "Line", "Boundary", "Picture",
                                  "Drawing"}) {
                v.push_back("? Constellation.No" + std::to_string(n) + "." + p + ".Visible");
            }
        }
        v.push_back("? DeepSky.Mark.Visible");
        v.push_back("? DeepSky.Number.Visible");
        for (const char* c : {"Messier", "NGC", "IC", "GlobularCluster", "OpenCluster", "PlanetaryNebula",
                              "DiffuseNebula", "SupernovaRemnant", "Compound", "Galaxy"}) {
            for (const char* p : {"Mark", "Name", "Number", "Magnitude"}) {
                v.push_back(std::string("? DeepSky.") + c + "." + p + ".Visible");
            }
        }
        return v;
    }();
    return q;
}

void RunPoll(benchmark::State& state, const std::vector<std::string>& queries)
{
    auto engine = MakeEngine();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& q : queries) {
            bytes += engine->Execute(q).size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["queries"] = static_cast<double>(queries.size());
}

void BM_IdlePoll(benchmark::State& state)
{
    RunPoll(state, IdlePoll());
}
BENCHMARK(BM_IdlePoll)->Unit(benchmark::kMicrosecond);

void BM_PostOperationPoll(benchmark::State& state)
{
    RunPoll(state, OperationPoll());
}
BENCHMARK(BM_PostOperationPoll)->Unit(benchmark::kMicrosecond);

void BM_CentreAzimuthQuery(benchmark::State& state)
{
    auto engine = MakeEngine();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->Execute("? View.Center.Position.Azimuth"));
    }
}
BENCHMARK(BM_CentreAzimuthQuery)->Unit(benchmark::kMicrosecond);

void BM_ScrollStatement(benchmark::State& state)
{
    // A scroll step: a partial centre and the redraw, as the chart view sends it.
    auto engine = MakeEngine();
    for (auto _ : state) {
        engine->Execute("View.Center = Eqt(5.6, *); Show Ombrelar");
        engine->DeliverEvents();
        engine->Execute("View.Center = Eqt(5.5, *); Show Ombrelar");
        engine->DeliverEvents();
    }
}
BENCHMARK(BM_ScrollStatement)->Unit(benchmark::kMicrosecond);

}  // namespace
