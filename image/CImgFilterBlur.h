// Smoothing filters with a free radius: disc mean, Gaussian, disc median and
// a mean that spares edges. The bound image is the destination; src has its
// width, height and planes (src may be the bound image: it is then read from
// a copy). The array forms take one value per plane of the destination, the
// one-value forms use their value for every plane. Areas and progress as
// every operation (one step per row and plane). Each returns 1, or 0 with
// nothing changed for a missing or mismatched source or a refused value.
#pragma once

#include "CImgOperation.h"

class CImgFilterBlur : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Disc of radius R = max(trunc(radius), 1) in which radius bounds the
    // squared distance: the centre weighs 1, the other cells weight; the
    // weights are normalised. radius 1 is the cross of five, 2 the 3 x 3
    // square. Refuses non-finite values.
    int MeanFilter(const double* radius, const double* weight, COmbImage* src, CRect* area, int progress);
    int MeanFilter(double radius, double weight, COmbImage* src, CRect* area, int progress);

    // Normalised Gaussian of deviation sigma cut at R = max(2 trunc(sigma),
    // 1), applied as two passes of one axis (rows shared among threads on
    // large images; the result does not depend on their number). Refuses a
    // sigma that is not above 0 or not finite.
    int GaussianFilter(const double* sigma, COmbImage* src, CRect* area, int progress);
    int GaussianFilter(double sigma, COmbImage* src, CRect* area, int progress);

    // Median (element n / 2 of the ascending order) of the pixels within the
    // true radius that lie inside the image; nothing is mirrored or clamped.
    // Refuses non-finite radii.
    int MedianFilter(const double* radius, COmbImage* src, CRect* area, int progress);
    int MedianFilter(double radius, COmbImage* src, CRect* area, int progress);

    // (1 - t) mean + t v, with the disc mean of MeanFilter, v the pixel and
    // t = e^2, where e is the Laplacian over the same disc divided by the
    // plane's level range and held at or below 1. A level of range 0
    // divides nothing: e is 1 for a positive Laplacian and 0 otherwise.
    int MeanWithoutEdgeFilter(const double* radius, const double* weight, COmbImage* src, CRect* area,
                              int progress);
    int MeanWithoutEdgeFilter(double radius, double weight, COmbImage* src, CRect* area, int progress);
};
