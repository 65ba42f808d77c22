#include "Vandor2ImageLocator.h"

#include "AngleMath.h"
#include "CLocale.h"
#include "CWnd.h"
#include "Messages.h"
#include "PatternMatch.h"
#include "PlateModel.h"
#include "StarDetection.h"

#include <algorithm>
#include <map>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

using namespace vandor2;

namespace {

// Pair search and outlier rejection settle in a few rounds; a field that
// keeps changing its pairs after this many is given up.
constexpr int kMaxRepetitions = 30;
// Third-order plate constants need this many pairs.
constexpr int kMinPairsForDistortion = 30;
constexpr double kScaleTolerance = 1.35;
// Floor of the residual deviation in the rejection of outlying pairs, pixels.
constexpr double kMinDeviation = 0.02;
const char kSolutionTag[] = "VANDOR2";

struct CatStar {
    double ra;
    double dec;
    double mag;
};

struct Pair {
    int star;
    int cat;
};

// Photometry of the zero magnitude. The detected groups of pixels end where
// a star sinks below the detection threshold, so their sums miss the wings:
// a tenth of a magnitude and more for wide stars in a noisy sky, and more
// the fainter the star. The zero magnitude serves magnitudes of bodies
// measured in an aperture of twice the star width plus half a pixel with
// the sky from a ring about it; the stars are measured the same way.

// Width (FWHM, pixels) of the stars: a Gaussian star of peak P covers
// 2 pi sigma^2 ln(P / t) pixels above the threshold t. The median over the
// given stars of at least ten times the threshold; 0 without any.
double StarWidth(const DetectionResult& detection, const std::vector<int>& stars, double threshold)
{
    std::vector<double> widths;
    for (const int k : stars) {
        const DetectedStar& s = detection.stars[static_cast<std::size_t>(k)];
        if (threshold > 0.0 && s.peak >= 10.0 * threshold) {
            const double sigma2 = s.area / (2.0 * 3.14159265358979323846 * std::log(s.peak / threshold));
            widths.push_back(2.3548200450309493 * std::sqrt(sigma2));
        }
    }
    return vandor2::MedianOf(widths);
}

// The light within radius r of (x, y) (pixel (i, j) covering [i, i + 1) x
// [j, j + 1), counted when its centre lies inside) less the sky: the median
// of the ring from rIn to rOut. False when the ring leaves the image.
bool ApertureFlux(const std::vector<float>& pixels, int width, int height, double x, double y, double r, double rIn,
                  double rOut, double* flux)
{
    const int x0 = static_cast<int>(std::floor(x - rOut));
    const int x1 = static_cast<int>(std::ceil(x + rOut));
    const int y0 = static_cast<int>(std::floor(y - rOut));
    const int y1 = static_cast<int>(std::ceil(y + rOut));
    if (x0 < 0 || y0 < 0 || x1 >= width || y1 >= height) {
        return false;
    }
    std::vector<double> ring;
    double sum = 0.0;
    int count = 0;
    for (int j = y0; j <= y1; ++j) {
        for (int i = x0; i <= x1; ++i) {
            const double d = std::hypot(i + 0.5 - x, j + 0.5 - y);
            const double v = pixels[static_cast<std::size_t>(j) * width + i];
            if (d <= r) {
                sum += v;
                ++count;
            } else if (d >= rIn && d <= rOut) {
                ring.push_back(v);
            }
        }
    }
    if (ring.empty() || count == 0) {
        return false;
    }
    *flux = sum - vandor2::MedianOf(std::move(ring)) * count;
    return std::isfinite(*flux);
}

}  // namespace

struct Vandor2ImageLocator::Impl {
    std::vector<float> pixels;
    int width = 0;
    int height = 0;
    DetectionResult detection;
    bool detected = false;
    std::vector<CatStar> catalog;

    FILE* log = nullptr;
    int logOption = 0;
    int matchOption = 1;
    int removeCount = 0;
    int rejectCount = 0;
    int distortion = 0;
    double maxResidual = 0.0;

    CWnd* notify = nullptr;
    UINT detectionMessage = 0;
    UINT matchingMessage = 0;
    UINT pairingMessage = 0;
    int lastPercent = -1;
    std::atomic<bool> interrupted{false};

