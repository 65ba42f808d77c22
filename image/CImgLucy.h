// Lucy-Richardson restoration of an image blurred by a circular Gaussian,
// in its accelerated form, with the noise model of a CCD (photon noise
// through the gain plus read-out noise). Every plane is restored on its
// own into a buffer; the image changes only when every plane succeeded.
#pragma once

#include "CImgOperation.h"

#include <vector>

class CImgLucy : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // sigma: deviation of the point-spread function in pixels; gain:
    // electrons per data unit; readNoise: read-out noise in electrons;
    // iterations: the most iterations (the run stops earlier once the fit
    // reaches a reduced chi-square of 1); with 0 or fewer the area of every
    // plane takes its first estimate, the mean of its kept pixels (1.0 when
    // that mean is negative). The area follows the restorations'
    // rule (img_restore::RestorationArea). With progress on, Escape cancels.
    // Returns 1 when every plane was restored and written back; 0 with the
    // image unchanged when memory ran out or the user cancelled (the message
    // has been shown), or, silently, when sigma or gain is not positive.
    int Do(double sigma, double gain, double readNoise, int iterations, CRect* area, int progress);

    // A width x height Gaussian of deviation sigma centred on (width / 2,
    // height / 2) in real coordinates, normalised to sum 1, row by row.
    static std::vector<float> MakeGauss(double sigma, int width, int height);
};

// Restores one plane of w x h floats in place with the kernel. progress is
// the image that reports (or null); planeNo 0 for a one-plane image, else
// the 1-based plane named in the progress texts. Result 0 restored, 1 out
// of memory, 2 cancelled (the plane is unchanged on 1 and 2).
int RestoreLucy(float* plane, int w, int h, const float* kernel, int kernelWidth, int kernelHeight, int iterations,
                double gain, double readNoise, COmbImage* progress, int planeNo);
