#include "CImgFilterMisc.h"

#include "CFilterKernel.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using display_policy::TruncToInt;

// Radius of the disc masks: max(ceil(radius), 1).
int MaskRadius(double radius)
{
    return std::max(TruncToInt(std::ceil(radius)), 1);
}

}  // namespace

int CImgFilterMisc::BkgSmooth(double threshold, int radius, double strength, COmbImage* src, CRect* area,
                              int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    CFilterKernel kernel;
    if (!in || radius < 0 || !kernel.MakeDisc(radius, radius, 1.0)) {
        return 0;
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_BKG_SMOOTH), a.Height());
    if (!dst.IsColor()) {
        const double band = 0.05 * in->GetLevelRange(0);
        const double low = threshold - band;
        CLineWindow w;
        for (int y = a.top; y < a.bottom; ++y) {
            w.Set(in, radius, y, 0);
            const float* s = in->GetPixelAdr(0, y, 0);
            float* out = dst.GetPixelAdr(0, y, 0);
            for (int x = a.left; x < a.right; ++x) {
                const double v = s[x];
                if (v > threshold) {
                    out[x] = s[x];
                    continue;
                }
                double weight = strength;
                if (v > low) {
                    weight = (1.0 - (v - low) / band) * strength;
                }
                weight = std::min(weight, 1.0);
                out[x] = static_cast<float>(w.Convolve(kernel, x) * weight + (1.0 - weight) * v);
            }
            dst.ShowProgress(1);
        }
    } else {
        const double t = dst.To256(threshold, 0);
        CLineWindow w[3];
        for (int y = a.top; y < a.bottom; ++y) {
            const float* s[3];
            float* out[3];
            for (int p = 0; p < 3; ++p) {
                w[p].Set(in, radius, y, p);
                s[p] = in->GetPixelAdr(0, y, p);
                out[p] = dst.GetPixelAdr(0, y, p);
            }
            for (int x = a.left; x < a.right; ++x) {
                const double g = in->GetPixelBright256f(s[0] + x, s[1] + x, s[2] + x);
                if (g > t) {
                    for (int p = 0; p < 3; ++p) {
                        out[p][x] = s[p][x];
                    }
                    continue;
                }
                double weight = strength;
                if (g > t - 16.0) {
                    weight = (1.0 - (g - (t - 16.0)) * 0.0625) * strength;
                }
                weight = std::min(weight, 1.0);
                for (int p = 0; p < 3; ++p) {
                    out[p][x] = static_cast<float>(w[p].Convolve(kernel, x) * weight + (1.0 - weight) * s[p][x]);
                }
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterMisc::Custom(int r, const double* weights, COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    CFilterKernel kernel;
    if (!in || r < 0 || !weights || !kernel.SetWeights(r, weights, 0)) {
        return 0;
    }
    const int planes = dst.GetPlanes();
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_CUSTOM_FILTER), a.Height() * planes);
    CLineWindow w;
    for (int p = 0; p < planes; ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            w.Set(in, r, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                out[x] = w.Convolve(kernel, x);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterMisc::ContourFilter(int levels, int mode, COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    if (!in) {
        return 0;
    }
    const float level = static_cast<float>(std::max(levels, 2));
    const int width = dst.GetWidth();
    const ImgArea a = ClampArea(dst, area);
    // The samples of a pixel read the source rows y - 1 and y and the
    // columns x - 1 and x: the levels of those rows are computed once.
    const int firstRow = std::max(a.top - 1, 0);
    const int rowCount = a.IsEmpty() ? 0 : a.bottom - firstRow;
    std::vector<int> levelOf(static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(width));
    for (int y = firstRow; y < firstRow + rowCount; ++y) {
        int* out = &levelOf[static_cast<std::size_t>(y - firstRow) * static_cast<std::size_t>(width)];
        const float* s0 = in->GetPixelAdr(0, y, 0);
        const float* s1 = in->IsColor() ? in->GetPixelAdr(0, y, 1) : s0;
        const float* s2 = in->IsColor() ? in->GetPixelAdr(0, y, 2) : s0;
        for (int x = 0; x < width; ++x) {
            float v = in->GetPixelBright256f(s0 + x, s1 + x, s2 + x) * level * 0.003921569f;
            if (mode == 0) {
                v = std::clamp(v, 0.0f, level);
            }
            out[x] = TruncToInt(v);
        }
    }
    const int planes = dst.IsColor() ? 3 : 1;
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_CONTOUR), a.Height());
    for (int y = a.top; y < a.bottom; ++y) {
        int rowOf[4];
        double sy = y - 0.666666;
        for (int i = 0; i < 4; ++i, sy += 0.333333) {
            rowOf[i] = static_cast<int>(sy) - firstRow;
        }
        for (int x = a.left; x < a.right; ++x) {
            int columnOf[4];
            double sx = x - 0.666666;
            for (int j = 0; j < 4; ++j, sx += 0.333333) {
                columnOf[j] = static_cast<int>(sx);
            }
            int grid[4][4];
            for (int i = 0; i < 4; ++i) {
                const int* row = &levelOf[static_cast<std::size_t>(rowOf[i]) * static_cast<std::size_t>(width)];
                for (int j = 0; j < 4; ++j) {
                    grid[i][j] = row[columnOf[j]];
                }
            }
            int score = 0;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    const int ca = grid[i][j];
                    const int cb = grid[i][j + 1];
                    const int cc = grid[i + 1][j];
                    const int cd = grid[i + 1][j + 1];
                    score += (ca != cb ? 255 : 0) + (cc != cd ? 255 : 0) + (cb != cc ? 255 : 0) +
                             (ca != cd ? 255 : 0);
                }
            }
            const double s = score * 0.11111111;
            for (int p = 0; p < planes; ++p) {
                *dst.GetPixelAdr(x, y, p) = static_cast<float>(dst.ToRaw(s, p));
            }
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterMisc::NoiseCut(double radius, int cutCool, double coolLimit, int cutHot, double hotLimit,
                             COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    if (!in || !std::isfinite(radius)) {
        return 0;
    }
    const int r = MaskRadius(radius);
    CFilterKernel mask;
    const int n = mask.MakeDiscMask(r, radius);
    if (n < 1) {
        return 0;
    }
    const int planes = dst.GetPlanes();
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_NOISE_CUT), a.Height() * planes);
    CLineWindow w;
    for (int p = 0; p < planes; ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            w.Set(in, r, y, p);
            const float* s = w.Row(r);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const float v = s[x];
                const float m = w.NthValue(mask, x, n / 2);
                // |m / v - 1| without dividing by a pixel of 0.
                const double e =
                    v != 0.0f ? std::fabs(static_cast<double>(m) / v - 1.0) : (m == 0.0f ? 0.0 : HUGE_VAL);
                if (cutCool && v < m && e > coolLimit) {
                    out[x] = m;
                } else if (cutHot && v > m && e > hotLimit) {
                    out[x] = m;
                } else {
                    out[x] = v;
                }
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterMisc::GetMinMaxFilterNmax(double radius)
{
    if (!std::isfinite(radius)) {
        return 0;
    }
    CFilterKernel mask;
    return mask.MakeDiscMask(MaskRadius(radius), radius);
}

int CImgFilterMisc::MinMaxFilter(double radius, int k, COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    if (!in || !std::isfinite(radius)) {
        return 0;
    }
    const int r = MaskRadius(radius);
    CFilterKernel mask;
    const int n = mask.MakeDiscMask(r, radius);
    if (k < 0 || k >= n) {
        return 0;
    }
    const int planes = dst.GetPlanes();
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_MIN_MAX_FILTER), a.Height() * planes);
    CLineWindow w;
    for (int p = 0; p < planes; ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            w.Set(in, r, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                out[x] = w.NthValue(mask, x, k);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}
