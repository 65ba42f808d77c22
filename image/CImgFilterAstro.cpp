#include "CImgFilterAstro.h"

#include "CFilterKernel.h"
#include "ImgFilterSupport.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

using namespace img_detail;

namespace {

constexpr float kEdgeMarker = FLT_MAX;
constexpr double kThresholdScale = 1.003921568627451;  // 256 / 255

inline int CeilRadius(double r)
{
    return std::max(display_policy::TruncToInt(std::ceil(r)), 1);
}

// The 3 x 3 Laplacian: -1 on the eight neighbours, 8 in the centre.
CFilterKernel Laplacian3()
{
    CFilterKernel k;
    k.MakeLaplacian(1, 2.0);
    return k;
}

COmbImage Strip(const COmbImage& like, int rows)
{
    return COmbImage(like.GetBitsPixel(), like.GetWidth(), rows, 1, 1.0, 0.0, 1, nullptr, nullptr);
}

}  // namespace

int CImgFilterSpecial::GetStarSharpFilterNum(double radius)
{
    if (!UsableRadius(radius)) {
        return 0;
    }
    CFilterKernel mask;
    return mask.MakeDiscMask(CeilRadius(radius), radius);
}

int CImgFilterSpecial::StarSharpFilter(double radius, double position, double threshold, int keepPeaks,
                                       COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    if (!in || !UsableRadius(radius) || !std::isfinite(threshold)) {
        return 0;
    }
    const int r = CeilRadius(radius);
    CFilterKernel mask;
    const int n = mask.MakeDiscMask(r, radius);
    if (n < 1 || !(position >= 0.0 && position <= n - 1)) {
        return 0;
    }
    const int k = static_cast<int>(std::floor(position));
    const double frac = position - k;
    const ImgArea a = ClampArea(dst, area);
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_STAR_SHARP), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        CLineWindow w;
        for (int y = a.top; y < a.bottom; ++y) {
            w.Set(in, r, y, p);
            const float* row = w.Row(r);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const float v = row[x];
                const float* s = w.SortedValues(mask, x);
                const int count = w.SortCount();
                const double top = s[count - 1];
                if (keepPeaks && top == v) {
                    out[x] = v;
                    continue;
                }
                const double o = k >= count - 1 ? s[count - 1] : s[k] + frac * (s[k + 1] - s[k]);
                out[x] = static_cast<float>(threshold != 0.0 && std::fabs(o / top - 1.0) < threshold ? v : o);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterSpecial::StarEnhanceFilter(double radius, double gain, double threshold, COmbImage* src, CRect* area,
                                         int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    if (!in || !(radius > 0.0) || !UsableRadius(radius) || !std::isfinite(gain) || !std::isfinite(threshold)) {
        return 0;
    }
    const int r = CeilRadius(radius);
    CFilterKernel blur;
    blur.MakeGaussian(r, radius);
    const CFilterKernel laplacian = Laplacian3();
    CFilterKernel smooth;
    smooth.MakeGaussian(1, 1.0);
    COmbImage blurStrip = Strip(*in, 5);
    COmbImage edgeStrip = Strip(*in, 3);
    const int w = in->GetWidth();
    const ImgArea a = ClampArea(dst, area);
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_STAR_ENHANCE), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        const float t = static_cast<float>(in->GetLevelRange(p) * threshold * kThresholdScale);
        const float lo = static_cast<float>(in->GetLevelMin(p));
        const float hi = static_cast<float>(in->GetLevelMax(p));
        auto blurRow = [&](int stripRow, int yy) {
            CLineWindow win(in, 2, yy, p);
            float* out = blurStrip.GetPixelAdr(0, stripRow, 0);
            for (int x = std::max(a.left - 2, 0); x <= std::min(a.right + 2, w - 1); ++x) {
                out[x] = std::fabs(win.ConvolveClamped(blur, x, lo, hi));
            }
        };
        auto edgeRow = [&](int stripRow) {
            CLineWindow win(&blurStrip, 1, stripRow + 1, 0);
            float* out = edgeStrip.GetPixelAdr(0, stripRow, 0);
            for (int x = std::max(a.left - 1, 0); x <= std::min(a.right + 1, w - 1); ++x) {
                const float v = std::fabs(win.Convolve(laplacian, x));
                out[x] = v >= t ? v : 0.0f;  // below the threshold, or NaN: 0
            }
        };
        for (int y = a.top; y < a.bottom; ++y) {
            if (y == a.top) {
                for (int i = 0; i < 5; ++i) {
                    blurRow(i, y - 2 + i);
                }
                for (int i = 0; i < 3; ++i) {
                    edgeRow(i);
                }
            } else {
                blurStrip.LiftUp(1);
                blurRow(4, y + 2);
                edgeStrip.LiftUp(1);
                edgeRow(2);
            }
            CLineWindow edges(&edgeStrip, 1, 1, 0);
            const float* srcRow = in->GetPixelAdr(0, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                out[x] = static_cast<float>(srcRow[x] + gain * edges.Convolve(smooth, x));
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterSpecial::NebularSmootherFilter(double sigma, double threshold, double radius, COmbImage* src,
                                             CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    if (!in || !(sigma > 0.0) || !UsableRadius(sigma) || !UsableRadius(radius) || !std::isfinite(threshold)) {
        return 0;
    }
    const CFilterKernel laplacian = Laplacian3();
    const int m = display_policy::TruncToInt(sigma) + 1;
    CFilterKernel weights;
    weights.MakeGaussian(m, sigma);
    const int d = CeilRadius(radius);
    CFilterKernel guard;
    guard.MakeDiscMask(d, radius);
    const int w = in->GetWidth();
    const int rows = 2 * m + 1;
    COmbImage strip = Strip(*in, rows);
    const ImgArea a = ClampArea(dst, area);
    // Columns the guard and the mean read: filled for every row, so that no
    // cell is read before it is written.
    const int reach = std::max(m, d);
    const int c0 = std::max(a.left - reach, 0);
    const int c1 = static_cast<int>(std::min(static_cast<long long>(a.right) + reach, static_cast<long long>(w)));
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_NEBULA_SMOOTH), a.Height() * planes);
    std::vector<const float*> stripRows(static_cast<std::size_t>(rows));
    for (int p = 0; p < planes; ++p) {
        const float t = static_cast<float>(in->GetLevelRange(p) * threshold * kThresholdScale);
        auto fillRow = [&](int stripRow, int yy) {
            CLineWindow win(in, 1, yy, p);
            float* out = strip.GetPixelAdr(0, stripRow, 0);
            for (int x = c0; x < c1; ++x) {
                out[x] = std::fabs(win.Convolve(laplacian, x)) < t ? win.Get(x, yy) : kEdgeMarker;
            }
        };
        for (int y = a.top; y < a.bottom; ++y) {
            if (y == a.top) {
                for (int i = 0; i < rows; ++i) {
                    fillRow(i, y - m + i);
                }
            } else {
                strip.LiftUp(1);
                fillRow(rows - 1, y + m);
            }
            for (int i = 0; i < rows; ++i) {
                stripRows[static_cast<std::size_t>(i)] = strip.GetPixelAdr(0, i, 0);
            }
            const float* srcRow = in->GetPixelAdr(0, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const float v = srcRow[x];
                if (stripRows[static_cast<std::size_t>(m)][x] == kEdgeMarker) {
                    out[x] = v;
                    continue;
                }
                bool nearEdge = false;
                for (int sy = std::max(m - d, 0); sy <= std::min(m + d, 2 * m) && !nearEdge; ++sy) {
                    const float* row = stripRows[static_cast<std::size_t>(sy)];
                    for (int sx = std::max(x - d, 0); sx <= std::min(x + d, w - 1); ++sx) {
                        if (guard.Weight(sx - x, sy - m) != 0.0f && row[sx] == kEdgeMarker) {
                            nearEdge = true;
                            break;
                        }
                    }
                }
                if (nearEdge) {
                    out[x] = v;
                    continue;
                }
                double sum = 0.0;
                double sumW = 0.0;
                for (int dy = -m; dy <= m; ++dy) {
                    const float* row = stripRows[static_cast<std::size_t>(m + dy)];
                    for (int dx = -m; dx <= m; ++dx) {
                        const float c = row[std::clamp(x + dx, 0, w - 1)];
                        if (c == kEdgeMarker) {
                            continue;
                        }
                        const double wt = weights.Weight(dx, dy);
                        sum += wt * c;
                        sumW += wt;
                    }
                }
                out[x] = sumW != 0.0 ? static_cast<float>(sum / sumW) : v;
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterSpecial::DigitalDvlp(double background, double weight, COmbImage* src, int* modes, CRect* area,
                                   int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    if (!in || !modes || !std::isfinite(background) || !std::isfinite(weight)) {
        return 0;
    }
    for (int p = 0; p < planes; ++p) {
        if (modes[p] < 0) {
            return 0;
        }
    }
    const double b = dst.To256(background, 0);
    const double mean = dst.To256(static_cast<double>(in->GetAvrGrayRaw(0)), 0) + b;
    CFilterKernel k;
    k.MakeDisc(1, 1.0, weight);
    const bool colour = dst.IsColor() && planes >= 3;
    const int windows = colour ? 3 : 1;
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_DIGITAL_DEVELOP), a.Height() * planes);
    CLineWindow win[3];
    for (int p = 0; p < planes; ++p) {
        const int mode = colour ? modes[p] : 0;
        for (int y = a.top; y < a.bottom; ++y) {
            for (int i = 0; i < windows; ++i) {
                win[i].Set(in, 1, y, i);
            }
            const float* srcRow = in->GetPixelAdr(0, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const double d = in->To256(static_cast<double>(srcRow[x]), p);
                if (d <= 0.0) {
                    out[x] = static_cast<float>(dst.ToRaw(d, p));
                    continue;
                }
                double e;
                if (mode <= 2) {
                    e = in->To256(static_cast<double>(win[mode].Convolve(k, x)), mode);
                } else {
                    e = (in->To256(static_cast<double>(win[0].Convolve(k, x)), 0) +
                         in->To256(static_cast<double>(win[1].Convolve(k, x)), 1) +
                         in->To256(static_cast<double>(win[2].Convolve(k, x)), 2)) /
                        3.0;
                }
                out[x] = static_cast<float>(dst.ToRaw(d / (e + b) * mean, p));
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}
