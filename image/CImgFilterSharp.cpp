#include "CImgFilterSharp.h"

#include "ImgFilterSupport.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cmath>

using namespace img_detail;

namespace {

inline int TruncRadius(double r)
{
    return display_policy::TruncToInt(r);
}

}  // namespace

int CImgFilterSharp::SharpFilter(const double* radius, const double* strength, COmbImage* src, CRect* area,
                                 int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    if (!in || !FiniteValues(radius, planes) || !FiniteValues(strength, planes)) {
        return 0;
    }
    for (int p = 0; p < planes; ++p) {
        if (!UsableRadius(radius[p])) {
            return 0;
        }
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_SHARP_FILTER), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        const double t = std::max(radius[p], 1.0);
        CFilterKernel k;
        k.MakeSharpen(t, strength[p]);
        EachWindowRow(dst, *in, a, p, k.Radius(), [&](const CLineWindow& w, float* out, int) {
            for (int x = a.left; x < a.right; ++x) {
                out[x] = w.Convolve(k, x);
            }
        });
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterSharp::SharpFilter(double radius, double strength, COmbImage* src, CRect* area, int progress)
{
    const double r[3] = {radius, radius, radius};
    const double s[3] = {strength, strength, strength};
    return SharpFilter(r, s, src, area, progress);
}

int CImgFilterSharp::SharpEdgeFilter(const double* radius, const double* strength, COmbImage* src, CRect* area,
                                     int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    if (!in || !FiniteValues(radius, planes) || !FiniteValues(strength, planes)) {
        return 0;
    }
    for (int p = 0; p < planes; ++p) {
        if (!UsableRadius(radius[p])) {
            return 0;
        }
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_SHARP_FILTER), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        const int r = TruncRadius(std::max(radius[p], 1.0));
        CFilterKernel sharp;
        sharp.MakeSharpen(radius[p], strength[p]);
        CFilterKernel edge;
        edge.MakeLaplacian(r, radius[p]);
        const double range = dst.GetLevelRange(p);
        EachWindowRow(dst, *in, a, p, r, [&](const CLineWindow& w, float* out, int) {
            const float* row = w.Row(r);
            for (int x = a.left; x < a.right; ++x) {
                const double v = row[x];
                const double s = w.Convolve(sharp, x);
                const double l = w.Convolve(edge, x);
                double e = range != 0.0 ? l / range : (l > 0.0 ? 1.0 : 0.0);
                if (e > 1.0) {
                    e = 1.0;
                }
                const double t = e * e;
                out[x] = static_cast<float>((1.0 - t) * v + t * s);
            }
        });
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterSharp::SharpEdgeFilter(double radius, double strength, COmbImage* src, CRect* area, int progress)
{
    const double r[3] = {radius, radius, radius};
    const double s[3] = {strength, strength, strength};
    return SharpEdgeFilter(r, s, src, area, progress);
}

int CImgFilterSharp::UnSharpMask(const double* radius, const double* amount, const double* threshold, COmbImage* src,
                                 CRect* area, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    const COmbImage* in = FilterSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    if (!in || !FiniteValues(radius, planes) || !FiniteValues(amount, planes) || !FiniteValues(threshold, planes)) {
        return 0;
    }
    for (int p = 0; p < planes; ++p) {
        if (!(radius[p] > 0.0) || !UsableRadius(2.0 * radius[p])) {
            return 0;
        }
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_UNSHARP_MASK), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        const int r = std::max(2 * TruncRadius(radius[p]), 1);
        CFilterKernel k;
        k.MakeGaussian(r, radius[p]);
        const double amt = amount[p];
        const double th = threshold[p];
        EachWindowRow(dst, *in, a, p, r, [&](const CLineWindow& w, float* out, int) {
            const float* row = w.Row(r);
            for (int x = a.left; x < a.right; ++x) {
                const double v = row[x];
                const double g = w.Convolve(k, x);
                const double q = g / v;
                out[x] = static_cast<float>(std::fabs(q - 1.0) >= th ? v + amt * (v - g) : v);
            }
        });
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgFilterSharp::UnSharpMask(double radius, double amount, double threshold, COmbImage* src, CRect* area,
                                 int progress)
{
    const double r[3] = {radius, radius, radius};
    const double a[3] = {amount, amount, amount};
    const double t[3] = {threshold, threshold, threshold};
    return UnSharpMask(r, a, t, src, area, progress);
}
