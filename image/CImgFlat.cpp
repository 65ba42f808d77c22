#include "CImgFlat.h"

#include "ImgColorSupport.h"
#include "ImgFilterSupport.h"
#include "ImgReshape.h"
#include "ImgStrings.h"
#include "VectorMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using img_detail::EdgeBilinear;
using img_detail::HasPlanes;
using img_detail::ReadableSource;
using img_detail::SameShape;

namespace {

const COmbImage* ShapedSource(const COmbImage& dst, const COmbImage* src, std::unique_ptr<COmbImage>& copy)
{
    if (!HasPlanes(&dst, 1) || !HasPlanes(src, 1) || !SameShape(dst, *src)) {
        return nullptr;
    }
    return ReadableSource(dst, src, copy);
}

// Runs f(x, y, v) -> new value over the area of every plane.
template <typename F>
void EachPixel(COmbImage& dst, const COmbImage& src, CRect* area, int progress, F f)
{
    const ImgArea a = ClampArea(dst, area);
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_VIGNETTING), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            const float* in = src.GetPixelAdr(0, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                out[x] = static_cast<float>(f(x, y, static_cast<double>(in[x])));
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}

}  // namespace

void CImgFlat::Do(COmbImage* src, CPoint centre, double k, double c, CRect* area, int progress)
{
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = ShapedSource(image_, src, copy);
    if (!s) {
        return;
    }
    EachPixel(image_, *s, area, progress, [&](int x, int y, double v) {
        const double dx = static_cast<double>(x) - centre.x;
        const double dy = static_cast<double>(y) - centre.y;
        const double q = (dx * dx + dy * dy) * k + c;
        return q <= 0.0 ? 255.0 : c / q * v;
    });
}

void CImgFlat::Do(COmbImage* src, CPoint p1, CPoint p2, double k, double, CRect* area, int progress)
{
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = ShapedSource(image_, src, copy);
    if (!s) {
        return;
    }
    if (p1.x == p2.x) {
        EachPixel(image_, *s, area, progress, [](int, int, double v) { return v; });
        return;
    }
    const long long sumY = static_cast<long long>(p1.y) + p2.y;
    const double mid = static_cast<std::int16_t>(sumY / 2);
    const double run = static_cast<double>(p2.x) - p1.x;
    const double slope = (static_cast<double>(p2.y) - p1.y) / run;
    double u = std::sqrt(1.0 / (slope * slope + 1.0));
    if (run < 0.0) {
        u = -u;
    }
    EachPixel(image_, *s, area, progress, [&](int x, int y, double v) {
        return v - (u * x + u * slope * y - mid) * k;
    });
}

void CImgExpansion::Do(COmbImage* src, double cx, double cy, double radius, double rotY, double rotX, double polar,
                       int grid, CRect* area, int progress)
{
    COmbImage& dst = image_;
    if (!HasPlanes(&dst, 1) || !HasPlanes(src, 1) || src->GetPlanes() != dst.GetPlanes()) {
        return;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = ReadableSource(dst, src, copy);
    const int planes = dst.GetPlanes();
    for (int p = 0; p < planes; ++p) {
        dst.SetLevel(p, s->GetLevelMin(p), s->GetLevelMax(p));
    }
    const int w = dst.GetWidth();
    const int h = dst.GetHeight();
    int mapLeft;
    int mapTop;
    int mapW;
    int mapH;
    if (w / 2 > h) {
        mapW = 2 * h;
        mapH = h;
        mapLeft = (w - 2 * h) / 2;
        mapTop = 0;
    } else {
        mapW = w;
        mapH = w / 2;
        mapLeft = 0;
        mapTop = (h - w / 2) / 2;
    }
    double rx[9];
    double ry[9];
    double m[9];
    RotateX(rotX, rx);
    RotateY(rotY, ry);
    MulMatrix(rx, ry, m);
    const int sw = s->GetWidth();
    const int sh = s->GetHeight();
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_EXPANSION), a.Height() * planes);
    const float background = static_cast<float>(dst.GetLevelMin(0));
    for (int p = 0; p < planes; ++p) {
        const float* plane = s->GetPixelAdr(0, 0, p);
        for (int y = a.top; y < a.bottom; ++y) {
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                if (!(x >= mapLeft && x < mapLeft + mapW && y >= mapTop && y < mapTop + mapH)) {
                    out[x] = background;
                    continue;
                }
                const double ad[2] = {(x - w * 0.5) / mapW * 360.0, (y - h * 0.5) / mapH * -180.0};
                double d[3];
                AdToDc(ad, d);
                d[2] *= polar;
                double e[3];
                RotateDc(d, m, e);
                if (e[2] == 1.0 || e[2] == -1.0) {
                    e[0] = 0.0;
                    e[1] = 0.0;
                }
                if (e[0] < 0.0) {
                    out[x] = 0.0f;  // the far side of the globe
                    continue;
                }
                const double u = e[1] * radius + cx;
                const double v = cy - e[2] * radius;
                if (u >= 0.0 && u <= sw - 1 && v >= 0.0 && v <= sh - 1) {
                    out[x] = static_cast<float>(EdgeBilinear(plane, sw, sh, u, v));
                } else {
                    out[x] = 0.0f;
                }
            }
            dst.ShowProgress(1);
        }
    }
    if (grid) {
        // Lines every 30 degrees; the bounds take the area's right and
        // bottom edges in, within the image.
        const int right = std::min(a.right, w - 1);
        const int bottom = std::min(a.bottom, h - 1);
        for (int p = 0; p < planes; ++p) {
            const float latValue = static_cast<float>(dst.GetLevelRange(0) + dst.GetLevelMin(0));
            const float lonValue = static_cast<float>(dst.GetLevelRange(p) + dst.GetLevelMin(p));
            for (int i = 0; i <= 18; i += 3) {
                const int row = static_cast<int>((mapH - 1) * i * 0.05555555555555555 + mapTop);
                if (row >= a.top && row <= bottom) {
                    float* out = dst.GetPixelAdr(0, row, p);
                    for (int x = a.left; x < a.right; ++x) {
                        out[x] = latValue;
                    }
                }
            }
            for (int j = 0; j <= 36; j += 3) {
                const int col = static_cast<int>((mapW - 1) * j * 0.027777777777777776 + mapLeft);
                if (col >= a.left && col <= right) {
                    for (int y = std::max(mapTop, a.top); y <= std::min(mapTop + mapH - 1, bottom); ++y) {
                        dst.SetPixelGrayRaw(col, y, lonValue, p);
                    }
                }
            }
        }
    }
    dst.ShowProgressEnd();
}
