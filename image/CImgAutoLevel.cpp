#include "CImgAutoLevel.h"

#include "ImgStrings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Widens lo..hi to hold v (the first value sets both); NaN is left out.
void TakeIntoBounds(double v, double& lo, double& hi, bool& any)
{
    if (std::isnan(v)) {
        return;
    }
    if (!any) {
        lo = hi = v;
        any = true;
    } else {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

constexpr double kBinWidth = 0.0002;  // 1 / kBins

// The values a histogram holds.
double CountedValues(const std::vector<int>& hist)
{
    double n = 0.0;
    for (int c : hist) {
        n += c;
    }
    return n;
}

bool IsMono(const COmbImage& img)
{
    return img.IsColor() == FALSE;
}

// Colour with red, green and blue: the brightness applies.
bool IsRgb(const COmbImage& img)
{
    return img.IsColor() != FALSE && img.GetPlanes() >= 3;
}

}  // namespace

void CImgAutoLevel::Collect(int plane, const ImgArea& a, std::vector<double>& out) const
{
    const COmbImage& img = image_;
    out.clear();
    out.reserve(static_cast<std::size_t>(a.Count()));
    for (int y = a.top; y < a.bottom; ++y) {
        if (plane < 0) {
            const float* r = img.GetPixelAdr(0, y, 0);
            const float* g = img.GetPixelAdr(0, y, 1);
            const float* b = img.GetPixelAdr(0, y, 2);
            for (int x = a.left; x < a.right; ++x) {
                out.push_back(img.GetPixelBrightRaw(r + x, g + x, b + x));
            }
        } else {
            const float* row = img.GetPixelAdr(0, y, plane);
            out.insert(out.end(), row + a.left, row + a.right);
        }
    }
}

bool CImgAutoLevel::BrightBounds(const ImgArea& a, double& lo, double& hi) const
{
    const COmbImage& img = image_;
    bool any = false;
    for (int y = a.top; y < a.bottom; ++y) {
        const float* r = img.GetPixelAdr(0, y, 0);
        const float* g = img.GetPixelAdr(0, y, 1);
        const float* b = img.GetPixelAdr(0, y, 2);
        for (int x = a.left; x < a.right; ++x) {
            const double v = img.GetPixelBrightRaw(r + x, g + x, b + x);
            TakeIntoBounds(v, lo, hi, any);
        }
    }
    return any;
}

bool CImgAutoLevel::AreaBounds(int plane, const ImgArea& a, double& lo, double& hi) const
{
    const COmbImage& img = image_;
    bool any = false;
    for (int y = a.top; y < a.bottom; ++y) {
        const float* row = img.GetPixelAdr(0, y, plane);
        for (int x = a.left; x < a.right; ++x) {
            const double v = row[x];
            TakeIntoBounds(v, lo, hi, any);
        }
    }
    return any;
}

void CImgAutoLevel::SetUsableLevel(int plane, double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high)) {
        return;
    }
    if (low == high) {
        low -= 0.5;
        high += 0.5;
    }
    image_.SetLevel(plane, low, high);
}

void CImgAutoLevel::Do(double low, double high, int perPlane, CRect* area)
{
    COmbImage& img = image_;
    if (img.IsEmpty()) {
        return;
    }
    const ImgArea a = ClampArea(img, area);
    if (a.IsEmpty()) {
        return;
    }
    const bool brightness = IsRgb(img) && !perPlane;
    const int passes = (IsMono(img) || brightness) ? 1 : img.GetPlanes();
    std::vector<int> hist(kBins);
    for (int pass = 0; pass < passes; ++pass) {
        double lo = 0.0;
        double hi = 0.0;
        CRect rc(a.left, a.top, a.right, a.bottom);
        if (brightness) {
            if (!BrightBounds(a, lo, hi)) {
                return;
            }
            img.GetHistGram(hist.data(), kBins, lo, hi, -1, &rc, 1, static_cast<int>(IDS_IMG_AUTO_LEVEL));
        } else {
            if (!img.GetMinMax(pass, &lo, &hi)) {
                continue;
            }
            img.GetHistGram(hist.data(), kBins, lo, hi, pass, &rc, 0, 0);
        }
        const double range = hi - lo;
        // The walks count the values themselves: a bin that holds none adds
        // nothing, however wide the value range is (with a count of one per
        // bin the few bright stars of a 16-bit image would pull the upper
        // level to near the brightest value).
        const double total = CountedValues(hist);
        if (range == 0.0) {
            SetUsableLevel(passes == 1 ? -1 : pass, lo, hi);  // a flat area
            continue;
        }
        if (total <= 0.0) {
            continue;  // no number in the area
        }

        double levelLow = 0.0;
        if (low > 0.0 && low < 1.0) {
            const long long target = static_cast<long long>(total * low);
            long long sum = 0;
            int i = 0;
            for (; i < kBins; ++i) {
                sum += hist[static_cast<std::size_t>(i)];
                if (sum > target) {
                    break;
                }
            }
            levelLow = i * range * kBinWidth + lo;
        } else {
            levelLow = range * low + lo;
        }

        double levelHigh = 0.0;
        if (high > 0.0 && high < 1.0) {
            const long long target = static_cast<long long>((1.0 - high) * total);
            long long sum = 0;
            int i = kBins - 1;
            for (; i >= 0; --i) {
                sum += hist[static_cast<std::size_t>(i)];
                if (sum > target) {
                    break;
                }
            }
            levelHigh = (i + 1) * range * kBinWidth + lo;
        } else {
            levelHigh = range * high + lo;
        }
        SetUsableLevel(passes == 1 ? -1 : pass, levelLow, levelHigh);
    }
}

