/*
 * Builds a sky index from a binary table that gives each small region by its four corner vectors.
 * BuiltIn and FromFile only obtain the bytes; both pass through FromImage, which runs Build and
 * hands out the index as const only when the whole table was accepted, null otherwise. Build first
 * derives every small region's extent, then walks the bands and groups consecutive small regions
 * into large ones, so the grouping depends on the middles computed before it.
 */
#include "GscRegionIndex.h"

#include "AngleMath.h"
#include "CatalogFile.h"
#include "FixedPoint.h"
#include "OutsideFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double Distance(const tagAD& a, const tagAD& b)
{
    double d = 0.0;
    Deg2Point(a, b, nullptr, &d);
    return d;
}

bool AtPole(const tagXYZFXP& v)
{
    return v.x == 0 && v.y == 0;
}

// Extent of one small region from its corners. A corner at a pole has no
// right ascension of its own, so the edges are taken from the corner on the
// other parallel.
bool DescribeSmallRegion(GscSmallRegion* r)
{
    tagAD c[4];
    for (int i = 0; i < 4; ++i) {
        // A zero vector has no direction to convert, so it refuses the region and with it the
        // whole table.
        if (r->corners[i].x == 0 && r->corners[i].y == 0 && r->corners[i].z == 0) {
            return false;
        }
        FxToAd(r->corners[i], &c[i]);
    }
    // Corners 0 and 3 share the starting edge, 1 and 2 the other, so 3 or 2 stands in for a polar
    // corner.
    const double a0 = AtPole(r->corners[0]) ? c[3].ra : c[0].ra;
    const double a1 = AtPole(r->corners[1]) ? c[2].ra : c[1].ra;
    r->raStart = a0;
    // An edge pair may straddle right ascension 0: from 359 to 1 the plain difference is -358.
    r->raSpan = degmal(a1 - a0);
    r->decMin = std::min({c[0].dec, c[1].dec, c[2].dec, c[3].dec});
    r->decMax = std::max({c[0].dec, c[1].dec, c[2].dec, c[3].dec});
    // The negated comparisons also refuse a NaN, which a plain <= test would let through.
    if (!(r->raSpan > 0.0) || !(r->decMax > r->decMin)) {
        return false;
    }
    r->mid = tagAD{degmal(a0 + r->raSpan / 2), (r->decMin + r->decMax) / 2};
    r->halfDiag = 0.0;
    for (const tagAD& corner : c) {
        r->halfDiag = std::max(r->halfDiag, Distance(r->mid, corner));
    }
    return true;
}

}  // namespace

std::shared_ptr<const CGscRegionIndex> CGscRegionIndex::BuiltIn()
{
    // Built once, on the first call, and shared by later callers; a null result would be kept as
    // well.
    static const std::shared_ptr<const CGscRegionIndex> index = [] {
        const std::vector<unsigned char> image = BuildGscRegionIndexImage();
        return FromImage(image.data(), image.size());
    }();
    return index;
}

std::shared_ptr<const CGscRegionIndex> CGscRegionIndex::FromImage(const unsigned char* bytes, size_t size)
{
    std::shared_ptr<CGscRegionIndex> index(new CGscRegionIndex);
    if (!index->Build(bytes, size)) {
        return nullptr;
    }
    return index;
}

std::shared_ptr<const CGscRegionIndex> CGscRegionIndex::FromFile(const std::string& path)
{
    std::FILE* f = outside_file::OpenStream(path.c_str());
    if (!f) {
        return nullptr;
    }
    // One byte more than a valid table, so an overlong file reads as the wrong size and Build
    // refuses it.
    std::vector<unsigned char> bytes(kGscRegionIndexSize + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return FromImage(bytes.data(), got);
}

bool CGscRegionIndex::Build(const unsigned char* bytes, size_t size)
{
    if (!bytes || size != static_cast<size_t>(kGscRegionIndexSize)) {
        return false;
    }
    small_.resize(kGscSmallRegionCount);
    for (int i = 0; i < kGscSmallRegionCount; ++i) {
        const unsigned char* p = bytes + static_cast<size_t>(i) * kGscRegionRecordSize;
        GscSmallRegion& r = small_[static_cast<size_t>(i)];
        for (int c = 0; c < 4; ++c) {
            // Corner c starts at byte 12 * c of its record, so the y of corner 2 is at byte 28.
            r.corners[c] = tagXYZFXP{catalog_file::Le32(p + 12 * c), catalog_file::Le32(p + 12 * c + 4),
                                     catalog_file::Le32(p + 12 * c + 8)};
        }
        if (!DescribeSmallRegion(&r)) {
            return false;
        }
    }

    // Each large region owns the run of small regions whose middles lie in it.
    large_.clear();
    large_.reserve(kGscLargeRegionCount);
    // The cursor only moves forward, so the table must list small regions in the order the bands
    // and their large regions are visited.
    int cursor = 0;
    for (const GscBand& band : GscBandTable()) {
        const double low = band.centreDec - kGscBandHeight / 2;
        const double high = band.centreDec + kGscBandHeight / 2;
        const double w = 360.0 / band.largeCount;
        for (int k = 0; k < band.largeCount; ++k) {
            int count = 0;
            while (cursor + count < kGscSmallRegionCount) {
                const tagAD& m = small_[static_cast<size_t>(cursor + count)].mid;
                // With w = 7.5 and k = 2, a middle at 20 gives 5 and stays; one at 22.5 gives 7.5
                // and ends the run.
                if (m.dec < low || m.dec > high || degmal(m.ra - k * w) >= w) {
                    break;
                }
                ++count;
            }
            int n = 0;
            // A run must form an n by n square; any other count, zero included, refuses the table.
            switch (count) {
            case 4: n = 2; break;
            case 9: n = 3; break;
            case 16: n = 4; break;
            default: return false;
            }
            GscLargeRegion lr{};
            lr.firstSmall = cursor;
            lr.n = n;
            lr.centre = tagAD{(k + 0.5) * w, band.centreDec};
            // The corner on the parallel nearer the equator is the farther one.
            lr.halfDiag = std::max(Distance(lr.centre, tagAD{(k + 1) * w, high}),
                                   Distance(lr.centre, tagAD{(k + 1) * w, low}));
            // A supplied table may draw its small regions a little beyond the
            // nominal box; the large region must still cover them.
            for (int i = cursor; i < cursor + count; ++i) {
                const GscSmallRegion& s = small_[static_cast<size_t>(i)];
                // Distance to the middle plus the small region's own radius bounds the distance to
                // its farthest corner.
                lr.halfDiag = std::max(lr.halfDiag, Distance(lr.centre, s.mid) + s.halfDiag);
            }
            large_.push_back(lr);
            cursor += count;
        }
    }
    // Small regions left over after the last band also refuse the table.
    return cursor == kGscSmallRegionCount;
}
