// Pattern matching of the solver: triangles of neighbouring bright stars,
// compared by their side ratios in the image and among the catalogue stars;
// every pair of similar triangles votes for a rotation, scale and sense, and
// the transforms of the best-voted cells are checked against all bright
// stars.
#pragma once

#include <complex>
#include <functional>
#include <vector>

namespace vandor2 {

struct PlanePoint {
    double x;
    double y;
};

// Pixel z = a w + b, with w = xi + i eta (direct sense) or xi - i eta
// (mirrored), z = x + i y.
struct Similarity {
    bool mirrored = false;
    std::complex<double> a;
    std::complex<double> b;
    int inliers = 0;

    std::complex<double> Apply(double xi, double eta) const
    {
        return a * std::complex<double>(xi, mirrored ? -eta : eta) + b;
    }
};

struct MatchInput {
    std::vector<PlanePoint> image;    // brightest first, pixels
    std::vector<PlanePoint> catalog;  // brightest first, standard coordinates (degrees)
    double scale = 0.0;               // expected pixels per degree
    double scaleTolerance = 1.35;     // the scale may be this factor off either way
    bool allowMirror = true;
    double tolerance = 3.0;           // pixels, for the check of a transform
    int width = 0;
    int height = 0;
};

// False when no transform is confirmed by enough stars. progress(percent)
// may throw to stop the work.
bool MatchPatterns(const MatchInput& in, Similarity* best, const std::function<void(int)>& progress);

}  // namespace vandor2
