#include "CUsnoReader.h"

#include "AngleMath.h"
#include "CLocale.h"
#include "CatalogFile.h"
#include "MessageBox.h"
#include "OutsideFile.h"
#include "SearchResource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr int kZoneCount = 24;
constexpr int kBinCount = 96;
constexpr int kMaxAccLines = 97;
constexpr size_t kMaxAccBytes = 64 * 1024;
// The most records a zone file can hold: far above any real zone (a few
// million), far below where record offsets overflow 64 bits.
constexpr long long kMaxZoneRecords = 1LL << 40;
constexpr std::uint64_t kRecordSize = 12;
constexpr double kUnitsPerDegree = 360000.0;  // 0.01 arcsecond
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// The disc that holds each zone of USNO-A2.0.
constexpr int kZoneDisc[kZoneCount] = {1, 1, 9, 7, 5, 4, 3, 2, 1, 6, 7, 10, 9, 8, 8, 11, 10, 11, 6, 4, 2, 3, 3, 2};

// A zone file of at most twice this size is taken to be USNO-SA2.0.
constexpr std::uint64_t kZoneSizeTest[kZoneCount] = {
    3052152,  9083196,  14968068, 20472024, 25635408, 30337008, 34453488, 37932072,
    40948416, 41942196, 40867848, 41095488, 40869072, 40153776, 39405480, 37838388,
    35579316, 32420964, 28552992, 24210864, 19156344, 13976316, 8609532,  2858460,
};

