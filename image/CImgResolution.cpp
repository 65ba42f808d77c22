#include "CImgResolution.h"

#include "ImgReshape.h"
#include "ImgStrings.h"

#include <cmath>

using img_detail::Reshape;
using img_detail::SameShape;

namespace {

// Cubic convolution kernel with a = -1.
double Cubic(double t)
{
    const double a = std::fabs(t);
    if (a < 1.0) {
        return 1.0 - 2.0 * t * t + a * a * a;
    }
    if (a < 2.0) {
        return 4.0 - 8.0 * a + 5.0 * t * t - a * a * a;
    }
    return 0.0;
}

// A position mirrored into an axis of n pixels: -k reads k, n - 1 + k
// reads n - k, repeated until the position lies in [0, n). The bilinear
// read takes anything from n - 1 on as the last pixel.
double Mirror(double t, int n)
{
    const double period = 2.0 * n - 1.0;
    double m = std::fmod(t, period);
    if (m < 0.0) {
        m += period;
    }
    if (m > n - 1) {
        m = period - m;
    }
    return m;
}

// Checks shared by both forms; a source that is the bound image is moved
// into copy. Null when the call is refused.
COmbImage* Source(COmbImage& dst, COmbImage* src, int width, int height, COmbImage& copy)
{
    if (width < 1 || height < 1 || !src || src->IsEmpty() || dst.IsEmpty() || src->GetBitsPixel() != -32 ||
        dst.GetBitsPixel() != -32 || !SameShape(*src, dst)) {
        return nullptr;
    }
    if (src == &dst) {
        copy = *src;
        return &copy;
    }
    return src;
}

}  // namespace

int CImgResolution::ByLinear(COmbImage* src, int width, int height, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    COmbImage* in = Source(dst, src, width, height, copy);
    if (!in) {
        return 0;
    }
    const double w0 = in->GetWidth();
    const double h0 = in->GetHeight();
    dst.InitStdPt();
    if (!Reshape(dst, *in, width, height, progress)) {
        return 0;
    }
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_RESOLUTION), planes * height);
    for (int p = 0; p < planes; ++p) {
        for (int j = 0; j < height; ++j) {
            const double sy = j * h0 / height;
            float* out = dst.GetPixelAdr(0, j, p);
            for (int i = 0; i < width; ++i) {
                out[i] = in->GetPixelGrayRaw(i * w0 / width, sy, p);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}

int CImgResolution::ByCubic(COmbImage* src, int width, int height, int progress)
{
    COmbImage& dst = image_;
    COmbImage copy;
    COmbImage* in = Source(dst, src, width, height, copy);
    if (!in) {
        return 0;
    }
    const int w0 = in->GetWidth();
    const int h0 = in->GetHeight();
    const double scaleX = static_cast<double>(w0) / width;
    const double scaleY = static_cast<double>(h0) / height;
    dst.InitStdPt();
    if (!Reshape(dst, *in, width, height, progress)) {
        return 0;
    }
    const int planes = dst.GetPlanes();
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_RESOLUTION), planes * height);
    for (int p = 0; p < planes; ++p) {
        for (int j = 0; j < height; ++j) {
            const double sy = j * scaleY;
            float* out = dst.GetPixelAdr(0, j, p);
            for (int i = 0; i < width; ++i) {
                const double sx = i * scaleX;
                double sum = 0.0;
                for (double ty = sy - 1.0; ty <= sy + 2.0; ty += 1.0) {
                    const double wy = Cubic(ty - sy);
                    const double my = Mirror(ty, h0);
                    for (double tx = sx - 1.0; tx <= sx + 2.0; tx += 1.0) {
                        const float v = in->GetPixelGrayRaw(Mirror(tx, w0), my, p);
                        sum += Cubic(tx - sx) * wy * v;
                    }
                }
                out[i] = static_cast<float>(sum);
            }
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
    return 1;
}
