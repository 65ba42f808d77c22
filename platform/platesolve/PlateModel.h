// Plate geometry of the solver: the gnomonic projection about a tangent
// point and the plate constants that carry image coordinates to standard
// coordinates, fitted by least squares.
#pragma once

#include <vector>

namespace vandor2 {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Standard coordinates (xi toward east, eta toward north, degrees) of a sky
// position about a tangent point. False when the position lies 90 degrees or
// more from the tangent point.
bool Project(double ra0, double dec0, double ra, double dec, double* xi, double* eta);
// The sky position of standard coordinates; ra in [0, 360).
void Deproject(double ra0, double dec0, double xi, double eta, double* ra, double* dec);

// xi and eta as polynomials of the image coordinates about the image
// centre, u = (x - width / 2) / norm and v = (y - height / 2) / norm with
// norm = max(width, height) / 2: 3 terms (1, u, v) or 10 terms (up to the
// third order).
struct PlateModel {
    int width = 0;
    int height = 0;
    double ra0 = 0.0;
    double dec0 = 0.0;
    int terms = 0;  // 0: no model
    double cxi[10] = {};
    double ceta[10] = {};

    bool Valid() const { return terms == 3 || terms == 10; }
    double Norm() const;
    void Standard(double x, double y, double* xi, double* eta) const;
    void Sky(double x, double y, double* ra, double* dec) const;
    // Derivatives of xi and eta by x and y at the image centre, degrees per
    // pixel.
    void Jacobian(double* dxidx, double* dxidy, double* detadx, double* detady) const;
};

struct FitPoint {
    double x;
    double y;
    double xi;
    double eta;
};

// Least-squares plate constants with the given number of terms (3 or 10)
// through the points. False when the system is singular or the result is
// not finite; the model is then unchanged.
bool FitPlate(const std::vector<FitPoint>& points, int terms, PlateModel* model);

}  // namespace vandor2
