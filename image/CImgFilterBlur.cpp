#include "CImgFilterBlur.h"

#include "CFilterKernel.h"
#include "ImgStrings.h"
#include "Kernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using display_policy::TruncToInt;

// Pixel products below which a blur runs on the calling thread alone.
constexpr long long kThreadedWork = 1LL << 22;

bool AllFinite(const double* v, int n)
{
    if (!v) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

// Runs rowFn (window, destination row, y) over the rows of the area in
// plane p with a window of radius r on src, one progress step per row.
template <typename RowFn>
void ForEachRow(COmbImage& dst, const COmbImage& src, const ImgArea& a, int p, int r, RowFn rowFn)
{
    CLineWindow window;
    for (int y = a.top; y < a.bottom; ++y) {
        window.Set(&src, r, y, p);
        rowFn(window, dst.GetPixelAdr(0, y, p), y);
        dst.ShowProgress(1);
    }
}

// The Gaussian of deviation sigma cut at R = max(2 trunc(sigma), 1) as one
// axis of 2R + 1 weights summing to 1. The two-dimensional kernel is the
// product of two such axes, so the blur runs as a pass down the columns and
// one along the row: 4R + 2 products per pixel instead of (2R + 1)^2. false
// when the radius is out of reach.
bool MakeGaussian1D(double sigma, std::vector<float>& g)
{
    const int r = std::max(2 * std::min(TruncToInt(sigma), 1 << 24), 1);
    if (r > (1 << 20)) {
        return false;
    }
    std::vector<double> e(2 * static_cast<std::size_t>(r) + 1);
    double sum = 0.0;
    for (int k = -r; k <= r; ++k) {
        const double v = std::exp(-static_cast<double>(k) * k / (2.0 * sigma * sigma));
        e[static_cast<std::size_t>(k + r)] = v;
        sum += v;
    }
    g.resize(e.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        g[i] = static_cast<float>(e[i] / sum);
    }
    return true;
}

// Rows of the area in plane p blurred by the separable kernel g, rows
// mirrored and columns clamped as a window does. Large images are shared
// among threads by rows; each row is computed alike whichever thread takes
// it, so the result does not depend on the number of threads. Progress is
// stepped (one per row) on the calling thread only.
void SeparableRows(COmbImage& dst, const COmbImage& src, const ImgArea& a, int p, const std::vector<float>& g)
{
    if (a.IsEmpty()) {
        return;
    }
    const int r = static_cast<int>(g.size() / 2);
    const int width = src.GetWidth();
    const int height = src.GetHeight();
    // Columns the column pass must give for the row pass.
    const int c0 = std::max(a.left - r, 0);
    const int c1 = std::min(a.right + r, width);
    const int last = width - 1;

    // Buffers of one thread: the column sums of a row and the row addresses.
    struct Buffers {
        std::vector<float> column;
        std::vector<const float*> rows;
    };
    auto rowJob = [&](int y, Buffers& b) {
        std::vector<float>& column = b.column;
        std::vector<const float*>& rows = b.rows;
        for (int i = 0; i <= 2 * r; ++i) {
            rows[static_cast<std::size_t>(i)] = src.GetPixelAdr(0, CLineWindow::MirrorRow(y - r + i, height), p);
        }
        std::fill(column.begin() + c0, column.begin() + c1, 0.0f);
        for (int i = 0; i <= 2 * r; ++i) {
            const float w = g[static_cast<std::size_t>(i)];
            const float* in = rows[static_cast<std::size_t>(i)];
            for (int c = c0; c < c1; ++c) {
                column[static_cast<std::size_t>(c)] += w * in[c];
            }
        }
        float* out = dst.GetPixelAdr(0, y, p);
        const float* v = column.data();
        for (int x = a.left; x < a.right; ++x) {
            float sum = 0.0f;
            if (x - r >= 0 && x + r <= last) {
                const float* t = v + (x - r);
                for (int i = 0; i <= 2 * r; ++i) {
                    sum += g[static_cast<std::size_t>(i)] * t[i];
                }
            } else {
                for (int i = 0; i <= 2 * r; ++i) {
                    sum += g[static_cast<std::size_t>(i)] * v[std::clamp(x - r + i, 0, last)];
                }
            }
            out[x] = sum;
        }
    };

    const long long work = a.Count() * (2LL * r + 1);
    const unsigned hw = static_cast<unsigned>(DefaultThreadCount());
    const unsigned threads =
        work < kThreadedWork ? 1u : std::min({hw, 8u, static_cast<unsigned>(a.Height())});
    // Every buffer is made before any thread starts, so no thread allocates.
    std::vector<Buffers> buffers(threads);
    for (Buffers& b : buffers) {
        b.column.resize(static_cast<std::size_t>(width));
        b.rows.resize(2 * static_cast<std::size_t>(r) + 1);
    }
    std::atomic<int> next(a.top);
    std::atomic<int> finished(0);
    auto worker = [&](Buffers& b) {
        for (int y = next++; y < a.bottom; y = next++) {
            rowJob(y, b);
            ++finished;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 1; t < threads; ++t) {
        // A thread that cannot be started leaves its rows to the others.
        try {
            pool.emplace_back(worker, std::ref(buffers[t]));
        } catch (const std::system_error&) {
            break;
        }
    }
    // The calling thread works too, and reports the rows finished so far
    // after each row of its own.
    int reported = 0;
    for (int y = next++; y < a.bottom; y = next++) {
        rowJob(y, buffers[0]);
        ++finished;
        const int done = finished.load();
        for (; reported < done; ++reported) {
            dst.ShowProgress(1);
        }
    }
    for (std::thread& t : pool) {
        t.join();
    }
    for (; reported < a.Height(); ++reported) {
        dst.ShowProgress(1);
    }
}

}  // namespace

int CImgFilterBlur::MeanFilter(const double* radius, const double* weight, COmbImage* src, CRect* area,
                               int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    if (!in || !AllFinite(radius, planes) || !AllFinite(weight, planes)) {
        return 0;
    }
    std::vector<CFilterKernel> kernels(static_cast<std::size_t>(planes));
    for (int p = 0; p < planes; ++p) {
        const int r = std::max(TruncToInt(radius[p]), 1);
        if (!kernels[static_cast<std::size_t>(p)].MakeDisc(r, radius[p], weight[p])) {
            return 0;
        }
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_MEAN_FILTER), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        const CFilterKernel& k = kernels[static_cast<std::size_t>(p)];
        ForEachRow(dst, *in, a, p, k.Radius(), [&](const CLineWindow& w, float* out, int) {
            for (int x = a.left; x < a.right; ++x) {
                out[x] = w.Convolve(k, x);
            }
        });
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterBlur::MeanFilter(double radius, double weight, COmbImage* src, CRect* area, int progress)
{
    const double r[3] = {radius, radius, radius};
    const double w[3] = {weight, weight, weight};
    return MeanFilter(r, w, src, area, progress);
}

int CImgFilterBlur::GaussianFilter(const double* sigma, COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    if (!in || !AllFinite(sigma, planes)) {
        return 0;
    }
    std::vector<std::vector<float>> kernels(static_cast<std::size_t>(planes));
    for (int p = 0; p < planes; ++p) {
        if (!(sigma[p] > 0.0) || !MakeGaussian1D(sigma[p], kernels[static_cast<std::size_t>(p)])) {
            return 0;
        }
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_GAUSSIAN_FILTER), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        SeparableRows(dst, *in, a, p, kernels[static_cast<std::size_t>(p)]);
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterBlur::GaussianFilter(double sigma, COmbImage* src, CRect* area, int progress)
{
    const double s[3] = {sigma, sigma, sigma};
    return GaussianFilter(s, src, area, progress);
}

int CImgFilterBlur::MedianFilter(const double* radius, COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    if (!in || !AllFinite(radius, planes)) {
        return 0;
    }
    struct Offset {
        int dx;
        int dy;
    };
    const int width = dst.GetWidth();
    const int height = dst.GetHeight();
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_MEDIAN_FILTER), a.Height() * planes);
    std::vector<Offset> offsets;
    std::vector<float> values;
    for (int p = 0; p < planes; ++p) {
        // Offsets further than the image is large never fall inside it.
        const int r = std::min(std::max(TruncToInt(radius[p]), 1), std::max(width, height));
        const double limit = radius[p] * radius[p];
        offsets.clear();
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                if (static_cast<double>(dx) * dx + static_cast<double>(dy) * dy <= limit) {
                    offsets.push_back({dx, dy});
                }
            }
        }
        values.resize(offsets.size());
        ForEachRow(dst, *in, a, p, r, [&](const CLineWindow& w, float* out, int y) {
            for (int x = a.left; x < a.right; ++x) {
                std::size_t n = 0;
                for (const Offset& o : offsets) {
                    const int sx = x + o.dx;
                    const int sy = y + o.dy;
                    if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
                        values[n++] = w.Row(o.dy + r)[sx];
                    }
                }
                const auto mid = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
                std::nth_element(values.begin(), mid, values.begin() + static_cast<std::ptrdiff_t>(n),
                                 [](float u, float v) { return MedianLess(u, v); });
                out[x] = *mid;
            }
        });
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterBlur::MedianFilter(double radius, COmbImage* src, CRect* area, int progress)
{
    const double r[3] = {radius, radius, radius};
    return MedianFilter(r, src, area, progress);
}

