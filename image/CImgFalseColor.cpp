#include "CImgFalseColor.h"

#include "ImgStrings.h"

#include <array>
#include <cmath>

namespace {

using Rgb = std::array<unsigned char, 3>;
using Table = std::array<Rgb, 256>;

const Rgb kPalette0[] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
const Rgb kPalette1[] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0},
                         {255, 255, 255}};
const Rgb kPalette2[] = {{0, 0, 0}, {0, 0, 128}, {0, 0, 255}, {128, 128, 255}, {255, 255, 255}};

// Every 32nd entry of the two ramps (and entry 255); the entries between
// are interpolated linearly and rounded.
const Rgb kRamp3[] = {{0, 0, 0},       {0, 23, 33},     {0, 59, 78},     {0, 100, 124},  {21, 143, 168},
                      {74, 182, 199},  {140, 213, 224}, {201, 236, 241}, {246, 252, 252}};
const Rgb kRamp4[] = {{0, 0, 0},       {44, 0, 0},      {104, 1, 0},     {163, 13, 0},   {202, 46, 23},
                      {225, 103, 76},  {239, 162, 143}, {248, 215, 205}, {253, 249, 248}};

Table MakeRamp(const Rgb* stops)
{
    Table t{};
    for (int i = 0; i < 256; ++i) {
        const int k = i / 32;
        const int at = k * 32;
        const int next = k == 7 ? 255 : at + 32;
        const double f = static_cast<double>(i - at) / (next - at);
        for (int c = 0; c < 3; ++c) {
            const double v = stops[k][c] + f * (stops[k + 1][c] - stops[k][c]);
            t[i][c] = static_cast<unsigned char>(std::lround(v));
        }
    }
    return t;
}

Table MakeFire()
{
    Table t{};
    auto clamp = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    for (int i = 0; i < 256; ++i) {
        t[i] = Rgb{clamp(3 * i), clamp(3 * (i - 85)), clamp(3 * (i - 170))};
    }
    return t;
}

const Table& TableOf(int palette)
{
    static const Table ramp3 = MakeRamp(kRamp3);
    static const Table ramp4 = MakeRamp(kRamp4);
    static const Table fire = MakeFire();
    return palette == 3 ? ramp3 : (palette == 4 ? ramp4 : fire);
}

inline float ClampBand(float v)
{
    if (!(v > 0.0f)) {
        return 0.0f;  // NaN as well
    }
    return v >= 255.0f ? 255.0f : v;
}

}  // namespace

void CImgFalseColor::GetFalseColor(float value, int palette, int cycles, float* red, float* green, float* blue)
{
    double v = ClampBand(value);
    if (cycles > 0) {
        v = ClampBand(static_cast<float>(std::fmod(cycles * v, 256.0)));
    }
    float* out[3] = {red, green, blue};
    if (palette >= 0 && palette <= 2) {
        const Rgb* stops = palette == 0 ? kPalette0 : (palette == 1 ? kPalette1 : kPalette2);
        const int m = palette == 1 ? 6 : 4;
        const double w = 255.0 / m;
        const int i = static_cast<int>(v * m / 255.0);
        const double f = (v - i * w) / w;
        for (int c = 0; c < 3; ++c) {
            *out[c] = i >= m ? stops[m][c] : static_cast<float>((1.0 - f) * stops[i][c] + f * stops[i + 1][c]);
        }
        return;
    }
    if (palette >= 3 && palette <= 5) {
        const Table& t = TableOf(palette);
        const int i = static_cast<int>(v);
        const double f = v - i;
        for (int c = 0; c < 3; ++c) {
            *out[c] = i >= 255 ? t[255][c] : static_cast<float>((1.0 - f) * t[i][c] + f * t[i + 1][c]);
        }
        return;
    }
    *red = *green = *blue = static_cast<float>(v);
}

void CImgFalseColor::Do(double low, double high, int palette, int cycles, COmbImage* src, CRect* area,
                        int progress)
{
    COmbImage& dst = image_;
    if (dst.IsEmpty() || dst.GetBitsPixel() != -32 || dst.GetPlanes() != 3 || !src || src->IsEmpty() ||
        src->GetBitsPixel() != -32 || src->GetPlanes() == 2 || src->GetWidth() != dst.GetWidth() ||
        src->GetHeight() != dst.GetHeight()) {
        return;
    }
    const float lo = static_cast<float>(src->To256(low, 0));
    const float hi = static_cast<float>(src->To256(high, 0));
    const float span = hi - lo;
    if (!(span != 0.0f) || std::isnan(span)) {
        return;  // a band of no width has no position in it
    }
    const bool colour = src->GetPlanes() == 3;
    const ImgArea a = ClampArea(dst, area);
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_FALSE_COLOR), a.Height());
    for (int y = a.top; y < a.bottom; ++y) {
        const float* s0 = src->GetPixelAdr(0, y, 0);
        const float* s1 = colour ? src->GetPixelAdr(0, y, 1) : nullptr;
        const float* s2 = colour ? src->GetPixelAdr(0, y, 2) : nullptr;
        float* out[3] = {dst.GetPixelAdr(0, y, 0), dst.GetPixelAdr(0, y, 1), dst.GetPixelAdr(0, y, 2)};
        for (int x = a.left; x < a.right; ++x) {
            float t;
            if (colour) {
                const double t0 = (src->To256(s0[x], 0) - lo) / span * 255.0f;
                const double t1 = (src->To256(s1[x], 1) - lo) / span * 255.0f;
                const double t2 = (src->To256(s2[x], 2) - lo) / span * 255.0f;
                t = static_cast<float>(0.299 * t0 + 0.587 * t1 + 0.114 * t2);
            } else {
                t = (src->To256(s0[x], 0) - lo) / span * 255.0f;
            }
            float rgb[3];
            GetFalseColor(t, palette, cycles, &rgb[0], &rgb[1], &rgb[2]);
            for (int c = 0; c < 3; ++c) {
                out[c][x] = dst.ToRaw(rgb[c], c);
            }
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
}