// The drive a disc goes into: "D:" of a Windows-style path, else the folder.
std::string DriveOf(const std::string& folder)
{
    if (folder.size() >= 2 && folder[1] == ':' &&
        ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'))) {
        return folder.substr(0, 2);
    }
    if (folder.empty()) {
        return ".";
    }
    if (folder == "/") {
        return folder;
    }
    return folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

bool IsBlank(const std::string& line)
{
    return line.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

}  // namespace

CUsnoReader::CUsnoReader() = default;

CUsnoReader::~CUsnoReader() = default;

int CUsnoReader::SetPaths(const char* catFolder, const char* accFolder)
{
    catFolder_ = catalog_file::Folder(catFolder);
    accFolder_ = catalog_file::Folder(accFolder);
    return 1;
}

CString CUsnoReader::GetCatalogueName()
{
    switch (kind_) {
    case 1: return CString("USNO-A2.0");
    case 2: return CString("USNO-SA2.0");
    default: return CString();
    }
}

void CUsnoReader::Clear()
{
    std::vector<CatalogStar>().swap(stars_);
    kind_ = 0;
}

int CUsnoReader::PromptForDisk(const char* drive, int disc)
{
    CString text;
    text.Format(IDS_USNO_INSERT_DISC, disc, drive ? drive : "");
    // Cancel is the default button, so a prompt that nobody answers ends the
    // read instead of asking again and again.
    const int answer = AfxMessageBox(text.GetString(), MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
    return answer == IDCANCEL ? 0 : 1;
}

int CUsnoReader::ReadStars(CatalogStar** stars, int* count, double ra, double dec, double radius, int /*unused*/,
                           double limitingMag)
{
    stars_.clear();
    kind_ = 0;
    if (stars) *stars = nullptr;
    if (count) *count = 0;

    const double h = radius / 2;
    limit_ = catalog_file::LimitInHundredths(limitingMag);

    const int z0 = static_cast<int>(std::min(23.0, std::floor(std::max(0.0, dec - h + 90.0) / 7.5)));
    const int z1 = static_cast<int>(std::min(23.0, std::floor(std::min(180.0, dec + h + 90.0) / 7.5)));

    // Right-ascension range of the box: its half-width grows as 1 / cos δ, a
    // box that reaches a pole takes every right ascension, and a range that
    // crosses 0h is read as two.
    std::vector<std::pair<double, double>> ranges;
    bool full = dec + h >= 90.0 || dec - h <= -90.0;
    double halfWidth = h;
    if (!full) {
        const double s = std::sin(h * kDegToRad) / std::cos(dec * kDegToRad);
        full = s >= 1.0;
        if (!full) {
            halfWidth = std::asin(s) * kRadToDeg;
        }
    }
    if (full) {
        ranges.emplace_back(0.0, 360.0);
    } else {
        const double raLow = degmal(ra - halfWidth);
        const double raHigh = degmal(ra + halfWidth);
        if (raLow <= raHigh) {
            ranges.emplace_back(raLow, raHigh);
        } else {
            ranges.emplace_back(raLow, 360.0);
            ranges.emplace_back(0.0, raHigh);
        }
    }

    std::vector<AccRow> rows;
    for (int z = z0; z <= z1; ++z) {
        const std::string accName = clocale_io::Format("ZONE%04d.ACC", z * 75);
        const std::string catName = clocale_io::Format("ZONE%04d.CAT", z * 75);
        if (!ReadAccIndex(accName, z, &rows)) {
            Clear();
            return 0;
        }
        std::FILE* cat = outside_file::OpenStream(catalog_file::Resolve(catFolder_, catName).c_str());
        if (!cat) {
            std::vector<CatalogStar>().swap(stars_);
            return 0;
        }
        std::uint64_t size = 0;
        bool ok = catalog_file::Size(cat, &size) && size % kRecordSize == 0;
        if (ok && kind_ == 0) {
            kind_ = (size < (std::uint64_t{1} << 32) && size <= 2 * kZoneSizeTest[z]) ? 2 : 1;
        }
        for (const auto& range : ranges) {
            if (ok && !ReadRange(cat, size, rows, range.first, range.second)) {
                ok = false;
            }
        }
        std::fclose(cat);
        if (!ok) {
            std::vector<CatalogStar>().swap(stars_);
            return 0;
        }
    }

    if (stars) *stars = stars_.empty() ? nullptr : stars_.data();
    if (count) *count = static_cast<int>(stars_.size());
    return 1;
}

int CUsnoReader::ReadAccIndex(const std::string& name, int zone, std::vector<AccRow>* rows)
{
    std::FILE* f = nullptr;
    while (!(f = outside_file::OpenStream(catalog_file::Resolve(accFolder_, name).c_str()))) {
        if (!PromptForDisk(DriveOf(accFolder_).c_str(), kZoneDisc[zone])) {
            return 0;
        }
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= kMaxAccBytes) {
        text.append(buffer, got);
    }
    std::fclose(f);
    if (text.size() > kMaxAccBytes) {
        return 0;
    }

    rows->clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (IsBlank(line)) {
            continue;
        }
        if (static_cast<int>(rows->size()) >= kMaxAccLines) {
            return 0;
        }
        double hours = 0.0;
        long long start = 0;
        long long n = 0;
        if (clocale_io::Scan(line.c_str(), "%lf %lld %lld", &hours, &start, &n) != 3 || !std::isfinite(hours) ||
            start < 1 || n < 0 || start > kMaxZoneRecords || n > kMaxZoneRecords) {
            return 0;
        }
        rows->push_back(AccRow{hours * 15.0, start, n});
    }
    if (static_cast<int>(rows->size()) < kBinCount) {
        return 0;
    }
    rows->resize(kBinCount);
    const AccRow& last = (*rows)[kBinCount - 1];
    rows->push_back(AccRow{360.0, last.start + last.count, 0});
    return 1;
}

int CUsnoReader::ReadRange(std::FILE* file, std::uint64_t size, const std::vector<AccRow>& rows, double raLow,
                           double raHigh)
{
    for (int j = 0; j < kBinCount; ++j) {
        if (rows[static_cast<size_t>(j) + 1].ra > raLow) {
            const auto first = static_cast<std::uint64_t>(rows[static_cast<size_t>(j)].start - 1);
            if (first > size / kRecordSize || !catalog_file::SeekTo(file, first * kRecordSize)) {
                return 0;
            }
            if (!SeekZoneStart(raLow, file)) {
                return 0;
            }
            return ReadZoneRecords(raHigh, file);
        }
    }
    return 1;
}

bool CUsnoReader::SeekZoneStart(double raLow, std::FILE* file)
{
    unsigned char rec[kRecordSize];
    while (std::fread(rec, kRecordSize, 1, file) == 1) {
        if (catalog_file::Be32(rec) / kUnitsPerDegree >= raLow) {
            return ::fseeko(file, -static_cast<off_t>(kRecordSize), SEEK_CUR) == 0;
        }
    }
    return !std::ferror(file);
}

int CUsnoReader::ReadZoneRecords(double raHigh, std::FILE* file)
{
    unsigned char rec[kRecordSize];
    while (std::fread(rec, kRecordSize, 1, file) == 1) {
        const double ra = catalog_file::Be32(rec) / kUnitsPerDegree;
        if (ra > raHigh) {
            return 1;
        }
        const std::int64_t word = catalog_file::Be32(rec + 8);
        const std::int64_t b = (std::llabs(word) % 1000000) / 1000;  // blue magnitude × 10
        if (b <= 250 && b * 10 < limit_) {
            const double dec = catalog_file::Be32(rec + 4) / kUnitsPerDegree - 90.0;
            try {
                stars_.push_back(CatalogStar{ra, dec, static_cast<float>(b * 0.1)});
            } catch (const std::bad_alloc&) {
                std::vector<CatalogStar>().swap(stars_);
                return 0;
            }
        }
    }
    return !std::ferror(file);
}
