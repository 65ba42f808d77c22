// Rotation matrices and direction cosines of the astronomical library.
// Angles are degrees; a matrix is 3 x 3 doubles by rows; a direction is a
// unit vector of three doubles.
#pragma once

// Rotation about the x axis: the y axis turns toward z for a positive
// angle.
void RotateX(double angle, double* matrix);
// Rotation about the y axis: the z axis turns toward x for a positive
// angle.
void RotateY(double angle, double* matrix);
// product := a * b (product may be a or b).
void MulMatrix(const double* a, const double* b, double* product);
// The unit vector of the direction angles[0] = a, angles[1] = b:
// (cos b cos a, cos b sin a, sin b).
void AdToDc(const double* angles, double* dc);
// result := matrix * dc (result may be dc).
void RotateDc(const double* dc, const double* matrix, double* result);
// The length of a vector.
double DcAbs(const double* v);
// sum := a + b (sum may be a or b).
void DcAdd(const double* a, const double* b, double* sum);
// product := v * k (product may be v).
void DcMul(const double* v, double k, double* product);
