#include "CImgCalculation.h"

#include "ImgReshape.h"
#include "ImgStrings.h"

using img_detail::SameShape;

int CImgCalculation::Do(double value, int operation, int clamp, COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    if (!src) {
        src = &dst;
    }
    if (dst.IsEmpty() || !SameShape(*src, dst)) {
        return 0;
    }
    const ImgArea a = ClampArea(dst, area);
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_CALCULATION), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            const float* in = src->GetPixelAdr(0, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const double v = in[x];
                double r = v;
                switch (operation) {
                case kAdd:
                    r = v + value;
                    break;
                case kSubtract:
                    r = v - value;
                    if (clamp && r < 0.0) {
                        r = 0.0;
                    }
                    break;
                case kMultiply:
                    r = v * value;
                    break;
                case kDivide:
                    r = value == 0.0 ? v : v / value;
                    break;
                default:
                    break;
                }
                out[x] = static_cast<float>(r);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}
