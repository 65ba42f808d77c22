#include "SearchFieldGenerator.h"

#include "CatalogFixtures.h"
#include "CFitsHeader.h"
#include "COmbImage.h"
#include "COmbImageIO.h"
#include "CZelFile.h"
#include "FitsFixtures.h"
#include "GscRegionScheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace fixtures {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

// splitmix64, the same sequence everywhere.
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
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Uniform(double a, double b) { return a + (b - a) * Uniform(); }
    double Gauss()
    {
        const double u1 = 1.0 - Uniform();
        const double u2 = Uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    std::uint64_t state_;
};

// Fraction of a Gaussian of deviation sigma centred at c within [i, i + 1).
double PixelShare(int i, double c, double sigma)
{
    const double k = 1.0 / (std::sqrt(2.0) * sigma);
    return 0.5 * (std::erf((i + 1 - c) * k) - std::erf((i - c) * k));
}

void AddPoint(std::vector<double>& img, int width, int height, double x, double y, double flux, double sigma)
{
    const int reach = static_cast<int>(std::ceil(5.0 * sigma)) + 1;
    const int x0 = std::max(0, static_cast<int>(std::floor(x)) - reach);
    const int x1 = std::min(width - 1, static_cast<int>(std::floor(x)) + reach);
    const int y0 = std::max(0, static_cast<int>(std::floor(y)) - reach);
    const int y1 = std::min(height - 1, static_cast<int>(std::floor(y)) + reach);
    for (int j = y0; j <= y1; ++j) {
        const double sy = PixelShare(j, y, sigma);
        for (int i = x0; i <= x1; ++i) {
            img[static_cast<std::size_t>(j) * width + i] += flux * sy * PixelShare(i, x, sigma);
        }
    }
}

// Distance of p from the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double vx = bx - ax;
    const double vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0.0 ? ((px - ax) * vx + (py - ay) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - ax - t * vx, py - ay - t * vy);
}

std::string StringCard(const char* key, const std::string& value)
{
    char buf[81];
    std::snprintf(buf, sizeof buf, "%-8s= '%s'", key, value.c_str());
    return fits_fixture::Card(buf);
}

}  // namespace

double JdOfDate(int year, int month, int day)
{
    // Meeus, Astronomical Algorithms, chapter 7.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    const int a = year / 100;
    const int b = 2 - a + a / 4;
    return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b - 1524.5;
}

void SearchField::BodySky(int body, double jd, double* ra, double* dec) const
{
    const MovingBody& b = bodies[static_cast<std::size_t>(body)];
    const double dt = jd - frames.front().midJd;
    *ra = b.ra + b.raRate * dt;
    *dec = b.dec + b.decRate * dt;
}

void SearchField::SkyToIndex(int frame, double ra, double dec, double* x, double* y) const
{
    projection.SkyToPixel(ra, dec, x, y);
    *x += frames[static_cast<std::size_t>(frame)].driftX - 0.5;
    *y += frames[static_cast<std::size_t>(frame)].driftY - 0.5;
}

void SearchField::BodyIndex(int body, int frame, double* x, double* y) const
{
    double ra = 0.0;
    double dec = 0.0;
    BodySky(body, frames[static_cast<std::size_t>(frame)].midJd, &ra, &dec);
    SkyToIndex(frame, ra, dec, x, y);
}

