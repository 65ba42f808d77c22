/*
 * Builds rotation matrices and applies them to vectors held in plain arrays of three or nine
 * doubles, keeping no state between calls. An angle pair becomes a unit vector, rotations are
 * multiplied into one matrix, and that matrix is applied to the vector as a column. In a product a
 * * b the rotation b therefore acts first.
 */
#include "VectorMath.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;

}  // namespace

void RotateX(double angle, double* m)
{
    const double s = std::sin(angle * kDegToRad);
    const double c = std::cos(angle * kDegToRad);
    // At 90 degrees s = 1 and c = 0, so (0, 1, 0) becomes (0, 0, 1).
    const double r[9] = {1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c};
    for (int i = 0; i < 9; ++i) {
        m[i] = r[i];
    }
}

void RotateY(double angle, double* m)
{
    const double s = std::sin(angle * kDegToRad);
    const double c = std::cos(angle * kDegToRad);
    const double r[9] = {c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c};
    for (int i = 0; i < 9; ++i) {
        m[i] = r[i];
    }
}

void MulMatrix(const double* a, const double* b, double* product)
{
    // The sums go to a local array first, since writing straight into product could overwrite
    // elements of a or b still to be read.
    double p[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            p[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
        }
    }
    for (int i = 0; i < 9; ++i) {
        product[i] = p[i];
    }
}

void AdToDc(const double* angles, double* dc)
{
    const double a = angles[0] * kDegToRad;
    const double b = angles[1] * kDegToRad;
    dc[0] = std::cos(b) * std::cos(a);
    dc[1] = std::cos(b) * std::sin(a);
    dc[2] = std::sin(b);
}

void RotateDc(const double* dc, const double* m, double* result)
{
    const double r[3] = {m[0] * dc[0] + m[1] * dc[1] + m[2] * dc[2], m[3] * dc[0] + m[4] * dc[1] + m[5] * dc[2],
                         m[6] * dc[0] + m[7] * dc[1] + m[8] * dc[2]};
    result[0] = r[0];
    result[1] = r[1];
    result[2] = r[2];
}

double DcAbs(const double* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void DcAdd(const double* a, const double* b, double* sum)
{
    for (int i = 0; i < 3; ++i) {
        sum[i] = a[i] + b[i];
    }
}

void DcMul(const double* v, double k, double* product)
{
    for (int i = 0; i < 3; ++i) {
        product[i] = v[i] * k;
    }
}