    PlateModel model;
    double matchTolerance = 3.0;  // pixels
    double matchRms = 0.0;        // pixels
    double errRa = 0.0;
    double errDec = 0.0;
    double zeroMag = 0.0;
    std::vector<Vandor2PairingStarData> pairs;
    Vandor2PairingStarDataArray pairArray;

    void CheckInterrupt()
    {
        if (interrupted.exchange(false)) {
            throw Vandor2InterruptedException();
        }
    }

    void Progress(UINT message, int percent)
    {
        percent = std::clamp(percent, 0, 100);
        if (percent != lastPercent && notify && message != 0) {
            lastPercent = percent;
            if (HWND hwnd = notify->GetSafeHwnd()) {
                SendMessage(hwnd, message, static_cast<WPARAM>(percent), 0);
            }
        }
        CheckInterrupt();
    }

    void Log(const std::string& line)
    {
        if (log) {
            std::fputs(line.c_str(), log);
            std::fputs("\n", log);
        }
    }

    void Forget()
    {
        model = PlateModel();
        errRa = errDec = zeroMag = 0.0;
        matchRms = 0.0;
        pairs.clear();
        pairArray = Vandor2PairingStarDataArray();
    }

    // Detected stars that take part: the brightest removeCount are left out.
    int FirstStar() const
    {
        return std::min<int>(std::max(0, removeCount), static_cast<int>(detection.stars.size()));
    }

    // Catalogue stars in standard coordinates about the model's tangent
    // point; invalid projections are marked by a NaN.
    std::vector<PlanePoint> ProjectCatalog(double ra0, double dec0) const
    {
        std::vector<PlanePoint> out(catalog.size());
        for (std::size_t i = 0; i < catalog.size(); ++i) {
            double xi = 0.0;
            double eta = 0.0;
            if (Project(ra0, dec0, catalog[i].ra, catalog[i].dec, &xi, &eta)) {
                out[i] = {xi, eta};
            } else {
                out[i] = {NAN, NAN};
            }
        }
        return out;
    }

