#include "CImgMosic.h"

#include "ImgColorSupport.h"
#include "ImgStrings.h"

#include <cmath>

using img_detail::HasPlanes;
using img_detail::ReadableSource;

namespace {

// One source sample: up to three values and whether it lay outside.
struct Sample {
    double v[3];
    int outside;
};

}  // namespace

void CImgMosic::Do(COmbImage* src1, int ox, int oy, COmbImage* src2, double dx, double dy, double angle, int mode,
                   float* const key, float* const fill, int displayScale, int blend, CRect* area, int progress)
{
    COmbImage& dst = image_;
    if (!HasPlanes(&dst, 1) || (dst.GetPlanes() != 1 && dst.GetPlanes() != 3) || !HasPlanes(src1, 1) ||
        !HasPlanes(src2, 1)) {
        return;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s1 = ReadableSource(dst, src1, copy);
    const COmbImage* s2 = ReadableSource(dst, src2, copy);
    const bool colour = dst.GetPlanes() == 3;
    const int planes = colour ? 3 : 1;
    const double sine = std::sin(angle * img_detail::kDegToRad);
    const double cosine = std::cos(angle * img_detail::kDegToRad);
    const double fill0 = fill ? fill[0] : 0.0;
    const double out2 = displayScale ? fill0 : 0.0;
    const double out1 = (displayScale && !colour) ? fill0 : 0.0;

    double k[3] = {0.0, 0.0, 0.0};
    for (int p = 0; p < planes; ++p) {
        const double kv = key ? key[p] : 0.0;
        k[p] = displayScale ? dst.To256(kv, p) : kv;
    }
    const double tolerance = displayScale ? 1.0 : dst.GetLevelRange(0) * 0.00390625;

    auto read = [&](const COmbImage* s, int x, int y, double sdx, double sdy, double sn, double cs, double outside) {
        Sample r{{0.0, 0.0, 0.0}, 0};
        if (colour) {
            if (displayScale) {
                s->GetPixelRgb256f(x, y, sdx, sdy, sn, cs, 1.0, &r.v[0], &r.v[1], &r.v[2], outside, &r.outside);
            } else {
                s->GetPixelRgbRaw(x, y, sdx, sdy, sn, cs, 1.0, &r.v[0], &r.v[1], &r.v[2], outside, &r.outside);
            }
        } else if (displayScale) {
            r.v[0] = s->GetPixelGray256f(x, y, sdx, sdy, sn, cs, 1.0, 0, outside, 0, &r.outside);
        } else {
            r.v[0] = s->GetPixelGrayRaw(x, y, sdx, sdy, sn, cs, 1.0, 0, outside, 0, &r.outside);
        }
        return r;
    };
    auto bright = [](const Sample& s) { return 0.299 * s.v[0] + 0.587 * s.v[1] + 0.114 * s.v[2]; };

    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_MOSAIC), a.Height());
    for (int y = a.top; y < a.bottom; ++y) {
        float* out[3] = {dst.GetPixelAdr(0, y, 0), colour ? dst.GetPixelAdr(0, y, 1) : nullptr,
                         colour ? dst.GetPixelAdr(0, y, 2) : nullptr};
        for (int x = a.left; x < a.right; ++x) {
            const Sample sa = read(s1, x, y, ox, oy, 0.0, 1.0, out1);
            const Sample sb = read(s2, x, y, ox + dx, oy + dy, sine, cosine, out2);
            double v[3];
            if (blend) {
                for (int p = 0; p < planes; ++p) {
                    v[p] = (sa.v[p] + sb.v[p]) / 2.0;
                }
            } else {
                const Sample* pick = &sa;
                if (sb.outside) {
                    pick = &sa;
                } else if (sa.outside) {
                    pick = &sb;
                } else {
                    switch (mode) {
                    case 0:
                        pick = &sb;
                        break;
                    case 1: {
                        double diff = 0.0;
                        for (int p = 0; p < planes; ++p) {
                            diff += std::fabs(k[p] - sb.v[p]);
                        }
                        pick = diff < tolerance ? &sa : &sb;
                        break;
                    }
                    case 2:
                        pick = colour ? (bright(sb) >= bright(sa) ? &sb : &sa) : (sb.v[0] > sa.v[0] ? &sb : &sa);
                        break;
                    case 3:
                        pick = colour ? (bright(sb) <= bright(sa) ? &sb : &sa) : (sb.v[0] < sa.v[0] ? &sb : &sa);
                        break;
                    default:
                        break;
                    }
                }
                for (int p = 0; p < planes; ++p) {
                    v[p] = pick->v[p];
                }
            }
            for (int p = 0; p < planes; ++p) {
                out[p][x] = static_cast<float>(displayScale ? dst.ToRaw(v[p], p) : v[p]);
            }
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
}
