#include "SyntheticStarField.h"

#include <algorithm>
#include <cmath>

namespace fixtures {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

// splitmix64: a small generator whose sequence is the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Gauss()
    {
        const double u1 = 1.0 - Uniform();
        const double u2 = Uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    std::uint64_t state_;
};

// Fraction of a Gaussian of deviation sigma centred at c that falls in [i, i + 1).
double PixelShare(int i, double c, double sigma)
{
    const double k = 1.0 / (std::sqrt(2.0) * sigma);
    return 0.5 * (std::erf((i + 1 - c) * k) - std::erf((i - c) * k));
}

}  // namespace

TanProjection TanProjection::Make(double ra0, double dec0, int width, int height, double scale, double positionAngle,
                                  bool mirrored)
{
    TanProjection p;
    p.ra0 = ra0;
    p.dec0 = dec0;
    p.crpixX = width / 2.0;
    p.crpixY = height / 2.0;
    const double c = std::cos(positionAngle * kRad) / scale;
    const double s = std::sin(positionAngle * kRad) / scale;
    // Up (dy = -1) points to (xi, eta) = (sin pa, cos pa); right (dx = 1)
    // points 90 degrees from it, west of up when direct.
    const double m = mirrored ? -1.0 : 1.0;
    p.cd[0][0] = -m * c;
    p.cd[0][1] = -s;
    p.cd[1][0] = m * s;
    p.cd[1][1] = -c;
    return p;
}

bool TanProjection::SkyToPixel(double ra, double dec, double* x, double* y) const
{
    const double a = (ra - ra0) * kRad;
    const double d = dec * kRad;
    const double d0 = dec0 * kRad;
    const double den = std::sin(d) * std::sin(d0) + std::cos(d) * std::cos(d0) * std::cos(a);
    if (den <= 1e-6) {
        return false;
    }
    const double xi = std::cos(d) * std::sin(a) / den / kRad;
    const double eta = (std::sin(d) * std::cos(d0) - std::cos(d) * std::sin(d0) * std::cos(a)) / den / kRad;
    const double det = cd[0][0] * cd[1][1] - cd[0][1] * cd[1][0];
    double dx = (cd[1][1] * xi - cd[0][1] * eta) / det;
    double dy = (-cd[1][0] * xi + cd[0][0] * eta) / det;
    if (radialK != 0.0) {
        const double r2 = (dx * dx + dy * dy) / 1e6;
        const double f = 1.0 + radialK * r2;
        dx *= f;
        dy *= f;
    }
    *x = crpixX + dx;
    *y = crpixY + dy;
    return true;
}

void TanProjection::PixelToSky(double x, double y, double* ra, double* dec) const
{
    double dx = x - crpixX;
    double dy = y - crpixY;
    if (radialK != 0.0) {
        // Undo r (1 + k r^2) by fixed-point iteration.
        const double rd = std::hypot(dx, dy);
        double r = rd;
        for (int i = 0; i < 50; ++i) {
            r = rd / (1.0 + radialK * r * r / 1e6);
        }
        if (rd > 0.0) {
            dx *= r / rd;
            dy *= r / rd;
        }
    }
    const double xi = (cd[0][0] * dx + cd[0][1] * dy) * kRad;
    const double eta = (cd[1][0] * dx + cd[1][1] * dy) * kRad;
    const double d0 = dec0 * kRad;
    const double rho = std::hypot(xi, eta);
    const double c = std::atan(rho);
    double a = 0.0;
    double d = d0;
    if (rho > 0.0) {
        d = std::asin(std::cos(c) * std::sin(d0) + eta * std::sin(c) * std::cos(d0) / rho);
        a = std::atan2(xi * std::sin(c), rho * std::cos(d0) * std::cos(c) - eta * std::sin(d0) * std::sin(c));
    }
    double r = std::fmod(ra0 + a / kRad, 360.0);
    if (r < 0.0) {
        r += 360.0;
    }
    *ra = r;
    *dec = d / kRad;
}

