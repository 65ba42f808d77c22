#include "CImgComposit.h"

#include "ImgRowSampler.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kDegToRad = 0.017453292519943295;

double Combine(int mode, double a, double b, double weight, bool display, int clamp)
{
    switch (mode) {
    case 0:
        return (a + b) * 0.5;
    case 1:
        return a + b;
    case 2:
        return (1.0 - weight) * a + weight * b;
    case 3: {
        const double r = a - b;
        return (clamp && r < 0.0) ? 0.0 : r;
    }
    case 4:
        if (display) {
            if (b <= 0.0) {
                return 0.0;
            }
            return a * std::min(b, 255.0) / 255.0;
        }
        return a * b;
    case 5:
        if (display) {
            b = b <= 0.001 ? 0.001 : std::min(b, 255.0);
            return a / (b / 255.0);
        }
        return a / (b == 0.0 ? 1.0 : b);
    case 6:
        return std::fabs(a - b);
    case 7:
        return a > b ? a : b;
    case 8:
        return a < b ? a : b;
    default:
        return a;
    }
}

bool CoversArea(const COmbImage& src, const COmbImage& dst)
{
    return !src.IsEmpty() && src.GetWidth() >= dst.GetWidth() && src.GetHeight() >= dst.GetHeight();
}

// The source to read: the given one, or a copy of it when it is the
// destination and the work reads pixels that are already written.
const COmbImage* Readable(COmbImage* src, const COmbImage& dst, std::unique_ptr<COmbImage>& copy)
{
    if (src != &dst) {
        return src;
    }
    copy = std::make_unique<COmbImage>(*src);
    return copy.get();
}

}  // namespace

