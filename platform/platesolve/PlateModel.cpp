#include "PlateModel.h"

#include <algorithm>
#include <cmath>

namespace vandor2 {

bool Project(double ra0, double dec0, double ra, double dec, double* xi, double* eta)
{
    const double a0 = ra0 * kDegToRad;
    const double d0 = dec0 * kDegToRad;
    const double a = ra * kDegToRad;
    const double d = dec * kDegToRad;
    const double sd0 = std::sin(d0);
    const double cd0 = std::cos(d0);
    const double sd = std::sin(d);
    const double cd = std::cos(d);
    const double cda = std::cos(a - a0);
    const double cosc = sd0 * sd + cd0 * cd * cda;
    if (!(cosc > 1e-6)) {
        return false;
    }
    *xi = cd * std::sin(a - a0) / cosc * kRadToDeg;
    *eta = (cd0 * sd - sd0 * cd * cda) / cosc * kRadToDeg;
    return true;
}

void Deproject(double ra0, double dec0, double xi, double eta, double* ra, double* dec)
{
    const double x = xi * kDegToRad;
    const double y = eta * kDegToRad;
    const double d0 = dec0 * kDegToRad;
    const double sd0 = std::sin(d0);
    const double cd0 = std::cos(d0);
    const double den = cd0 - y * sd0;
    const double a = std::atan2(x, den);
    const double d = std::atan2(sd0 + y * cd0, std::hypot(x, den));
    double r = std::fmod(ra0 + a * kRadToDeg, 360.0);
    if (r < 0.0) {
        r += 360.0;
    }
    if (r >= 360.0) {
        r = 0.0;
    }
    *ra = r;
    *dec = d * kRadToDeg;
}

namespace {

void Basis(int terms, double u, double v, double* f)
{
    f[0] = 1.0;
    f[1] = u;
    f[2] = v;
    if (terms == 10) {
        f[3] = u * u;
        f[4] = u * v;
        f[5] = v * v;
        f[6] = u * u * u;
        f[7] = u * u * v;
        f[8] = u * v * v;
        f[9] = v * v * v;
    }
}

// Solves the symmetric system a x = b (n x n, row-major) by Gaussian
// elimination with partial pivoting; false when singular.
bool Solve(int n, std::vector<double> a, std::vector<double> b, std::vector<double>* x)
{
    double scale = 0.0;
    for (double e : a) {
        scale = std::max(scale, std::fabs(e));
    }
    if (!(scale > 0.0)) {
        return false;
    }
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) {
                p = r;
            }
        }
        if (!(std::fabs(a[p * n + c]) > scale * 1e-13)) {
            return false;
        }
        if (p != c) {
            for (int k = 0; k < n; ++k) {
                std::swap(a[p * n + k], a[c * n + k]);
            }
            std::swap(b[p], b[c]);
        }
        for (int r = c + 1; r < n; ++r) {
            const double f = a[r * n + c] / a[c * n + c];
            for (int k = c; k < n; ++k) {
                a[r * n + k] -= f * a[c * n + k];
            }
            b[r] -= f * b[c];
        }
    }
    x->assign(n, 0.0);
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) {
            s -= a[r * n + k] * (*x)[k];
        }
        (*x)[r] = s / a[r * n + r];
        if (!std::isfinite((*x)[r])) {
            return false;
        }
    }
    return true;
}

}  // namespace

double PlateModel::Norm() const
{
    return std::max(1.0, std::max(width, height) / 2.0);
}

void PlateModel::Standard(double x, double y, double* xi, double* eta) const
{
    double f[10];
    const double n = Norm();
    Basis(terms, (x - width / 2.0) / n, (y - height / 2.0) / n, f);
    double a = 0.0;
    double b = 0.0;
    for (int k = 0; k < terms; ++k) {
        a += cxi[k] * f[k];
        b += ceta[k] * f[k];
    }
    *xi = a;
    *eta = b;
}

void PlateModel::Sky(double x, double y, double* ra, double* dec) const
{
    double xi = 0.0;
    double eta = 0.0;
    Standard(x, y, &xi, &eta);
    Deproject(ra0, dec0, xi, eta, ra, dec);
}

void PlateModel::Jacobian(double* dxidx, double* dxidy, double* detadx, double* detady) const
{
    const double n = Norm();
    *dxidx = cxi[1] / n;
    *dxidy = cxi[2] / n;
    *detadx = ceta[1] / n;
    *detady = ceta[2] / n;
}

bool FitPlate(const std::vector<FitPoint>& points, int terms, PlateModel* model)
{
    if (terms != 3 && terms != 10) {
        return false;
    }
    if (static_cast<int>(points.size()) < terms) {
        return false;
    }
    const double n = model->Norm();
    std::vector<double> ata(terms * terms, 0.0);
    std::vector<double> bxi(terms, 0.0);
    std::vector<double> beta(terms, 0.0);
    double f[10];
    for (const FitPoint& p : points) {
        Basis(terms, (p.x - model->width / 2.0) / n, (p.y - model->height / 2.0) / n, f);
        for (int r = 0; r < terms; ++r) {
            for (int c = 0; c < terms; ++c) {
                ata[r * terms + c] += f[r] * f[c];
            }
            bxi[r] += f[r] * p.xi;
            beta[r] += f[r] * p.eta;
        }
    }
    std::vector<double> sxi;
    std::vector<double> seta;
    if (!Solve(terms, ata, bxi, &sxi) || !Solve(terms, ata, beta, &seta)) {
        return false;
    }
    model->terms = terms;
    for (int k = 0; k < 10; ++k) {
        model->cxi[k] = k < terms ? sxi[k] : 0.0;
        model->ceta[k] = k < terms ? seta[k] : 0.0;
    }
    return true;
}

}  // namespace vandor2
