// Plate solver on a 4096 x 4096 synthetic field with 2,000 stars: star
// detection alone, and detection, matching and pairing together.
#include "SyntheticStarField.h"
#include "Vandor2ImageLocator.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kRa = 210.3;
constexpr double kDec = 35.8;
constexpr double kScale = 3600.0;  // 1" per pixel
constexpr int kSize = 4096;

const fixtures::SyntheticField& Field()
{
    static const fixtures::SyntheticField field = [] {
        const auto p = fixtures::TanProjection::Make(kRa, kDec, kSize, kSize, kScale, 37.0, false);
        fixtures::FieldOptions o;
        o.width = kSize;
        o.height = kSize;
        o.seed = 4096;
        o.starsOnImage = 2000;
        return fixtures::MakeField(p, o);
    }();
    return field;
}

void Load(Vandor2ImageLocator* loc)
{
    auto& f = const_cast<fixtures::SyntheticField&>(Field());
    loc->setImage(f.width, f.height, f.pixels.data(), f.bzero, f.bscale);
    for (const fixtures::SkyStar& c : f.catalog) {
        loc->addCatalogStar(c.ra, c.dec, c.mag);
    }
}

void BM_DetectStars(benchmark::State& state)
{
    Vandor2ImageLocator loc;
    Load(&loc);
    for (auto _ : state) {
        loc.detectStars();
    }
}
BENCHMARK(BM_DetectStars)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetectMatchPair(benchmark::State& state)
{
    Vandor2ImageLocator loc;
    Load(&loc);
    for (auto _ : state) {
        loc.detectStars();
        loc.match(kRa, kDec, kSize / kScale, kSize / kScale);
        loc.pairStars();
        benchmark::DoNotOptimize(loc.getCenterRA());
    }
}
BENCHMARK(BM_DetectMatchPair)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
