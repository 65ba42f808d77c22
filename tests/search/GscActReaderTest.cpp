#include "CGscActReader.h"
#include "CatalogFixtures.h"
#include "GscRegionIndex.h"
#include "GscRegionScheme.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

namespace {

using fixtures::GscStar;

const std::vector<unsigned char>& BuiltInImage()
{
    static const std::vector<unsigned char> image = BuildGscRegionIndexImage();
    return image;
}

const fixtures::GscRegions& BuiltInRegions()
{
    static const fixtures::GscRegions regions(BuiltInImage());
    return regions;
}

class GscActReaderTest : public ::testing::Test {
protected:
    void Write(const std::vector<GscStar>& stars, bool keepOrder = false)
    {
        fixtures::WriteGscCatalog(dir.path().string(), BuiltInRegions(), stars, keepOrder);
    }

    std::vector<CatalogStar> Read(double ra, double dec, double radius, int mask, double limit, int* result = nullptr)
    {
        CatalogStar* list = nullptr;
        int count = -1;
        const int r = reader.ReadStars(&list, &count, ra, dec, radius, mask, limit);
        if (result) {
            *result = r;
        } else {
            EXPECT_EQ(r, 1);
        }
        return std::vector<CatalogStar>(list, list + std::max(count, 0));
    }

    void Load() { ASSERT_EQ(reader.LoadIndex(dir.path().c_str(), dir.path().c_str()), 1); }

    static std::multiset<int> Mags(const std::vector<CatalogStar>& stars)
    {
        std::multiset<int> m;
        for (const CatalogStar& s : stars) {
            m.insert(static_cast<int>(std::lround(s.mag * 100)));
        }
        return m;
    }

    static bool Holds(const std::vector<CatalogStar>& stars, double ra, double dec)
    {
        return std::any_of(stars.begin(), stars.end(), [&](const CatalogStar& s) {
            return fixtures::Separation(s.ra, s.dec, ra, dec) < 1e-6;
        });
    }

