#include "CImgFilterBlur.h"

#include "CFilterKernel.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using display_policy::TruncToInt;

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
    std::vector<CFilterKernel> kernels(static_cast<std::size_t>(planes));
    for (int p = 0; p < planes; ++p) {
        const int r = std::max(2 * std::min(TruncToInt(sigma[p]), 1 << 24), 1);
        if (!(sigma[p] > 0.0) || !kernels[static_cast<std::size_t>(p)].MakeGaussian(r, sigma[p])) {
            return 0;
        }
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_GAUSSIAN_FILTER), a.Height() * planes);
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
