// Sharpening filters with a free radius: a ring kernel, the same applied
// only at edges, and an unsharp mask against a Gaussian blur. The bound
// image is the destination; src has its width, height and planes (src may
// be the bound image: it is then read from a copy). The array forms take
// one value per plane, the one-value forms use theirs for every plane.
// Each returns 1, or 0 with nothing changed for a missing or mismatched
// source or a refused value (not finite; a radius beyond 2048; an unsharp
// radius not above 0).
#pragma once

#include "CImgOperation.h"

class CImgFilterSharp : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Kernel: -strength on the cells with 0 < d^2 <= t, t = max(radius, 1),
    // the centre twice their number, normalised unless the sum is 0.
    int SharpFilter(const double* radius, const double* strength, COmbImage* src, CRect* area, int progress);
    int SharpFilter(double radius, double strength, COmbImage* src, CRect* area, int progress);

    // (1 - e^2) v + e^2 s: s the ring sharpening of the radius itself (an
    // empty ring below 1: all 0), e the Laplacian over the level range held
    // at or below 1. A level of range 0 divides nothing: e is 1 for a
    // positive Laplacian and 0 otherwise.
    int SharpEdgeFilter(const double* radius, const double* strength, COmbImage* src, CRect* area, int progress);
    int SharpEdgeFilter(double radius, double strength, COmbImage* src, CRect* area, int progress);

    // v + amount (v - g) where |g / v - 1| >= threshold, g the Gaussian blur
    // of deviation radius; else (also where g / v is not a number) v.
    int UnSharpMask(const double* radius, const double* amount, const double* threshold, COmbImage* src, CRect* area,
                    int progress);
    int UnSharpMask(double radius, double amount, double threshold, COmbImage* src, CRect* area, int progress);
};