std::vector<short> SearchField::Render(int frame) const
{
    const SearchFieldOptions& o = options;
    const SearchFrame& f = frames[static_cast<std::size_t>(frame)];
    std::vector<double> img(static_cast<std::size_t>(o.width) * o.height, f.sky);
    if (f.gradient != 0.0) {
        // Zero at the centre, f.gradient at the corners along its direction.
        const double cx = (o.width - 1) / 2.0;
        const double cy = (o.height - 1) / 2.0;
        const double ux = std::cos(f.gradientAngle);
        const double uy = std::sin(f.gradientAngle);
        const double reach = std::fabs(cx * ux) + std::fabs(cy * uy);
        for (int j = 0; j < o.height; ++j) {
            for (int i = 0; i < o.width; ++i) {
                img[static_cast<std::size_t>(j) * o.width + i] += f.gradient * ((i - cx) * ux + (j - cy) * uy) / reach;
            }
        }
    }
    const double sigma = (f.fwhm > 0.0 ? f.fwhm : o.fwhm) / 2.3548200450309493;
    const auto flux = [&](double mag) { return std::pow(10.0, -0.4 * (mag - o.zeroPoint)); };
    for (const SkyStar& s : stars) {
        double x = 0.0;
        double y = 0.0;
        SkyToIndex(frame, s.ra, s.dec, &x, &y);
        AddPoint(img, o.width, o.height, x + 0.5, y + 0.5, flux(s.mag), sigma);
    }
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        double x = 0.0;
        double y = 0.0;
        BodyIndex(static_cast<int>(b), frame, &x, &y);
        AddPoint(img, o.width, o.height, x + 0.5, y + 0.5, flux(bodies[b].mag), sigma);
    }
    for (const HotPixel& h : hotPixels) {
        img[static_cast<std::size_t>(h.y) * o.width + h.x] += h.brightness;
    }
    for (const SearchFrame::Ray& r : f.rays) {
        for (int k = 0; k < r.length; ++k) {
            const int x = static_cast<int>(std::floor(r.x + k * std::cos(r.angle)));
            const int y = static_cast<int>(std::floor(r.y + k * std::sin(r.angle)));
            if (x >= 0 && y >= 0 && x < o.width && y < o.height) {
                img[static_cast<std::size_t>(y) * o.width + x] += r.brightness;
            }
        }
    }
    Random rng(o.seed * 0x2545F4914F6CDD1DULL + static_cast<std::uint64_t>(frame) + 1);
    std::vector<short> pixels(img.size());
    for (std::size_t i = 0; i < img.size(); ++i) {
        const double noise = o.gain > 0.0 ? std::sqrt(o.noise * o.noise + std::max(img[i], 0.0) / o.gain) : o.noise;
        const double v = img[i] + noise * rng.Gauss();
        pixels[i] = static_cast<short>(std::clamp(std::floor(v - 32768.0 + 0.5), -32768.0, 32767.0));
    }
    return pixels;
}

