// Maximum-entropy restoration of an image blurred by a circular Gaussian
// and carrying noise of known size: the non-negative image whose blurred
// version fits the data within the noise while its entropy stays large,
// found by a preconditioned conjugate-gradient search with a Newton line
// search and an entropy weight tuned on the way. Every plane is restored
// on its own on a power-of-two grid; the image changes only when every
// plane succeeded.
#pragma once

#include "CImgOperation.h"

#include <vector>

class CImgMem : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // sigma: deviation of the point-spread function in pixels; noise: the
    // deviation of the data noise in data units; iterations: the most main
    // iterations (0 or fewer: no limit, the run's own statistics end it). The area
    // follows the restorations' rule (img_restore::RestorationArea). With
    // progress on, Escape cancels. Returns 1 when every plane was restored
    // and written back; 0 with the image unchanged on a noise of 0, lack of
    // memory or cancel (the message has been shown), or, silently, when
    // sigma is not positive.
    int Do(double sigma, double noise, int iterations, CRect* area, int progress);

    // The same Gaussian kernel as CImgLucy::MakeGauss.
    static std::vector<float> MakeGauss(double sigma, int width, int height);
};

// The working grid of a w x h area: the powers of two at or above each side.
void MaxEntropyGrid(int w, int h, int* nx, int* ny);

// Restores one plane: source and result are w x h floats. The result code
// is read digit by digit: 0 done, 5 done with the last direction limited,
// 6 (or 56) done with some value at the floor; 1 variance not positive,
// 3 the kernel operation failed, 7 out of memory, 8 cancelled. A plane
// without positive flux is passed through unchanged (code 0).
int RestoreMaxEntropy(const float* source, float* result, int w, int h, const float* kernel, int kernelWidth,
                      int kernelHeight, double variance, int iterations, COmbImage* progress, int planeNo);