    // Each detected star with the nearest catalogue star within tol pixels
    // through the model; a catalogue star keeps only its nearest image star.
    std::vector<Pair> PairStars(const PlateModel& m, double tolPx) const
    {
        const std::vector<PlanePoint> proj = ProjectCatalog(m.ra0, m.dec0);
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        double d = 0.0;
        m.Jacobian(&a, &b, &c, &d);
        const double degPerPx = std::sqrt(std::fabs(a * d - b * c));
        const double tol = tolPx * degPerPx;
        if (!(tol > 0.0)) {
            return {};
        }
        std::unordered_map<std::int64_t, std::vector<int>> grid;
        auto key = [tol](double x, double y) {
            return (static_cast<std::int64_t>(std::floor(x / tol)) << 32) ^
                   (static_cast<std::int64_t>(std::floor(y / tol)) & 0xffffffffLL);
        };
        for (int i = 0; i < static_cast<int>(proj.size()); ++i) {
            if (std::isfinite(proj[i].x)) {
                grid[key(proj[i].x, proj[i].y)].push_back(i);
            }
        }
        std::vector<int> bestStar(catalog.size(), -1);
        std::vector<double> bestDist(catalog.size(), 0.0);
        const int first = FirstStar();
        for (int s = first; s < static_cast<int>(detection.stars.size()); ++s) {
            double xi = 0.0;
            double eta = 0.0;
            m.Standard(detection.stars[s].x, detection.stars[s].y, &xi, &eta);
            const std::int64_t gx = static_cast<std::int64_t>(std::floor(xi / tol));
            const std::int64_t gy = static_cast<std::int64_t>(std::floor(eta / tol));
            int found = -1;
            double dist = tol;
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    const auto it = grid.find(((gx + dx) << 32) ^ ((gy + dy) & 0xffffffffLL));
                    if (it == grid.end()) {
                        continue;
                    }
                    for (int ci : it->second) {
                        const double dd = std::hypot(proj[ci].x - xi, proj[ci].y - eta);
                        if (dd <= dist && (found < 0 || dd < dist || ci < found)) {
                            dist = dd;
                            found = ci;
                        }
                    }
                }
            }
            if (found >= 0 && (bestStar[found] < 0 || dist < bestDist[found])) {
                bestStar[found] = s;
                bestDist[found] = dist;
            }
        }
        std::vector<Pair> out;
        for (int ci = 0; ci < static_cast<int>(catalog.size()); ++ci) {
            if (bestStar[ci] >= 0) {
                out.push_back({bestStar[ci], ci});
            }
        }
        std::sort(out.begin(), out.end(), [](const Pair& p, const Pair& q) { return p.star < q.star; });
        return out;
    }

    // Plate constants through the pairs, about a tangent point moved to the
    // image centre. Throws when the system is singular.
    void Fit(const std::vector<Pair>& list, int terms, PlateModel* m) const
    {
        for (int round = 0; round < 2; ++round) {
            std::vector<FitPoint> pts;
            pts.reserve(list.size());
            for (const Pair& p : list) {
                double xi = 0.0;
                double eta = 0.0;
                if (!Project(m->ra0, m->dec0, catalog[p.cat].ra, catalog[p.cat].dec, &xi, &eta)) {
                    throw Vandor2ArithmeticException();
                }
                pts.push_back({detection.stars[p.star].x, detection.stars[p.star].y, xi, eta});
            }
            if (!FitPlate(pts, terms, m)) {
                throw Vandor2ArithmeticException();
            }
            if (round == 0) {
                double ra = 0.0;
                double dec = 0.0;
                m->Sky(width / 2.0, height / 2.0, &ra, &dec);
                if (!std::isfinite(ra) || !std::isfinite(dec)) {
                    throw Vandor2ArithmeticException();
                }
                m->ra0 = ra;
                m->dec0 = dec;
            }
        }
    }

    // Residual of a pair on the sky (measured minus catalogue), degrees.
    void Residual(const PlateModel& m, const Pair& p, double* ra, double* dec, double* dra, double* ddec) const
    {
        const DetectedStar& s = detection.stars[p.star];
        m.Sky(s.x, s.y, ra, dec);
        double d = *ra - catalog[p.cat].ra;
        if (d > 180.0) {
            d -= 360.0;
        } else if (d < -180.0) {
            d += 360.0;
        }
        *ddec = *dec - catalog[p.cat].dec;
        *dra = d * std::cos((*dec - *ddec / 2.0) * kDegToRad);
    }

    double ResidualPx(const PlateModel& m, const Pair& p) const
    {
        double ra = 0.0;
        double dec = 0.0;
        double dra = 0.0;
        double ddec = 0.0;
        Residual(m, p, &ra, &dec, &dra, &ddec);
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        double d = 0.0;
        m.Jacobian(&a, &b, &c, &d);
        return std::hypot(dra, ddec) / std::sqrt(std::fabs(a * d - b * c));
    }

    double RmsPx(const PlateModel& m, const std::vector<Pair>& list) const
    {
        double s = 0.0;
        for (const Pair& p : list) {
            const double r = ResidualPx(m, p);
            s += r * r;
        }
        return list.empty() ? 0.0 : std::sqrt(s / list.size());
    }
};

Vandor2ImageLocator::Vandor2ImageLocator() : impl_(std::make_unique<Impl>()) {}

Vandor2ImageLocator::~Vandor2ImageLocator() = default;

int Vandor2ImageLocator::serializeSolution(char* buffer, int size)
{
    const PlateModel& m = impl_->model;
    if (!m.Valid()) {
        return 0;
    }
    std::string text = clocale_io::Format("%s 1 %d %d %.17g %.17g %d", kSolutionTag, m.width, m.height, m.ra0,
                                          m.dec0, m.terms);
    for (int k = 0; k < m.terms; ++k) {
        text += clocale_io::Format(" %.17g", m.cxi[k]);
    }
    for (int k = 0; k < m.terms; ++k) {
        text += clocale_io::Format(" %.17g", m.ceta[k]);
    }
    text += clocale_io::Format(" %.17g %.17g %.17g", impl_->zeroMag, impl_->errRa, impl_->errDec);
    const int length = static_cast<int>(text.size());
    if (buffer && size > length) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    return length;
}