SearchField MakeSearchField(const SearchFieldOptions& o)
{
    SearchField field;
    field.options = o;
    field.projection = TanProjection::Make(o.ra0, o.dec0, o.width, o.height, o.scale, o.positionAngle, o.mirrored);

    // The stars and the catalogue of the same stars.
    FieldOptions stars;
    stars.width = o.width;
    stars.height = o.height;
    stars.seed = o.seed;
    stars.starsOnImage = o.starsOnImage;
    stars.catalogLimit = o.catalogLimit;
    stars.brightest = o.brightest;
    stars.faintest = o.faintest;
    stars.zeroPoint = o.zeroPoint;
    stars.fwhm = o.fwhm;
    stars.blank = true;
    const SyntheticField sky = MakeField(field.projection, stars);

    // Frames: times, drifts, skies.
    Random rng(o.seed ^ 0xA5A5A5A5DEADBEEFULL);
    const double jd0 = JdOfDate(o.year, o.month, o.day);
    for (int i = 0; i < o.images; ++i) {
        SearchFrame f;
        char name[32];
        std::snprintf(name, sizeof name, "img%02d.fts", i + 1);
        f.fileName = name;
        double start = o.startSeconds + i * o.cadence;
        if (i > 0) {
            start += rng.Uniform(-o.jitter, o.jitter);
            f.driftX = rng.Uniform(-o.maxDrift, o.maxDrift);
            f.driftY = rng.Uniform(-o.maxDrift, o.maxDrift);
        }
        // Whole milliseconds, as written in DATE-OBS.
        start = std::floor(start * 1000.0 + 0.5) / 1000.0;
        const long long ms = std::llround(start * 1000.0);
        // A series longer than the night goes on into the next days.
        const long long dayMs = 86400000;
        const long long days = ms / dayMs;
        const long long of = ms % dayMs;
        const FITSDATETIME day = CFitsHeader::JdToDateTime(jd0 + static_cast<double>(days) + 0.5);
        char date[48];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lld", day.year, day.month, day.day,
                      of / 3600000, of / 60000 % 60, of / 1000 % 60, of % 1000);
        f.dateObs = date;
        f.midJd = jd0 + (start + o.exposure / 2.0) / 86400.0;
        f.sky = rng.Uniform(o.skyLow, o.skyHigh);
        f.fwhm = o.fwhm;
        field.frames.push_back(f);
    }

    // What real frames add, from a sequence of its own.
    Random real(o.seed ^ 0x6A09E667F3BCC909ULL);
    if (o.linearDrift && o.images > 1) {
        const double lastX = real.Uniform(-o.maxDrift, o.maxDrift);
        const double lastY = real.Uniform(-o.maxDrift, o.maxDrift);
        const double span = field.frames.back().midJd - field.frames.front().midJd;
        for (SearchFrame& f : field.frames) {
            const double t = span > 0.0 ? (f.midJd - field.frames.front().midJd) / span : 0.0;
            f.driftX = lastX * t;
            f.driftY = lastY * t;
        }
    }
    for (SearchFrame& f : field.frames) {
        if (o.fwhmSpread > 0.0) {
            f.fwhm = o.fwhm * real.Uniform(1.0 - o.fwhmSpread, 1.0 + o.fwhmSpread);
        }
        if (o.skyGradient > 0.0) {
            f.gradient = real.Uniform(0.0, o.skyGradient);
            f.gradientAngle = real.Uniform(0.0, 2.0 * kPi);
        }
        if (o.cosmicRays > 0.0) {
            const int count = static_cast<int>(std::floor(real.Uniform(0.0, 2.0 * o.cosmicRays + 1.0)));
            for (int k = 0; k < count; ++k) {
                SearchFrame::Ray r;
                r.x = real.Uniform(0.0, o.width);
                r.y = real.Uniform(0.0, o.height);
                r.angle = real.Uniform(0.0, 2.0 * kPi);
                r.length = 1 + static_cast<int>(real.Next() % 4);
                r.brightness = real.Uniform(o.rayLow, o.rayHigh);
                f.rays.push_back(r);
            }
        }
    }
    if (o.hotPixelShare > 0.0) {
        const int count = static_cast<int>(std::lround(o.hotPixelShare * o.width * o.height));
        for (int k = 0; k < count; ++k) {
            HotPixel h;
            h.x = static_cast<int>(real.Next() % static_cast<std::uint64_t>(o.width));
            h.y = static_cast<int>(real.Next() % static_cast<std::uint64_t>(o.height));
            h.brightness = real.Uniform(o.hotLow, o.hotHigh);
            field.hotPixels.push_back(h);
        }
    }

    // Bodies: from the first image's index positions and the sky rates.
    for (const MovingBodyOptions& b : o.bodies) {
        MovingBody body;
        field.projection.PixelToSky(b.x + 0.5, b.y + 0.5, &body.ra, &body.dec);
        body.raRate = b.raRate * 24.0 / 3600.0 / std::cos(body.dec * kRad);
        body.decRate = b.decRate * 24.0 / 3600.0;
        body.mag = b.mag;
        field.bodies.push_back(body);
    }

    // No star near a body's track (in the first image's pixels).
    const auto nearTrack = [&](const SkyStar& s) {
        double sx = 0.0;
        double sy = 0.0;
        if (!field.projection.SkyToPixel(s.ra, s.dec, &sx, &sy)) {
            return false;
        }
        for (std::size_t b = 0; b < field.bodies.size(); ++b) {
            double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
            double ra = 0.0, dec = 0.0;
            field.BodySky(static_cast<int>(b), field.frames.front().midJd, &ra, &dec);
            field.projection.SkyToPixel(ra, dec, &ax, &ay);
            field.BodySky(static_cast<int>(b), field.frames.back().midJd, &ra, &dec);
            field.projection.SkyToPixel(ra, dec, &bx, &by);
            if (SegmentDistance(sx, sy, ax, ay, bx, by) < o.clearance) {
                return true;
            }
        }
        return false;
    };
    for (const SkyStar& s : sky.truth) {
        if (!nearTrack(s)) {
            field.stars.push_back(s);
        }
    }
    for (const SkyStar& s : sky.catalog) {
        if (!nearTrack(s)) {
            field.catalog.push_back(s);
        }
    }
    return field;
}

