#include "CFilterKernel.h"

#include "CImgOperation.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Ascending, NaN after every number: a strict weak order on any values.
inline bool ValueLess(float a, float b)
{
    return MedianLess(a, b);
}

}  // namespace

// --- CFilterKernel ---------------------------------------------------------

int CFilterKernel::Alloc(int r, int n, int clear)
{
    if (r < 0) {
        return 0;
    }
    const long long s = 2LL * r + 1;
    if (s * s > INT_MAX) {
        return 0;
    }
    radius = r;
    size = static_cast<int>(s);
    count = static_cast<int>(s * s);
    // New weights always start at 0, cleared or not.
    (void)clear;
    weights.assign(static_cast<std::size_t>(count), 0.0f);
    if (n != 0 && n > count) {
        return 0;
    }
    return 1;
}

int CFilterKernel::SetWeights(int r, const float* w, int n)
{
    if (!Alloc(r, n, 0) || !w || n < 0) {
        return 0;
    }
    const int m = n == 0 ? count : n;
    std::copy(w, w + m, weights.begin());
    return 1;
}

int CFilterKernel::SetWeights(int r, const double* w, int n)
{
    if (!Alloc(r, n, 0) || !w || n < 0) {
        return 0;
    }
    const int m = n == 0 ? count : n;
    for (int i = 0; i < m; ++i) {
        weights[static_cast<std::size_t>(i)] = static_cast<float>(w[i]);
    }
    return 1;
}

float CFilterKernel::Weight(int dx, int dy) const
{
    const long long i = (static_cast<long long>(dy) + radius) * size + radius + dx;
    return i < 0 || i >= count ? 0.0f : weights[static_cast<std::size_t>(i)];
}

float* CFilterKernel::WeightAddress(int dx, int dy)
{
    const long long i = (static_cast<long long>(dy) + radius) * size + radius + dx;
    return i < 0 || i >= count ? nullptr : &weights[static_cast<std::size_t>(i)];
}

float CFilterKernel::WeightAt(int i) const
{
    return i < 0 || i >= count ? 0.0f : weights[static_cast<std::size_t>(i)];
}

int CFilterKernel::MakeGaussian(int r, double sigma)
{
    const double s = sigma == -1.0 ? r : sigma;
    if (!(s > 0.0) || !Alloc(r, 0, 0)) {
        return 0;
    }
    const double twoS2 = 2.0 * s * s;
    const double norm = 1.0 / (kPi * twoS2);
    float* w = weights.data();
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            *w++ = static_cast<float>(std::exp(-d2 / twoS2) * norm);
        }
    }
    Normalise();
    return 1;
}

int CFilterKernel::MakeDisc(int r, double t, double value)
{
    if (!Alloc(r, 0, 1)) {
        return 0;
    }
    const double limit = t == -1.0 ? r : t;
    float* w = weights.data();
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx, ++w) {
            const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            if (dx == 0 && dy == 0) {
                *w = 1.0f;
            } else if (d2 <= limit) {
                *w = static_cast<float>(value);
            }
        }
    }
    Normalise();
    return 1;
}

int CFilterKernel::MakeSharpen(double t, double a)
{
    const int r = std::max(display_policy::TruncToInt(t), 1);
    if (!Alloc(r, 0, 1)) {
        return 0;
    }
    const double limit = t == -1.0 ? r : t;
    int n = 0;
    float* w = weights.data();
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx, ++w) {
            const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            if (d2 > 0.0 && d2 <= limit) {
                *w = static_cast<float>(-a);
                ++n;
            }
        }
    }
    weights[static_cast<std::size_t>(r * size + r)] = static_cast<float>(2 * n);
    Normalise();
    return 1;
}

int CFilterKernel::MakeLaplacian(int r, double t)
{
    if (!Alloc(r, 0, 1)) {
        return 0;
    }
    const double limit = t == -1.0 ? r : t;
    int n = 0;
    float* w = weights.data();
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx, ++w) {
            const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            if (d2 > 0.0 && d2 <= limit) {
                *w = -1.0f;
                ++n;
            }
        }
    }
    weights[static_cast<std::size_t>(r * size + r)] = static_cast<float>(n);
    return 1;
}

int CFilterKernel::MakeDiscMask(int r, double t)
{
    if (!Alloc(r, 0, 1)) {
        return 0;
    }
    const double limit = t == -1.0 ? r : t;
    const double limit2 = limit * limit;
    int n = 0;
    float* w = weights.data();
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx, ++w) {
            const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            if (d2 <= limit2) {
                *w = 1.0f;
                ++n;
            }
        }
    }
    return n;
}

void CFilterKernel::Normalise()
{
    float sum = 0.0f;
    for (float w : weights) {
        sum += w;
    }
    if (sum != 0.0f) {
        for (float& w : weights) {
            w /= sum;
        }
    }
}

// --- CLineWindow -----------------------------------------------------------

