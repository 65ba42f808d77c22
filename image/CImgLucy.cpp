#include "CImgLucy.h"

#include "Fftpack.h"
#include "ImgRestoration.h"
#include "ImgStrings.h"
#include "MessageBox.h"
#include "StringTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr double kChiSquareLimit = 1.0;
constexpr double kRejectSigmas = 5.0;
constexpr double kBackground = 0.0;

// The grid of one plane: nx x ny, the w x h area centred on it, and the
// convolution with the kernel through two-dimensional transforms. Percent
// progress goes through the image when there is one; a false result means
// the user cancelled.
class LucyGrid {
public:
    LucyGrid(int w, int h, COmbImage* progress)
        : w_(w), h_(h), nx_(std::max(w, 64)), ny_(std::max(h, 64)), ox_((nx_ - w) / 2), oy_((ny_ - h) / 2),
          n_(static_cast<size_t>(nx_) * static_cast<size_t>(ny_)), progress_(progress)
    {
    }

    int Nx() const { return nx_; }
    int Ny() const { return ny_; }
    size_t N() const { return n_; }
    int Ox() const { return ox_; }
    int Oy() const { return oy_; }
    bool InArea(int x, int y) const { return x >= ox_ && x < ox_ + w_ && y >= oy_ && y < oy_ + h_; }

    void Allocate()
    {
        work_.assign(2 * n_, 0.0f);
        transfer_.assign(2 * n_, 0.0f);
    }

    // The area (w x h floats, row by row) onto a zeroed grid array.
    void Place(const float* plane, float* grid) const
    {
        std::fill(grid, grid + n_, 0.0f);
        for (int y = 0; y < h_; ++y) {
            std::copy(plane + static_cast<size_t>(y) * w_, plane + static_cast<size_t>(y + 1) * w_,
                      grid + static_cast<size_t>(y + oy_) * nx_ + ox_);
        }
    }

    void TakeBack(const float* grid, float* plane) const
    {
        for (int y = 0; y < h_; ++y) {
            const float* row = grid + static_cast<size_t>(y + oy_) * nx_ + ox_;
            std::copy(row, row + w_, plane + static_cast<size_t>(y) * w_);
        }
    }

    // One percent report; false when the user cancelled.
    bool Report(int percent)
    {
        return !progress_ || progress_->ShowProgress(percent) != 0;
    }

    // Transfer function of the kernel array, its maximum moved to (0, 0)
    // and scaled so that element (0, 0) is 1 (convolution keeps flux).
    bool MakeTransfer(const float* kernel, int mx, int my, int p0, int p1)
    {
        for (int y = 0; y < ny_; ++y) {
            const float* in = kernel + static_cast<size_t>((y + my) % ny_) * nx_;
            float* out = work_.data() + 2 * static_cast<size_t>(y) * nx_;
            for (int x = 0; x < nx_; ++x) {
                out[2 * x] = in[(x + mx) % nx_];
                out[2 * x + 1] = 0.0f;
            }
        }
        if (!Transform(vkfft::kForward, p0, p1)) {
            return false;
        }
        ScaleWork(1.0 / static_cast<double>(n_));
        const double dc = work_[0];
        transfer_ = work_;
        if (dc != 0.0) {
            for (float& v : transfer_) {
                v = static_cast<float>(v / dc);
            }
        }
        return true;
    }

    // out := in convolved with the kernel (or correlated, the kernel turned
    // by 180 degrees): forward transform p0 ... pm, backward pm ... p1.
    bool Convolve(const float* in, float* out, bool correlate, int p0, int pm, int p1)
    {
        for (size_t i = 0; i < n_; ++i) {
            work_[2 * i] = in[i];
            work_[2 * i + 1] = 0.0f;
        }
        if (!Transform(vkfft::kForward, p0, pm)) {
            return false;
        }
        const double scale = 1.0 / static_cast<double>(n_);
        const float sign = correlate ? -1.0f : 1.0f;
        for (size_t i = 0; i < n_; ++i) {
            const float ar = static_cast<float>(work_[2 * i] * scale);
            const float ai = static_cast<float>(work_[2 * i + 1] * scale);
            const float tr = transfer_[2 * i];
            const float ti = sign * transfer_[2 * i + 1];
            work_[2 * i] = ar * tr - ai * ti;
            work_[2 * i + 1] = ar * ti + ai * tr;
        }
        if (!Transform(vkfft::kBackward, pm, p1)) {
            return false;
        }
        for (size_t i = 0; i < n_; ++i) {
            out[i] = work_[2 * i];
        }
        return true;
    }

private:
    void ScaleWork(double s)
    {
        for (float& v : work_) {
            v = static_cast<float>(v * s);
        }
    }