void CImgAutoLevel::DoByMean(double low, double high, int perPlane, CRect* area)
{
    COmbImage& img = image_;
    if (img.IsEmpty()) {
        return;
    }
    const ImgArea a = ClampArea(img, area);
    if (a.IsEmpty()) {
        return;
    }
    const bool brightness = IsRgb(img) && !perPlane;
    const int passes = (IsMono(img) || brightness) ? 1 : img.GetPlanes();
    std::vector<double> values;
    for (int pass = 0; pass < passes; ++pass) {
        Collect(brightness ? -1 : pass, a, values);
        const double n = static_cast<double>(values.size());
        double sum = 0.0;
        for (double v : values) {
            sum += v;
        }
        const double m = sum / n;
        double sq = 0.0;
        for (double v : values) {
            sq += (v - m) * (v - m);
        }
        const double s = std::sqrt(sq / n);
        SetUsableLevel(passes == 1 ? -1 : pass, m - s * low, m + s * high);
    }
}

void CImgAutoLevel::DoByMedian(double low, double high, int perPlane, CRect* area, double window)
{
    COmbImage& img = image_;
    if (img.IsEmpty()) {
        return;
    }
    const ImgArea a = ClampArea(img, area);
    if (a.IsEmpty()) {
        return;
    }
    const bool mono = IsMono(img);
    const bool brightness = IsRgb(img) && !perPlane;
    const int passes = (mono || brightness) ? 1 : img.GetPlanes();
    std::vector<double> values;
    for (int pass = 0; pass < passes; ++pass) {
        Collect(brightness ? -1 : pass, a, values);
        const std::size_t n = values.size();
        double sum = 0.0;
        for (double v : values) {
            sum += v;
        }
        const double m = sum / static_cast<double>(n);
        double sq = 0.0;
        for (double v : values) {
            sq += (v - m) * (v - m);
        }
        const double s = std::sqrt(sq / static_cast<double>(n));
        std::sort(values.begin(), values.end(), MedianLess);
        const double median = values[n / 2];
        if (mono && window != 0.0) {
            const double q = values[std::min(n / 10 + 1, n - 1)];
            SetUsableLevel(-1, q, q + window);
        } else {
            SetUsableLevel(passes == 1 ? -1 : pass, median - s * low, median + s * high);
        }
    }
}

void CImgAutoLevel::Get(double& low, double& high, CRect* area)
{
    low = 0.0;
    high = 1.0;
    COmbImage& img = image_;
    if (img.IsEmpty()) {
        return;
    }
    const ImgArea a = ClampArea(img, area);
    if (a.IsEmpty()) {
        return;
    }
    double lo = 0.0;
    double hi = 0.0;
    const bool rgb = IsRgb(img);
    const bool found = rgb ? BrightBounds(a, lo, hi) : AreaBounds(0, a, lo, hi);
    if (!found) {
        return;
    }
    std::vector<int> hist(kBins);
    CRect rc(a.left, a.top, a.right, a.bottom);
    img.GetHistGram(hist.data(), kBins, lo, hi, rgb ? -1 : 0, &rc, 1, static_cast<int>(IDS_IMG_AUTO_LEVEL_GET));
    const double range = hi - lo;
    if (range == 0.0) {
        // A flat area has no fractions to tell apart.
        return;
    }
    const double total = CountedValues(hist);
    if (total <= 0.0) {
        return;
    }
    const double levelMin = img.GetLevelMin(0);
    const double levelMax = img.GetLevelMax(0);

    if (lo < levelMin && levelMin < hi) {
        long long sum = 0;
        for (int i = 0; i < kBins; ++i) {
            sum += hist[static_cast<std::size_t>(i)];
            if (i * range * kBinWidth + lo > levelMin) {
                low = static_cast<double>(sum) / total;
                break;
            }
        }
    } else {
        low = (levelMin - lo) / range;
    }

    if (lo < levelMax && levelMax < hi) {
        long long sum = 0;
        for (int i = kBins - 1; i >= 1; --i) {
            sum += hist[static_cast<std::size_t>(i)];
            if (i * range * kBinWidth + lo < levelMax) {
                const long long c = hist[static_cast<std::size_t>(i - 1)];
                high = 1.0 - static_cast<double>(sum - c) / total;
                break;
            }
        }
    } else {
        high = (levelMax - lo) / range;
    }
}
