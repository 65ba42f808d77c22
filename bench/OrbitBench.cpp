// Cost of one position of an orbiting body: a time record, the Sun (the
// Earth from ERFA's series, about 40 us) and the two-body position with
// light time; and of reading one observation line.
#include "AstroTime.h"
#include "CMPCObs.h"
#include "CObsCodeTable.h"
#include "SolarSystem.h"

#include <benchmark/benchmark.h>

namespace {

tagORBIT Orbit(double e)
{
    tagORBIT o{};
    o.type = 'M';
    o.T = 2460280.37;
    o.e = e;
    o.q = e < 1.0 ? 2.13 : 1.3;
    o.peri = 112.4;
    o.node = 63.8;
    o.incl = 9.7;
    o.equinox = 2000.0;
    o.H = 15.0;
    o.G = 0.15;
    return o;
}

// A new instant every call: the Sun is computed each time.
void BM_TimeSunAndPosition(benchmark::State& state)
{
    const tagORBIT o = Orbit(state.range(0) / 1000.0);
    const tagSITE site{35.68, 139.54, 70.0};
    double jd = 2460380.5;
    for (auto _ : state) {
        tagATIME t;
        SetATimeJd(jd, 0.0, &site, &t);
        tagSUN sun;
        CalcSun(&t, &sun);
        tagCOMETPOS pos;
        benchmark::DoNotOptimize(CalcComet(&t, &o, &sun, &pos));
        benchmark::DoNotOptimize(pos);
        jd += 0.01;
    }
}
BENCHMARK(BM_TimeSunAndPosition)->Arg(143)->Arg(1000)->Arg(1250);

// One time record and Sun, many orbits: what a residual pass over the
// candidates of one observation costs.
void BM_PositionWithKnownSun(benchmark::State& state)
{
    const tagORBIT o = Orbit(0.143);
    tagATIME t;
    SetATimeJd(2460380.5, 0.0, nullptr, &t);
    tagSUN sun;
    CalcSun(&t, &sun);
    for (auto _ : state) {
        tagCOMETPOS pos;
        benchmark::DoNotOptimize(CalcComet(&t, &o, &sun, &pos));
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_PositionWithKnownSun);

// The Sun again for the same time record: kept in the record.
void BM_SunOfTheSameRecord(benchmark::State& state)
{
    tagATIME t;
    SetATimeJd(2460380.5, 0.0, nullptr, &t);
    tagSUN sun;
    CalcSun(&t, &sun);
    for (auto _ : state) {
        CalcSun(&t, &sun);
        benchmark::DoNotOptimize(sun);
    }
}
BENCHMARK(BM_SunOfTheSameRecord);

void BM_ParseMpcLine(benchmark::State& state)
{
    CObsCodeTable table;
    table.SetOwnSite(tagSITE{35.68, 139.54, 70.0});
    const char* line = "     K24E05Q  C2024 03 11.21234 15 35 37.85 -11 27 23.2          18.7 V      XXX";
    for (auto _ : state) {
        CMPCObs rec;
        benchmark::DoNotOptimize(ParseMpcLine(rec, line, table));
        benchmark::DoNotOptimize(rec);
    }
}
BENCHMARK(BM_ParseMpcLine);

}  // namespace