void Vandor2ImageLocator::deserializeSolution(const char* text)
{
    impl_->Forget();
    if (!text) {
        throw Vandor2ExaminationFailedException();
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    if (std::strncmp(p, kSolutionTag, sizeof kSolutionTag - 1) != 0) {
        throw Vandor2ExaminationFailedException();
    }
    p += sizeof kSolutionTag - 1;
    bool ok = true;
    auto number = [&p, &ok]() {
        char* end = nullptr;
        const double v = clocale_io::StrToD(p, &end);
        if (end == p || !std::isfinite(v)) {
            ok = false;
            return 0.0;
        }
        p = end;
        return v;
    };
    PlateModel m;
    const double version = number();
    m.width = static_cast<int>(std::clamp(number(), -1.0, 1e9));
    m.height = static_cast<int>(std::clamp(number(), -1.0, 1e9));
    m.ra0 = number();
    m.dec0 = number();
    const double terms = number();
    if (!ok || version != 1.0 || m.width <= 0 || m.height <= 0 || (terms != 3.0 && terms != 10.0) ||
        std::fabs(m.dec0) > 90.0) {
        throw Vandor2ExaminationFailedException();
    }
    m.terms = static_cast<int>(terms);
    for (int k = 0; k < m.terms; ++k) {
        m.cxi[k] = number();
    }
    for (int k = 0; k < m.terms; ++k) {
        m.ceta[k] = number();
    }
    const double zp = number();
    const double era = number();
    const double edc = number();
    if (!ok) {
        throw Vandor2ExaminationFailedException();
    }
    impl_->width = m.width;
    impl_->height = m.height;
    impl_->model = m;
    impl_->zeroMag = zp;
    impl_->errRa = era;
    impl_->errDec = edc;
}

double Vandor2ImageLocator::getCenterRA()
{
    double ra = 0.0;
    double dec = 0.0;
    pixelToSky(impl_->model.width / 2.0, impl_->model.height / 2.0, &ra, &dec);
    return ra;
}

double Vandor2ImageLocator::getCenterDecl()
{
    double ra = 0.0;
    double dec = 0.0;
    pixelToSky(impl_->model.width / 2.0, impl_->model.height / 2.0, &ra, &dec);
    return dec;
}

double Vandor2ImageLocator::getScale()
{
    if (!impl_->model.Valid()) {
        return 0.0;
    }
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    impl_->model.Jacobian(&a, &b, &c, &d);
    const double det = std::fabs(a * d - b * c);
    return det > 0.0 ? 1.0 / std::sqrt(det) : 0.0;
}

double Vandor2ImageLocator::getPositionAngle()
{
    if (!impl_->model.Valid()) {
        return 0.0;
    }
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    impl_->model.Jacobian(&a, &b, &c, &d);
    // Up is the direction of decreasing row numbers.
    return degmal(std::atan2(-b, -d) * kRadToDeg);
}

void Vandor2ImageLocator::pixelToSky(double x, double y, double* ra, double* dec)
{
    double r = 0.0;
    double d = 0.0;
    if (impl_->model.Valid() && std::isfinite(x) && std::isfinite(y)) {
        impl_->model.Sky(x, y, &r, &d);
    }
    if (ra) {
        *ra = r;
    }
    if (dec) {
        *dec = d;
    }
}

void Vandor2ImageLocator::getAstrometricError(double* ra, double* dec)
{
    if (ra) {
        *ra = impl_->errRa;
    }
    if (dec) {
        *dec = impl_->errDec;
    }
}

double Vandor2ImageLocator::getZeroMagnitude()
{
    return impl_->zeroMag;
}

void Vandor2ImageLocator::setLogFile(FILE* file)
{
    impl_->log = file;
}

void Vandor2ImageLocator::addCatalogStar(double ra, double dec, double magnitude)
{
    if (!std::isfinite(ra) || !std::isfinite(dec) || std::fabs(dec) > 90.0) {
        return;
    }
    impl_->catalog.push_back({degmal(ra), dec, std::isfinite(magnitude) ? magnitude : 99.0});
}

void Vandor2ImageLocator::clearCatalogStars()
{
    impl_->catalog.clear();
}

void Vandor2ImageLocator::setImage(int width, int height, short* pixels, double bzero, double bscale)
{
    Impl& m = *impl_;
    m.detected = false;
    m.detection = DetectionResult();
    m.Forget();
    if (width <= 0 || height <= 0 || !pixels) {
        m.pixels.clear();
        m.width = 0;
        m.height = 0;
        return;
    }
    m.width = width;
    m.height = height;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    m.pixels.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        m.pixels[i] = static_cast<float>(pixels[i] * bscale + bzero);
    }
}

