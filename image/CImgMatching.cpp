#include "CImgMatching.h"

#include "ImgFilterSupport.h"
#include "ImgStrings.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool Usable(const COmbImage* img)
{
    return img && !img->IsEmpty() && img->GetBitsPixel() == -32;
}

// Start offsets beyond this lie far outside any image the matching is given
// and would overflow the integer grid.
constexpr double kMaxOffset = 1.0e8;

}  // namespace

void CImgMatching::CalcRatio(COmbImage* ref, double ratio[3])
{
    ratio[0] = ratio[1] = ratio[2] = 1.0;
    const int planes = std::min(image_.GetPlanes(), ref->GetPlanes());
    const int count = (image_.IsColor() && ref->IsColor()) ? std::min(planes, 3) : 1;
    for (int p = 0; p < count; ++p) {
        const float mine = image_.GetAvrGrayRaw(p);
        const double theirs = ref->GetAvrGrayRaw(p);
        if (theirs != 0.0) {
            const double r = static_cast<double>(mine) / theirs;
            ratio[p] = std::isfinite(r) ? r : 1.0;
        }
    }
}

double CImgMatching::CalcValue(COmbImage* ref, int dx, int dy, double ratio[])
{
    if (!Usable(&image_) || !Usable(ref) || !ratio) {
        return kNoOverlap;
    }
    const int w = image_.GetWidth();
    const int h = image_.GetHeight();
    const long long x0 = std::max(dx, 0);
    const long long y0 = std::max(dy, 0);
    const long long x1 = std::min<long long>(w, static_cast<long long>(dx) + ref->GetWidth());
    const long long y1 = std::min<long long>(h, static_cast<long long>(dy) + ref->GetHeight());
    // An empty overlap (end at or before the start) is no overlap, never a
    // division by zero.
    if (x0 >= x1 || y0 >= y1) {
        return kNoOverlap;
    }
    const int planes = std::min(image_.GetPlanes(), ref->GetPlanes());
    double sum = 0.0;
    for (int p = 0; p < planes; ++p) {
        const float r = static_cast<float>(ratio[p]);
        for (long long y = y0; y < y1; ++y) {
            const float* a = image_.GetPixelAdr(static_cast<int>(x0), static_cast<int>(y), p);
            const float* b = ref->GetPixelAdr(static_cast<int>(x0 - dx), static_cast<int>(y - dy), p);
            for (long long i = 0; i < x1 - x0; ++i) {
                const double d = static_cast<double>(a[i]) - static_cast<double>(b[i] * r);
                sum += d * d;
            }
        }
    }
    return sum / (static_cast<double>(y1 - y0) * static_cast<double>(x1 - x0) * planes);
}

double CImgMatching::CalcValue(COmbImage* ref, double dx, double dy, double ratio[])
{
    if (!Usable(&image_) || !Usable(ref) || !ratio || !std::isfinite(dx) || !std::isfinite(dy) ||
        std::fabs(dx) > kMaxOffset || std::fabs(dy) > kMaxOffset) {
        return kNoOverlap;
    }
    const int w = image_.GetWidth();
    const int h = image_.GetHeight();
    const int rw = ref->GetWidth();
    const int rh = ref->GetHeight();
    const long long x0 = std::max<long long>(static_cast<long long>(std::ceil(dx)), 0);
    const long long y0 = std::max<long long>(static_cast<long long>(std::ceil(dy)), 0);
    const long long x1 = std::min<long long>(static_cast<long long>(std::floor(dx)) + rw, w);
    const long long y1 = std::min<long long>(static_cast<long long>(std::floor(dy)) + rh, h);
    if (x0 >= x1 || y0 >= y1) {
        return kNoOverlap;
    }
    const int planes = std::min(image_.GetPlanes(), ref->GetPlanes());
    double sum = 0.0;
    for (int p = 0; p < planes; ++p) {
        const float r = static_cast<float>(ratio[p]);
        const float* plane = ref->GetPixelAdr(0, 0, p);
        for (long long y = y0; y < y1; ++y) {
            const float* a = image_.GetPixelAdr(0, static_cast<int>(y), p);
            const double sy = std::clamp(static_cast<double>(y) - dy, 0.0, static_cast<double>(rh - 1));
            for (long long x = x0; x < x1; ++x) {
                const double sx = std::clamp(static_cast<double>(x) - dx, 0.0, static_cast<double>(rw - 1));
                const float b = static_cast<float>(img_detail::EdgeBilinear(plane, rw, rh, sx, sy));
                const double d = static_cast<double>(a[x]) - static_cast<double>(b * r);
                sum += d * d;
            }
        }
    }
    return sum / (static_cast<double>(y1 - y0) * static_cast<double>(x1 - x0) * planes);
}

