#include "GscRegionScheme.h"

#include "CatalogFile.h"
#include "FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace {

constexpr int kLargePerBand[12] = {48, 47, 45, 43, 40, 36, 32, 27, 21, 15, 9, 3};

// North galactic pole, J2000.
constexpr double kGalacticPoleRa = 192.85948;
constexpr double kGalacticPoleDec = 27.12825;
constexpr double kDegToRad = 0.017453292519943295;

double AbsGalacticLatitude(double ra, double dec)
{
    const double d = dec * kDegToRad;
    const double dp = kGalacticPoleDec * kDegToRad;
    const double s = std::sin(d) * std::sin(dp) + std::cos(d) * std::cos(dp) * std::cos((ra - kGalacticPoleRa) * kDegToRad);
    return std::fabs(std::asin(std::clamp(s, -1.0, 1.0)));
}

void PutCorner(unsigned char* p, double ra, double dec)
{
    tagXYZFXP v{};
    AdToFx(tagAD{ra, dec}, &v);
    catalog_file::PutLe32(p, v.x);
    catalog_file::PutLe32(p + 4, v.y);
    catalog_file::PutLe32(p + 8, v.z);
}

}  // namespace

const std::array<GscBand, kGscBandCount>& GscBandTable()
{
    static const std::array<GscBand, kGscBandCount> table = [] {
        std::array<GscBand, kGscBandCount> t{};
        int first = 1;
        for (int i = 0; i < kGscBandCount; ++i) {
            const int k = i % 12;
            const double c = 3.75 + kGscBandHeight * k;
            t[static_cast<size_t>(i)] = GscBand{i < 12 ? c : -c, kLargePerBand[k], first};
            first += kLargePerBand[k];
        }
        return t;
    }();
    return table;
}

std::vector<int> GscDefaultSubdivisions()
{
    // Latitude of every large region's centre.
    std::vector<double> absB;
    absB.reserve(kGscLargeRegionCount);
    for (const GscBand& band : GscBandTable()) {
        const double w = 360.0 / band.largeCount;
        for (int k = 0; k < band.largeCount; ++k) {
            absB.push_back(AbsGalacticLatitude((k + 0.5) * w, band.centreDec));
        }
    }
    std::vector<int> order(absB.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (absB[static_cast<size_t>(a)] != absB[static_cast<size_t>(b)]) {
            return absB[static_cast<size_t>(a)] < absB[static_cast<size_t>(b)];
        }
        return a < b;
    });
    // 422 × 16 + 309 × 9 + 1 × 4 = 9537.
    constexpr int kFourByFour = 422;
    std::vector<int> n(absB.size(), 3);
    for (int i = 0; i < kFourByFour; ++i) {
        n[static_cast<size_t>(order[static_cast<size_t>(i)])] = 4;
    }
    n[static_cast<size_t>(order.back())] = 2;
    return n;
}

std::vector<unsigned char> BuildGscRegionIndexImage()
{
    std::vector<unsigned char> image(kGscRegionIndexSize, 0);
    const std::vector<int> subdivisions = GscDefaultSubdivisions();
    size_t large = 0;
    size_t record = 0;
    for (const GscBand& band : GscBandTable()) {
        const double low = band.centreDec - kGscBandHeight / 2;
        for (int k = 0; k < band.largeCount; ++k, ++large) {
            const int n = subdivisions[large];
            const int columns = band.largeCount * n;
            for (int j = 0; j < n; ++j) {
                const double d0 = low + kGscBandHeight * j / n;
                const double d1 = low + kGscBandHeight * (j + 1) / n;
                for (int i = 0; i < n; ++i) {
                    // Whole-turn fractions keep the last edge at exactly 360°.
                    const double a0 = 360.0 * (k * n + i) / columns;
                    const double a1 = 360.0 * (k * n + i + 1) / columns;
                    unsigned char* p = image.data() + record * kGscRegionRecordSize;
                    PutCorner(p, a0, d0);
                    PutCorner(p + 12, a1, d0);
                    PutCorner(p + 24, a1, d1);
                    PutCorner(p + 36, a0, d1);
                    const double width = a1 - a0;
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &width, sizeof bits);
                    for (int b = 0; b < 8; ++b) {
                        p[48 + b] = static_cast<unsigned char>(bits >> (8 * b));
                    }
                    ++record;
                }
            }
        }
    }
    return image;
}
