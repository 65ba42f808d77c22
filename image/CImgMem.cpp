/*
 * Restores an image blurred by a Gaussian through an iterative maximum entropy fit. CImgMem::Do
 * copies the area out, runs RestoreMaxEntropy plane by plane and writes the result back only after
 * every plane has succeeded. RestoreMaxEntropy centres the plane on a zero-padded power-of-two
 * grid, calls MaxEntropyEngine and cuts the estimate out again. The engine works by conjugate
 * directions and a line search, with KernelOperator doing its convolutions through the FFT. Result
 * codes travel upwards as plain ints, while a cancel or failure deep in the engine is thrown as
 * Stop and turned back into a code.
 */
#include "CImgMem.h"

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

// Floor for the estimate after each step, and the lower clamp for the logarithms and divisions of
// the line search.
constexpr double kFloor = 1e-10;
// Stopping limits; reaching any one of them ends the iteration. The first two measure the change
// of the estimate in data units, the third the change of the blurred estimate relative to the
// noise.
constexpr double kRmsStepLimit = 0.5;
constexpr double kMaxStepLimit = 1.0;
constexpr double kFitChangeLimit = 0.05;

constexpr int kStatusDone = 0;
constexpr int kStatusNoMemory = 7;
constexpr int kStatusCancelled = 8;

