// Star detection of the solver: a smooth background and the noise from
// robust statistics of cells, then the connected groups of pixels above the
// background, each measured by its flux-weighted centroid.
#pragma once

#include <functional>
#include <vector>

namespace vandor2 {

struct DetectedStar {
    double x;     // centroid, pixel (i, j) covering [i, i + 1) x [j, j + 1)
    double y;
    double flux;  // sum of the background-subtracted values
    double peak;  // largest background-subtracted value
    int area;     // pixels above the threshold
};

struct DetectionResult {
    std::vector<DetectedStar> stars;  // brightest (largest flux) first
    double background = 0.0;          // median of the cell backgrounds
    double noise = 0.0;               // median of the cell deviations
};

// progress(percent) is called now and then; it may throw to stop the work.
DetectionResult DetectStars(const std::vector<float>& pixels, int width, int height,
                            const std::function<void(int)>& progress);

// The element at index n / 2 of the ascending sort of v; 0 for no values.
double MedianOf(std::vector<double> v);

}  // namespace vandor2