    TempDir dir;
    CGscActReader reader;
};

TEST_F(GscActReaderTest, SlicesAreReadWhileTheirLowerBoundIsWithinTheLimit)
{
    const std::vector<int> mags = {750, 800, 850, 950, 1050, 1150, 1250, 1350, 1450, 1500, 1550};
    std::vector<GscStar> stars;
    for (size_t i = 0; i < mags.size(); ++i) {
        stars.push_back(GscStar{100.0 + 0.05 * static_cast<double>(i), 20.0, mags[i], 1});
    }
    Write(stars);
    Load();

    struct Case { double limit; std::multiset<int> expected; };
    const Case cases[] = {
        {7.99, {750}},
        {8.0, {750, 800}},
        {8.5, {750, 800, 850}},
        {10.999, {750, 800, 850, 950, 1050}},
        {15.0, {750, 800, 850, 950, 1050, 1150, 1250, 1350, 1450, 1500}},
        {99.0, {750, 800, 850, 950, 1050, 1150, 1250, 1350, 1450, 1500, 1550}},
        {-100.0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mags(Read(100.2, 20.0, 1.0, 1, c.limit)), c.expected) << "limit " << c.limit;
    }
}

TEST_F(GscActReaderTest, ClassMaskKeepsStarsSharingABit)
{
    Write({{50.0, -30.0, 900, 1}, {50.1, -30.0, 901, 2}, {50.2, -30.0, 902, 3}, {50.3, -30.0, 903, 4}});
    Load();
    struct Case { int mask; std::multiset<int> expected; };
    const Case cases[] = {{1, {900, 902}}, {2, {901, 902}}, {6, {901, 902, 903}}, {0, {}}, {0xFF, {900, 901, 902, 903}}};
    for (const Case& c : cases) {
        EXPECT_EQ(Mags(Read(50.1, -30.0, 1.0, c.mask, 15.0)), c.expected) << "mask " << c.mask;
    }
}

TEST_F(GscActReaderTest, ReadingARegionStopsAtItsFirstStarFainterThanTheLimit)
{
    // Same region and slice; written faint first to show that nothing after
    // the first faint record is read.
    const std::vector<GscStar> stars = {{200.0, 10.0, 1500, 1}, {200.01, 10.0, 1450, 1}};
    Write(stars, /*keepOrder=*/true);
    Load();
    EXPECT_TRUE(Read(200.0, 10.0, 1.0, 1, 14.7).empty());
    EXPECT_EQ(Mags(Read(200.0, 10.0, 1.0, 1, 15.0)), (std::multiset<int>{1450, 1500}));
}

// Fields whose stars lie across 0h, across a pole, or far out in right
// ascension at high declination.
TEST_F(GscActReaderTest, FindsStarsAcrossZeroHoursAndThePoles)
{
    struct Case { double ra, dec, radius; double starRa, starDec; };
    const Case cases[] = {
        {0.3, 10.0, 2.0, 359.0, 10.5},
        {359.7, -5.0, 2.0, 0.8, -5.2},
        {0.0, 0.0, 1.0, 359.5, 0.0},
        {30.0, 89.5, 2.0, 210.0, 89.2},
        {10.0, -89.7, 1.5, 190.0, -89.5},
        {45.0, 70.0, 2.0, 49.5, 70.0},
        {300.0, -75.0, 1.0, 303.5, -75.2},
        {122.0, 82.0, 1.0, 119.5, 82.7},     // near the equator-side corner of a polar large region
        {33.32, -82.18, 0.7, 29.34, -82.56},  // and of a small region in the south polar band
    };
    std::vector<GscStar> stars;
    for (const Case& c : cases) {
        stars.push_back(GscStar{c.starRa, c.starDec, 1000, 1});
    }
    Write(stars);
    Load();
    for (const Case& c : cases) {
        ASSERT_LT(fixtures::Separation(c.ra, c.dec, c.starRa, c.starDec), c.radius);
        const auto got = Read(c.ra, c.dec, c.radius, 1, 15.0);
        EXPECT_TRUE(Holds(got, c.starRa, c.starDec)) << c.ra << " " << c.dec;
    }
}

// Every star within the radius of the field is returned, wherever the field
// lies, and far fewer stars than the whole sky.
TEST_F(GscActReaderTest, ReturnsEveryStarWithinTheRadius)
{
    const std::vector<GscStar> stars = fixtures::RandomGscStars(7, 6000);
    Write(stars);
    Load();
    struct Field { double ra, dec, radius; };
    const Field fields[] = {
        {0.3, 10.0, 3.0},  {359.8, -20.0, 4.0}, {180.0, 89.5, 3.0}, {10.0, -89.7, 2.5}, {45.0, 70.0, 4.0},
        {120.0, 0.0, 5.0}, {200.0, 7.5, 2.0},   {300.0, -45.0, 1.0}, {90.0, 82.5, 3.0}, {271.0, -60.0, 6.0},
    };
    for (const Field& f : fields) {
        const auto got = Read(f.ra, f.dec, f.radius, 0xFF, 99.0);
        int inside = 0;
        for (const GscStar& s : stars) {
            if (fixtures::Separation(f.ra, f.dec, s.ra, s.dec) <= f.radius) {
                ++inside;
                EXPECT_TRUE(Holds(got, s.ra, s.dec)) << "field " << f.ra << " " << f.dec << " star " << s.ra << " "
                                                     << s.dec;
            }
        }
        EXPECT_GT(inside, 0) << f.ra << " " << f.dec;
        EXPECT_LT(got.size(), stars.size() / 20) << "no region was left out for " << f.ra << " " << f.dec;
    }
}

// Near the poles the regions are widest in right ascension and their
// corners lie at very different distances from their middles.
TEST_F(GscActReaderTest, ReturnsEveryStarWithinTheRadiusAroundThePoles)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<GscStar> stars;
    for (int i = 0; i < 4000; ++i) {
        const double dec = (i % 2 ? 1 : -1) * (78.0 + 11.99 * unit(rng));
        stars.push_back(GscStar{360.0 * unit(rng), dec, 1000, 1});
    }
    Write(stars);
    Load();
    for (int f = 0; f < 60; ++f) {
        const double ra = 360.0 * unit(rng);
        const double dec = (f % 2 ? 1 : -1) * (79.0 + 11.0 * unit(rng));
        const double radius = 0.2 + 1.8 * unit(rng);
        const auto got = Read(ra, dec, radius, 1, 15.0);
        for (const GscStar& s : stars) {
            if (fixtures::Separation(ra, dec, s.ra, s.dec) <= radius) {
                EXPECT_TRUE(Holds(got, s.ra, s.dec)) << "field " << ra << " " << dec << " r " << radius << " star "
                                                     << s.ra << " " << s.dec;
            }
        }
    }
}

