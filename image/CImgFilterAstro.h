// Filters made for astronomical images. The bound image is the
// destination; src has its width, height and planes (src may be the bound
// image: it is then read from a copy). Each returns 1, or 0 with nothing
// changed for a missing or mismatched source or a refused value.
#pragma once

#include "CImgOperation.h"

class CImgFilterSpecial : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Number of pixels in the disc of StarSharpFilter; positions run from
    // 0 to that number - 1.
    static int GetStarSharpFilterNum(double radius);

    // Each pixel becomes the order statistic at `position` (interpolated
    // between neighbours) of its disc; with keepPeaks the maxima of their
    // disc keep their value; with a threshold, pixels whose statistic lies
    // within that fraction of the disc's maximum keep theirs. Refuses
    // positions outside 0 .. n - 1.
    int StarSharpFilter(double radius, double position, double threshold, int keepPeaks, COmbImage* src, CRect* area,
                        int progress);

    // Adds gain times the smoothed magnitude of the Laplacian of a Gaussian
    // blur (deviation radius), where that magnitude reaches threshold (a
    // fraction of the level range). Refuses a radius not above 0.
    int StarEnhanceFilter(double radius, double gain, double threshold, COmbImage* src, CRect* area, int progress);

    // Gaussian mean (deviation sigma) of the pixels whose Laplacian stays
    // below threshold (a fraction of the level range), where no such edge
    // lies within radius; elsewhere the pixel stays. Refuses a sigma not
    // above 0.
    int NebularSmootherFilter(double sigma, double threshold, double radius, COmbImage* src, CRect* area,
                              int progress);

    // Digital development: d / (e + B) * A on the display scale, e the
    // local mean of the plane chosen by modes[p] (0 .. 2; 3 or more: the
    // mean of the three), B the background, A the image's mean plus B. A
    // mono image reads plane 0 whatever its mode. Refuses null or negative
    // modes.
    int DigitalDvlp(double background, double weight, COmbImage* src, int* modes, CRect* area, int progress);
};