int CImgMatching::Do(COmbImage* ref, double* dx, double* dy, int range, int subPixel, int progress)
{
    if (!Usable(&image_) || !Usable(ref) || !dx || !dy || !std::isfinite(*dx) || !std::isfinite(*dy) ||
        std::fabs(*dx) > kMaxOffset || std::fabs(*dy) > kMaxOffset) {
        return 0;
    }
    COmbImage& img = image_;
    const long long steps = static_cast<long long>(range) * range / 4 + 9 + (subPixel ? 288 : 0);
    img.ShowProgressInit(progress, static_cast<int>(IDS_IMG_MATCHING), static_cast<int>(std::min<long long>(steps, INT_MAX)));

    double ratio[3];
    CalcRatio(ref, ratio);

    double best = kNoOverlap;
    int bx = 0;
    int by = 0;
    bool found = false;
    auto tryInt = [&](long long x, long long y) {
        if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX) {
            return;
        }
        const double v = CalcValue(ref, static_cast<int>(x), static_cast<int>(y), ratio);
        if (v < best) {
            best = v;
            bx = static_cast<int>(x);
            by = static_cast<int>(y);
            found = true;
        }
    };

    // Coarse grid of even steps about the start.
    const int half = range / 2;
    const long long ys = static_cast<long long>(std::trunc(*dy - half));
    const long long ye = static_cast<long long>(std::trunc(*dy + half));
    const long long xs = static_cast<long long>(std::trunc(*dx - half));
    const long long xe = static_cast<long long>(std::trunc(*dx + half));
    for (long long y = ys; y <= ye; y += 2) {
        for (long long x = xs; x <= xe; x += 2) {
            tryInt(x, y);
            img.ShowProgress(1);
        }
    }

    double fx = 0.0;
    double fy = 0.0;
    if (found) {
        // The eight integer neighbours of the best offset.
        const int cx = bx;
        const int cy = by;
        for (long long y = cy - 1LL; y <= cy + 1LL; ++y) {
            for (long long x = cx - 1LL; x <= cx + 1LL; ++x) {
                if (x == cx && y == cy) {
                    continue;
                }
                tryInt(x, y);
                img.ShowProgress(1);
            }
        }
        fx = bx;
        fy = by;
        if (subPixel) {
            // Two finer grids about the best offset so far; positions are
            // reached by repeated addition of the step.
            auto fineGrid = [&](double halfWidth, double step) {
                const double cx0 = fx;
                const double cy0 = fy;
                for (double y = cy0 - halfWidth; y <= cy0 + halfWidth; y += step) {
                    for (double x = cx0 - halfWidth; x <= cx0 + halfWidth; x += step) {
                        if (x == cx0 && y == cy0) {
                            continue;
                        }
                        const double v = CalcValue(ref, x, y, ratio);
                        if (v < best) {
                            best = v;
                            fx = x;
                            fy = y;
                        }
                        img.ShowProgress(6);
                    }
                }
            };
            fineGrid(0.6, 0.3);
            fineGrid(0.19999999999999998, 0.1);
        }
    }
    img.ShowProgressEnd();
    if (!found) {
        return 0;
    }
    *dx = fx;
    *dy = fy;
    return 1;
}
