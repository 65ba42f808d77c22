#include "CImgSoftBinning.h"

#include "ImgReshape.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using img_detail::Reshape;
using img_detail::SameShape;

int CImgSoftBinning::Do(int bx, int by, int roundUp, int level, COmbImage* src, int progress)
{
    COmbImage& dst = image_;
    if (bx < 1 || by < 1 || !src || src->IsEmpty() || dst.IsEmpty() || !SameShape(*src, dst) ||
        src->GetBitsPixel() != -32) {
        return 0;
    }
    const int srcWidth = src->GetWidth();
    const int srcHeight = src->GetHeight();
    const int width = static_cast<int>(roundUp ? (srcWidth + static_cast<long long>(bx) - 1) / bx : srcWidth / bx);
    const int height =
        static_cast<int>(roundUp ? (srcHeight + static_cast<long long>(by) - 1) / by : srcHeight / by);
    if (width < 1 || height < 1) {
        return 0;
    }
    // The result is smaller than the source: binning an image into itself
    // reads the pixels of a copy.
    std::unique_ptr<COmbImage> copy;
    if (src == &dst) {
        copy = std::make_unique<COmbImage>(*src);
        src = copy.get();
    }
    dst.InitStdPt();
    if (!Reshape(dst, *src, width, height, progress)) {
        return 0;
    }
    const int planes = dst.GetPlanes();
    std::vector<float> sums(static_cast<std::size_t>(width));
    dst.ShowProgressInit(progress, static_cast<int>(IDS_IMG_SOFT_BINNING), planes * height);
    for (int p = 0; p < planes; ++p) {
        for (int oy = 0; oy < height; ++oy) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            const int yEnd = static_cast<int>(std::min((oy + 1LL) * by, static_cast<long long>(srcHeight)));
            for (int y = static_cast<int>(oy * static_cast<long long>(by)); y < yEnd; ++y) {
                const float* in = src->GetPixelAdr(0, y, p);
                for (int ox = 0; ox < width; ++ox) {
                    const int xEnd = static_cast<int>(std::min((ox + 1LL) * bx, static_cast<long long>(srcWidth)));
                    float s = sums[static_cast<std::size_t>(ox)];
                    for (int x = static_cast<int>(ox * static_cast<long long>(bx)); x < xEnd; ++x) {
                        s += in[x];
                    }
                    sums[static_cast<std::size_t>(ox)] = s;
                }
            }
            std::memcpy(dst.GetPixelAdr(0, oy, p), sums.data(), sums.size() * sizeof(float));
            dst.ShowProgress(1);
        }
    }
    if (level) {
        const double k = static_cast<double>(bx) * by;
        for (int p = 0; p < planes; ++p) {
            dst.SetLevel(p, k * dst.GetLevelMin(p), k * dst.GetLevelMax(p));
        }
    }
    dst.ShowProgressEnd();
    return 1;
}
