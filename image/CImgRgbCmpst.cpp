#include "CImgRgbCmpst.h"

#include "ImgColorSupport.h"
#include "ImgStrings.h"

using img_detail::HasPlanes;
using img_detail::PlaneOrFirst;
using img_detail::Placement;
using img_detail::ReadableSource;

void CImgRgbCmpst::Do(COmbImage* red, double rdx, double rdy, double rangle, COmbImage* green, double gdx,
                      double gdy, double gangle, COmbImage* blue, double bdx, double bdy, double bangle, CRect* area,
                      int outside, int* planeFlags, int progress)
{
    COmbImage& dst = image_;
    if (!HasPlanes(&dst, 3) || !HasPlanes(red, 1) || !HasPlanes(green, 1) || !HasPlanes(blue, 1)) {
        return;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* r = ReadableSource(dst, red, copy);
    const COmbImage* g = ReadableSource(dst, green, copy);
    const COmbImage* b = ReadableSource(dst, blue, copy);
    const Placement src[3] = {Placement(r, rdx, rdy, rangle, 0), Placement(g, gdx, gdy, gangle, PlaneOrFirst(*g, 1)),
                              Placement(b, bdx, bdy, bangle, PlaneOrFirst(*b, 2))};
    for (int c = 0; c < 3; ++c) {
        dst.SetLevel(c, src[c].image->GetLevelMin(src[c].plane), src[c].image->GetLevelMax(src[c].plane));
    }
    bool write[3] = {true, true, true};
    if (planeFlags && !(planeFlags[0] && planeFlags[1] && planeFlags[2])) {
        for (int c = 0; c < 3; ++c) {
            write[c] = planeFlags[c] != 0;
        }
    }
    const ImgArea a = ClampArea(dst, area);
    const double fill = outside;
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_RGB_COMPOSIT), a.Height());
    for (int y = a.top; y < a.bottom; ++y) {
        for (int c = 0; c < 3; ++c) {
            if (!write[c]) {
                continue;
            }
            float* out = dst.GetPixelAdr(0, y, c);
            for (int x = a.left; x < a.right; ++x) {
                out[x] = static_cast<float>(src[c].Raw(x, y, fill));
            }
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
}

void CImgCmyComposit::Do(COmbImage* cyan, double cdx, double cdy, double cangle, COmbImage* magenta, double mdx,
                         double mdy, double mangle, COmbImage* yellow, double ydx, double ydy, double yangle,
                         CRect* area, int outside, int progress)
{
    COmbImage& dst = image_;
    if (!HasPlanes(&dst, 3) || !HasPlanes(cyan, 1) || !HasPlanes(magenta, 1) || !HasPlanes(yellow, 1)) {
        return;
    }
    std::unique_ptr<COmbImage> copy;
    const COmbImage* ci = ReadableSource(dst, cyan, copy);
    const COmbImage* mi = ReadableSource(dst, magenta, copy);
    const COmbImage* yi = ReadableSource(dst, yellow, copy);
    const Placement c(ci, cdx, cdy, cangle, PlaneOrFirst(*ci, 2));
    const Placement m(mi, mdx, mdy, mangle, 0);
    const Placement ye(yi, ydx, ydy, yangle, PlaneOrFirst(*yi, 1));
    auto meanLevel = [&dst](int plane, const Placement& s1, const Placement& s2) {
        dst.SetLevel(plane, (s1.image->GetLevelMin(s1.plane) + s2.image->GetLevelMin(s2.plane)) * 0.5,
                     (s1.image->GetLevelMax(s1.plane) + s2.image->GetLevelMax(s2.plane)) * 0.5);
    };
    meanLevel(0, ye, m);
    meanLevel(1, ye, c);
    meanLevel(2, c, m);
    const ImgArea a = ClampArea(dst, area);
    const double fill = outside;
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_CMY_COMPOSIT), a.Height());
    for (int y = a.top; y < a.bottom; ++y) {
        float* outR = dst.GetPixelAdr(0, y, 0);
        float* outG = dst.GetPixelAdr(0, y, 1);
        float* outB = dst.GetPixelAdr(0, y, 2);
        for (int x = a.left; x < a.right; ++x) {
            const double cv = c.Raw(x, y, fill);
            const double mv = m.Raw(x, y, fill);
            const double yv = ye.Raw(x, y, fill);
            const double r = yv + mv - cv;
            outR[x] = static_cast<float>(r);
            outG[x] = static_cast<float>((yv - r * 0.5) * 2.0);
            outB[x] = static_cast<float>((mv - r * 0.5) * 2.0);
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
}