    // Rows take the first half of p0 ... p1, columns the second; a percent
    // goes out only when it changed.
    bool Transform(vkfft::Direction dir, int p0, int p1)
    {
        if (!progress_) {
            vkfft::Transform2D(nx_, ny_, work_.data(), dir);
            return true;
        }
        const int half = (p1 - p0) / 2;
        int last = -1;
        return vkfft::Transform2D(nx_, ny_, work_.data(), dir, [&](int pass, int done) {
            const int total = pass == 0 ? ny_ : nx_;
            const int percent =
                p0 + (pass == 0 ? 0 : half) + static_cast<int>(std::lround(static_cast<double>(half) * done / total));
            if (percent == last) {
                return true;
            }
            last = percent;
            return Report(percent);
        });
    }

    int w_, h_, nx_, ny_, ox_, oy_;
    size_t n_;
    COmbImage* progress_;
    std::vector<float> work_;
    std::vector<float> transfer_;
};

// Reduced chi-square of the convolved estimate c against the data d:
// sum over weighted elements of (a (c - d))^2 / (a (c + b) + r^2), a = w g,
// over (count - 1). Fewer than two weighted elements leave nothing to fit
// and give 0. Progress p0 ... p1 by rows.
bool ChiSquare(LucyGrid& grid, const float* d, const float* c, const float* w, double gain, double readNoise,
               int p0, int p1, COmbImage* progress, double* result)
{
    const int nx = grid.Nx();
    const int ny = grid.Ny();
    const double r2 = readNoise * readNoise;
    double sum = 0.0;
    long long count = 0;
    int last = -1;
    for (int y = 0; y < ny; ++y) {
        const size_t row = static_cast<size_t>(y) * nx;
        for (int x = 0; x < nx; ++x) {
            const size_t i = row + x;
            if (w[i] > 0.0f) {
                const double a = w[i] * gain;
                const double den = a * (c[i] + kBackground) + r2;
                if (den != 0.0) {
                    const double t = a * (c[i] - d[i]);
                    sum += t * t / den;
                }
                ++count;
            }
        }
        if (progress) {
            const int percent = p0 + static_cast<int>(std::lround(static_cast<double>(p1 - p0) * (y + 1) / ny));
            if (percent != last) {
                last = percent;
                if (!grid.Report(percent)) {
                    return false;
                }
            }
        }
    }
    *result = count > 1 ? sum / static_cast<double>(count - 1) : 0.0;
    return true;
}

// Smallest -e / s over negative steps (100 when none).
double LargestFactor(const std::vector<float>& est, const std::vector<float>& step)
{
    double cmax = 100.0;
    bool any = false;
    for (size_t i = 0; i < est.size(); ++i) {
        if (step[i] < 0.0f) {
            const double f = -static_cast<double>(est[i]) / step[i];
            cmax = any ? std::min(cmax, f) : f;
            any = true;
        }
    }
    return cmax;
}

// Greatest -e / s over positive steps (-100 when none).
double SmallestFactor(const std::vector<float>& est, const std::vector<float>& step)
{
    double cmin = -100.0;
    bool any = false;
    for (size_t i = 0; i < est.size(); ++i) {
        if (step[i] > 0.0f) {
            const double f = -static_cast<double>(est[i]) / step[i];
            cmin = any ? std::max(cmin, f) : f;
            any = true;
        }
    }
    return cmin;
}

