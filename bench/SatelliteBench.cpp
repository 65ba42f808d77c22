// Cost of the satellite plug-in's work per frame. Each position
// re-initialises the model from the element set (the drawing does so for
// every shown satellite each frame), so one satellite costs its
// initialisation and one propagation; a frame of 1,000 satellites must stay
// well under 10 ms of propagation.
#include "CDataSatellite.h"
#include "CSatellite.h"
#include "CStkSatellite.h"

#include "CQuorvane.h"
#include "OmbDC.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A near-Earth, a 12-hour and a geostationary set.
const char* const kSets[][2] = {
    {"1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985",
     "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"},
    {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
     "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"},
    {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
     "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"},
};

tagSATELM Elements(int which)
{
    tagTLE tle{};
    std::strncpy(tle.line1, kSets[which][0], 70);
    std::strncpy(tle.line2, kSets[which][1], 70);
    tagSATELM e{};
    CDataSatellite::ConvertTLEData(tle, &e);
    return e;
}

// Initialisation and one position: 0 near Earth (SGP4), 1 and 2 deep space
// (SDP4).
void BM_InitAndPropagate(benchmark::State& state)
{
    const tagSATELM e = Elements(static_cast<int>(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        // Within a tenth of a day of 0.3 days after the epoch: a resonant
        // orbit's cost grows with the time from its epoch (below).
        const double jd = e.epoch + 0.3 + (step++ % 1000) * 1e-4;
        CSatellite sat(e);
        double pos[4];
        double vel[4];
        benchmark::DoNotOptimize(sat.SGP(jd, pos, vel));
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_InitAndPropagate)->Arg(0)->Arg(1)->Arg(2);

// A resonant orbit (the 12-hour set) some days from its epoch: the
// resonance is integrated from the epoch in 12-hour steps on every call.
void BM_ResonantOrbitDaysFromEpoch(benchmark::State& state)
{
    const tagSATELM e = Elements(1);
    const double jd = e.epoch + static_cast<double>(state.range(0));
    for (auto _ : state) {
        CSatellite sat(e);
        double pos[4];
        double vel[4];
        benchmark::DoNotOptimize(sat.SGP(jd, pos, vel));
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_ResonantOrbitDaysFromEpoch)->Arg(1)->Arg(14)->Arg(365)->Arg(3652);

// The state of one satellite as a frame computes it: position, sub-point and
// look angle.
void BM_SatelliteState(benchmark::State& state)
{
    tagSATSTATE s{};
    s.elm = Elements(0);
    s.jd = s.elm.epoch + 0.3;
    s.obsLongitude = 139.7;
    s.obsLatitude = 35.6;
    s.obsHeight = 40.0;
    for (auto _ : state) {
        CSatellite sat;
        benchmark::DoNotOptimize(sat.GetSatellite(s));
        s.jd += 1e-4;
    }
}
BENCHMARK(BM_SatelliteState);

std::string ThousandSatellites()
{
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        const int which = i % 10 == 9 ? 1 + (i / 10) % 2 : 0;  // one in ten deep space
        text += "SAT " + std::to_string(i) + "\n" + kSets[which][0] + "\n" + kSets[which][1] + "\n";
    }
    return text;
}

// One frame's propagation: every state of 1,000 satellites (a tenth of
// them deep space) for the frame's time and observer.
void BM_FrameOf1000Satellites(benchmark::State& state)
{
    const std::string path = "/tmp/ombsat-bench-" + std::to_string(::getpid()) + ".tle";
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string text = ThousandSatellites();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    CDataSatellite data;
    data.ReadTLE(CString(path));
    std::remove(path.c_str());
    tagOmbTime t;
    t.jd = Elements(0).epoch + 0.3;
    t.latitude = 35.6;
    t.longitude = 139.7;
    t.height = 40.0;
    for (auto _ : state) {
        data.SetAtime(t);
        int computed = 0;
        for (int i = 0; i < data.GetCount(); ++i) {
            computed += data.GetSatState(i, nullptr);
        }
        benchmark::DoNotOptimize(computed);
        t.jd += 1e-4;
    }
    state.counters["satellites"] = data.GetCount();
}
BENCHMARK(BM_FrameOf1000Satellites)->Unit(benchmark::kMillisecond);

// The whole drawing of 1,000 shown satellites through the engine's context:
// propagation, the look angle into the sky, the projection and the marks.
void BM_DrawFrameOf1000Satellites(benchmark::State& state)
{
    const std::string path = "/tmp/ombsat-bench-draw-" + std::to_string(::getpid()) + ".tle";
    FILE* f = std::fopen(path.c_str(), "wb");
    const std::string text = ThousandSatellites();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    CQuorvane engine;
    engine.SetClock([] { return 2453913.82; });
    engine.Execute("Initialize Ombrelar");
    engine.SetViewSize(1200, 800);
    engine.Execute("View.Coordinate = Horizon; View.Center = Hrz(0,45); View.Angle = 180");
    CStkSatellite sat;
    sat.ReadTLE(CString(path));
    std::remove(path.c_str());
    sat.Show(CDrawSatellite::kMark, 1, -1);
    sat.Show(CDrawSatellite::kName, 1, -1);
    CDCWin device;
    const CViewGeometry geometry = engine.Geometry();
    for (auto _ : state) {
        COmbDCSx dc(&device);
        dc.SetView(&engine.Frame(), &geometry, CSkyFrame::Horizon, 1793);
        tagOmbTime t;
        t.jd = 2453913.82;
        t.latitude = 35.6;
        t.longitude = 139.7;
        dc.SetAtime(t);
        sat.Calc(dc);
        benchmark::DoNotOptimize(sat.Draw(dc));
    }
}
BENCHMARK(BM_DrawFrameOf1000Satellites)->Unit(benchmark::kMillisecond);

}  // namespace