int CLineWindow::MirrorRow(int y, int height)
{
    if (height <= 1) {
        return 0;
    }
    // The reflections about row 0 (row -k reads k) and about row H - 0.5
    // (row H - 1 + k reads H - k) together repeat with a period of 2H - 1.
    const long long period = 2LL * height - 1;
    long long m = static_cast<long long>(y) % period;
    if (m < 0) {
        m += period;
    }
    if (m >= height) {
        m = period - m;
    }
    return static_cast<int>(m);
}

int CLineWindow::Set(const COmbImage* img, int r, int centre, int plane)
{
    image = img;
    y0 = centre;
    if (!img || img->IsEmpty() || plane < 0 || plane >= img->GetPlanes() || r < 0) {
        rows.clear();
        radius = 0;
        width = 0;
        return 0;
    }
    width = img->GetWidth();
    radius = r;
    rows.resize(2 * static_cast<std::size_t>(r) + 1);
    const int height = img->GetHeight();
    for (int i = 0; i <= 2 * r; ++i) {
        rows[static_cast<std::size_t>(i)] = img->GetPixelAdr(0, MirrorRow(centre - r + i, height), plane);
    }
    return 1;
}

float CLineWindow::ConvolveEdge(const CFilterKernel& k, int x) const
{
    const int n = std::min(k.Radius(), radius);
    if (n == 0 || rows.empty()) {
        return 0.0f;
    }
    const int last = width - 1;
    float sum = 0.0f;
    for (int dy = -n; dy <= n; ++dy) {
        const float* row = rows[static_cast<std::size_t>(radius + dy)];
        for (int dx = -n; dx <= n; ++dx) {
            const int c = std::clamp(x + dx, 0, last);
            sum += k.Weight(dx, dy) * row[c];
        }
    }
    return sum;
}

float CLineWindow::ConvolveClamped(const CFilterKernel& k, int x, float lo, float hi) const
{
    const int n = std::min(k.Radius(), radius);
    if (n == 0 || rows.empty()) {
        return 0.0f;
    }
    const int last = width - 1;
    float sum = 0.0f;
    for (int dy = -n; dy <= n; ++dy) {
        const float* row = rows[static_cast<std::size_t>(radius + dy)];
        for (int dx = -n; dx <= n; ++dx) {
            float v = std::max(row[std::clamp(x + dx, 0, last)], lo);
            if (v >= hi) {
                v = hi;
            }
            sum += k.Weight(dx, dy) * v;
        }
    }
    return sum;
}

float CLineWindow::Get(int x, int y) const
{
    const long long i = static_cast<long long>(y) - y0 + radius;
    if (rows.empty() || i < 0 || i > 2LL * radius || x < 0 || x >= width) {
        return 0.0f;
    }
    return rows[static_cast<std::size_t>(i)][x];
}

void CLineWindow::Gather(const CFilterKernel& mask, int x)
{
    sortCount = 0;
    const int n = std::min(mask.Radius(), radius);
    if (n == 0 || rows.empty()) {
        return;
    }
    if (sortBuffer.size() != static_cast<std::size_t>(mask.Count())) {
        sortBuffer.assign(static_cast<std::size_t>(mask.Count()), 0.0f);
    }
    const int last = width - 1;
    for (int dy = -n; dy <= n; ++dy) {
        const float* row = rows[static_cast<std::size_t>(radius + dy)];
        for (int dx = -n; dx <= n; ++dx) {
            if (mask.Weight(dx, dy) == 1.0f) {
                sortBuffer[static_cast<std::size_t>(sortCount++)] = row[std::clamp(x + dx, 0, last)];
            }
        }
    }
}

const float* CLineWindow::SortedValues(const CFilterKernel& mask, int x)
{
    Gather(mask, x);
    std::sort(sortBuffer.begin(), sortBuffer.begin() + sortCount, ValueLess);
    return sortBuffer.data();
}

float CLineWindow::NthValue(const CFilterKernel& mask, int x, int n)
{
    Gather(mask, x);
    if (n < 0 || n >= sortCount) {
        return 0.0f;
    }
    // Only element n of the ascending order is needed.
    const auto nth = sortBuffer.begin() + n;
    std::nth_element(sortBuffer.begin(), nth, sortBuffer.begin() + sortCount, ValueLess);
    return *nth;
}

// --- Sources ---------------------------------------------------------------

const COmbImage* FilterSource(const COmbImage& dst, const COmbImage* src, COmbImage& copy)
{
    if (!src || src->IsEmpty() || dst.IsEmpty() || src->GetBitsPixel() != -32 || dst.GetBitsPixel() != -32 ||
        src->GetWidth() != dst.GetWidth() || src->GetHeight() != dst.GetHeight() ||
        src->GetPlanes() != dst.GetPlanes()) {
        return nullptr;
    }
    if (src == &dst) {
        copy = *src;
        return &copy;
    }
    return src;
}
