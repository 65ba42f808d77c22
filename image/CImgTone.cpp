#include "CImgTone.h"

#include "CColor.h"
#include "ImgReshape.h"
#include "ImgStrings.h"

#include <cmath>

using display_policy::kInv255;
using img_detail::SameShape;

namespace {

// The image a pixel-by-pixel adjustment reads: dst for null, null when src
// cannot be read for dst.
const COmbImage* AdjustSource(const COmbImage& dst, const COmbImage* src)
{
    if (!src) {
        src = &dst;
    }
    if (dst.IsEmpty() || dst.GetBitsPixel() != -32 || src->IsEmpty() || !SameShape(*src, dst)) {
        return nullptr;
    }
    return src;
}

// Runs f(display value, plane) -> display value over the area of every
// plane; level is the plane whose level reads the source value (-1: the
// plane's own), the result goes back through the destination's level of
// backPlane(p).
template <typename F>
void EachPlane(COmbImage& dst, const COmbImage& src, CRect* area, int progress, UINT textId, int level, F f)
{
    const ImgArea a = ClampArea(dst, area);
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(textId), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        const int lp = level < 0 ? p : level;
        const double mn = dst.GetLevelMin(lp);
        const double range = dst.GetLevelRange(lp);
        for (int y = a.top; y < a.bottom; ++y) {
            const float* in = src.GetPixelAdr(0, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const double d = display_policy::ToDisplay(in[x], mn, range);
                out[x] = static_cast<float>(display_policy::ToRaw(f(d, p), mn, range));
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}

}  // namespace

void CImgBright::Do(double brightness, double contrast, double centre, COmbImage* src, CRect* area, int progress)
{
    const COmbImage* s = AdjustSource(image_, src);
    if (!s) {
        return;
    }
    EachPlane(image_, *s, area, progress, IDS_IMG_BRIGHT, 0, [=](double d, int) {
        return d + (d - centre) * contrast * 0.00390625 + brightness;
    });
}

void CImgColorBalance::Do(double red, double green, double blue, COmbImage* src, CRect* area, int progress)
{
    const COmbImage* s = AdjustSource(image_, src);
    if (!s) {
        return;
    }
    const double offset[3] = {red, green, blue};
    EachPlane(image_, *s, area, progress, IDS_IMG_COLOR_BALANCE, 0, [&offset](double d, int p) {
        return d + offset[p];
    });
}

double CImgToneCurve::CalcToneCurve(const float* c, int n, double d)
{
    if (d >= 0.0 && d <= 255.0) {
        const double t = (n - 1) * d * kInv255;
        const int i = static_cast<int>(t);
        const double f = t - i;
        if (i >= n - 1) {
            return c[n - 1] * 255.0;
        }
        return ((1.0 - f) * c[i] + f * c[i + 1]) * 255.0;
    }
    if (d < 0.0) {
        if (c[0] == c[1]) {
            return c[0] * 255.0;
        }
        const double s = (static_cast<double>(c[1]) - c[0]) * (n - 1);
        return s < 0.0 ? s * d : 0.0;
    }
    if (d > 255.0) {
        const double top = c[n - 1] * 255.0;
        if (c[n - 2] == c[n - 1]) {
            return top;
        }
        double s = (static_cast<double>(c[n - 1]) - c[n - 2]) * (n - 1);
        if (s < 0.0) {
            s = 0.0;
        }
        return s * (d - top) + top;
    }
    return d;  // NaN stays NaN
}

void CImgToneCurve::Do(float** curves, int n, COmbImage* src, CRect* area, int progress)
{
    const COmbImage* s = AdjustSource(image_, src);
    if (!s || !curves || n < 2 || !curves[0]) {
        return;
    }
    COmbImage& dst = image_;
    if (dst.GetDimension() <= 2) {
        EachPlane(dst, *s, area, progress, IDS_IMG_TONE_CURVE, -1, [&](double d, int) {
            return CalcToneCurve(curves[0], n, d);
        });
        return;
    }
    for (int p = 0; p < dst.GetPlanes(); ++p) {
        if (!curves[p + 1]) {
            return;
        }
    }
    EachPlane(dst, *s, area, progress, IDS_IMG_TONE_CURVE, -1, [&](double d, int p) {
        return CalcToneCurve(curves[0], n, CalcToneCurve(curves[p + 1], n, d));
    });
}

void CImgReduceTone::Do(int tones, COmbImage* src, CRect* area, int progress)
{
    const COmbImage* s = AdjustSource(image_, src);
    if (!s) {
        return;
    }
    const int k = tones < 2 ? 1 : (tones >= 256 ? 256 : tones);
    EachPlane(image_, *s, area, progress, IDS_IMG_REDUCE_TONE, -1, [k](double d, int) {
        if (!(d > 0.0)) {
            d = 0.0;  // NaN as well: it takes the lowest tone
        } else if (d >= 255.0) {
            d = 255.0;
        }
        return std::floor(k * d * 0.00390625) / k * 255.0;
    });
}

void CImgLabColorEnhance::Do(COmbImage* lab, double aPlus, double aMinus, double bPlus, double bMinus, CRect* area,
                             int progress)
{
    COmbImage& dst = image_;
    if (!lab || lab->IsEmpty() || lab->GetBitsPixel() != -32 || lab->GetPlanes() != 3 || dst.IsEmpty() ||
        dst.GetBitsPixel() != -32 || dst.GetPlanes() != 3 || lab->GetWidth() != dst.GetWidth() ||
        lab->GetHeight() != dst.GetHeight()) {
        return;
    }
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_LAB_ENHANCE), a.Height());
    CColor c;
    for (int y = a.top; y < a.bottom; ++y) {
        const float* lp = lab->GetPixelAdr(0, y, 0);
        const float* ap = lab->GetPixelAdr(0, y, 1);
        const float* bp = lab->GetPixelAdr(0, y, 2);
        float* out[3] = {dst.GetPixelAdr(0, y, 0), dst.GetPixelAdr(0, y, 1), dst.GetPixelAdr(0, y, 2)};
        for (int x = a.left; x < a.right; ++x) {
            const double av = ap[x];
            const double bv = bp[x];
            c.LabToRgb(lp[x], av * (av >= 0.0 ? aPlus : aMinus), bv * (bv >= 0.0 ? bPlus : bMinus));
            out[0][x] = dst.ToRaw(static_cast<float>(c.GetR() * 255.0), 0);
            out[1][x] = dst.ToRaw(static_cast<float>(c.GetG() * 255.0), 1);
            out[2][x] = dst.ToRaw(static_cast<float>(c.GetB() * 255.0), 2);
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
}
