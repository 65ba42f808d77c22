#include "CImgSeparation.h"

#include "ImgStrings.h"

namespace {

// Writes channel of src into dst; sum selects the sum of a pair (and of
// its levels) instead of the mean.
void Separate(COmbImage& dst, const COmbImage* src, int channel, int progress, bool sum, UINT textId)
{
    if (!src || dst.IsEmpty() || src->IsEmpty() || dst.GetBitsPixel() != -32 || src->GetBitsPixel() != -32 ||
        dst.GetPlanes() != 1 || src->GetPlanes() != 3 || dst.GetWidth() != src->GetWidth() ||
        dst.GetHeight() != src->GetHeight()) {
        return;
    }
    const int w = dst.GetWidth();
    const int h = dst.GetHeight();
    dst.ShowProgressInit(progress, static_cast<int>(textId), h);
    // Planes of each channel; a single plane is listed twice.
    static const int kPair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    if (channel >= 0 && channel < 6) {
        const int p = kPair[channel][0];
        const int q = kPair[channel][1];
        if (p == q) {
            dst.SetLevel(0, src->GetLevelMin(p), src->GetLevelMax(p));
        } else {
            const double f = sum ? 1.0 : 0.5;
            dst.SetLevel(0, (src->GetLevelMin(p) + src->GetLevelMin(q)) * f,
                         (src->GetLevelMax(p) + src->GetLevelMax(q)) * f);
        }
        for (int y = 0; y < h; ++y) {
            const float* a = src->GetPixelAdr(0, y, p);
            const float* b = src->GetPixelAdr(0, y, q);
            float* out = dst.GetPixelAdr(0, y, 0);
            if (p == q) {
                for (int x = 0; x < w; ++x) {
                    out[x] = a[x];
                }
            } else if (sum) {
                for (int x = 0; x < w; ++x) {
                    out[x] = a[x] + b[x];
                }
            } else {
                for (int x = 0; x < w; ++x) {
                    out[x] = (a[x] + b[x]) * 0.5f;
                }
            }
            dst.ShowProgress(1);
        }
    } else {
        for (int y = 0; y < h; ++y) {
            dst.ShowProgress(1);
        }
    }
    dst.ShowProgressEnd();
}

}  // namespace

void CImgSeparation::Do(COmbImage* src, int channel, int progress)
{
    Separate(image_, src, channel, progress, false, IDS_IMG_RGB_SEPARATION);
}

void CImgSepatation::Do(COmbImage* src, int channel, int progress)
{
    Separate(image_, src, channel, progress, true, channel >= 0 && channel <= 2 ? IDS_IMG_RGB_SEPARATION
                                                                                : IDS_IMG_CMY_SEPARATION);
}
