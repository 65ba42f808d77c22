#include "PSF.h"

#include "CImgOperation.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kBaseSamples = 12;    // sky samples per walk
constexpr double kMaxWidth = 20.0;  // widths from here up are rejected
constexpr double kMinProfile = 1e-6;

}  // namespace

double PSF::GetPixelValue(CPoint pt) const
{
    const int planes = image_->GetPlanes();
    if (planes < 1) {
        return 0.0;
    }
    double sum = 0.0;
    for (int p = 0; p < planes; ++p) {
        sum += image_->GetRawPixel(pt.x, pt.y, p);
    }
    return sum / planes;
}

bool PSF::RowSet(int y) const
{
    if (y < 0 || y >= image_->GetHeight()) {
        return false;
    }
    if (rowBottom_ < rowTop_ || (y >= rowTop_ && y < rowBottom_)) {
        return true;
    }
    rowEdge_ = true;
    return false;
}

CPoint PSF::ClimbToPeak(CPoint start) const
{
    const int width = image_->GetWidth();
    CPoint c = start;
    for (;;) {
        CPoint best = c;
        double bestValue = GetPixelValue(c);
        for (int ox = -1; ox <= 1; ++ox) {
            for (int oy = -1; oy <= 1; ++oy) {
                const CPoint q(c.x + ox, c.y + oy);
                if (q.x < 0 || q.x >= width || !RowSet(q.y)) {
                    continue;
                }
                const double v = GetPixelValue(q);
                if (v > bestValue) {
                    best = q;
                    bestValue = v;
                }
            }
        }
        if (best.x == c.x && best.y == c.y) {
            return c;
        }
        c = best;
    }
}

int PSF::GetBase(CPoint peak, double* base) const
{
    const int width = image_->GetWidth();
    const double top = GetPixelValue(peak);
    std::vector<double> samples;
    samples.reserve(4 * kBaseSamples);
    // Four walks: left, right, up, down.
    const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    auto inside = [&](int x, int y) { return x >= 0 && x < width && RowSet(y); };
    for (const auto& s : steps) {
        double previous = top;
        int x = peak.x + s[0];
        int y = peak.y + s[1];
        // Outward while the values do not rise.
        while (inside(x, y)) {
            const double v = GetPixelValue(CPoint(x, y));
            if (v > previous) {
                break;
            }
            previous = v;
            x += s[0];
            y += s[1];
        }
        // Past the stopping pixel, skip one and sample.
        x += 2 * s[0];
        y += 2 * s[1];
        for (int i = 0; i < kBaseSamples && inside(x, y); ++i) {
            samples.push_back(GetPixelValue(CPoint(x, y)));
            x += s[0];
            y += s[1];
        }
    }
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end(), MedianLess);
    *base = samples[samples.size() / 2];
    return 1;
}

int PSF::GetFWHM(CPoint peak, double base, double* width) const
{
    const int w = image_->GetWidth();
    const double half = (GetPixelValue(peak) + base) * 0.5;
    auto value = [&](int x, int y) { return GetPixelValue(CPoint(x, y)); };

    int i = peak.x - 1;
    while (i >= 0 && !(value(i, peak.y) <= half)) {
        --i;
    }
    if (i < 0) {
        return 0;
    }
    const double xl = i + (half - value(i, peak.y)) / (value(i + 1, peak.y) - value(i, peak.y));

    i = peak.x + 1;
    while (i < w && !(value(i, peak.y) <= half)) {
        ++i;
    }
    if (i >= w) {
        return 0;
    }
    const double xr = i - (half - value(i, peak.y)) / (value(i - 1, peak.y) - value(i, peak.y));

    i = peak.y - 1;
    while (RowSet(i) && !(value(peak.x, i) <= half)) {
        --i;
    }
    if (!RowSet(i)) {
        return 0;
    }
    const double yt = i + (half - value(peak.x, i)) / (value(peak.x, i + 1) - value(peak.x, i));

    i = peak.y + 1;
    while (RowSet(i) && !(value(peak.x, i) <= half)) {
        ++i;
    }
    if (!RowSet(i)) {
        return 0;
    }
    const double yb = i - (half - value(peak.x, i)) / (value(peak.x, i - 1) - value(peak.x, i));

    *width = ((xr - xl) + (yb - yt)) * 0.5;
    return 1;
}

int PSF::Add(CPoint start)
{
    if (!image_ || image_->IsEmpty()) {
        return 0;
    }
    if (start.x < 0 || start.x >= image_->GetWidth() || !RowSet(start.y)) {
        return 0;
    }
    const CPoint peak = ClimbToPeak(start);
    double base = 0.0;
    if (!GetBase(peak, &base)) {
        return 0;
    }
    if (!(GetPixelValue(peak) > base)) {
        return 0;
    }
    double w = 0.0;
    if (!GetFWHM(peak, base, &w)) {
        return 0;
    }
    if (!(w >= 0.0 && w < kMaxWidth)) {
        return 0;
    }
    try {
        values_.push_back(FwhmToPsf(w));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int PSF::GetMeanPSF(double* out) const
{
    if (values_.empty()) {
        return 0;
    }
    double sum = 0.0;
    for (double v : values_) {
        sum += v;
    }
    const double mean = sum / static_cast<double>(values_.size());
    if (!(mean > kMinProfile && mean < kMaxWidth)) {
        return 0;
    }
    *out = mean;
    return 1;
}

int PSF::GetMedianPSF(double* out)
{
    if (values_.empty()) {
        return 0;
    }
    std::sort(values_.begin(), values_.end());
    const double median = values_[values_.size() / 2];
    if (!(median > kMinProfile && median < kMaxWidth)) {
        return 0;
    }
    *out = median;
    return 1;
}
