#include "PatternMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

namespace vandor2 {

namespace {

constexpr int kNeighbours = 7;
constexpr double kRatioTolerance = 0.02;
constexpr double kRotationBin = 2.0;   // degrees
constexpr double kLogScaleBin = 0.02;  // natural logarithm of the scale
constexpr int kMinInliers = 6;
constexpr int kBinsToCheck = 40;
constexpr int kHypothesesPerBin = 12;

struct Triangle {
    int v[3];        // vertex opposite the longest, middle and shortest side
    double r1;       // middle / longest side
    double r2;       // shortest / longest side
    double longest;
    int orientation; // sign of the turn v0 -> v1 -> v2
};

double Dist(const PlanePoint& p, const PlanePoint& q)
{
    return std::hypot(p.x - q.x, p.y - q.y);
}

std::vector<Triangle> MakeTriangles(const std::vector<PlanePoint>& pts, double minSide)
{
    std::vector<Triangle> out;
    const int n = static_cast<int>(pts.size());
    std::set<std::uint64_t> done;
    std::vector<std::pair<double, int>> near;
    for (int i = 0; i < n; ++i) {
        near.clear();
        for (int j = 0; j < n; ++j) {
            if (j != i) {
                near.emplace_back(Dist(pts[i], pts[j]), j);
            }
        }
        const int k = std::min<int>(kNeighbours, static_cast<int>(near.size()));
        std::partial_sort(near.begin(), near.begin() + k, near.end());
        for (int p = 0; p < k; ++p) {
            for (int q = p + 1; q < k; ++q) {
                int idx[3] = {i, near[p].second, near[q].second};
                std::sort(idx, idx + 3);
                const std::uint64_t key = (static_cast<std::uint64_t>(idx[0]) << 40) |
                                          (static_cast<std::uint64_t>(idx[1]) << 20) |
                                          static_cast<std::uint64_t>(idx[2]);
                if (!done.insert(key).second) {
                    continue;
                }
                // Side s[k] is opposite vertex idx[k].
                std::pair<double, int> s[3] = {{Dist(pts[idx[1]], pts[idx[2]]), idx[0]},
                                               {Dist(pts[idx[0]], pts[idx[2]]), idx[1]},
                                               {Dist(pts[idx[0]], pts[idx[1]]), idx[2]}};
                std::sort(s, s + 3, [](const auto& a, const auto& b) {
                    return a.first > b.first || (a.first == b.first && a.second < b.second);
                });
                if (s[2].first < minSide) {
                    continue;
                }
                Triangle t;
                t.v[0] = s[0].second;
                t.v[1] = s[1].second;
                t.v[2] = s[2].second;
                t.longest = s[0].first;
                t.r1 = s[1].first / s[0].first;
                t.r2 = s[2].first / s[0].first;
                const PlanePoint& a = pts[t.v[0]];
                const PlanePoint& b = pts[t.v[1]];
                const PlanePoint& c = pts[t.v[2]];
                const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                t.orientation = cross > 0 ? 1 : -1;
                out.push_back(t);
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const Triangle& a, const Triangle& b) {
        if (a.r1 != b.r1) {
            return a.r1 < b.r1;
        }
        if (a.r2 != b.r2) {
            return a.r2 < b.r2;
        }
        return std::lexicographical_compare(a.v, a.v + 3, b.v, b.v + 3);
    });
    return out;
}

// Least-squares similarity from three point pairs.
Similarity FromTriangle(const std::vector<PlanePoint>& img, const std::vector<PlanePoint>& cat, const Triangle& ti,
                        const Triangle& tc, bool mirrored)
{
    std::complex<double> z[3];
    std::complex<double> w[3];
    std::complex<double> zm;
    std::complex<double> wm;
    for (int k = 0; k < 3; ++k) {
        z[k] = {img[ti.v[k]].x, img[ti.v[k]].y};
        w[k] = {cat[tc.v[k]].x, mirrored ? -cat[tc.v[k]].y : cat[tc.v[k]].y};
        zm += z[k] / 3.0;
        wm += w[k] / 3.0;
    }
    std::complex<double> num;
    double den = 0.0;
    for (int k = 0; k < 3; ++k) {
        num += (z[k] - zm) * std::conj(w[k] - wm);
        den += std::norm(w[k] - wm);
    }
    Similarity s;
    s.mirrored = mirrored;
    s.a = den > 0.0 ? num / den : std::complex<double>();
    s.b = zm - s.a * wm;
    return s;
}

// Image stars with a projected catalogue star within the tolerance.
class Checker {
public:
    Checker(const MatchInput& in, const std::vector<PlanePoint>& catalog, const std::vector<PlanePoint>& image)
        : in_(in), catalog_(catalog), image_(image), cell_(std::max(in.tolerance, 1.0))
    {
    }

    int Count(const Similarity& s)
    {
        grid_.clear();
        const double margin = in_.tolerance;
        for (const PlanePoint& c : catalog_) {
            const std::complex<double> z = s.Apply(c.x, c.y);
            if (z.real() < -margin || z.imag() < -margin || z.real() > in_.width + margin ||
                z.imag() > in_.height + margin) {
                continue;
            }
            grid_[Key(z.real(), z.imag())].push_back(z);
        }
        int count = 0;
        const double tol2 = in_.tolerance * in_.tolerance;
        for (const PlanePoint& p : image_) {
            const long gx = static_cast<long>(std::floor(p.x / cell_));
            const long gy = static_cast<long>(std::floor(p.y / cell_));
            bool found = false;
            for (long dy = -1; dy <= 1 && !found; ++dy) {
                for (long dx = -1; dx <= 1 && !found; ++dx) {
                    const auto it = grid_.find(KeyOf(gx + dx, gy + dy));
                    if (it == grid_.end()) {
                        continue;
                    }
                    for (const auto& z : it->second) {
                        const double ddx = z.real() - p.x;
                        const double ddy = z.imag() - p.y;
                        if (ddx * ddx + ddy * ddy <= tol2) {
                            found = true;
                            break;
                        }
                    }
                }
            }
            count += found ? 1 : 0;
        }
        return count;
    }

private:
    static std::int64_t KeyOf(long gx, long gy) { return (static_cast<std::int64_t>(gx) << 32) ^ (gy & 0xffffffffL); }
    std::int64_t Key(double x, double y) const
    {
        return KeyOf(static_cast<long>(std::floor(x / cell_)), static_cast<long>(std::floor(y / cell_)));
    }

    const MatchInput& in_;
    const std::vector<PlanePoint>& catalog_;
    const std::vector<PlanePoint>& image_;
    double cell_;
    std::unordered_map<std::int64_t, std::vector<std::complex<double>>> grid_;
};

}  // namespace

namespace {

// One attempt with the nImage brightest image stars and catalogue stars of
// density times the image's star density.
bool MatchOnce(const MatchInput& in, std::size_t nImage, double density, Similarity* best,
               const std::function<void(int)>& progress)
{
    nImage = std::min(nImage, in.image.size());
    const std::vector<PlanePoint> img(in.image.begin(), in.image.begin() + static_cast<std::ptrdiff_t>(nImage));
    // As many catalogue stars as fall, by area, on the image for every
    // image star, with some to spare.
    std::vector<PlanePoint> cat;
    double onImage = 0.0;  // catalogue stars expected on the image
    {
        double rmax = 0.0;
        for (const PlanePoint& c : in.catalog) {
            rmax = std::max(rmax, std::hypot(c.x, c.y));
        }
        const double imageArea = static_cast<double>(in.width) * in.height / (in.scale * in.scale);
        const double catArea = 3.14159265358979 * rmax * rmax;
        const double ratio = std::max(1.0, catArea / std::max(imageArea, 1e-12));
        const std::size_t n =
            std::min<std::size_t>(in.catalog.size(), static_cast<std::size_t>(std::min(1000.0, density * nImage * ratio)));
        cat.assign(in.catalog.begin(), in.catalog.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(n, 3)));
        onImage = cat.size() / ratio;
    }
    const double minSidePx = 4.0;
    const std::vector<Triangle> ti = MakeTriangles(img, minSidePx);
    progress(20);
    const std::vector<Triangle> tc = MakeTriangles(cat, minSidePx / (in.scale * in.scaleTolerance));
    progress(40);

