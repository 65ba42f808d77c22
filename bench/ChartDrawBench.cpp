// One frame of the chart as the chart program draws it, on the default sky
// of kstars-data (126,000 stars to magnitude 9; the benchmark says so and
// stops when the data is not installed):
//   Frame3Deg           a 3-degree field (the search field's chart), the
//                       whole sky model drawn, antialiased
//   FrameWholeSky       the whole sky (Aitoff) at the automatic magnitude
//                       limit of a whole-sky view (6)
//   FrameWholeSkyAll    the whole sky with every star of the list drawn
//   StarIndex3Deg       the stars of a 3-degree field through the index
//   StarWalk3Deg        the same found by a walk of the whole list, for
//                       comparison
// A frame must draw well under 50 ms at 3 degrees for smooth dragging.
#include "CChartPainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<CQuorvane> MakeEngine(const char* statements)
{
    auto e = std::make_unique<CQuorvane>();
    e->SetClock([] { return 2460962.5; });
    e->Execute("Initialize Ombrelar; View.Mode = Mode(EQT); Time.Jd = 2460962.5; View.Subpixel = TRUE; "
               "CoordinatesLine.EquatorialGrid.Visible = TRUE; CoordinatesLine.EquatorialGrid.Number.Visible = TRUE");
    e->Execute(statements);
    return e;
}

bool HaveSky(benchmark::State& state, CQuorvane& e)
{
    if (e.SkyData().Stars().Count() == 0) {
        state.SkipWithError("kstars-data is not installed");
        return false;
    }
    return true;
}

void RenderLoop(benchmark::State& state, CQuorvane& e)
{
    CChartPainter painter(e);
    QImage image(1000, 700, QImage::Format_RGB32);
    {
        QPainter p(&image);
        painter.Paint(p, image.width(), image.height());  // data and caches loaded
    }
    for (auto _ : state) {
        QPainter p(&image);
        painter.Paint(p, image.width(), image.height());
        p.end();
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["stars_drawn"] = static_cast<double>(painter.LastStats().starsDrawn);
    state.counters["stars_read"] = static_cast<double>(painter.LastStats().starsLooked);
}

void Frame3Deg(benchmark::State& state)
{
    auto e = MakeEngine("View.Angle = 3; View.Center = Eqt(5.5, -1.0); AngleOfField.Position = Eqt(5.5, -1.0); "
                        "AngleOfField.Visible = TRUE");
    if (HaveSky(state, *e)) {
        RenderLoop(state, *e);
    }
}
BENCHMARK(Frame3Deg)->Unit(benchmark::kMillisecond);

void FrameWholeSky(benchmark::State& state)
{
    auto e = MakeEngine("View.Projection = Aitof; View.Center = Eqt(6, 0)");
    if (HaveSky(state, *e)) {
        RenderLoop(state, *e);
    }
}
BENCHMARK(FrameWholeSky)->Unit(benchmark::kMillisecond);

void FrameWholeSkyAll(benchmark::State& state)
{
    auto e = MakeEngine("View.Projection = Aitof; View.Center = Eqt(6, 0); Star.AutoMagnitudeLimit.Minimum = 9.5");
    if (HaveSky(state, *e)) {
        RenderLoop(state, *e);
    }
}
BENCHMARK(FrameWholeSkyAll)->Unit(benchmark::kMillisecond);

void StarIndex3Deg(benchmark::State& state)
{
    auto e = MakeEngine("");
    if (!HaveSky(state, *e)) {
        return;
    }
    const COmbStarCatalog& stars = e->SkyData().Stars();
    const CSkyFrame::Vec centre = CSkyFrame::ToVector(82.5, -1.0);
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        stars.Query(centre, 2.2, -99.0, 99.0, [&](const OmbStar&) { ++found; });
        benchmark::DoNotOptimize(found);
    }
    state.counters["stars"] = static_cast<double>(found);
}
BENCHMARK(StarIndex3Deg)->Unit(benchmark::kMicrosecond);

void StarWalk3Deg(benchmark::State& state)
{
    auto e = MakeEngine("");
    if (!HaveSky(state, *e)) {
        return;
    }
    const COmbStarCatalog& stars = e->SkyData().Stars();
    const CSkyFrame::Vec c = CSkyFrame::ToVector(82.5, -1.0);
    const double cosR = std::cos(2.2 * 3.14159265358979323846 / 180.0);
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (size_t i = 0; i < stars.Count(); ++i) {
            const OmbStar s = stars.At(i);
            const CSkyFrame::Vec v = CSkyFrame::ToVector(s.ra, s.dec);
            found += v[0] * c[0] + v[1] * c[1] + v[2] * c[2] >= cosR;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["stars"] = static_cast<double>(found);
}
BENCHMARK(StarWalk3Deg)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
