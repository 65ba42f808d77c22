#include "CImgRotate.h"

#include "ImgColorSupport.h"
#include "ImgReshape.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using img_detail::HasPlanes;
using img_detail::ReadableSource;
using img_detail::Reshape;
using img_detail::SameShape;

namespace {

// src readable for dst of the same shape, or null.
const COmbImage* SameShapeSource(const COmbImage& dst, const COmbImage* src, std::unique_ptr<COmbImage>& copy)
{
    if (!HasPlanes(&dst, 1) || !HasPlanes(src, 1) || !SameShape(dst, *src)) {
        return nullptr;
    }
    return ReadableSource(dst, src, copy);
}

void ClearStdPoints(COmbImage& image)
{
    image.SetInvalidStdPt(0);
    image.SetInvalidStdPt(1);
}

// A bound image that a rotation may give a new shape: empty or float.
bool Reshapeable(const COmbImage& dst)
{
    return dst.IsEmpty() || dst.GetBitsPixel() == -32;
}

void CopyPixels(COmbImage& dst, const COmbImage& src)
{
    for (int p = 0; p < src.GetPlanes(); ++p) {
        std::memcpy(dst.GetPixelAdr(0, 0, p), src.GetPixelAdr(0, 0, p),
                    sizeof(float) * static_cast<std::size_t>(src.GetWidth()) * static_cast<std::size_t>(src.GetHeight()));
    }
}

}  // namespace

