#include "CImgLrgbCmpst.h"

#include "CColor.h"
#include "ImgColorSupport.h"
#include "ImgStrings.h"

using img_detail::HasPlanes;
using img_detail::kDegToRad;
using img_detail::ReadableSource;

namespace {

inline double ClampDisplay(double d)
{
    if (d <= 0.0) {
        return 0.0;
    }
    return d >= 5000.0 ? 5000.0 : d;
}

void LuminanceLevel(COmbImage& dst, const COmbImage& lum)
{
    for (int p = 0; p < 3; ++p) {
        dst.SetLevel(p, lum.GetLevelMin(0), lum.GetLevelMax(0));
    }
}

// RGB of the colour (0 .. 1) as display values through the bound image's
// levels.
inline void StoreRgb(COmbImage& dst, int x, float* const* out, const CColor& c)
{
    out[0][x] = dst.ToRaw(static_cast<float>(c.GetR() * 255.0), 0);
    out[1][x] = dst.ToRaw(static_cast<float>(c.GetG() * 255.0), 1);
    out[2][x] = dst.ToRaw(static_cast<float>(c.GetB() * 255.0), 2);
}

}  // namespace

void CImgLrgbCmpst::DoLrgb(COmbImage* lum, double ldx, double ldy, double langle, COmbImage* col, double cdx,
                           double cdy, double cangle, double scale, CRect* area, int simple, int progress)
{
    COmbImage& dst = image_;
    if (!HasPlanes(&dst, 3) || !HasPlanes(lum, 1) || !HasPlanes(col, 1)) {
        return;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* l = ReadableSource(dst, lum, copy);
    const COmbImage* c = ReadableSource(dst, col, copy);
    const double ls = std::sin(langle * kDegToRad);
    const double lc = std::cos(langle * kDegToRad);
    const double cs = std::sin(cangle * kDegToRad);
    const double cc = std::cos(cangle * kDegToRad);
    LuminanceLevel(dst, *l);
    const ImgArea a = ClampArea(dst, area);
    const int report = progress && !simple;
    dst.ShowProgressInit(report, static_cast<int>(IDS_IMG_LRGB_COMPOSIT), a.Height());
    CColor lumColour;
    CColor colColour;
    CColor result;
    for (int y = a.top; y < a.bottom; ++y) {
        float* out[3] = {dst.GetPixelAdr(0, y, 0), dst.GetPixelAdr(0, y, 1), dst.GetPixelAdr(0, y, 2)};
        for (int x = a.left; x < a.right; ++x) {
            double lv[3];
            double cv[3];
            l->GetPixelRgb256f(x, y, ldx, ldy, ls, lc, 1.0, &lv[0], &lv[1], &lv[2], 0.0);
            c->GetPixelRgb256f(x, y, cdx, cdy, cs, cc, scale, &cv[0], &cv[1], &cv[2], 0.0);
            if (simple) {
                for (int k = 0; k < 3; ++k) {
                    out[k][x] = dst.ToRaw(static_cast<float>((lv[k] + cv[k]) * 0.5), k);
                }
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                lv[k] = ClampDisplay(lv[k]);
                cv[k] = ClampDisplay(cv[k]);
            }
            lumColour.RgbToLab(lv[0] / 255.0, lv[1] / 255.0, lv[2] / 255.0);
            colColour.RgbToLab(cv[0] / 255.0, cv[1] / 255.0, cv[2] / 255.0);
            result.LabToRgb(lumColour.GetL(), colColour.Geta(), colColour.Getb());
            StoreRgb(dst, x, out, result);
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
}

void CImgLrgbCmpst::DoLab(COmbImage* lum, double ldx, double ldy, double langle, COmbImage* col, double cdx,
                          double cdy, double cangle, double scale, CRect* area, int progress)
{
    COmbImage& dst = image_;
    if (!HasPlanes(&dst, 3) || !HasPlanes(lum, 1) || !HasPlanes(col, 2)) {
        return;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* l = ReadableSource(dst, lum, copy);
    const COmbImage* c = ReadableSource(dst, col, copy);
    const double ls = std::sin(langle * kDegToRad);
    const double lc = std::cos(langle * kDegToRad);
    const double cs = std::sin(cangle * kDegToRad);
    const double cc = std::cos(cangle * kDegToRad);
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_LRGB_COMPOSIT), a.Height());
    LuminanceLevel(dst, *l);
    CColor result;
    for (int y = a.top; y < a.bottom; ++y) {
        float* out[3] = {dst.GetPixelAdr(0, y, 0), dst.GetPixelAdr(0, y, 1), dst.GetPixelAdr(0, y, 2)};
        for (int x = a.left; x < a.right; ++x) {
            const double lv = l->GetPixelL(x, y, ldx, ldy, ls, lc, 1.0, 0.0);
            double av = 0.0;
            double bv = 0.0;
            c->GetPixelAb(x, y, cdx, cdy, cs, cc, scale, &av, &bv, 0.0);
            result.LabToRgb(lv, av, bv);
            StoreRgb(dst, x, out, result);
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
}