namespace {

// How the bodies of a kind are drawn.
struct BodyPlan {
    int minCount = 2;
    int maxCount = 3;
    double minMag = 13.5;
    double maxMag = 15.0;
    double minTrack = 8.0;   // pixels over the series
    double maxTrack = 25.0;
    double margin = 12.0;    // pixels between a track and the image's edges
    bool hugEdge = false;    // one end of every track at the margin of an edge
};

// Index position of a sky position in the first image (no drift).
void FirstImageIndex(const TanProjection& projection, double ra, double dec, double* x, double* y)
{
    projection.SkyToPixel(ra, dec, x, y);
    *x -= 0.5;
    *y -= 0.5;
}

double SegmentsDistance(const double a[4], const double b[4])
{
    double d = 1e9;
    for (int k = 0; k <= 20; ++k) {
        const double t = k / 20.0;
        d = std::min(d, SegmentDistance(a[0] + t * (a[2] - a[0]), a[1] + t * (a[3] - a[1]), b[0], b[1], b[2], b[3]));
        d = std::min(d, SegmentDistance(b[0] + t * (b[2] - b[0]), b[1] + t * (b[3] - b[1]), a[0], a[1], a[2], a[3]));
    }
    return d;
}

// Bodies placed at random from the seed: each track (first to last image)
// inside the margins and at least 24 pixels from every other track.
void PlaceBodies(SearchFieldOptions* o, const BodyPlan& plan, std::uint64_t seed)
{
    Random rng(seed * 0x9E3779B97F4A7C15ULL + 0x5851F42D4C957F2DULL);
    const TanProjection projection =
        TanProjection::Make(o->ra0, o->dec0, o->width, o->height, o->scale, o->positionAngle, o->mirrored);
    const double spanHours = (o->images - 1) * o->cadence / 3600.0;
    const double arcsecPerPixel = 3600.0 / o->scale;
    const int count = plan.minCount + static_cast<int>(rng.Next() % (plan.maxCount - plan.minCount + 1));
    std::vector<std::array<double, 4>> tracks;
    o->bodies.clear();
    for (int attempt = 0; attempt < 1000 && static_cast<int>(o->bodies.size()) < count; ++attempt) {
        const double length = rng.Uniform(plan.minTrack, plan.maxTrack);
        const double angle = rng.Uniform(0.0, 2.0 * kPi);
        MovingBodyOptions b;
        b.raRate = length * arcsecPerPixel / spanHours * std::cos(angle);
        b.decRate = length * arcsecPerPixel / spanHours * std::sin(angle);
        b.mag = rng.Uniform(plan.minMag, plan.maxMag);
        // The track from the image's centre, then moved into place.
        const double cx = o->width / 2.0;
        const double cy = o->height / 2.0;
        double ra = 0.0, dec = 0.0;
        projection.PixelToSky(cx + 0.5, cy + 0.5, &ra, &dec);
        const double hours = spanHours + 2.0 * o->jitter / 3600.0;
        double ex = 0.0, ey = 0.0;
        FirstImageIndex(projection, ra + b.raRate * hours / 3600.0 / std::cos(dec * kRad),
                        dec + b.decRate * hours / 3600.0, &ex, &ey);
        const double dx = ex - cx;
        const double dy = ey - cy;
        const double m = plan.margin + 2.0 * o->maxDrift + 1.0;
        const double loX = m - std::min(0.0, dx);
        const double hiX = o->width - 1 - m - std::max(0.0, dx);
        const double loY = m - std::min(0.0, dy);
        const double hiY = o->height - 1 - m - std::max(0.0, dy);
        if (hiX <= loX || hiY <= loY) {
            continue;
        }
        b.x = rng.Uniform(loX, hiX);
        b.y = rng.Uniform(loY, hiY);
        if (plan.hugEdge) {
            switch (rng.Next() % 4) {
            case 0: b.x = loX; break;
            case 1: b.x = hiX; break;
            case 2: b.y = loY; break;
            default: b.y = hiY; break;
            }
        }
        const std::array<double, 4> track = {b.x, b.y, b.x + dx, b.y + dy};
        bool apart = true;
        for (const auto& other : tracks) {
            apart = apart && SegmentsDistance(track.data(), other.data()) >= 24.0;
        }
        if (!apart) {
            continue;
        }
        tracks.push_back(track);
        o->bodies.push_back(b);
    }
}

// --- Cadences and pixel scales of real series ------------------------------
// Short cadences and wide fields, where a body moves a pixel or so between
// images, the crowded and hot-pixel fields at such cadences, bodies that
// creep (less than half a pixel per image) and a sweep of brightness on
// the standard field. The rates stay inside the motion range the tool
// searches (+-30'/day on each axis).

// Pixels per image of a body moving at a rate (arcseconds per minute).
double PixelsPerImage(const SearchFieldOptions& o, double arcsecPerMinute)
{
    return arcsecPerMinute * (o.cadence / 60.0) * o.scale / 3600.0;
}

// The crowded field's stars, seeing, shot noise and sky gradient.
void MakeCrowded(SearchFieldOptions* o)
{
    o->width = 512;
    o->height = 384;
    o->starsOnImage = 1500;
    o->brightest = 7.5;
    o->faintest = 17.0;
    o->gain = 4.0;
    o->fwhmSpread = 0.15;
    o->skyGradient = 40.0;
}

// Bodies of the cadence kinds: speeds in pixels per image (over the
// series: times the number of intervals).
void SetSpeeds(const SearchFieldOptions& o, double minPerImage, double maxPerImage, BodyPlan* plan)
{
    plan->minTrack = minPerImage * (o.images - 1);
    plan->maxTrack = maxPerImage * (o.images - 1);
}

// Peak of a body (per pixel, per image) in deviations of the sky noise, for
// a magnitude: the flux over 2 pi sigma^2 of the star image.
double PeakSigmas(const SearchFieldOptions& o, double mag)
{
    const double sigma = o.fwhm / 2.3548200450309493;
    return std::pow(10.0, -0.4 * (mag - o.zeroPoint)) / (2.0 * kPi * sigma * sigma) / o.noise;
}

double MagOfPeakSigmas(const SearchFieldOptions& o, double peak)
{
    const double sigma = o.fwhm / 2.3548200450309493;
    return o.zeroPoint - 2.5 * std::log10(peak * o.noise * 2.0 * kPi * sigma * sigma);
}

const std::vector<std::string>& CadenceKinds()
{
    static const std::vector<std::string> kinds = {"short-3min",   "short-5min", "fine-2min",  "mid-3min",
                                                   "wide-5min",    "wide-10min", "crowded-3min", "hot-5min",
                                                   "creep",        "sweep",      "drift-3min", "drift-5min"};
    return kinds;
}

// The options of a cadence kind (on top of the defaults and the seed's
// position angle); false for another kind. Speeds stay below the motion
// range: 1.25"/min on each axis is 30'/day.
bool CadenceKind(const std::string& kind, SearchFieldOptions* o, BodyPlan* plan)
{
    const double top = 1.2;  // arcseconds per minute, inside the range at any angle
    if (kind == "short-3min" || kind == "crowded-3min") {
        // 2"/px, three minutes apart.
        o->cadence = 180.0;
        o->jitter = 5.0;
        o->exposure = 60.0;
        if (kind == "crowded-3min") {
            MakeCrowded(o);
        }
        SetSpeeds(*o, 0.5, PixelsPerImage(*o, top), plan);
    } else if (kind == "short-5min" || kind == "hot-5min") {
        o->cadence = 300.0;
        o->jitter = 10.0;
        if (kind == "hot-5min") {
            // The artefacts kind's hot pixels, hits and drifting pointing.
            MakeCrowded(o);
            o->hotPixelShare = 0.0005;
            o->cosmicRays = 3.0;
            o->linearDrift = true;
            o->maxDrift = 2.0;
        }
        SetSpeeds(*o, 0.5, std::min(3.0, PixelsPerImage(*o, top)), plan);
    } else if (kind == "fine-2min") {
        // 1"/px, two minutes apart, wider stars.
        o->scale = 3600.0;
        o->fwhm = 3.0;
        o->cadence = 120.0;
        o->jitter = 3.0;
        o->exposure = 30.0;
        SetSpeeds(*o, 0.5, PixelsPerImage(*o, top), plan);
    } else if (kind == "mid-3min") {
        // 4"/px, three minutes apart.
        o->scale = 900.0;
        o->fwhm = 2.0;
        o->width = 360;
        o->height = 280;
        o->cadence = 180.0;
        o->jitter = 5.0;
        SetSpeeds(*o, 0.5, PixelsPerImage(*o, top), plan);
    } else if (kind == "wide-5min" || kind == "wide-10min") {
        // 6"/px, the coarse kind's field and stars.
        o->scale = 600.0;
        o->fwhm = 1.8;
        o->width = 400;
        o->height = 300;
        o->cadence = kind == "wide-5min" ? 300.0 : 600.0;
        o->jitter = kind == "wide-5min" ? 10.0 : 20.0;
        SetSpeeds(*o, 0.5, std::min(3.0, PixelsPerImage(*o, top)), plan);
    } else if (kind == "drift-3min" || kind == "drift-5min") {
        // 2"/px, three or five minutes apart, a pointing that drifts along
        // a line by up to 2 px over the series, bodies of 0.5 to 1.5 px per
        // image: the drift carries some of them back over the detector.
        o->cadence = kind == "drift-3min" ? 180.0 : 300.0;
        o->jitter = kind == "drift-3min" ? 5.0 : 10.0;
        o->exposure = 60.0;
        o->linearDrift = true;
        o->maxDrift = 2.0;
        SetSpeeds(*o, 0.5, 1.5, plan);
    } else if (kind == "creep") {
        // 2"/px, five minutes apart, bodies slower than half a pixel per
        // image: 1.5 to 2.5 px over the series, about the star's width.
        o->cadence = 300.0;
        o->jitter = 10.0;
        SetSpeeds(*o, 0.3, 0.5, plan);
    } else if (kind == "sweep") {
        // The standard field with three bodies of peaks from 1 to 8 times
        // the sky noise per pixel and image.
        plan->minCount = 3;
        plan->maxCount = 3;
        plan->minMag = MagOfPeakSigmas(*o, 8.0);
        plan->maxMag = MagOfPeakSigmas(*o, 1.0);
    } else {
        return false;
    }
    return true;
}

// --- End of the cadence kinds ------------------------------------------------

}  // namespace