void CImgFlip::Do(int direction, COmbImage* src, int progress)
{
    COmbImage& dst = image_;
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = SameShapeSource(dst, src, copy);
    if (!s) {
        return;
    }
    const int w = dst.GetWidth();
    const int h = dst.GetHeight();
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(direction == 0 ? IDS_IMG_FLIP_VERTICAL : IDS_IMG_FLIP_HORIZONTAL),
                         h * planes);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < h; ++y) {
            float* out = dst.GetPixelAdr(0, y, p);
            if (direction == 0) {
                std::memcpy(out, s->GetPixelAdr(0, h - 1 - y, p), sizeof(float) * static_cast<std::size_t>(w));
            } else if (direction == 1) {
                const float* in = s->GetPixelAdr(0, y, p);
                for (int x = 0; x < w; ++x) {
                    out[x] = in[w - 1 - x];
                }
            } else {
                std::memcpy(out, s->GetPixelAdr(0, y, p), sizeof(float) * static_cast<std::size_t>(w));
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}

void CImgInvert::Do(COmbImage* src, CRect* area, int progress)
{
    COmbImage& dst = image_;
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = SameShapeSource(dst, src, copy);
    if (!s) {
        return;
    }
    const ImgArea a = ClampArea(dst, area);
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_INVERT), a.Height() * planes);
    for (int p = 0; p < planes; ++p) {
        for (int y = a.top; y < a.bottom; ++y) {
            const float* in = s->GetPixelAdr(0, y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                out[x] = static_cast<float>(dst.ToRaw(255.0 - s->To256(static_cast<double>(in[x]), p), p));
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}

int CImgRotate::Do(double angle, double* fill, COmbImage* src, int expand, int progress)
{
    COmbImage& dst = image_;
    if (!Reshapeable(dst) || !HasPlanes(src, 1) || (!dst.IsEmpty() && dst.GetPlanes() != src->GetPlanes())) {
        return 0;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* cs = ReadableSource(dst, src, copy);
    COmbImage* s = copy ? copy.get() : src;
    if (dst.IsEmpty() && !Reshape(dst, *s, s->GetWidth(), s->GetHeight(), progress)) {
        return 0;
    }
    if (angle == 0.0) {
        // No turn: the source as it is, never pixels left from before.
        if (!SameShape(dst, *s) && !Reshape(dst, *s, s->GetWidth(), s->GetHeight(), progress)) {
            return 0;
        }
        CopyPixels(dst, *cs);
        return 1;
    }
    ClearStdPoints(dst);
    dst.SetStdCtr(dst.GetWidth() / 2, dst.GetHeight() / 2);
    const double rad = angle * img_detail::kDegToRad;
    const double sn = std::sin(rad);
    const double cn = std::cos(rad);
    if (expand) {
        const int w = dst.GetWidth();
        const int h = dst.GetHeight();
        const double xs[2] = {-static_cast<double>(w / 2), static_cast<double>(w - w / 2 - 1)};
        const double ys[2] = {static_cast<double>(h / 2), static_cast<double>(h / 2 - h + 1)};
        double minX = 0.0;
        double maxX = 0.0;
        double minY = 0.0;
        double maxY = 0.0;
        for (double x : xs) {
            for (double y : ys) {
                const double cx = std::ceil(x * cn - y * sn);
                const double cy = std::ceil(y * cn + x * sn);
                minX = std::min(minX, cx);
                maxX = std::max(maxX, cx);
                minY = std::min(minY, cy);
                maxY = std::max(maxY, cy);
            }
        }
        const int nw = static_cast<int>(maxX - minX + 1.0);
        const int nh = static_cast<int>(maxY - minY + 1.0);
        if (!Reshape(dst, dst, nw, nh, progress)) {
            return 0;
        }
    }
    const int w = dst.GetWidth();
    const int h = dst.GetHeight();
    const double hx = (w - s->GetWidth()) * 0.5;
    const double hy = (h - s->GetHeight()) * 0.5;
    const CfPoint saved = s->GetStdCtr();
    s->SetDefaultCenter();
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_ROTATE), h * planes);
    for (int p = 0; p < planes; ++p) {
        const double outside = fill ? fill[p] : 0.0;
        for (int y = 0; y < h; ++y) {
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = 0; x < w; ++x) {
                out[x] = s->GetPixelGrayRaw(x, y, hx, hy, sn, cn, 1.0, p, outside, 0);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    s->SetStdCtr(saved);
    return 1;
}

int CImgRotate::Do90(int direction, COmbImage* src, int progress)
{
    COmbImage& dst = image_;
    if (!Reshapeable(dst) || !HasPlanes(src, 1)) {
        return 0;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = ReadableSource(dst, src, copy);
    ClearStdPoints(dst);
    const int sw = s->GetWidth();
    const int sh = s->GetHeight();
    if (!(dst.GetWidth() == sh && dst.GetHeight() == sw && dst.GetPlanes() == s->GetPlanes()) &&
        !Reshape(dst, *s, sh, sw, progress)) {
        return 0;
    }
    const int planes = dst.GetPlanes();
    for (int p = 0; p < planes; ++p) {
        dst.SetLevel(p, s->GetLevelMin(p), s->GetLevelMax(p));
    }
    const int w = sh;
    const int h = sw;
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_ROTATE), h * planes);
    for (int p = 0; p < planes; ++p) {
        const float* in = s->GetPixelAdr(0, 0, p);
        for (int y = 0; y < h; ++y) {
            float* out = dst.GetPixelAdr(0, y, p);
            if (direction == 0) {
                // (x, y) := source (sw - 1 - y, x)
                const float* col = in + (sw - 1 - y);
                for (int x = 0; x < w; ++x) {
                    out[x] = col[static_cast<std::size_t>(x) * sw];
                }
            } else {
                // (x, y) := source (y, sh - 1 - x)
                for (int x = 0; x < w; ++x) {
                    out[x] = in[static_cast<std::size_t>(sh - 1 - x) * sw + y];
                }
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

void CImgRotate::Do180(COmbImage* src, int progress)
{
    COmbImage& dst = image_;
    if (!Reshapeable(dst) || !HasPlanes(src, 1)) {
        return;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = ReadableSource(dst, src, copy);
    if (!SameShape(dst, *s) && !Reshape(dst, *s, s->GetWidth(), s->GetHeight(), progress)) {
        return;
    }
    ClearStdPoints(dst);
    const int w = dst.GetWidth();
    const int h = dst.GetHeight();
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_ROTATE), h * planes);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < h; ++y) {
            const float* in = s->GetPixelAdr(0, h - 1 - y, p);
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = 0; x < w; ++x) {
                out[x] = in[w - 1 - x];
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}

void CImgScroll::Do(int amount, int direction, COmbImage* src, int progress)
{
    COmbImage& dst = image_;
    std::unique_ptr<COmbImage> copy;
    const COmbImage* s = SameShapeSource(dst, src, copy);
    if (!s) {
        return;
    }
    ClearStdPoints(dst);
    const int w = dst.GetWidth();
    const int h = dst.GetHeight();
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_SCROLL), h * planes);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < h; ++y) {
            float* out = dst.GetPixelAdr(0, y, p);
            if (direction == 0) {
                // Source row r lands on row (h - sh + r) % h.
                const int sh = amount % h;
                const int r = ((y + sh) % h + h) % h;
                std::memcpy(out, s->GetPixelAdr(0, r, p), sizeof(float) * static_cast<std::size_t>(w));
            } else {
                const int sw = amount % w;
                const float* in = s->GetPixelAdr(0, y, p);
                for (int x = 0; x < w; ++x) {
                    out[x] = in[((w - sw + x) % w + w) % w];
                }
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}
