#include "CImgHstEql.h"

#include "ImgReshape.h"
#include "ImgStrings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using img_detail::SameShape;

namespace {

constexpr int kBins = 258;

// One pixel of a bin while the bin is sorted.
struct PixelRank {
    std::size_t index;  // y * width + x
    float value;
    std::uint32_t key;
};

bool RankLess(const PixelRank& a, const PixelRank& b)
{
    if (a.value != b.value) {
        return a.value < b.value;
    }
    if (a.key != b.key) {
        return a.key < b.key;
    }
    return a.index < b.index;
}

}  // namespace

int CImgHstEql::Do(COmbImage* src, std::mt19937& random)
{
    COmbImage& dst = image_;
    if (!src || src->IsEmpty() || dst.IsEmpty() || src->GetBitsPixel() != -32 || dst.GetBitsPixel() != -32 ||
        !SameShape(*src, dst)) {
        return 0;
    }
    const int w = src->GetWidth();
    const int h = src->GetHeight();
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    src->CalcMinMax();
    std::vector<int> bin(n);
    std::vector<std::size_t> start(kBins + 1);
    std::vector<PixelRank> ranks;
    for (int p = 0; p < src->GetPlanes(); ++p) {
        const double lo = src->GetMinPixel(p);
        const double hi = src->GetMaxPixel(p);
        const double range = hi - lo;
        src->SetLevel(p, lo, hi);
        dst.ShowProgressInit(1, static_cast<int>(IDS_IMG_HIST_EQUALISE), kBins);
        if (range > 0.0) {
            // Each pixel's bin, once; NaN pixels belong to no bin.
            std::fill(start.begin(), start.end(), 0);
            const float* plane = src->GetPixelAdr(0, 0, p);
            for (std::size_t i = 0; i < n; ++i) {
                const float v = plane[i];
                if (std::isnan(v)) {
                    bin[i] = -1;
                    continue;
                }
                const int b = std::clamp(display_policy::TruncToInt((v - lo) / range * 256.0), 0, kBins - 1);
                bin[i] = b;
                ++start[static_cast<std::size_t>(b) + 1];
            }
            for (int b = 0; b < kBins; ++b) {
                start[static_cast<std::size_t>(b) + 1] += start[static_cast<std::size_t>(b)];
            }
            ranks.resize(start[kBins]);
            std::vector<std::size_t> fill(start.begin(), start.end() - 1);
            for (std::size_t i = 0; i < n; ++i) {
                if (bin[i] >= 0) {
                    ranks[fill[static_cast<std::size_t>(bin[i])]++] = PixelRank{i, plane[i], static_cast<std::uint32_t>(random())};
                }
            }
            // Ranks run over the bins in order; the writes go after every
            // read, so the source may be the destination.
            float* out = dst.GetPixelAdr(0, 0, p);
            double r = 0.0;
            for (int b = 0; b < kBins; ++b) {
                const auto first = ranks.begin() + static_cast<std::ptrdiff_t>(start[static_cast<std::size_t>(b)]);
                const auto last = ranks.begin() + static_cast<std::ptrdiff_t>(start[static_cast<std::size_t>(b) + 1]);
                if (first == last) {
                    continue;
                }
                std::sort(first, last, RankLess);
                for (auto it = first; it != last; ++it) {
                    out[it->index] = static_cast<float>(lo + r * range / static_cast<double>(n));
                    r += 1.0;
                }
                dst.ShowProgress(1);
            }
        }
        dst.ShowProgressEnd();
    }
    return 1;
}
