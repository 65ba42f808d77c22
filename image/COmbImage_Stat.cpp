#include "COmbImage.h"

#include "ImgStrings.h"
#include "StringTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

// Bounds of an area cut to the image (the whole image without one).
struct Bounds {
    int left;
    int top;
    int right;
    int bottom;
};

Bounds ClampedBounds(const CRect* area, int width, int height)
{
    if (!area) {
        return Bounds{0, 0, width, height};
    }
    return Bounds{std::max(static_cast<int>(area->left), 0), std::max(static_cast<int>(area->top), 0),
                  std::min(static_cast<int>(area->right), width), std::min(static_cast<int>(area->bottom), height)};
}

bool SameSize(const COmbImage& a, const COmbImage& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

}  // namespace

int COmbImage::GetHistGram(int* hist, int bins, double low, double high, int plane, CRect* area, int progress,
                           int textId)
{
    if (!hist || bins <= 0) {
        return 0;
    }
    std::fill(hist, hist + bins, 0);
    if (IsEmpty()) {
        return 0;
    }
    const bool colour = IsColor() != FALSE;
    if (!colour && plane < 0) {
        plane = 0;
    }
    const bool brightness = colour && plane < 0;
    if (brightness) {
        // The brightness is counted on the display scale of plane 0.
        low = To256(low, 0);
        high = To256(high, 0);
    }
    // An empty or undefined value range has no bins to count into.
    if (!(std::isfinite(low) && std::isfinite(high)) || !(high != low) || !std::isfinite(high - low)) {
        return 0;
    }

    const int width = GetWidth();
    const int height = GetHeight();
    const Bounds b = ClampedBounds(area, width, height);
    ShowProgressInit(progress, textId ? textId : static_cast<int>(IDS_IMG_HISTOGRAM), b.bottom - b.top);

    const double span = high - low;
    auto count = [&](double v) {
        if (!(low <= v && v <= high)) {
            return;
        }
        const int i = static_cast<int>((v - low) / span * bins);
        if (i <= 0) {
            ++hist[0];
        } else if (i >= bins - 1) {
            ++hist[bins - 1];
        } else {
            ++hist[i];
        }
    };
    for (int y = b.top; y < b.bottom; ++y) {
        if (brightness) {
            const float* r = GetPixelAdr(0, y, 0);
            const float* g = GetPixelAdr(0, y, 1);
            const float* bl = GetPixelAdr(0, y, 2);
            for (int x = b.left; x < b.right; ++x) {
                count(CalcBright(To256(static_cast<double>(r[x]), 0), To256(static_cast<double>(g[x]), 1),
                                 To256(static_cast<double>(bl[x]), 2)));
            }
        } else {
            const float* row = GetPixelAdr(0, y, plane);
            for (int x = b.left; x < b.right; ++x) {
                count(row[x]);
            }
        }
        ShowProgress(1);
    }
    ShowProgressEnd();

    const double scale = 2.0 * width * height / bins;
    return scale >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(scale);
}

void COmbImage::CutOutOfLevel()
{
    const int width = GetWidth();
    const int height = GetHeight();
    for (int p = 0; p < GetPlanes(); ++p) {
        const double mn = GetLevelMin(p);
        const double mx = GetLevelMax(p);
        for (int y = 0; y < height; ++y) {
            float* row = GetPixelAdr(0, y, p);
            for (int x = 0; x < width; ++x) {
                if (row[x] < mn) {
                    row[x] = static_cast<float>(mn);
                } else if (row[x] > mx) {
                    row[x] = static_cast<float>(mx);
                }
            }
        }
    }
}

float COmbImage::GetAvrGrayRaw(int plane) const
{
    const int width = GetWidth();
    const int height = GetHeight();
    if (IsEmpty() || width <= 0 || height <= 0) {
        return 0.0f;
    }
    double sum = 0.0;
    for (int y = 0; y < height; ++y) {
        const float* row = GetPixelAdr(0, y, plane);
        for (int x = 0; x < width; ++x) {
            sum += row[x];
        }
    }
    return static_cast<float>(sum / (static_cast<double>(width) * height));
}

float COmbImage::GetAvrGray(int plane) const
{
    return static_cast<float>(GetAvrGrayRaw(plane) - GetLevelMin(plane));
}

float COmbImage::GetAvrGray256f(int plane) const
{
    return static_cast<float>(To256(static_cast<double>(GetAvrGrayRaw(plane)), plane));
}