    // Votes: every similar pair of triangles whose scale fits votes for its
    // cell of sense, rotation and scale.
    struct Hypothesis {
        Similarity s;
        int cell;
    };
    std::vector<Hypothesis> hyps;
    std::map<int, int> votes;
    const int nRot = static_cast<int>(std::lround(360.0 / kRotationBin));
    const int nScale = static_cast<int>(std::ceil(2.0 * std::log(in.scaleTolerance) / kLogScaleBin)) + 2;
    const double lo = in.scale / in.scaleTolerance;
    const double hi = in.scale * in.scaleTolerance;
    for (const Triangle& a : ti) {
        auto it = std::lower_bound(tc.begin(), tc.end(), a.r1 - kRatioTolerance,
                                   [](const Triangle& t, double r) { return t.r1 < r; });
        for (; it != tc.end() && it->r1 <= a.r1 + kRatioTolerance; ++it) {
            const Triangle& c = *it;
            if (std::fabs(c.r2 - a.r2) > kRatioTolerance) {
                continue;
            }
            const double sc = a.longest / c.longest;
            if (sc < lo || sc > hi) {
                continue;
            }
            // A direct transform keeps the sense of turn between standard
            // coordinates and pixels; a mirrored one reverses it.
            const bool mirrored = a.orientation != c.orientation;
            if (mirrored && !in.allowMirror) {
                continue;
            }
            Similarity s = FromTriangle(img, cat, a, c, mirrored);
            const double mag = std::abs(s.a);
            if (!(mag >= lo && mag <= hi)) {
                continue;
            }
            double rot = std::arg(s.a) * 57.29577951308232;
            if (rot < 0.0) {
                rot += 360.0;
            }
            const int rbin = std::min(nRot - 1, static_cast<int>(rot / kRotationBin));
            const int sbin = std::clamp(static_cast<int>(std::floor((std::log(mag / in.scale) + std::log(in.scaleTolerance)) /
                                                                    kLogScaleBin)),
                                        0, nScale - 1);
            const int cell = ((mirrored ? 1 : 0) * nRot + rbin) * nScale + sbin;
            hyps.push_back({s, cell});
            ++votes[cell];
        }
    }
    progress(60);
    if (hyps.empty()) {
        return false;
    }
    // A cell's rank counts the votes of its neighbours too, so a transform
    // on a cell border is not split.
    std::vector<std::pair<int, int>> ranked;
    for (const auto& [cell, n] : votes) {
        const int sbin = cell % nScale;
        const int rbin = (cell / nScale) % nRot;
        const int sense = cell / nScale / nRot;
        int sum = 0;
        for (int dr = -1; dr <= 1; ++dr) {
            for (int ds = -1; ds <= 1; ++ds) {
                const int s2 = sbin + ds;
                if (s2 < 0 || s2 >= nScale) {
                    continue;
                }
                const int r2 = (rbin + dr + nRot) % nRot;
                const auto f = votes.find((sense * nRot + r2) * nScale + s2);
                sum += f == votes.end() ? 0 : f->second;
            }
        }
        ranked.emplace_back(-sum, cell);
    }
    std::sort(ranked.begin(), ranked.end());
    std::unordered_map<int, std::vector<int>> byCell;
    for (int i = 0; i < static_cast<int>(hyps.size()); ++i) {
        byCell[hyps[i].cell].push_back(i);
    }