void Vandor2ImageLocator::setLogOption(int option)
{
    impl_->logOption = option;
}

void Vandor2ImageLocator::setMatchOption(int option)
{
    impl_->matchOption = option;
}

void Vandor2ImageLocator::setStarCountToRemove(int count)
{
    impl_->removeCount = std::max(0, count);
}

void Vandor2ImageLocator::setStarCountToRejectInAstrometry(int count)
{
    impl_->rejectCount = std::max(0, count);
}

void Vandor2ImageLocator::setDistortion(int distortion)
{
    impl_->distortion = distortion;
}

void Vandor2ImageLocator::setMaxResidual(double arcseconds)
{
    impl_->maxResidual = std::isfinite(arcseconds) ? arcseconds : 0.0;
}

Vandor2PairingStarDataArray* Vandor2ImageLocator::getPairingStarList()
{
    impl_->pairArray.data = impl_->pairs.empty() ? nullptr : impl_->pairs.data();
    impl_->pairArray.count = static_cast<int>(impl_->pairs.size());
    return &impl_->pairArray;
}

void Vandor2ImageLocator::releasePairingStarList(Vandor2PairingStarDataArray* list)
{
    if (list) {
        list->data = nullptr;
        list->count = 0;
    }
}

void Vandor2ImageLocator::setNotifyWindow(CWnd* window)
{
    impl_->notify = window;
}

void Vandor2ImageLocator::setStarDetectionMessage(UINT message)
{
    impl_->detectionMessage = message;
}

void Vandor2ImageLocator::setMatchingMessage(UINT message)
{
    impl_->matchingMessage = message;
}

void Vandor2ImageLocator::setPairingMessage(UINT message)
{
    impl_->pairingMessage = message;
}

void Vandor2ImageLocator::interrupt()
{
    impl_->interrupted = true;
}

void Vandor2ImageLocator::detectStars()
{
    Impl& m = *impl_;
    m.lastPercent = -1;
    m.CheckInterrupt();
    m.detected = false;
    m.Forget();
    if (m.pixels.empty()) {
        throw Vandor2ExaminationFailedException();
    }
    const UINT message = m.detectionMessage;
    m.detection = DetectStars(m.pixels, m.width, m.height, [&m, message](int percent) { m.Progress(message, percent); });
    m.detected = true;
    m.Log(clocale_io::Format("star detection: %d stars, background %.2f, noise %.3f",
                             static_cast<int>(m.detection.stars.size()), m.detection.background, m.detection.noise));
}

