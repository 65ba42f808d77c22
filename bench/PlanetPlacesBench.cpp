// The planets' places of one chart frame (Mercury to Neptune, astrometric,
// light time, seen from a site), against ERFA called once per time: one
// eraEpv00 for the Earth and one eraPlan94 for each planet, no light time.
// The goal: the places of a frame within twice that cost.
//
//   BM_ErfaOncePerTime          the yardstick
//   BM_PlanetPlacesDe405        the chart's planets from DE405 (the table
//                               installed, casacore-data-jpl-de405)
//   BM_PlanetPlacesErfaFallback the chart's planets without the table
//   BM_SkyFrameSet              the frame of a new time (ERFA's observed-place
//                               context), paid once per time, not per frame
#include "COmbPlanetEphemeris.h"
#include "CSkyFrame.h"
#include "OmbSolarSystem.h"

#include <benchmark/benchmark.h>
#include <erfa.h>

namespace {

constexpr int kPlanets[] = {kOmbMercury, kOmbVenus, kOmbMars, kOmbJupiter, kOmbSaturn, kOmbUranus, kOmbNeptune};

tagOmbSite Site()
{
    tagOmbSite site;
    site.latitude = 35.6;
    site.longitude = 139.7;
    site.height = 40.0;
    return site;
}

// A new time each iteration, within the table's span.
double TimeOf(long i)
{
    return 2451545.0 + 0.37 * static_cast<double>(i % 20000);
}

void BM_ErfaOncePerTime(benchmark::State& state)
{
    long i = 0;
    for (auto _ : state) {
        const double tt = TimeOf(i++);
        double pvh[2][3];
        double pvb[2][3];
        eraEpv00(tt, 0.0, pvh, pvb);
        for (int body : {1, 2, 4, 5, 6, 7, 8}) {
            double pv[2][3];
            eraPlan94(tt, 0.0, body, pv);
            benchmark::DoNotOptimize(pv);
        }
        benchmark::DoNotOptimize(pvb);
    }
}
BENCHMARK(BM_ErfaOncePerTime);

void Places(benchmark::State& state, const COmbPlanetEphemeris* ephemeris)
{
    if (ephemeris && !ephemeris->IsOpen()) {
        state.SkipWithError("DE405 is not installed (casacore-data-jpl-de405)");
        return;
    }
    CSkyFrame frame;
    frame.Set(2460000.3, Site(), false);
    long i = 0;
    for (auto _ : state) {
        for (int body : kPlanets) {
            OmbBodyPlace place;
            OmbBodyPosition(frame, body, place, ephemeris);
            benchmark::DoNotOptimize(place);
        }
        state.PauseTiming();
        frame.Set(TimeOf(i++), Site(), false);
        state.ResumeTiming();
    }
}

void BM_PlanetPlacesDe405(benchmark::State& state)
{
    const auto table = COmbPlanetEphemeris::Get(COmbPlanetEphemeris::DefaultFolder());
    Places(state, table.get());
}
BENCHMARK(BM_PlanetPlacesDe405);

void BM_PlanetPlacesErfaFallback(benchmark::State& state)
{
    Places(state, nullptr);
}
BENCHMARK(BM_PlanetPlacesErfaFallback);

void BM_SkyFrameSet(benchmark::State& state)
{
    CSkyFrame frame;
    long i = 0;
    for (auto _ : state) {
        frame.Set(TimeOf(i++), Site(), false);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_SkyFrameSet);

}  // namespace

BENCHMARK_MAIN();