void CImgComposit::Do(COmbImage* src1, COmbImage* src2, double dx, double dy, double angle, int mode, double weight,
                      int display, int clamp, double threshold, int radius, CRect* area, int progress, int textId)
{
    if (mode == 9) {
        Abr(src1, src2, dx, dy, angle, mode, weight, display, clamp, threshold, radius, area, progress, textId);
        return;
    }
    COmbImage& dst = image_;
    if (dst.IsEmpty() || !src1 || !src2 || src2->IsEmpty() || !CoversArea(*src1, dst)) {
        return;
    }
    // Brightness and RGB reads need all three colour planes.
    if (IsPartialColour(dst) || IsPartialColour(*src2)) {
        return;
    }
    if (!display && (mode < 0 || mode > 9)) {
        display = 1;
    }
    const bool disp = display != 0;
    const ImgArea a = ClampArea(dst, area);
    const double rad = angle * kDegToRad;
    const double sine = angle == 0.0 ? 0.0 : std::sin(rad);
    const double cosine = angle == 0.0 ? 1.0 : std::cos(rad);

    // The first source is read at the pixel being written, so reading it in
    // place is safe; the second is read elsewhere and must not see results.
    std::unique_ptr<COmbImage> copy2;
    const COmbImage* s2 = Readable(src2, dst, copy2);
    const COmbImage* s1 = src1;
    const double outside = disp ? GetOutsideValue(mode) : 0.0;

    dst.ShowProgressInit(progress, textId == -1 ? static_cast<int>(IDS_IMG_COMPOSIT) : textId, a.Height());
    const bool colour = dst.IsColor() != FALSE;
    const int planes1 = s1->GetPlanes();
    const bool colour2 = s2->IsColor() != FALSE;
    // Without rotation the second source is read a row at a time, with the
    // resampler's values (a colour second source of a mono destination
    // still goes through the resampler for its brightness).
    const bool byRow = sine == 0.0 && cosine == 1.0 && (colour || !colour2);
    std::vector<double> rowB[3];
    std::vector<unsigned char> rowInside;
    if (byRow) {
        for (int p = 0; p < (colour ? 3 : 1); ++p) {
            rowB[p].resize(static_cast<std::size_t>(dst.GetWidth()));
        }
        rowInside.resize(static_cast<std::size_t>(dst.GetWidth()));
    }
    for (int y = a.top; y < a.bottom; ++y) {
        if (!colour) {
            const float* r1 = s1->GetPixelAdr(0, y, 0);
            float* out = dst.GetPixelAdr(0, y, 0);
            if (byRow) {
                img_detail::SampleShiftedRow(*s2, 0, y, dx, dy, a.left, a.right, rowB[0].data(), rowInside.data());
            }
            for (int x = a.left; x < a.right; ++x) {
                double va = r1[x];
                double vb = 0.0;
                if (byRow) {
                    const std::size_t i = static_cast<std::size_t>(x);
                    if (!rowInside[i]) {
                        vb = static_cast<float>(outside);
                    } else {
                        vb = disp ? static_cast<float>(s2->To256(rowB[0][i], 0)) : static_cast<float>(rowB[0][i]);
                    }
                    if (disp) {
                        va = s1->To256(va, 0);
                    }
                } else if (disp) {
                    va = s1->To256(va, 0);
                    vb = s2->GetPixelGray256f(x, y, dx, dy, sine, cosine, 1.0, -1, outside, 0);
                } else {
                    vb = s2->GetPixelGrayRaw(x, y, dx, dy, sine, cosine, 1.0, -1, outside, 0);
                }
                const double r = Combine(mode, va, vb, weight, disp, clamp);
                out[x] = static_cast<float>(disp ? dst.ToRaw(r, 0) : r);
            }
        } else {
            const float* r1[3];
            float* out[3];
            for (int p = 0; p < 3; ++p) {
                r1[p] = s1->GetPixelAdr(0, y, std::min(p, planes1 - 1));
                out[p] = dst.GetPixelAdr(0, y, p);
            }
            if (byRow) {
                for (int p = 0; p < 3; ++p) {
                    img_detail::SampleShiftedRow(*s2, colour2 ? p : 0, y, dx, dy, a.left, a.right, rowB[p].data(),
                                                 rowInside.data());
                }
            }
            for (int x = a.left; x < a.right; ++x) {
                double vb[3];
                if (byRow) {
                    const std::size_t i = static_cast<std::size_t>(x);
                    for (int p = 0; p < 3; ++p) {
                        if (!rowInside[i]) {
                            vb[p] = outside;
                        } else {
                            vb[p] = disp ? s2->To256(rowB[p][i], colour2 ? p : 0) : rowB[p][i];
                        }
                    }
                } else if (disp) {
                    s2->GetPixelRgb256f(x, y, dx, dy, sine, cosine, 1.0, &vb[0], &vb[1], &vb[2], outside);
                } else {
                    s2->GetPixelRgbRaw(x, y, dx, dy, sine, cosine, 1.0, &vb[0], &vb[1], &vb[2], outside);
                }
                for (int p = 0; p < 3; ++p) {
                    const int p1 = std::min(p, planes1 - 1);
                    const double va = disp ? s1->To256(static_cast<double>(r1[p][x]), p1) : r1[p][x];
                    const double r = Combine(mode, va, vb[p], weight, disp, clamp);
                    out[p][x] = static_cast<float>(disp ? dst.ToRaw(r, p) : r);
                }
            }
        }
        dst.ShowProgress(1);
    }
    dst.ShowProgressEnd();
}

