#include "CViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kSqrt2 = 1.41421356237309504880;

double Dot(const CSkyFrame::Vec& a, const CSkyFrame::Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Longitude difference in (-pi, pi].
double Wrap(double a)
{
    a = std::fmod(a, 2.0 * kPi);
    if (a > kPi) {
        a -= 2.0 * kPi;
    } else if (a <= -kPi) {
        a += 2.0 * kPi;
    }
    return a;
}

}  // namespace

const std::vector<std::string>& CViewGeometry::ProjectionNames()
{
    static const std::vector<std::string> names = {"Stereographic", "Planisphere",    "Equirectangle",
                                                   "Aitof",         "CelestialGlobe", "HemisphereGlobe"};
    return names;
}

double CViewGeometry::MinimumAngle(OmbProjection p)
{
    switch (p) {
    case OmbProjection::Planisphere:
        return 180.0;
    case OmbProjection::Equirectangle:
    case OmbProjection::Aitof:
        return 360.0;
    default:
        return 0.01;
    }
}

double CViewGeometry::MaximumAngle(OmbProjection p)
{
    switch (p) {
    case OmbProjection::Equirectangle:
    case OmbProjection::Aitof:
        return 360.0;
    default:
        return 180.0;
    }
}

CViewGeometry::CViewGeometry(const State& state) : state_(state)
{
    state_.width = std::max(state_.width, 1);
    state_.height = std::max(state_.height, 1);
    state_.angle = std::clamp(state_.angle, MinimumAngle(state_.projection), MaximumAngle(state_.projection));
    if (state_.projection == OmbProjection::Planisphere) {
        state_.centreLat = 90.0;
    }
    double lon = state_.centreLon * kDeg;
    if (state_.westward) {
        lon = -lon;
    }
    const double lat = state_.centreLat * kDeg;
    forward_ = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    east_ = {-std::sin(lon), std::cos(lon), 0.0};
    north_ = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};

    const double halfWidth = 0.5 * state_.width;
    const double a = state_.angle * kDeg;
    switch (state_.projection) {
    case OmbProjection::Stereographic:
        scale_ = halfWidth / (2.0 * std::tan(a / 4.0));
        break;
    case OmbProjection::Planisphere:
        scale_ = 0.5 * std::min(state_.width, state_.height) / (kPi / 2.0);
        break;
    case OmbProjection::Equirectangle:
        scale_ = halfWidth / kPi;
        break;
    case OmbProjection::Aitof:
        scale_ = halfWidth / (2.0 * kSqrt2);
        break;
    case OmbProjection::CelestialGlobe:
    case OmbProjection::HemisphereGlobe:
        scale_ = halfWidth / std::sin(std::min(a / 2.0, kPi / 2.0));
        break;
    }
}

double CViewGeometry::PixelsPerDegree() const
{
    return scale_ * kDeg;
}

double CViewGeometry::RimRadius() const
{
    switch (state_.projection) {
    case OmbProjection::Planisphere:
        return scale_ * kPi / 2.0;
    case OmbProjection::CelestialGlobe:
    case OmbProjection::HemisphereGlobe:
        return scale_;
    default:
        return 0.0;
    }
}

bool CViewGeometry::PlaneToScreen(double px, double py, double& x, double& y) const
{
    const double r = state_.roll * kDeg;
    double rx = px * std::cos(r) - py * std::sin(r);
    double ry = px * std::sin(r) + py * std::cos(r);
    if (state_.flipHorizontal) {
        rx = -rx;
    }
    if (state_.flipVertical) {
        ry = -ry;
    }
    x = 0.5 * state_.width + rx * scale_;
    y = 0.5 * state_.height - ry * scale_;
    return std::isfinite(x) && std::isfinite(y);
}

void CViewGeometry::ScreenToPlane(double x, double y, double& px, double& py) const
{
    double rx = (x - 0.5 * state_.width) / scale_;
    double ry = (0.5 * state_.height - y) / scale_;
    if (state_.flipHorizontal) {
        rx = -rx;
    }
    if (state_.flipVertical) {
        ry = -ry;
    }
    const double r = state_.roll * kDeg;
    px = rx * std::cos(r) + ry * std::sin(r);
    py = -rx * std::sin(r) + ry * std::cos(r);
}