SyntheticField MakeField(const TanProjection& projection, const FieldOptions& o)
{
    SyntheticField f;
    f.width = o.width;
    f.height = o.height;
    Random rng(o.seed);

    // Stars uniform on the sky disc about the centre, magnitudes from a
    // count rising by 10^0.3 per magnitude (about the galactic average).
    const double scale = 1.0 / std::sqrt(std::fabs(projection.cd[0][0] * projection.cd[1][1] -
                                                   projection.cd[0][1] * projection.cd[1][0]));
    const double halfDiagonal = 0.5 * std::hypot(o.width, o.height) / scale;
    const double radius = o.catalogRadius > 0.0 ? o.catalogRadius : 1.6 * halfDiagonal;
    const double imageArea = static_cast<double>(o.width) * o.height / (scale * scale);
    const int count = static_cast<int>(o.starsOnImage * kPi * radius * radius / imageArea);
    const double c0 = std::pow(10.0, 0.3 * o.brightest);
    const double c1 = std::pow(10.0, 0.3 * o.faintest);
    for (int i = 0; i < count; ++i) {
        const double r = radius * std::sqrt(rng.Uniform());
        const double t = 2.0 * kPi * rng.Uniform();
        const double mag = std::log10(c0 + (c1 - c0) * rng.Uniform()) / 0.3;
        // Offsets on the tangent plane, then back to the sphere.
        TanProjection flat;
        flat.ra0 = projection.ra0;
        flat.dec0 = projection.dec0;
        flat.cd[0][0] = 1.0;
        flat.cd[1][1] = 1.0;
        SkyStar s;
        flat.PixelToSky(r * std::sin(t), r * std::cos(t), &s.ra, &s.dec);
        s.mag = mag;
        f.truth.push_back(s);
    }

    // Image: background, stars and noise, quantised through BZERO.
    std::vector<double> img(static_cast<std::size_t>(o.width) * o.height, o.background);
    const double sigma = o.fwhm / 2.3548200450309493;
    if (!o.blank) {
        for (const SkyStar& s : f.truth) {
            double x = 0.0;
            double y = 0.0;
            if (!projection.SkyToPixel(s.ra, s.dec, &x, &y)) {
                continue;
            }
            const int reach = static_cast<int>(std::ceil(5.0 * sigma)) + 1;
            const int x0 = std::max(0, static_cast<int>(std::floor(x)) - reach);
            const int x1 = std::min(o.width - 1, static_cast<int>(std::floor(x)) + reach);
            const int y0 = std::max(0, static_cast<int>(std::floor(y)) - reach);
            const int y1 = std::min(o.height - 1, static_cast<int>(std::floor(y)) + reach);
            if (x0 > x1 || y0 > y1) {
                continue;
            }
            const double flux = std::pow(10.0, -0.4 * (s.mag - o.zeroPoint));
            for (int j = y0; j <= y1; ++j) {
                const double sy = PixelShare(j, y, sigma);
                for (int i = x0; i <= x1; ++i) {
                    img[static_cast<std::size_t>(j) * o.width + i] += flux * sy * PixelShare(i, x, sigma);
                }
            }
        }
    }
    f.pixels.resize(img.size());
    for (std::size_t i = 0; i < img.size(); ++i) {
        const double v = img[i] + o.noise * rng.Gauss();
        const double q = std::floor((v - f.bzero) / f.bscale + 0.5);
        f.pixels[i] = static_cast<short>(std::clamp(q, -32768.0, 32767.0));
    }

    // Catalogue: the true stars to the limit, some left out, some invented.
    for (const SkyStar& s : f.truth) {
        if (s.mag <= o.catalogLimit && rng.Uniform() >= o.missingFraction) {
            f.catalog.push_back(s);
        }
    }
    const int extra = static_cast<int>(o.extraFraction * static_cast<double>(f.catalog.size()));
    for (int i = 0; i < extra; ++i) {
        const double r = radius * std::sqrt(rng.Uniform());
        const double t = 2.0 * kPi * rng.Uniform();
        const double mag = std::log10(c0 + (std::pow(10.0, 0.3 * o.catalogLimit) - c0) * rng.Uniform()) / 0.3;
        TanProjection flat;
        flat.ra0 = projection.ra0;
        flat.dec0 = projection.dec0;
        flat.cd[0][0] = 1.0;
        flat.cd[1][1] = 1.0;
        SkyStar s;
        flat.PixelToSky(r * std::sin(t), r * std::cos(t), &s.ra, &s.dec);
        s.mag = mag;
        f.catalog.push_back(s);
    }
    return f;
}

}  // namespace fixtures