void CImgComposit::Abr(COmbImage* src1, COmbImage* src2, double dx, double dy, double angle, int /*mode*/,
                       double weight, int display, int /*clamp*/, double threshold, int radius, CRect* area,
                       int progress, int textId)
{
    COmbImage& dst = image_;
    if (dst.IsEmpty() || !src1 || !src2 || src2->IsEmpty() || !CoversArea(*src1, dst)) {
        return;
    }
    const bool disp = display != 0;
    const ImgArea a = ClampArea(dst, area);
    const double rad = angle * kDegToRad;
    const double sine = angle == 0.0 ? 0.0 : std::sin(rad);
    const double cosine = angle == 0.0 ? 1.0 : std::cos(rad);
    // Thresholds on raw values come from the stored maxima of the sources
    // as they were before any copy.
    const double t1 = threshold * src1->GetMaxPixel(0);
    const double t2 = threshold * src2->GetMaxPixel(0);
    const double t = threshold * 255.0;

    // Both sources are read around the pixel being written: a source that is
    // the destination is read from a copy. The eight neighbours of the
    // comparison are read from the destination itself, as it stands.
    std::unique_ptr<COmbImage> copy1;
    std::unique_ptr<COmbImage> copy2;
    const COmbImage* s1 = Readable(src1, dst, copy1);
    const COmbImage* s2 = src2 == src1 && copy1 ? copy1.get() : Readable(src2, dst, copy2);

    const int width = dst.GetWidth();
    const int height = dst.GetHeight();
    const int w2 = s2->GetWidth();
    const int h2 = s2->GetHeight();
    const int n = std::min(std::max(radius, 0), 2);

    // One step per row of each plane.
    dst.ShowProgressInit(progress, textId == -1 ? static_cast<int>(IDS_IMG_COMPOSIT) : textId,
                         a.Height() * dst.GetPlanes());
    for (int p = 0; p < dst.GetPlanes(); ++p) {
        const int p1 = std::min(p, s1->GetPlanes() - 1);
        const int p2 = std::min(p, s2->GetPlanes() - 1);
        const float* base2 = s2->GetPixelAdr(0, 0, p2);
        auto first = [&](int x, int y) -> double {
            const double v = *s1->GetPixelAdr(x, y, p1);
            return disp ? s1->To256(v, p1) : v;
        };
        auto second = [&](int x, int y) -> double {
            const double v = base2[static_cast<std::size_t>(y) * w2 + x];
            return disp ? s2->To256(v, p2) : v;
        };
        auto own = [&](int x, int y) -> double {
            const double v = *dst.GetPixelAdr(x, y, p);
            return disp ? dst.To256(v, p) : v;
        };
        for (int y = a.top; y < a.bottom; ++y) {
            float* out = dst.GetPixelAdr(0, y, p);
            for (int x = a.left; x < a.right; ++x) {
                const double va = first(x, y);
                int outside = 0;
                double fx = 0.0;
                double fy = 0.0;
                const double vb = disp ? s2->GetPixelGray256f(x, y, dx, dy, sine, cosine, 1.0, p, 0.0, 0, &outside,
                                                              &fx, &fy)
                                       : s2->GetPixelGrayRaw(x, y, dx, dy, sine, cosine, 1.0, p, 0.0, 0, &outside,
                                                             &fx, &fy);
                double r = va;
                if (!(fx < 1.0 || fx >= w2 - 1 || fy < 1.0 || fy >= h2 - 1 || outside)) {
                    const double bw = vb * weight;
                    if (n == 0) {
                        r = va < bw ? va : bw;
                    } else {
                        double m1 = va;
                        double m2 = vb;
                        for (int yy = y - n; yy <= y + n; ++yy) {
                            const int cy = std::clamp(yy, 0, height - 1);
                            const int sy = std::clamp(static_cast<int>(yy + fy - y + 0.5), 0, h2 - 1);
                            for (int xx = x - n; xx <= x + n; ++xx) {
                                const int cx = std::clamp(xx, 0, width - 1);
                                const int sx = std::clamp(static_cast<int>(xx + fx - x + 0.5), 0, w2 - 1);
                                m1 = std::max(m1, first(cx, cy));
                                m2 = std::max(m2, second(sx, sy));
                            }
                        }
                        const bool brightA = disp ? va > t : va >= t1;
                        const bool brightB = disp ? vb > t : vb >= t2;
                        const bool near1 = disp ? m1 > t : m1 >= t1;
                        const bool near2 = disp ? m2 > t : m2 >= t2;
                        if (!near1 && !near2) {
                            r = va < bw ? va : bw;
                        } else if (!near1 && near2) {
                            const double m2w = m2 * weight;
                            r = va < m2w ? va : m2w;
                        } else if (near1 && !near2) {
                            r = m1 < bw ? m1 : bw;
                        } else if (brightA && brightB) {
                            r = va < bw ? va : bw;
                        } else {
                            double s1sum = 0.0;
                            double s2sum = 0.0;
                            for (int oy = -1; oy <= 1; ++oy) {
                                for (int ox = -1; ox <= 1; ++ox) {
                                    if (ox == 0 && oy == 0) {
                                        continue;
                                    }
                                    const double d = own(std::clamp(x + ox, 0, width - 1),
                                                         std::clamp(y + oy, 0, height - 1));
                                    s1sum += std::fabs(va - d);
                                    s2sum += std::fabs(bw - d);
                                }
                            }
                            r = s1sum < s2sum ? va : bw;
                        }
                    }
                }
                out[x] = static_cast<float>(disp ? dst.ToRaw(r, p) : r);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}