// Smallest power of two not below n: 300 gives 512, 256 stays 256, and 1 or less gives 1.
int CeilPow2(int n)
{
    int p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

// The kernel applied on the grid by cyclic convolution through the FFT
// layer. It keeps the two spectra the engine needs: the squared turned
// kernel's, used once for the curvature, and the kernel's own, made on
// first use and shared by every later convolution and correlation of the
// plane.
class KernelOperator {
public:
    KernelOperator(int nx, int ny, int hx, int hy, COmbImage* progress)
        : nx_(nx), ny_(ny), hx_(hx), hy_(hy), n_(static_cast<size_t>(nx) * ny), progress_(progress)
    {
    }

    enum Mode { kConvolve = 1, kCorrelate = 2, kConvolveGiven = 3 };

    // out := in convolved (modes 1, 3) or correlated (mode 2) with the
    // kernel. Progress p0 ... p1 in six equal steps when p1 > p0. Status
    // 0, 7 (no memory) or 8 (cancelled).
    int Apply(int mode, const float* in, float* out, const float* kernel, int kw, int kh, int p0 = 0, int p1 = 0)
    {
        try {
            std::vector<float>* spectrum = nullptr;
            if (mode == kConvolveGiven) {
                MakeSpectrum(kernel, kw, kh, squared_);
                spectrum = &squared_;
            } else {
                // Cached by emptiness alone: later calls ignore the kernel argument, so one
                // operator serves a single kernel.
                if (kernelSpectrum_.empty()) {
                    MakeSpectrum(kernel, kw, kh, kernelSpectrum_);
                }
                spectrum = &kernelSpectrum_;
            }
            const int stepSize = (p1 - p0) / 6;
            int stepNo = 0;
            // Reports at p0 plus multiples of stepSize: a span of 15 to 35 gives a step of 20 / 6
            // = 3 and so 18, 21 and on to 33. Without a span it returns true, so such a call
            // cannot be cancelled.
            auto report = [&]() {
                ++stepNo;
                return p1 <= p0 || !progress_ || progress_->ShowProgress(p0 + stepNo * stepSize) != 0;
            };
            work_.resize(2 * n_);
            if (!report()) {
                return kStatusCancelled;
            }
            for (size_t i = 0; i < n_; ++i) {
                work_[2 * i] = in[i];
                work_[2 * i + 1] = 0.0f;
            }
            vkfft::Transform2D(nx_, ny_, work_.data(), vkfft::kForward);
            if (!report() || !report()) {
                return kStatusCancelled;
            }
            // Conjugating the spectrum turns the convolution into a correlation, the transpose of
            // the blur, which the engine needs for its gradients.
            const float sign = mode == kCorrelate ? -1.0f : 1.0f;
            const std::vector<float>& t = *spectrum;
            for (size_t i = 0; i < n_; ++i) {
                const float ar = work_[2 * i];
                const float ai = work_[2 * i + 1];
                const float tr = t[2 * i];
                const float ti = sign * t[2 * i + 1];
                work_[2 * i] = ar * tr - ai * ti;
                work_[2 * i + 1] = ar * ti + ai * tr;
            }
            if (!report()) {
                return kStatusCancelled;
            }
            vkfft::Transform2D(nx_, ny_, work_.data(), vkfft::kBackward);
            if (!report()) {
                return kStatusCancelled;
            }
            const double scale = 1.0 / static_cast<double>(n_);
            for (size_t i = 0; i < n_; ++i) {
                out[i] = static_cast<float>(work_[2 * i] * scale);
            }
            if (!report()) {
                return kStatusCancelled;
            }
            return kStatusDone;
        } catch (const std::bad_alloc&) {
            return kStatusNoMemory;
        }
    }

private:
    // The kernel with element (hx, hy) on (0, 0), wrapped around the grid
    // (overlapping parts add up on a grid smaller than the kernel), and
    // transformed.
    void MakeSpectrum(const float* kernel, int kw, int kh, std::vector<float>& spectrum) const
    {
        spectrum.assign(2 * n_, 0.0f);
        for (int ky = 0; ky < kh; ++ky) {
            // Adding ny_ makes the C++ remainder non-negative. With hy_ = 31 on 64 rows, ky 0
            // lands on row 33 and ky 31 on row 0; on 16 rows, ky 15, 31 and 47 all meet on row 0.
            const int gy = (((ky - hy_) % ny_) + ny_) % ny_;
            for (int kx = 0; kx < kw; ++kx) {
                const int gx = (((kx - hx_) % nx_) + nx_) % nx_;
                spectrum[2 * (static_cast<size_t>(gy) * nx_ + gx)] += kernel[static_cast<size_t>(ky) * kw + kx];
            }
        }
        vkfft::Transform2D(nx_, ny_, spectrum.data(), vkfft::kForward);
    }

    int nx_, ny_, hx_, hy_;
    size_t n_;
    COmbImage* progress_;
    std::vector<float> squared_;
    std::vector<float> kernelSpectrum_;
    std::vector<float> work_;
};

// Thrown by the engine's report and check helpers to leave the nested loops at once;
// RestoreMaxEntropy catches it and returns code.
struct Stop {
    int code;
};

// The engine on one grid: data (N floats) in, the estimate in data units
// out. Returns the result code.
int MaxEntropyEngine(const std::vector<float>& dataIn, std::vector<float>& f, int nx, int ny, const float* kernel,
                     int kw, int kh, double variance, int iterations, COmbImage* progress, int planeNo)
{
    const size_t n = static_cast<size_t>(nx) * ny;
    const double N = static_cast<double>(n);
    auto report = [&](int percent) {
        if (progress && !progress->ShowProgress(percent)) {
            throw Stop{8};
        }
    };
    auto check = [](int status) {
        if (status == kStatusCancelled) {
            throw Stop{8};
        }
        if (status != kStatusDone) {
            throw Stop{3};
        }
    };

    if (!(variance > 0.0)) {
        return 1;
    }
    std::vector<float> w(n, 1.0f);
    std::vector<float> r(dataIn);
    std::vector<float> h(n, 0.0f);
    std::vector<float> g(n, 0.0f);
    std::vector<float> s(n, 0.0f);
    std::vector<float> D(n, 0.0f);
    std::vector<float> c(n, 0.0f);
    std::vector<float> Ah(n, 0.0f);
    std::vector<float> x(n, 0.0f);
    std::vector<float> tmp(n, 0.0f);
    std::vector<float> kernelScratch(static_cast<size_t>(kw) * kh);
    KernelOperator op(nx, ny, kw / 2, kh / 2, progress);

    // Set-up.
    double ndata = 0.0;
    for (float v : w) {
        ndata += v != 0.0f;
    }
    report(2);
    report(5);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (w[i] != 0.0f) {
            sum += dataIn[i];
        }
    }
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        // No positive flux: nothing for an entropy of positive values to
        // describe; the plane stays as it is.
        f = dataIn;
        return 0;
    }
    // Scales the data to a mean of 1, so the flat start f = 1 already has the right total: four
    // pixels summing to 200 give q = 0.02. The estimate is divided by q on the way out.
    const double q = ndata / sum;
    std::fill(f.begin(), f.end(), 1.0f);
    report(7);
    report(10);
    const double e0 = std::sqrt(variance) * q;
    report(12);
    for (int ky = 0; ky < kh; ++ky) {
        for (int kx = 0; kx < kw; ++kx) {
            // Turned by half a turn and squared, so that the convolution below sums, for each
            // pixel, the squared kernel weights through which it reaches the data. Divided by e0
            // this is the diagonal of the fit's curvature, used as preconditioner.
            const float v = kernel[static_cast<size_t>(kh - 1 - ky) * kw + (kw - 1 - kx)];
            kernelScratch[static_cast<size_t>(ky) * kw + kx] = v * v;
        }
    }
    report(15);
    check(op.Apply(KernelOperator::kConvolveGiven, w.data(), D.data(), kernelScratch.data(), kw, kh, 15, 35));
    for (float& v : D) {
        v = static_cast<float>(v / e0);
    }
    report(40);
    report(42);
    check(op.Apply(KernelOperator::kConvolve, f.data(), c.data(), kernel, kw, kh, 42, 62));
    for (size_t i = 0; i < n; ++i) {
        // Residual of the scaled data against the blurred flat start. It is needed only for the
        // first g and chi; both are later carried forward without it.
        r[i] = static_cast<float>(q * dataIn[i] - c[i]);
    }
    report(65);
    for (size_t i = 0; i < n; ++i) {
        // g is the gradient of e0 * chi / 2 with respect to f: the weighted residual, negated and
        // divided by e0, then correlated with the kernel.
        tmp[i] = static_cast<float>(-w[i] * r[i] / e0);
    }
    check(op.Apply(KernelOperator::kCorrelate, tmp.data(), g.data(), kernel, kw, kh, 67, 87));
    report(90);
    double chi = 0.0;
    for (size_t i = 0; i < n; ++i) {
        chi += static_cast<double>(w[i]) * r[i] * r[i];
    }
    chi /= e0 * e0;
    report(95);
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<float>(-std::log(static_cast<double>(f[i])));
    }
    report(100);
    if (progress) {
        progress->ShowProgressEnd(static_cast<const char*>(nullptr));
    }
    // Weight of the entropy against the fit. A tiny start lets the first direction follow the fit
    // almost alone; the line search then tunes it.
    double lambda = 1e-10;
    double rho = 1e-10;
    double aPrevIteration = 0.0;
    double b = 0.0;
    double rhoTrial = 0.0;
    bool limited = false;

    for (int k = 1;; ++k) {
        if (progress) {
            const std::string text = planeNo == 0 ? img_restore::ProgressText(IDS_IMG_MEM_ITERATION, k)
                                                  : img_restore::ProgressText(IDS_IMG_MEM_ITERATION_PLANE, planeNo, k);
            progress->ShowProgressInit(text.c_str());
        }
        report(0);
        limited = false;
        // Preconditioned gradient.
        for (size_t i = 0; i < n; ++i) {
            // Each pixel's gradient is divided by its own curvature, lambda / f from the entropy
            // and D from the fit. x points uphill, so the useful step a is normally negative.
            const double den = lambda / f[i] + D[i];
            x[i] = den != 0.0 ? static_cast<float>((g[i] - lambda * s[i]) / den) : 0.0f;
        }
        report(5);
        if (k == 1) {
            h = x;
        } else {
            // Makes the new direction conjugate to the previous one. h, Ah and b still belong to
            // the previous iteration here, so they must not be refreshed before beta is known.
            double xAh = 0.0;
            double xh = 0.0;
            double hh = 0.0;
            for (size_t i = 0; i < n; ++i) {
                xAh += static_cast<double>(x[i]) * Ah[i];
                xh += static_cast<double>(x[i]) * h[i] / f[i];
                hh += static_cast<double>(h[i]) * h[i] / f[i];
            }
            const double den = lambda * hh + b;
            const double beta = den != 0.0 ? -(xAh / e0 + lambda * xh) / den : 0.0;
            for (size_t i = 0; i < n; ++i) {
                h[i] = static_cast<float>(x[i] + beta * h[i]);
            }
        }
        report(10);
        double gh = 0.0;
        // Blurs h into c, then sets gh, the slope of the fit along h, and b, its curvature. It
        // must run again whenever h changes, as it does after the limiting below.
        auto convolveDirection = [&]() {
            check(op.Apply(KernelOperator::kConvolve, h.data(), c.data(), kernel, kw, kh));
            gh = 0.0;
            b = 0.0;
            for (size_t i = 0; i < n; ++i) {
                gh += static_cast<double>(g[i]) * h[i];
                b += static_cast<double>(w[i]) * c[i] * c[i];
            }
            b /= e0;
        };
        convolveDirection();
        if (!(b > 0.0)) {
            // The direction changes nothing in the fit: the search is over.
            break;
        }
        double hlnf = 0.0;
        for (size_t i = 0; i < n; ++i) {
            hlnf += static_cast<double>(h[i]) * std::log(static_cast<double>(f[i]));
        }
        // First guess of the step: the slope of the whole objective at a = 0 over the fit's
        // curvature alone. It limits h below and later judges the result of the line search.
        const double a0 = -(lambda * hlnf + gh) / b;
        if (a0 != 0.0) {
            const double abs0 = std::abs(a0);
            for (size_t i = 0; i < n; ++i) {
                // Keeps a pixel from losing more than nine tenths of its value in the guessed
                // step. With f = 1 and a0 = -2 the limit is 0.45; an h of 0.6 becomes 0.25, and f
                // + a0 h is 0.5 instead of -0.2.
                if (a0 < 0.0 && h[i] > 0.9 * f[i] / abs0) {
                    h[i] = static_cast<float>(0.5 * f[i] / abs0);
                    limited = true;
                } else if (a0 > 0.0 && h[i] < -0.9 * f[i] / abs0) {
                    h[i] = static_cast<float>(-0.5 * f[i] / abs0);
                    limited = true;
                }
            }
            if (limited) {
                convolveDirection();
            }
        }
        report(25);
        for (size_t i = 0; i < n; ++i) {
            tmp[i] = w[i] * c[i];
        }
        check(op.Apply(KernelOperator::kCorrelate, tmp.data(), Ah.data(), kernel, kw, kh, 25, 45));
        // Bounds that keep every f + a h positive.
        double qMin = std::numeric_limits<double>::infinity();
        double qMax = -std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < n; ++i) {
            // f + a h stays positive while a * qi < 1. For h / f of 0.5 and -0.25, qi is -0.5 and
            // 0.25, so a must lie between -2 and 4. If no qi has a given sign, that side is
            // unbounded.
            const double qi = -static_cast<double>(h[i]) / f[i];
            qMin = std::min(qMin, qi);
            qMax = std::max(qMax, qi);
        }
        const double inf = std::numeric_limits<double>::infinity();
        const double amin = qMin < 0.0 ? 1.0 / qMin : -inf;
        report(50);
        const double amax = qMax > 0.0 ? 1.0 / qMax : inf;
        report(55);

        // Line search, first with the entropy weight tuned (phase 0), then
        // with the kept gradient ratio (phase 1).
        const double lambdaStart = lambda;
        double a = 0.0;
        double chiA = chi;
        for (int phase = 0; phase < 2; ++phase) {
            // Phase 0 starts from the step of the previous iteration if it still lies within the
            // bounds; phase 1 starts from 0 with the old lambda.
            a = phase == 0 && aPrevIteration > amin && aPrevIteration < amax ? aPrevIteration : 0.0;
            if (phase == 1) {
                lambda = lambdaStart;
            }
            int trial = 0;
            double G = 0.0;
            double H = 0.0;
            for (;;) {
                const double aTrialStart = a;
                ++trial;
                double shSum = 0.0;
                double hhf = 0.0;
                for (size_t i = 0; i < n; ++i) {
                    const double fp = f[i] + a * h[i];
                    tmp[i] = static_cast<float>(fp);
                    s[i] = static_cast<float>(-std::log(std::max(fp, kFloor)));
                    shSum += static_cast<double>(s[i]) * h[i];
                    if (trial <= 6) {
                        hhf += static_cast<double>(h[i]) * h[i] / std::max(fp, kFloor);
                    }
                }
                // First derivative of the objective at a, per pixel. The fit part grows linearly
                // with a because the blur is linear; only the entropy part has to be summed again.
                G = (gh + a * b - lambda * shSum) / N;
                if (trial <= 6) {
                    H = (lambda * hhf + b) / N;
                }
                if (H == 0.0) {
                    break;
                }
                a -= G / H;
                // Lands just inside the bound: with amin = -2 and a trial start of 0, a becomes
                // -1.98.
                if (a <= amin) {
                    a = 0.99 * amin + 0.01 * aTrialStart;
                } else if (a >= amax) {
                    a = 0.99 * amax + 0.01 * aTrialStart;
                }
                // The fit term is quadratic along h, so chi at a follows from gh and b without
                // another convolution.
                chiA = chi + a * 2.0 * gh / e0 + a * a * b / e0;
                if (!(chiA > 0.0)) {
                    // A perfect predicted fit leaves no weight to tune.
                    break;
                }
                if (phase == 0 && trial <= 5) {
                    double fs2 = 0.0;
                    double fg2 = 0.0;
                    for (size_t i = 0; i < n; ++i) {
                        const double gp = g[i] + (a / e0) * Ah[i];
                        fs2 += static_cast<double>(tmp[i]) * s[i] * s[i];
                        fg2 += tmp[i] * gp * gp;
                    }
                    if (fs2 == 0.0) {
                        lambda = 0.0;
                    } else {
                        // Ratio of the fit gradient to the entropy gradient, both weighted by f.
                        // Dividing it by the root of chi per pixel ties lambda to the misfit: a
                        // chi of four times ndata halves lambda, a quarter of ndata doubles it.
                        rhoTrial = std::sqrt(std::max(fg2 / fs2, 0.0));
                        lambda = rhoTrial / std::sqrt(chiA / ndata);
                    }
                } else if (phase == 1) {
                    lambda = rho / std::sqrt(chiA / ndata);
                }
                // Relative change of a, with a = 0 handled apart to avoid dividing by zero. Unless
                // a break above ends it sooner, the search makes at least two trials and at most
                // ten.
                const bool moved = a != 0.0 ? std::abs((a - aTrialStart) / a) >= 1e-4 : aTrialStart != 0.0;
                if (!(trial < 10 && (trial < 2 || (std::abs(G) >= 1e-7 && moved)))) {
                    break;
                }
            }
            if (phase == 1) {
                break;
            }
            const bool nearGuess = a0 != 0.0 ? std::abs((a - a0) / a0) <= 0.5 : a == 0.0;
            // Phase 0 counts only if its step is not uphill, lies within half of a0's size (-3 to
            // -1 for a0 = -2) and settled before the tenth trial. Its ratio is then kept in rho;
            // otherwise phase 1 runs with the rho kept earlier, or its start value.
            if (a <= 0.0 && nearGuess && trial < 10) {
                rho = rhoTrial;
                break;
            }
        }
        report(70);
        double fMin = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < n; ++i) {
            f[i] = static_cast<float>(std::max(f[i] + a * h[i], kFloor));
            fMin = std::min(fMin, static_cast<double>(f[i]));
        }
        // chi and g are carried forward from the line search and Ah rather than computed afresh,
        // so Ah must still belong to the h used in this step.
        chi = chiA;
        report(75);
        for (size_t i = 0; i < n; ++i) {
            g[i] = static_cast<float>(g[i] + (a / e0) * Ah[i]);
        }
        aPrevIteration = a;
        double hh = 0.0;
        double hMax = 0.0;
        double wcc = 0.0;
        for (size_t i = 0; i < n; ++i) {
            hh += static_cast<double>(h[i]) * h[i];
            hMax = std::max(hMax, std::abs(static_cast<double>(h[i])));
            wcc += static_cast<double>(w[i]) * c[i] * c[i];
        }
        report(95);
        // Dividing by q turns the steps into data units. A fitChange of 0.05 means that the
        // blurred estimate moved by a twentieth of the noise deviation.
        const double rmsStep = std::sqrt(hh / N) * std::abs(a) / q;
        const double maxStep = hMax * std::abs(a) / q;
        const double fitChange = std::sqrt(wcc / ndata) * std::abs(a) / e0;
        report(100);
        if (rmsStep <= kRmsStepLimit || maxStep <= kMaxStepLimit || fitChange <= kFitChangeLimit ||
            (iterations > 0 && k >= iterations)) {
            int code = limited ? 5 : 0;
            if (fMin <= kFloor) {
                code = code * 10 + 6;
            }
            for (float& v : f) {
                v = static_cast<float>(v / q);
            }
            if (progress) {
                progress->ShowProgressEnd(static_cast<const char*>(nullptr));
            }
            return code;
        }
        if (progress) {
            progress->ShowProgressEnd(static_cast<const char*>(nullptr));
        }
    }
    // Ended without a usable direction: the estimate as it stands.
    for (float& v : f) {
        v = static_cast<float>(v / q);
    }
    if (progress) {
        progress->ShowProgressEnd(static_cast<const char*>(nullptr));
    }
    return limited ? 5 : 0;
}

}  // namespace