// The factor along the step that maximises the likelihood of the data:
// Newton steps from 1.0 held inside (cmin, cmax), at most 20, until a step
// is at most 0.01. A zero denominator ends the search where it stands.
double LineSearch(const std::vector<float>& d, const std::vector<float>& w, const std::vector<float>& cest,
                  const std::vector<float>& cstep, double s2, double cmin, double cmax)
{
    double c = 1.0;
    for (int round = 0; round < 20; ++round) {
        double g = 0.0;
        double hsum = 0.0;
        bool zero = false;
        for (size_t i = 0; i < d.size(); ++i) {
            if (w[i] <= 0.0f) {
                continue;
            }
            const double n = (d[i] + kBackground) * w[i] + s2;
            const double m = (c * cstep[i] + cest[i] + kBackground) * w[i] + s2;
            if (m == 0.0) {
                zero = true;
                break;
            }
            const double wc = w[i] * cstep[i];
            g += (n / m - 1.0) * wc;
            hsum += n * (wc / m) * (wc / m);
        }
        if (zero || hsum == 0.0) {
            break;
        }
        double delta = g / hsum;
        if (!std::isfinite(delta)) {
            break;
        }
        if (c + delta >= cmax) {
            delta = (cmax - c) / 2.0;
        } else if (c + delta <= cmin) {
            delta = (cmin - c) / 2.0;
        }
        c += delta;
        if (std::abs(delta) <= 0.01) {
            break;
        }
    }
    return c;
}

struct Cancelled {};

}  // namespace

std::vector<float> CImgLucy::MakeGauss(double sigma, int width, int height)
{
    std::vector<float> k(static_cast<size_t>(width) * static_cast<size_t>(height));
    const double cx = width * 0.5;
    const double cy = height * 0.5;
    const double twoS2 = 2.0 * sigma * sigma;
    double sum = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double v = std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / twoS2);
            k[static_cast<size_t>(y) * width + x] = static_cast<float>(v);
            sum += v;
        }
    }
    if (sum > 0.0) {
        for (float& v : k) {
            v = static_cast<float>(v / sum);
        }
    }
    return k;
}