bool CViewGeometry::Project(const CSkyFrame::Vec& vIn, double& x, double& y) const
{
    CSkyFrame::Vec v = vIn;
    if (state_.westward) {
        v[1] = -v[1];
    }
    const double X = Dot(v, east_);
    const double Y = Dot(v, north_);
    const double Z = Dot(v, forward_);
    double px = 0.0;
    double py = 0.0;
    switch (state_.projection) {
    case OmbProjection::Stereographic: {
        if (1.0 + Z < 1e-12) {
            return false;
        }
        const double k = 2.0 / (1.0 + Z);
        px = -k * X;
        py = k * Y;
        break;
    }
    case OmbProjection::Planisphere: {
        const double s = std::hypot(X, Y);
        const double c = std::atan2(s, Z);  // distance from the pole
        if (s == 0.0) {
            px = 0.0;
            py = 0.0;
        } else {
            px = -c * X / s;
            py = c * Y / s;
        }
        break;
    }
    case OmbProjection::Equirectangle:
    case OmbProjection::Aitof: {
        const double lon0 = std::atan2(forward_[1], forward_[0]);
        const double lon = std::atan2(v[1], v[0]);
        const double lat = std::atan2(v[2], std::hypot(v[0], v[1]));
        const double l = Wrap(lon - lon0);
        if (state_.projection == OmbProjection::Equirectangle) {
            px = -l;
            py = lat;
        } else {
            const double d = std::sqrt(1.0 + std::cos(lat) * std::cos(l / 2.0));
            px = -2.0 * kSqrt2 * std::cos(lat) * std::sin(l / 2.0) / d;
            py = kSqrt2 * std::sin(lat) / d;
        }
        break;
    }
    case OmbProjection::CelestialGlobe:
    case OmbProjection::HemisphereGlobe:
        if (Z < 0.0) {
            return false;
        }
        px = state_.projection == OmbProjection::CelestialGlobe ? X : -X;
        py = Y;
        break;
    }
    return PlaneToScreen(px, py, x, y);
}

bool CViewGeometry::Unproject(double x, double y, CSkyFrame::Vec& out) const
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return false;
    }
    double px = 0.0;
    double py = 0.0;
    ScreenToPlane(x, y, px, py);
    double X = 0.0;
    double Y = 0.0;
    double Z = 1.0;
    CSkyFrame::Vec v{};
    switch (state_.projection) {
    case OmbProjection::Stereographic:
    case OmbProjection::Planisphere: {
        const double rho = std::hypot(px, py);
        double c = 0.0;
        if (state_.projection == OmbProjection::Stereographic) {
            c = 2.0 * std::atan(rho / 2.0);
        } else {
            c = rho;
            if (c > kPi) {
                return false;
            }
        }
        if (rho > 0.0) {
            X = -px / rho * std::sin(c);
            Y = py / rho * std::sin(c);
        }
        Z = std::cos(c);
        break;
    }
    case OmbProjection::Equirectangle:
    case OmbProjection::Aitof: {
        double l = 0.0;
        double lat = 0.0;
        if (state_.projection == OmbProjection::Equirectangle) {
            if (std::fabs(px) > kPi || std::fabs(py) > kPi / 2.0) {
                return false;
            }
            l = -px;
            lat = py;
        } else {
            const double xa = -px;
            const double e = (xa * xa) / 8.0 + (py * py) / 2.0;
            if (e > 1.0) {
                return false;
            }
            const double z = std::sqrt(1.0 - (xa / 4.0) * (xa / 4.0) - (py / 2.0) * (py / 2.0));
            l = 2.0 * std::atan2(z * xa, 2.0 * (2.0 * z * z - 1.0));
            lat = std::asin(std::clamp(z * py, -1.0, 1.0));
        }
        const double lon = std::atan2(forward_[1], forward_[0]) + l;
        v = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
        if (state_.westward) {
            v[1] = -v[1];
        }
        out = v;
        return true;
    }
    case OmbProjection::CelestialGlobe:
    case OmbProjection::HemisphereGlobe: {
        X = state_.projection == OmbProjection::CelestialGlobe ? px : -px;
        Y = py;
        const double s = X * X + Y * Y;
        if (s > 1.0) {
            return false;
        }
        Z = std::sqrt(1.0 - s);
        break;
    }
    }
    for (int i = 0; i < 3; ++i) {
        v[static_cast<size_t>(i)] = Z * forward_[static_cast<size_t>(i)] + Y * north_[static_cast<size_t>(i)] +
                                    X * east_[static_cast<size_t>(i)];
    }
    if (state_.westward) {
        v[1] = -v[1];
    }
    out = v;
    return true;
}
