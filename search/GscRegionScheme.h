// The division of the sky into the regions of the Guide Star Catalog: 24
// declination bands of 7.5°, 732 large regions of equal width within each
// band, each large region split into n × n small regions (n = 2, 3 or 4),
// 9537 small regions in all.
//
// BuildGscRegionIndexImage writes the built-in region index from this
// scheme. The catalogue's own table places the small-region boundaries and
// chooses n per large region from its star density; that table is not part
// of this program, so the built-in index splits every large region evenly
// and chooses n by galactic latitude (the 422 large regions nearest the
// galactic plane get 4 × 4, the one farthest from it 2 × 2, the rest
// 3 × 3, which adds up to the catalogue's 9537). docs/catalogues.md tells
// how to supply the catalogue's own table instead.
#pragma once

#include <array>
#include <vector>

constexpr int kGscBandCount = 24;
constexpr int kGscLargeRegionCount = 732;
constexpr int kGscSmallRegionCount = 9537;
constexpr int kGscRegionRecordSize = 56;
constexpr int kGscRegionIndexSize = kGscSmallRegionCount * kGscRegionRecordSize;  // 534,072
constexpr double kGscBandHeight = 7.5;

struct GscBand {
    double centreDec;  // 3.75 ... 86.25, then -3.75 ... -86.25
    int largeCount;    // large regions in the band
    int firstLarge;    // 1-based row of its first large region
};

// North then south.
const std::array<GscBand, kGscBandCount>& GscBandTable();

// n of every large region of the built-in index, in large-region order.
std::vector<int> GscDefaultSubdivisions();

// The built-in region index: 9537 records of 56 bytes in region order, each
// four corners (α0, δ0), (α1, δ0), (α1, δ1), (α0, δ1) as little-endian
// fixed-point unit vectors, then the region's width in right ascension in
// degrees as a little-endian double. Within a large region the small regions
// run by declination rows from south to north, each row by increasing right
// ascension.
std::vector<unsigned char> BuildGscRegionIndexImage();