    const std::vector<PlanePoint> imgCheck(
        in.image.begin(), in.image.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(in.image.size(), 2 * nImage)));
    Checker checker(in, cat, imgCheck);
    Similarity found;
    found.inliers = 0;
    // A transform must be confirmed well beyond the stars that fall near a
    // projected catalogue star by chance (lambda of them on average), on top
    // of the three that made it.
    const double lambda = static_cast<double>(imgCheck.size()) * onImage * 3.14159265358979 * in.tolerance *
                          in.tolerance / (static_cast<double>(in.width) * in.height);
    const int needed = std::max(kMinInliers, 3 + static_cast<int>(std::ceil(lambda + 5.0 * std::sqrt(lambda) + 3.0)));
    const int enough = std::max(needed, static_cast<int>(0.5 * std::min<double>(static_cast<double>(nImage), onImage)));
    const int bins = std::min<int>(kBinsToCheck, static_cast<int>(ranked.size()));
    for (int r = 0; r < bins; ++r) {
        const std::vector<int>& list = byCell[ranked[r].second];
        const int n = std::min<int>(kHypothesesPerBin, static_cast<int>(list.size()));
        for (int k = 0; k < n; ++k) {
            Similarity s = hyps[list[k]].s;
            s.inliers = checker.Count(s);
            if (s.inliers > found.inliers) {
                found = s;
            }
        }
        progress(60 + 40 * (r + 1) / bins);
        if (found.inliers >= enough) {
            break;
        }
    }
    if (found.inliers < needed) {
        return false;
    }
    *best = found;
    return true;
}

}  // namespace


bool MatchPatterns(const MatchInput& in, Similarity* best, const std::function<void(int)>& progress)
{
    if (in.image.size() < 3 || in.catalog.size() < 3 || !(in.scale > 0.0)) {
        return false;
    }
    // The bright ends of the two lists seldom hold quite the same stars:
    // try a few depths and densities, the cheapest first.
    struct Attempt {
        std::size_t stars;
        double density;
    };
    const Attempt attempts[] = {{30, 1.0}, {40, 1.5}, {60, 1.0}, {80, 1.4}};
    constexpr int n = static_cast<int>(std::size(attempts));
    for (int i = 0; i < n; ++i) {
        if (i > 0 && attempts[i - 1].stars >= in.image.size()) {
            break;
        }
        const auto part = [&progress, i](int percent) { progress((i * 100 + percent) / n); };
        if (MatchOnce(in, attempts[i].stars, attempts[i].density, best, part)) {
            progress(100);
            return true;
        }
    }
    return false;
}

}  // namespace vandor2