void Vandor2ImageLocator::match(double ra, double dec, double fieldX, double fieldY)
{
    Impl& m = *impl_;
    m.lastPercent = -1;
    const UINT message = m.matchingMessage;
    m.Progress(message, 0);
    m.Forget();
    const int first = m.FirstStar();
    const int nStars = static_cast<int>(m.detection.stars.size()) - first;
    if (!m.detected || nStars < 3 || m.catalog.size() < 3 || !std::isfinite(ra) || !std::isfinite(dec) ||
        std::fabs(dec) > 90.0) {
        m.Log("matching: too few stars or no field centre");
        throw Vandor2ExaminationFailedException();
    }
    // Expected pixels per degree from the field size along each side.
    double scale = 0.0;
    const bool okX = std::isfinite(fieldX) && fieldX > 0.0;
    const bool okY = std::isfinite(fieldY) && fieldY > 0.0;
    if (okX && okY) {
        scale = std::sqrt(m.width / fieldX * (m.height / fieldY));
    } else if (okX) {
        scale = m.width / fieldX;
    } else if (okY) {
        scale = m.height / fieldY;
    }
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        m.Log("matching: no field size");
        throw Vandor2ExaminationFailedException();
    }

    // Catalogue stars about the expected centre, brightest first, out to
    // the image's half diagonal at the smallest scale allowed plus half a
    // field for an error of the centre.
    std::vector<int> order(m.catalog.size());
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&m](int a, int b) { return m.catalog[a].mag < m.catalog[b].mag; });
    const double radius = 0.5 * std::hypot(m.width, m.height) / scale * kScaleTolerance +
                          0.5 * std::max(m.width, m.height) / scale;
    MatchInput in;
    for (int i : order) {
        double xi = 0.0;
        double eta = 0.0;
        if (Project(ra, dec, m.catalog[i].ra, m.catalog[i].dec, &xi, &eta) && std::hypot(xi, eta) <= radius) {
            in.catalog.push_back({xi, eta});
        }
    }
    for (int s = first; s < static_cast<int>(m.detection.stars.size()); ++s) {
        in.image.push_back({m.detection.stars[s].x, m.detection.stars[s].y});
    }
    in.scale = scale;
    in.scaleTolerance = kScaleTolerance;
    in.allowMirror = m.matchOption != 0;
    in.tolerance = std::max(3.0, 0.005 * std::max(m.width, m.height));
    in.width = m.width;
    in.height = m.height;
    m.Progress(message, 10);

    Similarity sim;
    if (!MatchPatterns(in, &sim, [&m, message](int percent) { m.Progress(message, 10 + percent * 7 / 10); })) {
        m.Log(clocale_io::Format("matching: no pattern in common (%d image stars, %d catalogue stars)", nStars,
                                 static_cast<int>(in.catalog.size())));
        throw Vandor2ExaminationFailedException();
    }
    m.Log(clocale_io::Format("matching: pattern found, %d of the bright stars agree, %s", sim.inliers,
                             sim.mirrored ? "mirrored" : "direct"));

    // The similarity as linear plate constants about the expected centre.
    PlateModel model;
    model.width = m.width;
    model.height = m.height;
    model.ra0 = ra;
    model.dec0 = dec;
    {
        std::vector<FitPoint> corners;
        const double cx[4] = {0.0, static_cast<double>(m.width), 0.0, static_cast<double>(m.width)};
        const double cy[4] = {0.0, 0.0, static_cast<double>(m.height), static_cast<double>(m.height)};
        for (int k = 0; k < 4; ++k) {
            const std::complex<double> w = (std::complex<double>(cx[k], cy[k]) - sim.b) / sim.a;
            corners.push_back({cx[k], cy[k], w.real(), sim.mirrored ? -w.imag() : w.imag()});
        }
        if (!FitPlate(corners, 3, &model)) {
            throw Vandor2ArithmeticException();
        }
    }

    // Pair, fit and narrow the pair distance until the pairs stay the same.
    double tol = in.tolerance;
    std::vector<Pair> pairs;
    bool settled = false;
    for (int round = 0; round < kMaxRepetitions; ++round) {
        std::vector<Pair> next = m.PairStars(model, tol);
        if (next.size() < 3) {
            m.Log("matching: too few stars pair");
            throw Vandor2ExaminationFailedException();
        }
        m.Fit(next, 3, &model);
        const double rms = m.RmsPx(model, next);
        const double nextTol = std::clamp(4.0 * rms, 1.5, in.tolerance);
        const bool same = next.size() == pairs.size() &&
                          std::equal(next.begin(), next.end(), pairs.begin(),
                                     [](const Pair& p, const Pair& q) { return p.star == q.star && p.cat == q.cat; });
        pairs = std::move(next);
        m.matchRms = rms;
        if (same && std::fabs(nextTol - tol) <= 0.05 * tol) {
            settled = true;
            break;
        }
        tol = nextTol;
        m.Progress(message, 80 + round);
    }
    if (!settled) {
        m.Log("matching: the pairs did not settle");
        throw Vandor2MaximumRepetitionCountException();
    }
    m.matchTolerance = tol;
    m.model = model;
    m.Log(clocale_io::Format("matching: %d pairs, %.3f pixels rms, %.3f pixels per degree", static_cast<int>(pairs.size()),
                             m.matchRms, getScale()));
    m.Progress(message, 100);
}

