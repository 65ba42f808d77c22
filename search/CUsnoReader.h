// Reader of the USNO-A2.0 catalogue and of its subset USNO-SA2.0 in their
// published layout: 24 zones of 7.5° in south polar distance, each a file
// ZONEnnnn.CAT of 12-byte big-endian star records sorted by right ascension
// and a text index ZONEnnnn.ACC of 96 quarter-hour bins.
#pragma once

#include "CString.h"
#include "CatalogStar.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CUsnoReader {
public:
    CUsnoReader();
    virtual ~CUsnoReader();
    CUsnoReader(const CUsnoReader&) = delete;
    CUsnoReader& operator=(const CUsnoReader&) = delete;

    // Keeps the folders of the .CAT and the .ACC files; always 1.
    int SetPaths(const char* catFolder, const char* accFolder);

    // The stars of the zones and right-ascension range that hold the box of
    // half-size radius / 2 about the centre, fainter magnitudes below the
    // limit only (strictly, to hundredths of a magnitude). The list belongs
    // to the reader and holds only this call's stars. 0 with an empty list
    // when an index cannot be read (disc refused, malformed), a .CAT file
    // cannot be opened or is malformed, or memory runs out.
    int ReadStars(CatalogStar** stars, int* count, double ra, double dec, double radius, int unused,
                  double limitingMag);

    // "USNO-A2.0", "USNO-SA2.0", or empty before a zone has been read.
    CString GetCatalogueName();

    // Frees the list and forgets which catalogue was read.
    void Clear();

    // Asks for the disc that holds a zone; 1 unless the user cancels.
    // Without a user interface the answer is Cancel.
    virtual int PromptForDisk(const char* drive, int disc);

private:
    struct AccRow {
        double ra;           // degrees
        std::int64_t start;  // 1-based number of the bin's first record
        std::int64_t count;
    };

    int ReadAccIndex(const std::string& path, int zone, std::vector<AccRow>* rows);
    bool SeekZoneStart(double raLow, std::FILE* file);
    int ReadZoneRecords(double raHigh, std::FILE* file);
    int ReadRange(std::FILE* file, std::uint64_t size, const std::vector<AccRow>& rows, double raLow, double raHigh);

    std::string catFolder_;
    std::string accFolder_;
    int kind_ = 0;  // 0 unknown, 1 USNO-A2.0, 2 USNO-SA2.0
    int limit_ = 0; // limiting magnitude in hundredths
    std::vector<CatalogStar> stars_;
};
