#include "CImgPixelInfo.h"

#include <cmath>
#include <vector>

void CImgPixelInfo::Calc(CRect rect, double* max, double* min, double* mean, double* sd, double* median)
{
    for (int i = 0; i < 3; ++i) {
        max[i] = 0.0;
        min[i] = 0.0;
        mean[i] = 0.0;
        sd[i] = 0.0;
        if (median) {
            median[i] = 0.0;
        }
    }
    const COmbImage& img = image_;
    if (img.IsEmpty()) {
        return;
    }
    const ImgArea a = ClampArea(img, &rect);
    if (a.IsEmpty()) {
        return;
    }
    const long long n = a.Count();
    const int planes = std::min(img.GetPlanes(), 3);
    if (n == 1) {
        for (int p = 0; p < planes; ++p) {
            const double v = *img.GetPixelAdr(a.left, a.top, p);
            max[p] = v;
            min[p] = v;
            mean[p] = v;
            if (median) {
                median[p] = v;
            }
        }
        return;
    }
    std::vector<double> values;
    if (median) {
        values.reserve(static_cast<std::size_t>(n));
    }
    for (int p = 0; p < planes; ++p) {
        double hi = *img.GetPixelAdr(a.left, a.top, p);
        double lo = hi;
        double sum = 0.0;
        for (int y = a.top; y < a.bottom; ++y) {
            const float* row = img.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const double v = row[x];
                if (v > hi) {
                    hi = v;
                }
                if (v < lo) {
                    lo = v;
                }
                sum += v;
            }
        }
        const double m = sum / static_cast<double>(n);
        double sq = 0.0;
        for (int y = a.top; y < a.bottom; ++y) {
            const float* row = img.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const double d = row[x] - m;
                sq += d * d;
            }
        }
        max[p] = hi;
        min[p] = lo;
        mean[p] = m;
        sd[p] = std::sqrt(sq / static_cast<double>(n));
        if (median) {
            values.clear();
            for (int y = a.top; y < a.bottom; ++y) {
                const float* row = img.GetPixelAdr(0, y, p);
                values.insert(values.end(), row + a.left, row + a.right);
            }
            median[p] = MedianOf(values);
        }
    }
}

void CImgPixelInfo::Calc(CPoint pt, int size, double* max, double* min, double* mean, double* sd, double* median)
{
    const int h = size / 2;
    Calc(CRect(pt.x - h, pt.y - h, pt.x + h + 1, pt.y + h + 1), max, min, mean, sd, median);
}