int RestoreLucy(float* plane, int w, int h, const float* kernel, int kernelWidth, int kernelHeight, int iterations,
                double gain, double readNoise, COmbImage* progress, int planeNo)
{
    LucyGrid grid(w, h, progress);
    const int nx = grid.Nx();
    const int ny = grid.Ny();
    const size_t n = grid.N();
    const double s2 = readNoise * readNoise / gain;
    bool progressOpen = false;
    auto endProgress = [&] {
        if (progress && progressOpen) {
            progress->ShowProgressEnd(static_cast<const char*>(nullptr));
        }
        progressOpen = false;
    };

    try {
        // Weights, kernel array (later the normaliser), estimate, placed data.
        std::vector<float> weights(n, 0.0f);
        std::vector<float> norm(n, 0.0f);
        std::vector<float> est(n, 0.0f);
        std::vector<float> data(n, 0.0f);

        grid.Place(plane, data.data());
        // Rejection: area pixels below -t are left out of the fit.
        const double q = (s2 + kBackground) / gain;
        const double t = q < 0.0 ? 0.0 : kRejectSigmas * std::sqrt(q);
        double sumDw = 0.0;
        double sumW = 0.0;
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                const size_t i = static_cast<size_t>(y) * nx + x;
                if (grid.InArea(x, y) && !(data[i] < -t)) {
                    weights[i] = 1.0f;
                    sumDw += data[i];
                    sumW += 1.0;
                }
            }
        }
        double mean = sumDw / sumW;
        if (std::isnan(mean) || mean < 0.0) {
            mean = 1.0;
        }
        // The kernel, centred on the grid; negative values become 0.
        const int kx0 = (nx - kernelWidth) / 2;
        const int ky0 = (ny - kernelHeight) / 2;
        for (int y = 0; y < kernelHeight; ++y) {
            for (int x = 0; x < kernelWidth; ++x) {
                const float v = kernel[static_cast<size_t>(y) * kernelWidth + x];
                norm[static_cast<size_t>(y + ky0) * nx + (x + kx0)] = v < 0.0f ? 0.0f : v;
            }
        }
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                est[static_cast<size_t>(y) * nx + x] = grid.InArea(x, y) ? static_cast<float>(mean) : 0.0f;
            }
        }

        if (progress) {
            const std::string text = planeNo == 0 ? std::string(FindString(IDS_IMG_LUCY_PREPARE))
                                                  : img_restore::ProgressText(IDS_IMG_LUCY_PREPARE_PLANE, planeNo);
            progress->ShowProgressInit(text.c_str());
            progressOpen = true;
        }
        std::vector<float> cest(n, 0.0f);
        std::vector<float> scratch(n, 0.0f);
        std::vector<float> step(n, 0.0f);
        std::vector<float> cstep(n, 0.0f);
        std::vector<float> prev(n, 0.0f);
        std::vector<float> cprev(n, 0.0f);
        std::vector<float> plainStep(n, 0.0f);
        std::vector<float> plainCStep(n, 0.0f);
        grid.Allocate();
        if (!grid.Report(5)) {
            throw Cancelled{};
        }

        // Kernel maximum: the first row whose maximum beats every row
        // before it, and in it the first column holding that value.
        int mx = 0;
        int my = 0;
        float best = -std::numeric_limits<float>::infinity();
        for (int y = 0; y < ny; ++y) {
            const float* row = norm.data() + static_cast<size_t>(y) * nx;
            const float* top = std::max_element(row, row + nx);
            if (*top > best) {
                best = *top;
                my = y;
                mx = static_cast<int>(top - row);
            }
        }
        if (!grid.Report(10) || !grid.MakeTransfer(norm.data(), mx, my, 10, 25) || !grid.Report(30)) {
            throw Cancelled{};
        }
        // Normaliser: the weights correlated with the kernel; where it is
        // tiny it becomes 1 and the estimate 0. With every pixel rejected
        // it is 0 everywhere, and nothing may be divided by it.
        if (!grid.Convolve(weights.data(), norm.data(), true, 30, 45, 60)) {
            throw Cancelled{};
        }
        const float normMax = *std::max_element(norm.begin(), norm.end());
        for (size_t i = 0; i < n; ++i) {
            if (norm[i] < 0.001f * normMax || normMax <= 0.0f) {
                norm[i] = 1.0f;
                est[i] = 0.0f;
            }
        }
        if (!grid.Convolve(est.data(), cest.data(), false, 60, 75, 90)) {
            throw Cancelled{};
        }
        double chi = 0.0;
        if (!ChiSquare(grid, data.data(), cest.data(), weights.data(), gain, readNoise, 90, 100, progress, &chi)) {
            throw Cancelled{};
        }
        endProgress();

        for (int k = 1; k <= iterations; ++k) {
            if (progress) {
                const std::string text = planeNo == 0 ? img_restore::ProgressText(IDS_IMG_LUCY_ITERATION, k)
                                                      : img_restore::ProgressText(IDS_IMG_LUCY_ITERATION_PLANE, planeNo, k);
                progress->ShowProgressInit(text.c_str());
                progressOpen = true;
                if (!grid.Report(0)) {
                    throw Cancelled{};
                }
            }
            // Ratio of data to model, correlated and normalised: the
            // multiplicative correction.
            for (size_t i = 0; i < n; ++i) {
                const double den = cest[i] + kBackground + s2;
                scratch[i] = static_cast<float>(weights[i] * (data[i] + kBackground + s2) / (den == 0.0 ? 1.0 : den));
            }
            if (!grid.Convolve(scratch.data(), scratch.data(), true, 0, 20, 40)) {
                throw Cancelled{};
            }
            for (size_t i = 0; i < n; ++i) {
                step[i] = est[i] * (scratch[i] / norm[i]) - est[i];
            }
            if (!grid.Convolve(step.data(), cstep.data(), false, 40, 65, 90)) {
                throw Cancelled{};
            }
            const bool turbo = k >= 2;
            if (turbo) {
                // Conjugate to the previous step in the metric of the
                // likelihood's curvature. Elements with no curvature (a zero
                // estimate without read noise) take no part.
                double num = 0.0;
                double den = 0.0;
                for (size_t i = 0; i < n; ++i) {
                    const double e = est[i] + s2;
                    if (weights[i] <= 0.0f || e == 0.0) {
                        continue;
                    }
                    const double wt = weights[i] * gain * (data[i] + s2) / (e * e);
                    num += wt * cstep[i] * cprev[i];
                    den += wt * cprev[i] * cprev[i];
                }
                const double beta = den != 0.0 && std::isfinite(num / den) ? -num / den : 0.0;
                std::copy(step.begin(), step.end(), plainStep.begin());
                std::copy(cstep.begin(), cstep.end(), plainCStep.begin());
                for (size_t i = 0; i < n; ++i) {
                    step[i] = static_cast<float>(step[i] + beta * prev[i]);
                    cstep[i] = static_cast<float>(cstep[i] + beta * cprev[i]);
                }
            }
            for (size_t i = 0; i < n; ++i) {
                if (est[i] < 0.0f) {
                    est[i] = 0.0f;
                    step[i] = 0.0f;
                }
            }
            double cmax = LargestFactor(est, step);
            double cmin = 1.0;
            if (cmax < 1.0) {
                if (turbo) {
                    step.swap(plainStep);
                    cstep.swap(plainCStep);
                    cmax = LargestFactor(est, step);
                }
            } else if (turbo) {
                cmin = SmallestFactor(est, step);
            }
            const double c = LineSearch(data, weights, cest, cstep, s2, cmin, cmax);
            for (size_t i = 0; i < n; ++i) {
                prev[i] = static_cast<float>(c * step[i]);
                cprev[i] = static_cast<float>(c * cstep[i]);
                est[i] += prev[i];
                cest[i] += cprev[i];
            }
            if (!ChiSquare(grid, data.data(), cest.data(), weights.data(), gain, readNoise, 90, 100, progress, &chi)) {
                throw Cancelled{};
            }
            if (progress) {
                progress->ShowProgressEnd("");
                progressOpen = false;
            }
            if (chi <= kChiSquareLimit) {
                break;
            }
        }
        grid.TakeBack(est.data(), plane);
        return 0;
    } catch (const Cancelled&) {
        endProgress();
        return 2;
    } catch (const std::bad_alloc&) {
        endProgress();
        return 1;
    }
}