TEST_F(GscActReaderTest, SameFieldReusesTheRegionSelectionUntilTheRadiusGrows)
{
    const double ra = 100.0, dec = 20.0;
    const GscStar nearStar{100.2, 20.1, 900, 1};
    const GscStar farStar{100.0, 26.0, 900, 1};    // 6° north
    const GscStar fartherStar{100.0, 31.0, 900, 1};  // 11° north
    Write({nearStar, farStar, fartherStar});
    Load();

    auto wide = Read(ra, dec, 7.0, 1, 15.0);
    EXPECT_TRUE(Holds(wide, farStar.ra, farStar.dec));
    EXPECT_FALSE(Holds(wide, fartherStar.ra, fartherStar.dec));

    // A smaller radius at the same centre keeps the wider selection; the list
    // holds this call's stars only.
    auto again = Read(ra, dec, 1.0, 1, 15.0);
    EXPECT_EQ(again.size(), wide.size());
    EXPECT_TRUE(Holds(again, farStar.ra, farStar.dec));

    // Another centre selects again.
    auto moved = Read(ra + 0.5, dec, 1.0, 1, 15.0);
    EXPECT_TRUE(Holds(moved, nearStar.ra, nearStar.dec));
    EXPECT_FALSE(Holds(moved, farStar.ra, farStar.dec));

    // A larger radius selects again.
    auto larger = Read(ra + 0.5, dec, 12.0, 1, 15.0);
    EXPECT_TRUE(Holds(larger, fartherStar.ra, fartherStar.dec));

    // Clear forgets the field.
    reader.Clear();
    auto cleared = Read(ra + 0.5, dec, 1.0, 1, 15.0);
    EXPECT_FALSE(Holds(cleared, farStar.ra, farStar.dec));
}

TEST_F(GscActReaderTest, MalformedOrMissingSliceFiles)
{
    const std::vector<GscStar> stars = {{150.0, 40.0, 750, 1}, {150.1, 40.0, 850, 1}};
    const int region = BuiltInRegions().Find(150.1, 40.0);
    ASSERT_GE(region, 0);

    auto idxPath = [&] { return dir.file("OMBGSC2.IDX"); };
    auto datPath = [&] { return dir.file("OMBGSC2.DAT"); };
    auto setOffset = [&](int i, std::uint32_t v) {
        std::string idx = TempDir::ReadBytes(idxPath());
        for (int b = 0; b < 4; ++b) {
            idx[static_cast<size_t>(i) * 4 + static_cast<size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
        }
        TempDir::WriteBytes(idxPath(), idx);
    };

    struct Case {
        const char* what;
        std::function<void()> damage;
        int result;
        std::multiset<int> mags;
    };
    const Case cases[] = {
        {"intact", [] {}, 1, {750, 850}},
        {"index cut short is skipped",
         [&] { TempDir::WriteBytes(idxPath(), TempDir::ReadBytes(idxPath()).substr(0, 9000 * 4)); }, 1, {750}},
        {"missing index is skipped", [&] { std::filesystem::remove(idxPath()); }, 1, {750}},
        {"missing data file is skipped", [&] { std::filesystem::remove(datPath()); }, 1, {750}},
        {"offset beyond the data file", [&] { setOffset(kGscSmallRegionCount, 1000000); }, 0, {}},
        {"decreasing offsets", [&] { setOffset(region + 1, 0); setOffset(region, 20); }, 0, {}},
        {"data file cut short",
         [&] {
             const std::string dat = TempDir::ReadBytes(datPath());
             TempDir::WriteBytes(datPath(), dat.substr(0, dat.size() - 10));
         },
         0, {}},
    };
    for (const Case& c : cases) {
        Write(stars);
        c.damage();
        CGscActReader fresh;
        ASSERT_EQ(fresh.LoadIndex(dir.path().c_str(), dir.path().c_str()), 1);
        CatalogStar* list = nullptr;
        int count = -1;
        EXPECT_EQ(fresh.ReadStars(&list, &count, 150.0, 40.0, 1.0, 1, 15.0), c.result) << c.what;
        EXPECT_EQ(Mags(std::vector<CatalogStar>(list, list + std::max(count, 0))), c.mags) << c.what;
    }
}

TEST_F(GscActReaderTest, FileNamesAreMatchedWithoutRegardToCaseAndFoldersGetASeparator)
{
    Write({{10.0, 10.0, 750, 1}});
    for (const char* name : {"OMBGSC1.IDX", "OMBGSC1.DAT"}) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        std::filesystem::rename(dir.file(name), dir.file(lower));
    }
    const std::string folder = dir.path().string();  // no trailing separator
    ASSERT_EQ(reader.LoadIndex(folder.c_str(), folder.c_str()), 1);
    EXPECT_EQ(Mags(Read(10.0, 10.0, 1.0, 1, 15.0)), (std::multiset<int>{750}));
    EXPECT_STREQ(reader.GetCatalogueName(), "GSC-ACT");
}

