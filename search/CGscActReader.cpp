#include "CGscActReader.h"

#include "AngleMath.h"
#include "CatalogFile.h"
#include "FixedPoint.h"
#include "OutsideFile.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <new>

namespace {

struct Slice {
    const char* dat;
    const char* idx;
    int lower;  // magnitude × 100
    int upper;
};

constexpr Slice kSlices[8] = {
    {"OMBGSC1.DAT", "OMBGSC1.IDX", -9900, 800},  {"OMBGSC2.DAT", "OMBGSC2.IDX", 800, 900},
    {"OMBGSC3.DAT", "OMBGSC3.IDX", 900, 1000},   {"OMBGSC4.DAT", "OMBGSC4.IDX", 1000, 1100},
    {"OMBGSC5.DAT", "OMBGSC5.IDX", 1100, 1200},  {"OMBGSC6.DAT", "OMBGSC6.IDX", 1200, 1300},
    {"OMBGSC7.DAT", "OMBGSC7.IDX", 1300, 1400},  {"OMBGSC8.DAT", "OMBGSC8.IDX", 1400, 9900},
};

constexpr int kOffsetCount = kGscSmallRegionCount + 1;
constexpr std::uint32_t kRecordSize = 20;
constexpr std::uint32_t kBlockRecords = 100;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

constexpr double kNoField = 99999.0;

double Distance(const tagAD& a, const tagAD& b)
{
    double d = 0.0;
    Deg2Point(a, b, nullptr, &d);
    return d;
}

// Reads a slice's offset table; false when it cannot be read.
bool ReadOffsets(const std::string& path, std::vector<std::uint32_t>* offsets)
{
    std::FILE* f = outside_file::OpenStream(path.c_str());
    if (!f) {
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(kOffsetCount) * 4);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got != bytes.size()) {
        return false;
    }
    offsets->resize(kOffsetCount);
    for (int i = 0; i < kOffsetCount; ++i) {
        (*offsets)[static_cast<size_t>(i)] = static_cast<std::uint32_t>(catalog_file::Le32(&bytes[static_cast<size_t>(i) * 4]));
    }
    return true;
}

}  // namespace

CGscActReader::CGscActReader()
{
    ResetCache();
}

CGscActReader::~CGscActReader() = default;

void CGscActReader::ResetCache()
{
    cacheRa_ = kNoField;
    cacheDec_ = kNoField;
    cacheRadius_ = 0.0;
    selectedCount_ = kGscSmallRegionCount;
}

int CGscActReader::LoadIndex(const char* datFolder, const char* idxFolder)
{
    datFolder_ = catalog_file::Folder(datFolder);
    idxFolder_ = catalog_file::Folder(idxFolder);

    const std::string replacement = catalog_file::Resolve(idxFolder_, kRegionIndexFileName);
    std::error_code ec;
    std::shared_ptr<const CGscRegionIndex> index;
    if (std::filesystem::exists(replacement, ec)) {
        index = CGscRegionIndex::FromFile(replacement);
    } else {
        index = CGscRegionIndex::BuiltIn();
    }
    index_ = index;
    ResetCache();
    masks_.assign(kGscLargeRegionCount, 0);
    largeOfSmall_.assign(kGscSmallRegionCount, 0);
    if (!index_) {
        return 0;
    }
    for (int l = 0; l < kGscLargeRegionCount; ++l) {
        const GscLargeRegion& lr = index_->Large(l);
        for (int i = 0; i < lr.n * lr.n; ++i) {
            largeOfSmall_[static_cast<size_t>(lr.firstSmall + i)] = l;
        }
    }
    return 1;
}

CString CGscActReader::GetCatalogueName()
{
    return CString("GSC-ACT");
}

void CGscActReader::Clear()
{
    std::vector<CatalogStar>().swap(stars_);
    ResetCache();
}

bool CGscActReader::IsSelected(int small) const
{
    const int l = largeOfSmall_[static_cast<size_t>(small)];
    const int bit = small - index_->Large(l).firstSmall;
    return (masks_[static_cast<size_t>(l)] >> bit) & 1u;
}

// True when the region's box of right ascension and declination meets the
// box that holds the field's circle. The right-ascension half-width of the
// circle grows as 1 / cos δ and covers every right ascension once the circle
// holds a pole; ranges are compared around the circle, across 0h.
bool CGscActReader::IsRegionInField(const GscSmallRegion& region, double ra, double dec, double radius) const
{
    if (dec + radius < region.decMin || dec - radius > region.decMax) {
        return false;
    }
    if (dec + radius >= 90.0 || dec - radius <= -90.0) {
        return true;
    }
    const double s = std::sin(radius * kDegToRad) / std::cos(dec * kDegToRad);
    if (s >= 1.0) {
        return true;
    }
    const double halfWidth = std::asin(s) * kRadToDeg;
    // Start of the field's range measured eastward from the region's start.
    const double t = degmal(ra - halfWidth - region.raStart);
    return t <= region.raSpan || t + 2.0 * halfWidth >= 360.0;
}