int CImgLucy::Do(double sigma, double gain, double readNoise, int iterations, CRect* area, int progress)
{
    COmbImage& img = image_;
    if (!img_restore::IsPositive(sigma) || !img_restore::IsPositive(gain) || !std::isfinite(readNoise)) {
        return 0;
    }
    const ImgArea a = img_restore::RestorationArea(img, area);
    if (a.IsEmpty()) {
        return 1;
    }
    const int planes = img.GetPlanes();
    const size_t planeSize = static_cast<size_t>(a.Width()) * static_cast<size_t>(a.Height());
    std::vector<float> buffer(planeSize * static_cast<size_t>(planes));
    const std::vector<float> kernel = MakeGauss(sigma, 64, 64);
    img_restore::CopyAreaOut(img, a, buffer.data());
    for (int p = 0; p < planes; ++p) {
        const int result = RestoreLucy(buffer.data() + planeSize * static_cast<size_t>(p), a.Width(), a.Height(),
                                       kernel.data(), 64, 64, iterations, gain, readNoise, progress ? &img : nullptr,
                                       planes < 2 ? 0 : p + 1);
        if (result == 1) {
            AfxMessageBox(IDS_IMG_LUCY_NO_MEMORY, MB_OK);
            return 0;
        }
        if (result == 2) {
            AfxMessageBox(IDS_IMG_LUCY_CANCELED, MB_ICONINFORMATION);
            return 0;
        }
    }
    img_restore::CopyAreaIn(img, a, buffer.data());
    return 1;
}
