#include "CatalogFixtures.h"
#include "GscRegionIndex.h"
#include "GscRegionScheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(GscRegionIndexTest, BuiltInIndexHasTheCatalogueShape)
{
    EXPECT_EQ(BuildGscRegionIndexImage().size(), 534072u);
    const auto index = CGscRegionIndex::BuiltIn();
    ASSERT_TRUE(index);
    // First small regions of the first large regions, 1-based.
    EXPECT_EQ(index->Large(0).firstSmall + 1, 1);
    EXPECT_EQ(index->Large(1).firstSmall + 1, 10);
    EXPECT_EQ(index->Large(2).firstSmall + 1, 19);
    // The large-region table read back from the corners is the one the
    // scheme chose.
    const std::vector<int> n = GscDefaultSubdivisions();
    int total = 0;
    for (int l = 0; l < kGscLargeRegionCount; ++l) {
        EXPECT_EQ(index->Large(l).n, n[static_cast<size_t>(l)]) << l;
        EXPECT_EQ(index->Large(l).firstSmall, total) << l;
        total += n[static_cast<size_t>(l)] * n[static_cast<size_t>(l)];
    }
    EXPECT_EQ(total, kGscSmallRegionCount);
}

// The small regions tile the sky: every position lies in exactly one.
TEST(GscRegionIndexTest, SmallRegionsTileTheSky)
{
    const fixtures::GscRegions regions(BuildGscRegionIndexImage());
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, double>> points = {
        {0.0, 0.0},         {359.9999, 0.0},   {0.0, 89.9999},   {180.0, -89.9999},
        {120.0, 7.500001}, {240.0, -7.500001}, {7.500001, 3.0}, {359.999999, -45.0},
    };
    for (int i = 0; i < 400; ++i) {
        points.push_back({360.0 * unit(rng), std::asin(2.0 * unit(rng) - 1.0) * 180.0 / M_PI});
    }
    for (const auto& [ra, dec] : points) {
        EXPECT_EQ(regions.CountHolding(ra, dec), 1) << ra << " " << dec;
    }
}

}  // namespace
