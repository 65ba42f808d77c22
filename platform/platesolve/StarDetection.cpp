#include "StarDetection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vandor2 {

namespace {

constexpr int kCell = 32;
// Pixels belong to a star above kGrowSigma noise deviations; a group counts
// as a star when it has kMinArea pixels and its peak reaches kPeakSigma.
constexpr double kGrowSigma = 3.0;
constexpr double kPeakSigma = 5.0;
constexpr int kMinArea = 3;

// Median (element n / 2 of the ascending order) and the deviation from the
// median absolute deviation; values beyond 3 deviations are dropped once and
// both are taken again, so stars in the cell do not raise them.
void RobustLevel(std::vector<float>& v, double* level, double* sigma)
{
    if (v.empty()) {
        *level = 0.0;
        *sigma = 0.0;
        return;
    }
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t mid = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
        const double med = v[mid];
        std::vector<float> dev(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            dev[i] = static_cast<float>(std::fabs(v[i] - med));
        }
        std::nth_element(dev.begin(), dev.begin() + static_cast<std::ptrdiff_t>(mid), dev.end());
        const double s = 1.4826 * dev[mid];
        *level = med;
        *sigma = s;
        if (pass == 0) {
            const double lo = med - 3.0 * s;
            const double hi = med + 3.0 * s;
            std::vector<float> kept;
            kept.reserve(v.size());
            for (float e : v) {
                if (e >= lo && e <= hi) {
                    kept.push_back(e);
                }
            }
            if (kept.size() < v.size() / 2 || kept.empty()) {
                return;
            }
            v.swap(kept);
        }
    }
}

}  // namespace

