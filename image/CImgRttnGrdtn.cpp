#include "CImgRttnGrdtn.h"

#include "ImgColorSupport.h"
#include "ImgFilterSupport.h"
#include "ImgReshape.h"
#include "ImgStrings.h"

#include <cmath>

using img_detail::EdgeBilinear;
using img_detail::HasPlanes;
using img_detail::ReadableSource;
using img_detail::SameShape;

void CImgRttnGrdtn::Do(double angle, double k, double cx, double cy, COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    if (!HasPlanes(&dst, 1) || !HasPlanes(src, 1) || !SameShape(dst, *src)) {
        return;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = ReadableSource(dst, src, copy);
    const double a = angle * img_detail::kDegToRad;
    const int w = s->GetWidth();
    const int h = s->GetHeight();
    const ImgArea r = CalcRect(area);
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_ROTATIONAL_GRADIENT), r.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        const float* plane = s->GetPixelAdr(0, 0, p);
        auto sample = [&](double u, double v) {
            return (u >= 0.0 && u < w && v >= 0.0 && v < h) ? EdgeBilinear(plane, w, h, std::min(u, w - 1.0),
                                                                            std::min(v, h - 1.0))
                                                            : 0.0;
        };
        for (int y = r.top; y < r.bottom; ++y) {
            const float* in = s->GetPixelAdr(0, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = r.left; x < r.right; ++x) {
                const double v = in[x];
                const double dx = x - cx;
                const double dy = y - cy;
                const double rad = std::sqrt(dx * dx + dy * dy);
                const double theta = std::atan2(dx, dy);
                const double sa = sample(cx + rad * std::sin(theta + a), cy + rad * std::cos(theta + a));
                const double sb = sample(cx + rad * std::sin(theta - a), cy + rad * std::cos(theta - a));
                double o = v * (k + 2.0) - sa - sb;
                if (k != 0.0) {
                    o /= k;
                }
                out[x] = static_cast<float>(o);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}
