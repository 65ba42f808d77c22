// Lightness and colour-difference planes of an image.
#include "CColor.h"
#include "COmbImage.h"
#include "ImgStrings.h"

#include <memory>
#include <new>

namespace {

enum LabPlanes { kL = 1, kAb = 2, kLab = 3 };

// Display value clamped into [0, top] (NaN stays NaN).
inline double ClampDisplay(double d, double top)
{
    if (d < 0.0) {
        return 0.0;
    }
    return d > top ? top : d;
}

COmbImage* MakePlanes(COmbImage& image, int which, int clip)
{
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    if (image.IsEmpty() || image.GetBitsPixel() != -32) {
        return nullptr;
    }
    std::unique_ptr<COmbImage> out;
    try {
        out = std::make_unique<COmbImage>(-32, w, h, which, 1.0, 0.0, 1, nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (out->IsEmpty()) {
        return nullptr;
    }
    const UINT text = which == kL ? IDS_IMG_MAKE_L : (which == kAb ? IDS_IMG_MAKE_AB : IDS_IMG_MAKE_LAB);
    image.ShowProgressInit(1, static_cast<int>(text), h);
    out->SetStdCtr(image.GetStdCtr());
    // A two-plane image has no blue: it is read as mono.
    const bool colour = image.GetPlanes() >= 3;
    const double top = (which == kAb && clip && colour) ? 255.0 : 5000.0;
    const int p1 = colour ? 1 : 0;
    const int p2 = colour ? 2 : 0;
    CColor c;
    for (int y = 0; y < h; ++y) {
        const float* r = image.GetPixelAdr(0, y, 0);
        const float* g = image.GetPixelAdr(0, y, p1);
        const float* b = image.GetPixelAdr(0, y, p2);
        float* o0 = out->GetPixelAdr(0, y, 0);
        float* o1 = which > kL ? out->GetPixelAdr(0, y, 1) : nullptr;
        float* o2 = which > kAb ? out->GetPixelAdr(0, y, 2) : nullptr;
        for (int x = 0; x < w; ++x) {
            const double dr = ClampDisplay(image.To256(static_cast<double>(r[x]), 0), top) * display_policy::kInv255;
            const double dg = ClampDisplay(image.To256(static_cast<double>(g[x]), p1), top) * display_policy::kInv255;
            const double db = ClampDisplay(image.To256(static_cast<double>(b[x]), p2), top) * display_policy::kInv255;
            c.RgbToLab(dr, dg, db);
            switch (which) {
            case kL:
                o0[x] = static_cast<float>(c.GetL());
                break;
            case kAb:
                o0[x] = static_cast<float>(c.Geta());
                o1[x] = static_cast<float>(c.Getb());
                break;
            default:
                o0[x] = static_cast<float>(c.GetL());
                o1[x] = static_cast<float>(c.Geta());
                o2[x] = static_cast<float>(c.Getb());
                break;
            }
        }
        image.ShowProgress(1);
    }
    if (which == kL) {
        out->CImage::SetLevel(0, image.GetLevelMin(0), image.GetLevelMax(0));
    }
    image.ShowProgressEnd();
    return out.release();
}

}  // namespace

COmbImage* COmbImage::MakeLPlane()
{
    return MakePlanes(*this, kL, 0);
}

COmbImage* COmbImage::MakeAbPlane(int clip)
{
    return MakePlanes(*this, kAb, clip);
}

COmbImage* COmbImage::MakeLabPlane()
{
    return MakePlanes(*this, kLab, 0);
}

double COmbImage::CalcBrightL(double r, double g, double b)
{
    auto clamp = [](double v) { return v < -5000.0 ? -5000.0 : (v > 5000.0 ? 5000.0 : v); };
    CColor c;
    c.RgbToLab(clamp(r) * display_policy::kInv255, clamp(g) * display_policy::kInv255,
               clamp(b) * display_policy::kInv255);
    CColor grey;
    grey.LabToRgb(c.GetL(), 0.0, 0.0);
    return grey.GetR() * 255.0;
}