void Vandor2ImageLocator::pairStars()
{
    Impl& m = *impl_;
    m.lastPercent = -1;
    const UINT message = m.pairingMessage;
    m.Progress(message, 0);
    if (!m.model.Valid() || !m.detected) {
        throw Vandor2ExaminationFailedException();
    }
    PlateModel model = m.model;
    std::vector<Pair> pairs = m.PairStars(model, std::max(m.matchTolerance, 1.5));
    if (pairs.size() < 3) {
        throw Vandor2ExaminationFailedException();
    }
    auto termsFor = [&m](std::size_t n) {
        return m.distortion != 0 && static_cast<int>(n) >= kMinPairsForDistortion ? 10 : 3;
    };
    m.Fit(pairs, termsFor(pairs.size()), &model);
    m.Progress(message, 40);

    // Leave out the worst pair while it exceeds the residual limit, then the
    // requested number of worst pairs; at least three pairs stay.
    auto worst = [&m, &model, &pairs](double* arcsec) {
        int w = -1;
        double r = -1.0;
        for (int i = 0; i < static_cast<int>(pairs.size()); ++i) {
            double ra = 0.0;
            double dec = 0.0;
            double dra = 0.0;
            double ddec = 0.0;
            m.Residual(model, pairs[i], &ra, &dec, &dra, &ddec);
            const double t = std::hypot(dra, ddec) * 3600.0;
            if (t > r) {
                r = t;
                w = i;
            }
        }
        *arcsec = r;
        return w;
    };
    // Blended stars and wrong catalogue entries: leave out pairs beyond four
    // deviations, the deviation taken from the median squared residual
    // (which is 1.386 squared deviations for a round 2-D scatter).
    bool settled = false;
    for (int round = 0; round < kMaxRepetitions && !settled; ++round) {
        std::vector<double> r2(pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const double r = m.ResidualPx(model, pairs[i]);
            r2[i] = r * r;
        }
        std::vector<double> sorted = r2;
        std::sort(sorted.begin(), sorted.end());
        const double sigma = std::max(std::sqrt(sorted[sorted.size() / 2] / 1.386), kMinDeviation);
        const double limit = 16.0 * sigma * sigma;
        std::vector<Pair> kept;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (r2[i] <= limit) {
                kept.push_back(pairs[i]);
            }
        }
        settled = kept.size() == pairs.size();
        if (!settled) {
            if (kept.size() < 3) {
                settled = true;
                break;
            }
            pairs.swap(kept);
            m.Fit(pairs, termsFor(pairs.size()), &model);
            m.CheckInterrupt();
        }
    }
    if (!settled) {
        throw Vandor2MaximumRepetitionCountException();
    }
    if (m.maxResidual > 0.0) {
        while (pairs.size() > 3) {
            double r = 0.0;
            const int w = worst(&r);
            if (!(r > m.maxResidual)) {
                break;
            }
            pairs.erase(pairs.begin() + w);
            m.Fit(pairs, termsFor(pairs.size()), &model);
            m.CheckInterrupt();
        }
    }
    for (int k = 0; k < m.rejectCount && pairs.size() > 3; ++k) {
        double r = 0.0;
        const int w = worst(&r);
        pairs.erase(pairs.begin() + w);
        m.Fit(pairs, termsFor(pairs.size()), &model);
    }
    m.Progress(message, 70);

    // Errors, zero magnitude and the paired-star records.
    const int terms = model.terms;
    const int n = static_cast<int>(pairs.size());
    double sra = 0.0;
    double sdc = 0.0;
    std::vector<double> zps;
    std::vector<Vandor2PairingStarData> records;
    records.reserve(pairs.size());
    // The paired stars' light in the bodies' aperture (0 where the aperture
    // and its ring do not fit in the image). The zero magnitude is taken
    // from the stars without another detected star whose light reaches into
    // their aperture; with fewer than three of them from every star
    // measured, and with fewer than three of those from the groups' sums.
    std::vector<int> paired;
    for (const Pair& p : pairs) {
        paired.push_back(p.star);
    }
    const double width = StarWidth(m.detection, paired, 3.0 * m.detection.noise);
    std::vector<double> fluxes(pairs.size(), 0.0);
    std::vector<char> alone(pairs.size(), 0);
    int measured = 0;
    int measuredAlone = 0;
    if (width > 0.0) {
        const double r = std::max(2.0 * width + 0.5, 2.0);
        const double rIn = std::max(3.5 * width - 0.5, r + 1.0);
        const double rOut = rIn + 2.0;
        const double clear = r + 2.0 * width;
        // The detected stars by square cells of the side clear: those
        // within clear of a star lie in its cell or the eight about it.
        const std::vector<DetectedStar>& stars = m.detection.stars;
        const auto cellOf = [clear](double v) { return static_cast<long long>(std::floor(v / clear)); };
        std::map<std::pair<long long, long long>, std::vector<int>> cells;
        for (std::size_t k = 0; k < stars.size(); ++k) {
            cells[{cellOf(stars[k].x), cellOf(stars[k].y)}].push_back(static_cast<int>(k));
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const DetectedStar& s = stars[pairs[i].star];
            double f = 0.0;
            if (!ApertureFlux(m.pixels, m.width, m.height, s.x, s.y, r, rIn, rOut, &f) || !(f > 0.0)) {
                continue;
            }
            fluxes[i] = f;
            ++measured;
            bool clean = true;
            const long long cx = cellOf(s.x);
            const long long cy = cellOf(s.y);
            for (long long v = cy - 1; v <= cy + 1 && clean; ++v) {
                for (long long u = cx - 1; u <= cx + 1 && clean; ++u) {
                    const auto cell = cells.find({u, v});
                    if (cell == cells.end()) {
                        continue;
                    }
                    for (const int k : cell->second) {
                        const DetectedStar& o = stars[static_cast<std::size_t>(k)];
                        if (k != pairs[i].star && !(std::hypot(o.x - s.x, o.y - s.y) > clear)) {
                            clean = false;
                            break;
                        }
                    }
                }
            }
            alone[i] = clean ? 1 : 0;
            measuredAlone += clean ? 1 : 0;
        }
    }
    const int kMinMeasured = 3;
    const bool useAlone = measuredAlone >= kMinMeasured;
    const bool useApertures = measured >= kMinMeasured;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Pair& p = pairs[i];
        const DetectedStar& s = m.detection.stars[p.star];
        Vandor2PairingStarData r;
        r.x = s.x;
        r.y = s.y;
        m.Residual(model, p, &r.ra, &r.dec, &r.raResidual, &r.decResidual);
        r.catalogMagnitude = m.catalog[p.cat].mag;
        r.area = s.area;
        sra += r.raResidual * r.raResidual;
        sdc += r.decResidual * r.decResidual;
        const double flux = !useApertures ? s.flux : (useAlone && !alone[i]) ? 0.0 : fluxes[i];
        if (flux > 0.0) {
            zps.push_back(r.catalogMagnitude + 2.5 * std::log10(flux));
        }
        records.push_back(r);
    }
    const int dof = n > terms ? n - terms : n;
    m.errRa = std::sqrt(sra / dof) * 3600.0;
    m.errDec = std::sqrt(sdc / dof) * 3600.0;
    if (!zps.empty()) {
        std::sort(zps.begin(), zps.end());
        m.zeroMag = zps[zps.size() / 2];
    } else {
        m.zeroMag = 0.0;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const double flux = fluxes[i] > 0.0 ? fluxes[i] : m.detection.stars[pairs[i].star].flux;
        records[i].measuredMagnitude = flux > 0.0 ? m.zeroMag - 2.5 * std::log10(flux) : 99.0;
    }
    m.model = model;
    m.pairs = std::move(records);
    m.pairArray = Vandor2PairingStarDataArray();
    m.Log(clocale_io::Format("pairing: %d pairs, %d terms, error %.3f\" %.3f\", zero magnitude %.3f", n, terms, m.errRa,
                             m.errDec, m.zeroMag));
    if (m.logOption > 0) {
        for (const Vandor2PairingStarData& r : m.pairs) {
            m.Log(clocale_io::Format("  %9.3f %9.3f %12.7f %12.7f %7.3f %7.3f %6.2f", r.x, r.y, r.ra, r.dec,
                                     r.raResidual * 3600.0, r.decResidual * 3600.0, r.catalogMagnitude));
        }
    }
    m.Progress(message, 100);
}