void CGscActReader::SelectRegions(double ra, double dec, double radius)
{
    const tagAD field{ra, dec};
    selectedCount_ = kGscSmallRegionCount;
    for (int l = 0; l < kGscLargeRegionCount; ++l) {
        const GscLargeRegion& lr = index_->Large(l);
        const int smallCount = lr.n * lr.n;
        std::uint32_t mask = (smallCount >= 32) ? ~0u : ((1u << smallCount) - 1u);
        const double d = Distance(field, lr.centre);
        if (lr.halfDiag + radius < d) {
            mask = 0;
            selectedCount_ -= smallCount;
        } else {
            for (int i = 0; i < smallCount; ++i) {
                const GscSmallRegion& sr = index_->Small(lr.firstSmall + i);
                const double ds = Distance(field, sr.mid);
                if (sr.halfDiag + radius < ds || !IsRegionInField(sr, ra, dec, radius)) {
                    mask &= ~(1u << i);
                    --selectedCount_;
                }
            }
        }
        masks_[static_cast<size_t>(l)] = mask;
    }
    cacheRa_ = ra;
    cacheDec_ = dec;
    cacheRadius_ = radius;
}

int CGscActReader::ReadStars(CatalogStar** stars, int* count, double ra, double dec, double radius, int classMask,
                             double limitingMag)
{
    stars_.clear();
    if (stars) *stars = nullptr;
    if (count) *count = 0;
    if (!index_) {
        return 0;
    }

    const bool sameField = std::fabs(ra - cacheRa_) < radius * 1e-6 && std::fabs(dec - cacheDec_) < radius * 1e-6 &&
                           !(cacheRadius_ < radius);
    if (!sameField) {
        SelectRegions(ra, dec, radius);
    }

    const int limit = catalog_file::LimitInHundredths(limitingMag);
    std::vector<std::uint32_t> offsets;
    for (const Slice& slice : kSlices) {
        if (slice.lower > limit) {
            break;
        }
        if (!ReadOffsets(catalog_file::Resolve(idxFolder_, slice.idx), &offsets)) {
            continue;
        }
        std::FILE* dat = outside_file::OpenStream(catalog_file::Resolve(datFolder_, slice.dat).c_str());
        if (!dat) {
            continue;
        }
        std::uint64_t size = 0;
        bool ok = catalog_file::Size(dat, &size);
        for (int i = 0; ok && i < kGscSmallRegionCount; ++i) {
            const std::uint32_t from = offsets[static_cast<size_t>(i)];
            const std::uint32_t to = offsets[static_cast<size_t>(i) + 1];
            if (from > to || to > size) {
                ok = false;
                break;
            }
            if (IsSelected(i) && !ReadRegionStars(dat, from, to, limit, classMask)) {
                ok = false;
            }
        }
        std::fclose(dat);
        if (!ok) {
            std::vector<CatalogStar>().swap(stars_);
            return 0;
        }
    }

    if (stars) *stars = stars_.empty() ? nullptr : stars_.data();
    if (count) *count = static_cast<int>(stars_.size());
    return 1;
}

int CGscActReader::ReadRegionStars(std::FILE* file, std::uint32_t from, std::uint32_t to, int limit, int classMask)
{
    std::uint32_t remaining = (to - from) / kRecordSize;
    if (remaining == 0) {
        return 1;
    }
    if (!catalog_file::SeekTo(file, from)) {
        return 0;
    }
    unsigned char block[kBlockRecords * kRecordSize];
    while (remaining > 0) {
        const std::uint32_t n = std::min(remaining, kBlockRecords);
        if (std::fread(block, kRecordSize, n, file) != n) {
            return 0;
        }
        remaining -= n;
        for (std::uint32_t r = 0; r < n; ++r) {
            const unsigned char* p = block + r * kRecordSize;
            const int mag = catalog_file::Le16(p + 12);
            if (mag > limit) {
                return 1;  // the rest of the region is fainter still
            }
            if ((p[15] & classMask) == 0) {
                continue;
            }
            tagAD ad{};
            FxToAd(tagXYZFXP{catalog_file::Le32(p), catalog_file::Le32(p + 4), catalog_file::Le32(p + 8)}, &ad);
            try {
                stars_.push_back(CatalogStar{ad.ra, ad.dec, static_cast<float>(mag * 0.01)});
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
    }
    return 1;
}