DetectionResult DetectStars(const std::vector<float>& pixels, int width, int height,
                            const std::function<void(int)>& progress)
{
    DetectionResult result;
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) {
        return result;
    }
    progress(0);

    // Background and deviation of each cell, then a 3 x 3 median over the
    // cells so that a bright star filling a cell does not lift its level.
    const int nx = (width + kCell - 1) / kCell;
    const int ny = (height + kCell - 1) / kCell;
    std::vector<double> cellLevel(static_cast<std::size_t>(nx) * ny);
    std::vector<double> cellSigma(cellLevel.size());
    std::vector<float> sample;
    for (int cy = 0; cy < ny; ++cy) {
        for (int cx = 0; cx < nx; ++cx) {
            sample.clear();
            const int x1 = std::min(width, (cx + 1) * kCell);
            const int y1 = std::min(height, (cy + 1) * kCell);
            for (int y = cy * kCell; y < y1; ++y) {
                const float* row = pixels.data() + static_cast<std::size_t>(y) * width;
                sample.insert(sample.end(), row + cx * kCell, row + x1);
            }
            double level = 0.0;
            double sigma = 0.0;
            RobustLevel(sample, &level, &sigma);
            cellLevel[static_cast<std::size_t>(cy) * nx + cx] = level;
            cellSigma[static_cast<std::size_t>(cy) * nx + cx] = sigma;
        }
        progress(20 * (cy + 1) / ny);
    }
    std::vector<double> smooth(cellLevel.size());
    std::vector<double> window;
    for (int cy = 0; cy < ny; ++cy) {
        for (int cx = 0; cx < nx; ++cx) {
            window.clear();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int ix = cx + dx;
                    const int iy = cy + dy;
                    if (ix >= 0 && ix < nx && iy >= 0 && iy < ny) {
                        window.push_back(cellLevel[static_cast<std::size_t>(iy) * nx + ix]);
                    }
                }
            }
            smooth[static_cast<std::size_t>(cy) * nx + cx] = MedianOf(window);
        }
    }
    result.background = MedianOf(smooth);
    result.noise = MedianOf(cellSigma);
    // A perfectly flat image has no deviation; keep the threshold above the
    // background all the same so that flat areas are never stars.
    const double noise = result.noise > 0.0 ? result.noise : 1e-9 * (1.0 + std::fabs(result.background));

    // Background-subtracted image: bilinear between the cell centres.
    std::vector<float> sub(pixels.size());
    for (int y = 0; y < height; ++y) {
        const double gy = std::clamp((y + 0.5) / kCell - 0.5, 0.0, static_cast<double>(ny - 1));
        const int y0 = std::min(static_cast<int>(gy), ny - 1);
        const int y1 = std::min(y0 + 1, ny - 1);
        const double fy = gy - y0;
        const float* in = pixels.data() + static_cast<std::size_t>(y) * width;
        float* out = sub.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const double gx = std::clamp((x + 0.5) / kCell - 0.5, 0.0, static_cast<double>(nx - 1));
            const int x0 = std::min(static_cast<int>(gx), nx - 1);
            const int x1 = std::min(x0 + 1, nx - 1);
            const double fx = gx - x0;
            const double b00 = smooth[static_cast<std::size_t>(y0) * nx + x0];
            const double b01 = smooth[static_cast<std::size_t>(y0) * nx + x1];
            const double b10 = smooth[static_cast<std::size_t>(y1) * nx + x0];
            const double b11 = smooth[static_cast<std::size_t>(y1) * nx + x1];
            const double b = (b00 * (1 - fx) + b01 * fx) * (1 - fy) + (b10 * (1 - fx) + b11 * fx) * fy;
            out[x] = static_cast<float>(in[x] - b);
        }
    }
    progress(40);

    // Groups of 8-connected pixels above the threshold.
    const float grow = static_cast<float>(kGrowSigma * noise);
    const double peakMin = kPeakSigma * noise;
    std::vector<std::uint8_t> seen(sub.size(), 0);
    std::vector<int> stack;
    const int reportEvery = std::max(1, height / 10);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t start = static_cast<std::size_t>(y) * width + x;
            if (seen[start] || !(sub[start] > grow)) {
                continue;
            }
            seen[start] = 1;
            stack.assign(1, static_cast<int>(start));
            double sw = 0.0;
            double swx = 0.0;
            double swy = 0.0;
            double peak = 0.0;
            int area = 0;
            bool edge = false;
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int px = p % width;
                const int py = p / width;
                const double w = sub[static_cast<std::size_t>(p)];
                sw += w;
                swx += w * (px + 0.5);
                swy += w * (py + 0.5);
                peak = std::max(peak, w);
                ++area;
                edge = edge || px == 0 || py == 0 || px == width - 1 || py == height - 1;
                for (int dy = -1; dy <= 1; ++dy) {
                    const int qy = py + dy;
                    if (qy < 0 || qy >= height) {
                        continue;
                    }
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = px + dx;
                        if (qx < 0 || qx >= width) {
                            continue;
                        }
                        const std::size_t q = static_cast<std::size_t>(qy) * width + qx;
                        if (!seen[q] && sub[q] > grow) {
                            seen[q] = 1;
                            stack.push_back(static_cast<int>(q));
                        }
                    }
                }
            }
            // A star cut by the image border has a centroid pulled inward.
            if (!edge && area >= kMinArea && peak >= peakMin && sw > 0.0) {
                result.stars.push_back({swx / sw, swy / sw, sw, peak, area});
            }
        }
        if ((y + 1) % reportEvery == 0) {
            progress(40 + 60 * (y + 1) / height);
        }
    }
    std::sort(result.stars.begin(), result.stars.end(), [](const DetectedStar& a, const DetectedStar& b) {
        if (a.flux != b.flux) {
            return a.flux > b.flux;
        }
        if (a.y != b.y) {
            return a.y < b.y;
        }
        return a.x < b.x;
    });
    progress(100);
    return result;
}

double MedianOf(std::vector<double> v)
{
    if (v.empty()) {
        return 0.0;
    }
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    return v[mid];
}

}  // namespace vandor2
