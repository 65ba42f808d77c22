// Writers of small synthetic star catalogues in the real binary layouts, for
// the catalogue reader tests. Everything is deterministic from the inputs.
//
// GSC-ACT: OMBGSC1..8 .IDX (9538 little-endian 32-bit offsets) and .DAT
// (20-byte records: little-endian fixed-point unit vector, magnitude × 100 as
// a 16-bit integer, byte 15 the class mask), each star filed under the small
// region of a given region index image (56-byte records) that holds it.
//
// USNO-A2.0: ZONEnnnn.CAT (12-byte big-endian records: RA and south polar
// distance in 0.01", packed magnitude word) sorted by right ascension, and
// ZONEnnnn.ACC (96 quarter-hour bins: hours, 1-based first record, count).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct GscStar {
    double ra;
    double dec;
    int mag100;          // magnitude × 100; the slice follows from it
    unsigned char cls;   // class bit mask
};

// Small regions of a region index image, decoded on their own (plain double
// arithmetic, independent of the reader).
class GscRegions {
public:
    explicit GscRegions(const std::vector<unsigned char>& image);
    int Count() const { return static_cast<int>(boxes_.size()); }
    // The small region that holds a position, -1 when none does.
    int Find(double ra, double dec) const;
    // How many small regions hold a position.
    int CountHolding(double ra, double dec) const;
    // A position well inside region i.
    void Inside(int i, double u, double v, double* ra, double* dec) const;

private:
    struct Box {
        double ra0;
        double span;
        double dec0;
        double dec1;
    };
    std::vector<Box> boxes_;
};

// The slice (0..7) of a magnitude × 100.
int GscSlice(int mag100);

// Writes the eight .IDX/.DAT pairs into folder. Within a region the stars
// are written in the order given when keepOrder is set, else brightest
// first, as the catalogue has them.
void WriteGscCatalog(const std::string& folder, const GscRegions& regions, const std::vector<GscStar>& stars,
                     bool keepOrder = false);

// n stars spread uniformly over the sphere (seeded), magnitudes from 5.00
// to 16.99 and class 1, 2 or 3.
std::vector<GscStar> RandomGscStars(unsigned seed, int n);

// Angular distance in degrees (haversine).
double Separation(double ra1, double dec1, double ra2, double dec2);

struct UsnoStar {
    double ra;
    double dec;
    std::int32_t magWord;
};

// The packed magnitude word of blue and red magnitudes in tenths.
std::int32_t UsnoMagWord(int blueTenths, int redTenths);

// Zone (0..23) of a declination.
int UsnoZone(double dec);

// Writes ZONEnnnn.CAT and ZONEnnnn.ACC of one zone; stars are sorted by
// right ascension first. padRecords adds that many records at RA 359.999°
// without a magnitude (to make a zone file large).
void WriteUsnoZone(const std::string& folder, int zone, std::vector<UsnoStar> stars, std::uint64_t padRecords = 0);

}  // namespace fixtures
