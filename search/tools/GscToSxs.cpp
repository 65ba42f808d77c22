#include "GscToSxs.h"

#include "AngleMath.h"
#include "CGscActReader.h"
#include "COmbStarCatalog.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

}  // namespace

bool ConvertGscActToSxs(const std::string& datFolder, const std::string& idxFolder, const std::string& outPath,
                        double limitingMag, GscToSxsResult* result)
{
    GscToSxsResult local;
    GscToSxsResult& r = result ? *result : local;
    r = GscToSxsResult();
    CGscActReader reader;
    if (!reader.LoadIndex(datFolder.c_str(), idxFolder.c_str())) {
        r.error = "the GSC-ACT region index cannot be read";
        return false;
    }
    std::vector<OmbStar> stars;
    const double band = 10.0;
    for (double dec0 = -90.0; dec0 < 90.0 - 1e-9; dec0 += band) {
        const double dec1 = std::min(90.0, dec0 + band);
        const bool lastBand = dec1 >= 90.0;
        const double widest = std::max(std::fabs(dec0), std::fabs(dec1));
        const int boxes = std::max(1, static_cast<int>(std::floor(360.0 / band * std::cos(std::min(widest, 89.0) * kDeg))));
        const double width = 360.0 / boxes;
        for (int b = 0; b < boxes; ++b) {
            const double ra0 = b * width;
            const double ra1 = ra0 + width;
            const tagAD centre{0.5 * (ra0 + ra1), 0.5 * (dec0 + dec1)};
            // A circle around the box: the larger of its corner distances.
            double radius = 0.0;
            for (double ra : {ra0, ra1}) {
                for (double dec : {dec0, dec1}) {
                    double dist = 0.0;
                    AdToPaDist(centre, tagAD{ra, dec}, nullptr, &dist);
                    radius = std::max(radius, dist);
                }
            }
            CatalogStar* list = nullptr;
            int count = 0;
            if (!reader.ReadStars(&list, &count, centre.ra, centre.dec, radius + 0.05, 0xFF, limitingMag)) {
                r.error = "the GSC-ACT catalogue cannot be read";
                return false;
            }
            for (int i = 0; i < count; ++i) {
                const CatalogStar& s = list[i];
                const double ra = degmal(s.ra);
                if (s.dec < dec0 || (s.dec >= dec1 && !lastBand) || ra < ra0 || ra >= ra1) {
                    continue;
                }
                OmbStar star;
                star.ra = ra;
                star.dec = s.dec;
                star.mag = s.mag;
                stars.push_back(star);
            }
        }
    }
    std::string error;
    if (!COmbStarCatalog::Write(outPath, stars, &error)) {
        r.error = error;
        return false;
    }
    r.stars = static_cast<long long>(stars.size());
    return true;
}