int COmbImage::FlatClbrtn(COmbImage* flat, int progress)
{
    if (!flat || flat->IsEmpty() || IsEmpty() || !SameSize(*this, *flat)) {
        return 0;
    }
    const float m = flat->GetAvrGrayRaw(0);
    const int width = GetWidth();
    const int height = GetHeight();
    ShowProgressInit(progress, static_cast<int>(IDS_IMG_FLAT_CALIBRATION), height * GetPlanes());
    const bool colourFlat = flat->IsColor() && flat->GetPlanes() >= GetPlanes();
    for (int p = 0; p < GetPlanes(); ++p) {
        const int fp = colourFlat ? p : 0;
        for (int y = 0; y < height; ++y) {
            float* row = GetPixelAdr(0, y, p);
            const float* f = flat->GetPixelAdr(0, y, fp);
            for (int x = 0; x < width; ++x) {
                if (f[x] > 0.0f) {
                    row[x] = row[x] * m / f[x];
                }
            }
            ShowProgress(1);
        }
    }
    ShowProgressEnd();
    return 1;
}

int COmbImage::DarkClbrtn(COmbImage* dark, int progress)
{
    if (!dark || dark->IsEmpty() || IsEmpty() || !SameSize(*this, *dark)) {
        return 0;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    ShowProgressInit(progress, static_cast<int>(IDS_IMG_DARK_CALIBRATION), height * GetPlanes());
    const bool colourDark = dark->IsColor() && dark->GetPlanes() >= GetPlanes();
    for (int p = 0; p < GetPlanes(); ++p) {
        const int dp = colourDark ? p : 0;
        for (int y = 0; y < height; ++y) {
            VMLOCK lock = 0;
            float* row = static_cast<float*>(GetImageAdr(0, y, p, 1 | 2, &lock));
            const float* d = dark->GetPixelAdr(0, y, dp);
            for (int x = 0; x < width; ++x) {
                const float v = row[x] - d[x];
                row[x] = v <= 0.0f ? 0.0f : v;
            }
            Unlock(lock);
            ShowProgress(1);
        }
    }
    ShowProgressEnd();
    return 1;
}

void COmbImage::SetLevel(int plane, double minimum, double maximum)
{
    if (!IsColor()) {
        CImage::SetLevel(plane < 0 ? 0 : plane, minimum, maximum);
        return;
    }
    if (plane >= 0) {
        CImage::SetLevel(plane, minimum, maximum);
        return;
    }
    const double min0 = GetLevelMin(0);
    const double max0 = GetLevelMax(0);
    const double range0 = GetLevelRange(0);
    CImage::SetLevel(0, minimum, maximum);
    for (int p = 1; p < 3; ++p) {
        const double mn = GetLevelMin(p);
        const double mx = GetLevelMax(p);
        if (range0 == 0.0) {
            // Plane 0 has no range to measure the change by: the other
            // planes move by the same amounts as plane 0.
            CImage::SetLevel(p, mn + (minimum - min0), mx + (maximum - max0));
        } else {
            const double rp = GetLevelRange(p);
            CImage::SetLevel(p, mn + rp * ((minimum - min0) / range0), mx + rp * ((maximum - max0) / range0));
        }
    }
}

int COmbImage::ToColor()
{
    if (IsColor()) {
        return 1;
    }
    const double mn = GetLevelMin(0);
    const double mx = GetLevelMax(0);
    if (!ChangePlanes(3, progressWnd, FindString(IDS_IMG_CHANGE_PLANES))) {
        return 0;
    }
    for (int p = 0; p < 3; ++p) {
        SetLevel(p, mn, mx);
    }
    return 1;
}

int COmbImage::ToColor(COmbImage* src, int progress)
{
    if (IsColor()) {
        return 1;
    }
    if (!src || src->IsEmpty() || !SameSize(*this, *src)) {
        return 0;
    }
    if (!ToColor()) {
        return 0;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    const bool colourSrc = src->IsColor() != FALSE;
    ShowProgressInit(progress, static_cast<int>(IDS_IMG_TO_COLOR), height);
    for (int y = 0; y < height; ++y) {
        for (int p = 0; p < 3; ++p) {
            const float* in = src->GetPixelAdr(0, y, colourSrc ? p : 0);
            float* out = GetPixelAdr(0, y, p);
            if (in != out) {
                std::copy(in, in + width, out);
            }
        }
        ShowProgress(1);
    }
    ShowProgressEnd();
    return 1;
}

int COmbImage::ToGray()
{
    if (!IsColor()) {
        return 1;
    }
    const double mn = GetLevelMin(0);
    const double mx = GetLevelMax(0);
    if (!ChangePlanes(1, progressWnd, FindString(IDS_IMG_CHANGE_PLANES))) {
        return 0;
    }
    SetLevel(0, mn, mx);
    return 1;
}

int COmbImage::ToGray(COmbImage* src, int progress)
{
    if (!IsColor()) {
        return 1;
    }
    if (!src || src->IsEmpty() || !SameSize(*this, *src)) {
        return 0;
    }
    // Converting an image from itself reads a copy of its colour pixels.
    COmbImage* from = src;
    COmbImage copy;
    if (src == this) {
        try {
            copy.CopyImage(*this);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        from = &copy;
    }
    if (!ToGray()) {
        return 0;
    }
    const int width = GetWidth();
    const int height = GetHeight();
    ShowProgressInit(progress, static_cast<int>(IDS_IMG_TO_GRAY), height);
    for (int y = 0; y < height; ++y) {
        float* out = GetPixelAdr(0, y, 0);
        const float* r = from->GetPixelAdr(0, y, 0);
        const float* g = from->IsColor() ? from->GetPixelAdr(0, y, 1) : r;
        const float* b = from->IsColor() ? from->GetPixelAdr(0, y, 2) : r;
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<float>(ToRaw(static_cast<double>(from->GetPixelBright256f(r + x, g + x, b + x)), 0));
        }
        ShowProgress(1);
    }
    ShowProgressEnd();
    return 1;
}

void COmbImage::GetCenterOfGravity(double& x, double& y, CRect* area)
{
    const int width = GetWidth();
    const int height = GetHeight();
    const Bounds b = ClampedBounds(area, width, height);
    const CRect rect = area ? *area : CRect(0, 0, width, height);
    const bool colour = IsColor() != FALSE;

    auto fallback = [&]() {
        x = (rect.left + rect.right) / 2;
        y = (rect.top + rect.bottom) / 2;
    };
    const int rows = b.bottom - b.top;
    const int cols = b.right - b.left;
    if (rows <= 0 || cols <= 0 || IsEmpty()) {
        fallback();
        return;
    }

    // A NaN pixel counts as 0 in the mean and weighs nothing.
    auto positive = [](double v) { return v > 0.0 ? v : 0.0; };
    double sum = 0.0;
    for (int yy = b.top; yy < b.bottom; ++yy) {
        const float* r = GetPixelAdr(0, yy, 0);
        const float* g = colour ? GetPixelAdr(0, yy, 1) : r;
        const float* bl = colour ? GetPixelAdr(0, yy, 2) : r;
        for (int xx = b.left; xx < b.right; ++xx) {
            if (colour) {
                sum += CalcBright(positive(To256(static_cast<double>(r[xx]), 0)),
                                  positive(To256(static_cast<double>(g[xx]), 1)),
                                  positive(To256(static_cast<double>(bl[xx]), 2)));
            } else {
                sum += positive(To256(static_cast<double>(r[xx]), 0));
            }
        }
    }
    const double mean = sum / rows / cols;

    double sx = 0.0;
    double sy = 0.0;
    double w = 0.0;
    for (int yy = b.top; yy < b.bottom; ++yy) {
        const float* r = GetPixelAdr(0, yy, 0);
        const float* g = colour ? GetPixelAdr(0, yy, 1) : r;
        const float* bl = colour ? GetPixelAdr(0, yy, 2) : r;
        for (int xx = b.left; xx < b.right; ++xx) {
            const double d = colour ? CalcBright(To256(static_cast<double>(r[xx]), 0),
                                                 To256(static_cast<double>(g[xx]), 1),
                                                 To256(static_cast<double>(bl[xx]), 2))
                                    : To256(static_cast<double>(r[xx]), 0);
            const double e = positive(d - mean);
            const double weight = e * e;
            sx += xx * weight;
            sy += yy * weight;
            w += weight;
        }
    }
    int rx = 0;
    int ry = 0;
    if (!(w > 0.0) || !std::isfinite(w)) {
        fallback();
        return;
    }
    x = sx / w;
    y = sy / w;
    if (!display_policy::TruncFits(x + 0.5, &rx) || !display_policy::TruncFits(y + 0.5, &ry) ||
        !rect.PtInRect(CPoint(rx, ry))) {
        fallback();
    }
}

void COmbImage::GetCenterOfGravity(int& x, int& y, CRect* area)
{
    double fx = 0.0;
    double fy = 0.0;
    GetCenterOfGravity(fx, fy, area);
    x = display_policy::TruncToInt(fx + 0.5);
    y = display_policy::TruncToInt(fy + 0.5);
}
