// Reader of the GSC-ACT catalogue as the program installs it: eight
// magnitude slices OMBGSC1 ... OMBGSC8, each a .IDX file of 9538 byte
// offsets (one run per small region of the Guide Star Catalog) and a .DAT
// file of 20-byte star records sorted by brightness within each region.
#pragma once

#include "CString.h"
#include "CatalogStar.h"
#include "GscRegionIndex.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CGscActReader {
public:
    // Name of the region index file that, placed in the index folder,
    // replaces the built-in region index.
    static constexpr const char* kRegionIndexFileName = "GSCINDEX.BIN";

    CGscActReader();
    ~CGscActReader();
    CGscActReader(const CGscActReader&) = delete;
    CGscActReader& operator=(const CGscActReader&) = delete;

    // Takes the region index (the index folder's GSCINDEX.BIN when present,
    // else the built-in one) and keeps both folders. 0 when the index file is
    // present but not valid.
    int LoadIndex(const char* datFolder, const char* idxFolder);

    // The stars of the small regions that may touch the field (centre and
    // radius in degrees) with magnitude × 100 <= floor(limitingMag × 100 +
    // 1e-6) and a class byte that shares a bit with classMask. The list
    // belongs to the reader and holds only this call's stars. 0 when there
    // is no index, memory runs out or a catalogue file is malformed (index
    // offsets decreasing or beyond the end of the data file, data file cut
    // short); missing slice files are skipped.
    int ReadStars(CatalogStar** stars, int* count, double ra, double dec, double radius, int classMask,
                  double limitingMag);

    CString GetCatalogueName();

    // Frees the list and forgets the cached field.
    void Clear();

private:
    int ReadRegionStars(std::FILE* file, std::uint32_t from, std::uint32_t to, int limit, int classMask);
    bool IsRegionInField(const GscSmallRegion& region, double ra, double dec, double radius) const;
    void SelectRegions(double ra, double dec, double radius);
    bool IsSelected(int small) const;
    void ResetCache();

    std::string datFolder_;
    std::string idxFolder_;
    std::shared_ptr<const CGscRegionIndex> index_;
    std::vector<CatalogStar> stars_;
    std::vector<std::uint32_t> masks_;  // per large region, bit i: its small region i is selected
    std::vector<int> largeOfSmall_;
    double cacheRa_;
    double cacheDec_;
    double cacheRadius_;
    int selectedCount_;
};