void MaxEntropyGrid(int w, int h, int* nx, int* ny)
{
    *nx = CeilPow2(w);
    *ny = CeilPow2(h);
}

int RestoreMaxEntropy(const float* source, float* result, int w, int h, const float* kernel, int kernelWidth,
                      int kernelHeight, double variance, int iterations, COmbImage* progress, int planeNo)
{
    if (progress) {
        const std::string text =
            planeNo == 0 ? img_restore::ProgressText(IDS_IMG_MEM_PREPARE) : img_restore::ProgressText(IDS_IMG_MEM_PREPARE_PLANE, planeNo);
        progress->ShowProgressInit(text.c_str());
    }
    auto endProgress = [&] {
        if (progress) {
            progress->ShowProgressEnd(static_cast<const char*>(nullptr));
        }
    };
    int nx = 0;
    int ny = 0;
    MaxEntropyGrid(w, h, &nx, &ny);
    // Centres the plane: 300 pixels on 512 leave 106 zeros on either side, which keeps the cyclic
    // wrap of the kernel away from the opposite edge. A size that is already a power of two gets
    // no margin.
    const int ox = (nx - w) / 2;
    const int oy = (ny - h) / 2;
    try {
        std::vector<float> data(static_cast<size_t>(nx) * ny, 0.0f);
        std::vector<float> f(data.size(), 0.0f);
        for (int y = 0; y < h; ++y) {
            std::copy(source + static_cast<size_t>(y) * w, source + static_cast<size_t>(y + 1) * w,
                      data.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y + oy) * nx + ox));
        }
        if (progress) {
            const std::string text = planeNo == 0 ? std::string(FindString(IDS_IMG_MEM_PREPROCESS))
                                                  : img_restore::ProgressText(IDS_IMG_MEM_PREPROCESS_PLANE, planeNo);
            progress->ShowProgressInit(text.c_str());
        }
        int code = 0;
        try {
            code = MaxEntropyEngine(data, f, nx, ny, kernel, kernelWidth, kernelHeight, variance, iterations, progress,
                                    planeNo);
        } catch (const Stop& stop) {
            code = stop.code;
        }
        if (code == 1 || code == 3 || code == 8) {
            endProgress();
            return code;
        }
        for (int y = 0; y < h; ++y) {
            const auto row = f.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y + oy) * nx + ox);
            std::copy(row, row + w, result + static_cast<size_t>(y) * w);
        }
        return code;
    } catch (const std::bad_alloc&) {
        endProgress();
        return 7;
    }
}