double SearchFieldPeakSigmas(const SearchFieldOptions& options, double mag)
{
    return PeakSigmas(options, mag);
}

const std::vector<std::string>& SearchFieldKinds()
{
    static const std::vector<std::string> kinds = [] {
        std::vector<std::string> all = {"standard", "whole-drift", "fine",    "coarse",
                                        "faint",    "edges",       "mirrored", "south-0h",
                                        "crowded",  "artefacts",   "threshold",
                                        // kinds of the alignment and merge checks
                                        "coarse-fast"};
        for (const std::string& k : CadenceKinds()) {
            all.push_back(k);
        }
        return all;
    }();
    return kinds;
}

bool MakeSearchFieldKind(const std::string& kind, std::uint64_t seed, SearchFieldOptions* options)
{
    SearchFieldOptions o;
    o.seed = seed;
    o.images = 6;
    BodyPlan plan;
    Random rng(seed ^ 0x1F3D5B79A2C4E6F8ULL);
    o.positionAngle = rng.Uniform(0.0, 360.0);
    if (kind == "standard") {
    } else if (kind == "whole-drift") {
        o.maxDrift = 2.5;
    } else if (kind == "fine") {
        o.scale = 3600.0;
        o.fwhm = 3.0;
        plan.minTrack = 15.0;
        plan.maxTrack = 45.0;
    } else if (kind == "coarse") {
        o.scale = 600.0;
        o.fwhm = 1.8;
        o.width = 400;
        o.height = 300;
        plan.minTrack = 3.0;
        plan.maxTrack = 8.0;
    } else if (kind == "faint") {
        plan.minMag = 15.8;
        plan.maxMag = 16.4;
    } else if (kind == "edges") {
        plan.margin = 3.0;
        plan.hugEdge = true;
    } else if (kind == "mirrored") {
        o.mirrored = true;
    } else if (kind == "south-0h") {
        o.ra0 = 0.02;
        o.dec0 = -33.5;
    } else if (kind == "crowded" || kind == "artefacts" || kind == "threshold") {
        // Twice the stars of the standard field per area down to 15.5 and
        // as many again fainter, some saturated; sky noise of about 17
        // (shot noise of a sky near 1000 at 4 electrons per ADU).
        o.width = 512;
        o.height = 384;
        o.starsOnImage = 1500;
        o.brightest = 7.5;
        o.faintest = 17.0;
        o.gain = 4.0;
        o.fwhmSpread = 0.15;
        o.skyGradient = 40.0;
        if (kind == "artefacts") {
            o.hotPixelShare = 0.0005;
            o.cosmicRays = 3.0;
            o.linearDrift = true;
            o.maxDrift = 2.0;
        } else if (kind == "threshold") {
            plan.minMag = 14.8;
            plan.maxMag = 15.3;
        }
    } else if (kind == "coarse-fast") {
        // 6"/px, images half an hour apart, bodies moving 3 to 6 px between
        // images: the neighbouring shifts of a fast body stand close to its
        // own in the first search and in the merges.
        o.scale = 600.0;
        o.fwhm = 1.8;
        o.width = 400;
        o.height = 300;
        o.cadence = 1800.0;
        o.jitter = 60.0;
        plan.minTrack = 15.0;
        plan.maxTrack = 30.0;
    } else if (!CadenceKind(kind, &o, &plan)) {
        return false;
    }
    // Each kind draws its own bodies from a seed.
    std::uint64_t salt = 1469598103934665603ULL;
    for (const char c : kind) {
        salt = (salt ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    PlaceBodies(&o, plan, seed ^ salt);
    *options = o;
    return true;
}

bool WriteSearchImages(const SearchField& field, const std::string& folder)
{
    const SearchFieldOptions& o = field.options;
    for (std::size_t i = 0; i < field.frames.size(); ++i) {
        const SearchFrame& f = field.frames[i];
        const std::vector<std::string> cards = {
            fits_fixture::RealCard("BZERO", 32768.0),
            fits_fixture::RealCard("BSCALE", 1.0),
            StringCard("DATE-OBS", f.dateObs),
            fits_fixture::RealCard("EXPTIME", o.exposure),
            StringCard("OBJECT", "SYNTHETIC FIELD"),
        };
        const std::vector<short> pixels = field.Render(static_cast<int>(i));
        const std::string bytes =
            fits_fixture::Header(16, {o.width, o.height}, cards) + fits_fixture::Data<std::int16_t>(pixels);
        std::ofstream out(folder + "/" + f.fileName, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            return false;
        }
    }
    return true;
}

void WriteSearchCatalog(const SearchField& field, const std::string& folder)
{
    static const GscRegions regions(BuildGscRegionIndexImage());
    std::vector<GscStar> stars;
    for (const SkyStar& s : field.catalog) {
        stars.push_back(GscStar{s.ra, s.dec, static_cast<int>(std::lround(s.mag * 100.0)), 1});
    }
    WriteGscCatalog(folder, regions, stars);
}

std::string WriteSearchProject(const SearchField& field, const std::string& root, const std::string& id)
{
    const CString path = CZelFile::MakeProjectFolder(root.c_str(), id.c_str());
    if (path.IsEmpty()) {
        return std::string();
    }
    CZelFile project;
    if (!project.New(path, id.c_str(), "synthetic field") ||
        !WriteSearchImages(field, project.GetImagePathName().str())) {
        return std::string();
    }
    // The list as the dark and flat step leaves it: each image under its
    // mid-exposure time from its header, at offset (0, 0), sorted by time.
    for (const SearchFrame& f : field.frames) {
        const CString file = ZelJoinPath(project.GetImagePathName(), f.fileName.c_str());
        COmbImage header;
        CReadParam param;
        param.SetFileTypeDefaulted(file);
        double jd = 0.0;
        if (!COmbImageIO::ReadHeader(&header, file, &param) || !header.GetFitsHeader().GetMidDateTime(&jd)) {
            return std::string();
        }
        CZelImageItem e;
        e.m_FileName = f.fileName.c_str();
        e.m_Jd = jd;
        project.m_Image.Add(e);
    }
    project.m_Image.SortByJd();
    project.m_Param.m_ObsStartJd = project.m_Image[0].m_Jd;
    project.m_Param.m_ObsEndJd = project.m_Image[project.m_Image.GetSize() - 1].m_Jd;
    project.Update(1);
    return path.str();
}

}  // namespace fixtures
