#include "CellGrid.h"

#include "CZelImage.h"
#include "CZelMaskImage.h"
#include "FirstSearchRows.h"
#include "ZelClipLanes.h"
#include "ZelRound.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

namespace cellgrid {

std::vector<MaskFrame> MaskFrames(const CZelFile& project, const std::vector<TrackPatch>& patches)
{
    const CZelImage& list = project.m_Image;
    const CSize maskSize = project.m_Param.m_MaskImageSize;
    CfSize min;
    const bool aligned = list.GetMinMaxOffset(&min, nullptr) != 0;
    std::vector<MaskFrame> frames(static_cast<size_t>(project.m_MaskImage.GetSize()));
    for (int k = 0; k < static_cast<int>(frames.size()); ++k) {
        MaskFrame& f = frames[static_cast<size_t>(k)];
        f.image = project.m_MaskImage[k].m_pImage;
        if (static_cast<size_t>(k) < patches.size() && !patches[static_cast<size_t>(k)].values.empty()) {
            f.patch = &patches[static_cast<size_t>(k)];
        }
        f.width = std::min<int>(maskSize.cx, f.image->GetWidth());
        f.height = std::min<int>(maskSize.cy, f.image->GetHeight());
        f.bscale = f.image->GetBScale();
        f.bzero = f.image->GetBZero();
        list.GetTimeFraction(k, &f.t);
        if (aligned && k < list.GetSize()) {
            const double ox = (list[k].m_Position.fx - list[0].m_Position.fx) - min.fcx;
            const double oy = (list[k].m_Position.fy - list[0].m_Position.fy) - min.fcy;
            f.ex = ox - ZelRound(ox);
            f.ey = oy - ZelRound(oy);
        }
    }
    return frames;
}

Taps GaussTaps(double c)
{
    Taps taps;
    taps.first = ZelRound(c) - kSampleTaps / 2;
    double sum = 0.0;
    for (int i = 0; i < kSampleTaps; ++i) {
        const double d = taps.first + i - c;
        taps.w[i] = std::exp(-d * d / (2.0 * kSampleSigma * kSampleSigma));
        sum += taps.w[i];
    }
    for (double& w : taps.w) {
        w /= sum;
    }
    return taps;
}

namespace {

#if defined(ZEL_CLIP_AVX2)
template <int N>
__attribute__((target("avx2"))) void ClipFourSamples(const double* values, double k, int repeat, Clipped* out)
{
    __m256d v[N];
    for (int i = 0; i < N; ++i) {
        v[i] = _mm256_loadu_pd(values + 4 * i);
    }
    __m256d mask[N];
    __m256d n;
    zelclip::ClipFour<N>(v, k, repeat, mask, &n);
    __m256d sum = _mm256_setzero_pd();
    __m256d top = _mm256_setzero_pd();
    for (int i = 0; i < N; ++i) {
        sum = _mm256_add_pd(sum, _mm256_and_pd(mask[i], v[i]));
        top = _mm256_blendv_pd(top, v[i], mask[i]);
    }
    alignas(32) double counts[4];
    alignas(32) double sums[4];
    alignas(32) double tops[4];
    alignas(32) double medians[4];
    _mm256_store_pd(counts, n);
    _mm256_store_pd(sums, sum);
    _mm256_store_pd(tops, top);
    _mm256_store_pd(medians, zelclip::MedianOfFour<N>(v, mask, n));
    for (int l = 0; l < 4; ++l) {
        const int kept = static_cast<int>(counts[l]);
        Clipped c;
        if (kept > 0) {
            c.any = true;
            c.median = medians[l];
            c.mean = sums[l] / kept;
            c.meanBelowTop = kept >= 4 ? (sums[l] - tops[l]) / (kept - 1) : c.mean;
        }
        out[l] = c;
    }
}

template <std::size_t... N>
constexpr std::array<ClipFourFn, sizeof...(N)> ClipFourTable(std::index_sequence<N...>)
{
    return {(N >= 2 ? &ClipFourSamples<(N < 2 ? 2 : static_cast<int>(N))> : nullptr)...};
}
#endif

}  // namespace

ClipFourFn ChooseClipFour(int n)
{
#if defined(ZEL_CLIP_AVX2)
    static constexpr auto table = ClipFourTable(std::make_index_sequence<zelclip::kFixedMax + 1>{});
    if (n >= 2 && n <= zelclip::kFixedMax && FirstSearchAvx2()) {
        return table[static_cast<std::size_t>(n)];
    }
#else
    (void)n;
#endif
    return nullptr;
}

CellGrid::CellGrid(const CZelFile& project, const std::vector<MaskFrame>& frames, const CfPoint& centre,
                   const std::vector<double>& shiftsX, const std::vector<double>& offsetsX,
                   const std::vector<double>& shiftsY, const std::vector<double>& offsetsY)
    : m_project(project), m_offsetsX(offsetsX.size()), m_offsetsY(offsetsY.size()),
      m_images(frames.size()), m_work(frames.size()), m_four(4 * frames.size()),
      m_clipFour(ChooseClipFour(static_cast<int>(frames.size())))
{
    const double sky = project.m_Param.m_SkyMedian;
    for (size_t k = 0; k < frames.size(); ++k) {
        const MaskFrame& f = frames[k];
        Image& image = m_images[k];
        Place(f.t, centre.fx + f.ex, shiftsX, offsetsX, f.width, &image.x);
        Place(f.t, centre.fy + f.ey, shiftsY, offsetsY, f.height, &image.y);
        int lo = INT_MAX;
        int hi = INT_MIN;
        for (const Taps& t : image.y.taps) {
            lo = std::min(lo, t.first);
            hi = std::max(hi, t.first + kSampleTaps - 1);
        }
        image.firstRow = lo;
        image.rows = hi - lo + 1;
        image.sums.assign(image.x.taps.size() * static_cast<size_t>(image.rows), 0.0);
        for (size_t i = 0; i < image.x.taps.size(); ++i) {
            const Taps& t = image.x.taps[i];
            for (int r = 0; r < image.rows; ++r) {
                double v = 0.0;
                for (int j = 0; j < kSampleTaps; ++j) {
                    v += t.w[j] * f.Pixel(t.first + j, lo + r, sky);
                }
                image.sums[i * static_cast<size_t>(image.rows) + static_cast<size_t>(r)] = v;
            }
        }
    }
}

void CellGrid::Place(double t, double origin, const std::vector<double>& shifts, const std::vector<double>& offsets,
                     int size, Axis* axis)
{
    for (const double s : shifts) {
        for (const double o : offsets) {
            const double c = origin + o + AxisOffset(s, t);
            axis->taps.push_back(GaussTaps(c));
            axis->inside.push_back(c >= 0.0 && c < size ? 1 : 0);
        }
    }
}

}  // namespace cellgrid