std::vector<float> CImgMem::MakeGauss(double sigma, int width, int height)
{
    return CImgLucy::MakeGauss(sigma, width, height);
}

int CImgMem::Do(double sigma, double noise, int iterations, CRect* area, int progress)
{
    COmbImage& img = image_;
    if (!img_restore::IsPositive(sigma) || !std::isfinite(noise)) {
        return 0;
    }
    const ImgArea a = img_restore::RestorationArea(img, area);
    if (a.IsEmpty()) {
        return 1;
    }
    const int planes = img.GetPlanes();
    const size_t planeSize = static_cast<size_t>(a.Width()) * static_cast<size_t>(a.Height());
    std::vector<float> source(planeSize * static_cast<size_t>(planes));
    std::vector<float> result(source.size());
    const std::vector<float> kernel = MakeGauss(sigma, 63, 63);
    img_restore::CopyAreaOut(img, a, source.data());
    for (int p = 0; p < planes; ++p) {
        const size_t offset = planeSize * static_cast<size_t>(p);
        // The engine takes a variance, hence the squared noise. A single plane passes number 0,
        // which selects the progress texts without a plane number.
        int code = RestoreMaxEntropy(source.data() + offset, result.data() + offset, a.Width(), a.Height(),
                                     kernel.data(), 63, 63, noise * noise, iterations, progress ? &img : nullptr,
                                     planes < 2 ? 0 : p + 1);
        // Reads the code one decimal digit at a time; digits 5 and 6 match neither test, so such a
        // result is accepted.
        for (; code > 0; code /= 10) {
            const int digit = code % 10;
            if (digit == 8) {
                AfxMessageBox(IDS_IMG_MEM_CANCELED, MB_ICONINFORMATION);
                // Returning here skips CopyAreaIn, so planes already restored are dropped and the
                // image keeps its pixels.
                return 0;
            }
            if (digit == 1 || digit == 2 || digit == 3 || digit == 4 || digit == 7) {
                AfxMessageBox(IDS_IMG_MEM_NO_MEMORY, MB_OK);
                return 0;
            }
        }
    }
    img_restore::CopyAreaIn(img, a, result.data());
    return 1;
}