int CImgFilterBlur::MeanWithoutEdgeFilter(const double* radius, const double* weight, COmbImage* src, CRect* area,
                                          int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    if (!in || !AllFinite(radius, planes) || !AllFinite(weight, planes)) {
        return 0;
    }
    std::vector<CFilterKernel> means(static_cast<std::size_t>(planes));
    std::vector<CFilterKernel> edges(static_cast<std::size_t>(planes));
    for (int p = 0; p < planes; ++p) {
        const int r = std::max(TruncToInt(radius[p]), 1);
        if (!means[static_cast<std::size_t>(p)].MakeDisc(r, radius[p], weight[p]) ||
            !edges[static_cast<std::size_t>(p)].MakeLaplacian(r, radius[p])) {
            return 0;
        }
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_MEAN_FILTER), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        const CFilterKernel& mean = means[static_cast<std::size_t>(p)];
        const CFilterKernel& edge = edges[static_cast<std::size_t>(p)];
        const double range = dst.GetLevelRange(p);
        ForEachRow(dst, *in, a, p, mean.Radius(), [&](const CLineWindow& w, float* out, int) {
            const float* centre = w.Row(w.Radius());
            for (int x = a.left; x < a.right; ++x) {
                const double v = centre[x];
                const double m = w.Convolve(mean, x);
                const double lap = w.Convolve(edge, x);
                double e = range == 0.0 ? (lap > 0.0 ? 1.0 : 0.0) : lap / range;
                if (e > 1.0) {
                    e = 1.0;
                }
                const double t = e * e;
                out[x] = static_cast<float>((1.0 - t) * m + t * v);
            }
        });
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterBlur::MeanWithoutEdgeFilter(double radius, double weight, COmbImage* src, CRect* area, int progress)
{
    const double r[3] = {radius, radius, radius};
    const double w[3] = {weight, weight, weight};
    return MeanWithoutEdgeFilter(r, w, src, area, progress);
}