// The small regions of each large region in reverse order: a valid table
// that numbers the regions differently from the built-in one.
std::vector<unsigned char> ReversedWithinLargeRegions()
{
    std::vector<unsigned char> image = BuiltInImage();
    size_t first = 0;
    for (int n : GscDefaultSubdivisions()) {
        const size_t count = static_cast<size_t>(n * n);
        for (size_t i = 0; i < count / 2; ++i) {
            std::swap_ranges(image.begin() + static_cast<long>((first + i) * kGscRegionRecordSize),
                             image.begin() + static_cast<long>((first + i + 1) * kGscRegionRecordSize),
                             image.begin() + static_cast<long>((first + count - 1 - i) * kGscRegionRecordSize));
        }
        first += count;
    }
    return image;
}

TEST_F(GscActReaderTest, RegionIndexFileInTheIndexFolderReplacesTheBuiltInOne)
{
    const std::vector<unsigned char> alternative = ReversedWithinLargeRegions();
    const fixtures::GscRegions altRegions(alternative);
    const GscStar star{72.3, -30.3, 1000, 1};  // north-west corner of its large region
    ASSERT_NE(altRegions.Find(star.ra, star.dec), BuiltInRegions().Find(star.ra, star.dec));
    fixtures::WriteGscCatalog(dir.path().string(), altRegions, {star});

    // With the built-in index the star's run belongs to another region.
    Load();
    EXPECT_FALSE(Holds(Read(star.ra, star.dec, 0.5, 1, 15.0), star.ra, star.dec));

    TempDir::WriteBytes(dir.file("gscindex.bin"), std::string(alternative.begin(), alternative.end()));
    Load();
    EXPECT_TRUE(Holds(Read(star.ra, star.dec, 0.5, 1, 15.0), star.ra, star.dec));
}

TEST_F(GscActReaderTest, InvalidRegionIndexFileFailsToLoad)
{
    auto swapRecords = [](std::vector<unsigned char> image, size_t a, size_t b) {
        std::swap_ranges(image.begin() + static_cast<long>(a * kGscRegionRecordSize),
                         image.begin() + static_cast<long>((a + 1) * kGscRegionRecordSize),
                         image.begin() + static_cast<long>(b * kGscRegionRecordSize));
        return image;
    };
    std::vector<unsigned char> zeroCorner = BuiltInImage();
    std::fill(zeroCorner.begin() + 56 * 100, zeroCorner.begin() + 56 * 100 + 12, 0);

    struct Case { const char* what; std::vector<unsigned char> bytes; };
    const Case cases[] = {
        {"one byte short", std::vector<unsigned char>(BuiltInImage().begin(), BuiltInImage().end() - 1)},
        {"one byte long", [] { auto v = BuiltInImage(); v.push_back(0); return v; }()},
        {"empty", {}},
        {"regions of two large regions swapped", swapRecords(BuiltInImage(), 3, 5000)},
        {"zero corner vector", zeroCorner},
    };
    for (const Case& c : cases) {
        TempDir::WriteBytes(dir.file("GSCINDEX.BIN"), std::string(c.bytes.begin(), c.bytes.end()));
        CGscActReader fresh;
        EXPECT_EQ(fresh.LoadIndex(dir.path().c_str(), dir.path().c_str()), 0) << c.what;
        CatalogStar* list = nullptr;
        int count = -1;
        EXPECT_EQ(fresh.ReadStars(&list, &count, 0.0, 0.0, 1.0, 1, 15.0), 0) << c.what;
        EXPECT_EQ(count, 0);
    }
}

}  // namespace
