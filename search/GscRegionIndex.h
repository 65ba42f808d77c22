// The region index of the GSC-ACT reader: the corners of the 9537 small
// regions and, derived from them, each small region's extent and each large
// region's share of small regions.
//
// The index comes from a data file in the layout of the built-in index
// (GscRegionScheme.h) when one is supplied, else from the built-in scheme.
#pragma once

#include "AstroTypes.h"
#include "GscRegionScheme.h"

#include <memory>
#include <string>
#include <vector>

struct GscSmallRegion {
    tagXYZFXP corners[4];
    double raStart;   // α0, degrees
    double raSpan;    // α1 - α0 taken eastward, degrees (0, 360)
    double decMin;
    double decMax;
    tagAD mid;        // middle of the region in right ascension and declination
    double halfDiag;  // largest distance from mid to a corner, degrees
};

struct GscLargeRegion {
    int firstSmall;   // 0-based index of its first small region
    int n;            // the region holds n × n small regions
    tagAD centre;
    double halfDiag;  // largest distance from the centre to a corner, degrees
};

class CGscRegionIndex {
public:
    // The index of the built-in scheme (built once, shared).
    static std::shared_ptr<const CGscRegionIndex> BuiltIn();

    // An index from the bytes of an index file; null when they are not 9537
    // records of 56 bytes whose regions tile the large regions of the band
    // scheme (consecutive runs of 4, 9 or 16 small regions per large region).
    static std::shared_ptr<const CGscRegionIndex> FromImage(const unsigned char* bytes, size_t size);

    // Reads an index file; null when it cannot be read or is not valid.
    static std::shared_ptr<const CGscRegionIndex> FromFile(const std::string& path);

    const GscSmallRegion& Small(int i) const { return small_[static_cast<size_t>(i)]; }
    const GscLargeRegion& Large(int i) const { return large_[static_cast<size_t>(i)]; }

private:
    CGscRegionIndex() = default;
    bool Build(const unsigned char* bytes, size_t size);

    std::vector<GscSmallRegion> small_;
    std::vector<GscLargeRegion> large_;
};
