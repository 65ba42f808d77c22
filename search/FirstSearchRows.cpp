// The stacking of one row of one motion (see FirstSearchRows.h).
#include "FirstSearchRows.h"

#include "COmbImage.h"
#include "ZelClipLanes.h"
#include "ZelStack.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

EntrySource SourceOf(const COmbImage* image, int originX, int originY, CSize maskSize)
{
    EntrySource s;
    if (!image || image->IsEmpty()) {
        return s;
    }
    s.image = image;
    s.originX = originX;
    s.originY = originY;
    s.left = std::max(originX, 0);
    s.top = std::max(originY, 0);
    s.right = static_cast<int>(std::min<long long>(static_cast<long long>(originX) + image->GetWidth(), maskSize.cx));
    s.bottom =
        static_cast<int>(std::min<long long>(static_cast<long long>(originY) + image->GetHeight(), maskSize.cy));
    return s;
}

void ReferenceRow(const MotionStack& m, int y, std::vector<double>& values, std::vector<Candidate>& out)
{
    for (int x = -m.marginX; x < m.wd + m.marginX; ++x) {
        for (int i = 0; i < m.count; ++i) {
            const EntrySource& s = m.sources[i];
            const int px = m.rects[i].left + x;
            const int py = m.rects[i].top + y;
            if (s.image && px >= s.left && px < s.right && py >= s.top && py < s.bottom) {
                values[i] = s.image->GetPixel(px - s.originX, py - s.originY, 0);
            } else {
                values[i] = m.background;
            }
        }
        const int n = ZelSigmaClip(values.data(), m.count, m.k, m.repeat);
        if (n > 0) {
            const double peak = values[n / 2] - m.background;
            if (peak > m.threshold) {
                out.push_back({y, x, peak});
            }
        }
    }
}

namespace {

using zelclip::Network;
using zelclip::SortFixed;
using zelclip::kFixedMax;

template <std::size_t... N>
constexpr std::array<void (*)(double*), sizeof...(N)> FixedSorts(std::index_sequence<N...>)
{
    return {&SortFixed<static_cast<int>(N)>...};
}

constexpr auto kFixedSorts = FixedSorts(std::make_index_sequence<kFixedMax + 1>{});

}  // namespace

void ZelSortSmall(double* v, int n)
{
    if (n > kFixedMax) {
        std::sort(v, v + n);
    } else if (n >= 2) {
        kFixedSorts[static_cast<std::size_t>(n)](v);
    }
}

namespace {

constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// A float at or above v (NaN stays NaN), so that a maximum of such floats
// is never below the maximum of the doubles.
float FloatAtOrAbove(double v)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (std::isnan(v)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (v > kLargest) {
        return std::numeric_limits<float>::infinity();
    }
    if (v < -kLargest) {
        return -std::numeric_limits<float>::max();
    }
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v) {
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    }
    return f;
}

// A float f at or below the exact sum b + t. A float v that is not above
// f gives v - b <= t however the difference is rounded (t is a whole
// number, so it is a double itself), so only values above f can make a
// candidate. NaN when b is NaN, where nothing can.
float FloatAtOrBelowSum(double b, double t)
{
    const double d = b + t;
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (std::isnan(d)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (d < -kLargest) {
        return kMinusInfinity;
    }
    if (d > kLargest) {
        return std::nextafter(std::numeric_limits<float>::max(), kMinusInfinity);
    }
    float f = static_cast<float>(d);
    if (static_cast<double>(f) > d) {
        f = std::nextafter(f, kMinusInfinity);
    }
    // One float step more than covers the rounding of d itself.
    return std::nextafter(f, kMinusInfinity);
}

// mx[i] = max(mx[i], src[i]) for i in [0, n); a NaN in src leaves mx.
void MaxInto(float* mx, const float* src, int n)
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128 a0 = _mm_loadu_ps(mx + i);
        const __m128 a1 = _mm_loadu_ps(mx + i + 4);
        const __m128 v0 = _mm_loadu_ps(src + i);
        const __m128 v1 = _mm_loadu_ps(src + i + 4);
        // maxps gives its second operand when either is NaN.
        _mm_storeu_ps(mx + i, _mm_max_ps(v0, a0));
        _mm_storeu_ps(mx + i + 4, _mm_max_ps(v1, a1));
    }
#endif
    for (; i < n; ++i) {
        mx[i] = src[i] > mx[i] ? src[i] : mx[i];
    }
}

// The columns j in [0, len) where the largest of rows[0][j] .. rows[n-1][j]
// (n >= 1) lies above limit, in order: their j in hitIndex and that largest
// value in hitMax; returns their number. The maxima stay in registers, so
// each value is read once and nothing is written but the few hits. A NaN
// met first stays and makes the column no hit, one met later is passed
// over: either way a column with a NaN is no candidate. One form for any
// processor, one with AVX2 chosen when the processor has it.
using StackMaximaFn = int (*)(const float* const* rows, int n, int len, float limit, int* hitIndex,
                              float* hitMax);

int StackMaximaTail(const float* const* rows, int n, int j, int len, float limit, int* hitIndex, float* hitMax,
                    int hits)
{
    for (; j < len; ++j) {
        float a = rows[0][j];
        for (int i = 1; i < n; ++i) {
            const float v = rows[i][j];
            a = v > a ? v : a;
        }
        if (a > limit) {
            hitIndex[hits] = j;
            hitMax[hits++] = a;
        }
    }
    return hits;
}

int StackMaximaPlain(const float* const* rows, int n, int len, float limit, int* hitIndex, float* hitMax)
{
    int hits = 0;
    int j = 0;
#if defined(__SSE2__)
    const __m128 lim = _mm_set1_ps(limit);
    for (; j + 8 <= len; j += 8) {
        __m128 a0 = _mm_loadu_ps(rows[0] + j);
        __m128 a1 = _mm_loadu_ps(rows[0] + j + 4);
        for (int i = 1; i < n; ++i) {
            a0 = _mm_max_ps(_mm_loadu_ps(rows[i] + j), a0);
            a1 = _mm_max_ps(_mm_loadu_ps(rows[i] + j + 4), a1);
        }
        unsigned bits = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(a0, lim))) |
                        static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(a1, lim))) << 4;
        if (bits) {
            alignas(16) float t[8];
            _mm_store_ps(t, a0);
            _mm_store_ps(t + 4, a1);
            for (; bits; bits &= bits - 1) {
                const int c = __builtin_ctz(bits);
                hitIndex[hits] = j + c;
                hitMax[hits++] = t[c];
            }
        }
    }
#endif
    return StackMaximaTail(rows, n, j, len, limit, hitIndex, hitMax, hits);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define VK_STACK_AVX2 1
__attribute__((target("avx2"))) int StackMaximaAvx2(const float* const* rows, int n, int len, float limit,
                                                    int* hitIndex, float* hitMax)
{
    int hits = 0;
    int j = 0;
    const __m256 lim = _mm256_set1_ps(limit);
    for (; j + 16 <= len; j += 16) {
        __m256 a0 = _mm256_loadu_ps(rows[0] + j);
        __m256 a1 = _mm256_loadu_ps(rows[0] + j + 8);
        for (int i = 1; i < n; ++i) {
            a0 = _mm256_max_ps(_mm256_loadu_ps(rows[i] + j), a0);
            a1 = _mm256_max_ps(_mm256_loadu_ps(rows[i] + j + 8), a1);
        }
        unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(a0, lim, _CMP_GT_OQ))) |
                        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(a1, lim, _CMP_GT_OQ))) << 8;
        if (bits) {
            alignas(32) float t[16];
            _mm256_store_ps(t, a0);
            _mm256_store_ps(t + 8, a1);
            for (; bits; bits &= bits - 1) {
                const int c = __builtin_ctz(bits);
                hitIndex[hits] = j + c;
                hitMax[hits++] = t[c];
            }
        }
    }
    return StackMaximaTail(rows, n, j, len, limit, hitIndex, hitMax, hits);
}
#endif

StackMaximaFn ChooseStackMaxima()
{
#if defined(VK_STACK_AVX2)
    // This runs while the library is loaded, perhaps before the processor
    // has been looked at for anyone else.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return StackMaximaAvx2;
    }
#endif
    return StackMaximaPlain;
}

const StackMaximaFn g_stackMaxima = ChooseStackMaxima();
std::atomic<bool> g_useAvx2{true};

// Four columns clipped at once, one in each lane (ZelClipLanes.h).
// rows[i][columns[l]] is value i of lane l; n values (2 to 16). For each
// lane: kept[l], the number of values kept, and median[l], their median
// when any are kept.
using ClipFourFn = void (*)(const float* const* rows, const int* columns, double k, int repeat, int* kept,
                            double* median);

#if defined(VK_STACK_AVX2)
template <int N>
__attribute__((target("avx2"))) void ClipFourAvx2(const float* const* rows, const int* columns, double k, int repeat,
                                                  int* kept, double* median)
{
    __m256d v[N];
    for (int i = 0; i < N; ++i) {
        const float* r = rows[i];
        v[i] = _mm256_set_pd(r[columns[3]], r[columns[2]], r[columns[1]], r[columns[0]]);
    }
    __m256d mask[N];
    __m256d n;
    zelclip::ClipFour<N>(v, k, repeat, mask, &n);
    alignas(32) double counts[4];
    alignas(32) double medians[4];
    _mm256_store_pd(counts, n);
    _mm256_store_pd(medians, zelclip::MedianOfFour<N>(v, mask, n));
    for (int l = 0; l < 4; ++l) {
        kept[l] = static_cast<int>(counts[l]);
        median[l] = medians[l];
    }
}

constexpr int AtLeastTwo(std::size_t n)
{
    return n < 2 ? 2 : static_cast<int>(n);
}

template <std::size_t... N>
constexpr std::array<ClipFourFn, sizeof...(N)> ClipFours(std::index_sequence<N...>)
{
    return {(N >= 2 ? &ClipFourAvx2<AtLeastTwo(N)> : nullptr)...};
}
#endif

// The four-lane clipping for n values, or null where there is none.
ClipFourFn ChooseClipFour(int n)
{
#if defined(VK_STACK_AVX2)
    static constexpr auto table = ClipFours(std::make_index_sequence<kFixedMax + 1>{});
    if (n >= 2 && n <= kFixedMax && g_useAvx2 && __builtin_cpu_supports("avx2")) {
        return table[static_cast<std::size_t>(n)];
    }
#else
    (void)n;
#endif
    return nullptr;
}

// Clips the values of column x of row y in s.values and appends the column
// when it is a candidate.
void ClipValues(const MotionStack& m, int y, int x, RowScratch& s, std::vector<Candidate>& out)
{
    const int n = ZelSigmaClip(s.values.data(), m.count, m.k, m.repeat);
    if (n > 0) {
        const double peak = s.values[n / 2] - m.background;
        if (peak > m.threshold) {
            out.push_back({y, x, peak});
        }
    }
}

// Stacks column x of row y and appends it when it is a candidate.
void ClipColumn(const MotionStack& m, int y, int x, RowScratch& s, std::vector<Candidate>& out)
{
    const double b = m.background;
    for (int i = 0; i < m.count; ++i) {
        const EntrySource& src = m.sources[i];
        if (x < s.from[i] || x >= s.to[i]) {
            s.values[i] = b;
            continue;
        }
        const int ix = x + static_cast<int>(m.rects[i].left) - src.originX;
        if (s.floatRow[i]) {
            s.values[i] = static_cast<double>(s.floatRow[i][ix]) * src.image->GetBScale() + src.image->GetBZero();
        } else {
            s.values[i] = src.image->GetPixel(ix, m.rects[i].top + y - src.originY, 0);
        }
    }
    ClipValues(m, y, x, s, out);
}

// The largest values of columns [c0, c1) into s.rowMax[x - c0], entry by
// entry, each over the columns where it has values; at or above the
// largest double for values that are not plain floats.
void MaxOverColumns(const MotionStack& m, int y, RowScratch& s, int c0, int c1)
{
    s.rowMax.assign(static_cast<std::size_t>(c1 - c0), kMinusInfinity);
    float* rowMax = s.rowMax.data();
    for (int i = 0; i < m.count; ++i) {
        const int from = std::max(s.from[i], c0);
        const int to = std::min(s.to[i], c1);
        if (to <= from) {
            continue;
        }
        const EntrySource& src = m.sources[i];
        const int shift = s.shift[i];
        if (s.plain[i]) {
            MaxInto(rowMax + (from - c0), s.floatRow[i] + from + shift, to - from);
        } else {
            const int iy = m.rects[i].top + y - src.originY;
            for (int x = from; x < to; ++x) {
                const float v = FloatAtOrAbove(src.image->GetPixel(x + shift, iy, 0));
                float& mx = rowMax[x - c0];
                mx = v > mx ? v : mx;
            }
        }
    }
}

// Columns [c0, c1) by their largest values: the candidates among them.
void Columns(const MotionStack& m, int y, RowScratch& s, int c0, int c1, float above, std::vector<Candidate>& out)
{
    if (c1 <= c0) {
        return;
    }
    MaxOverColumns(m, y, s, c0, c1);
    const double b = m.background;
    const double threshold = m.threshold;
    // A column where some entry gives the background passes by that value
    // when the background itself stands above the threshold (a threshold
    // below 0).
    const bool background = b - b > threshold;
    int allFrom = c0;
    int allTo = c1;
    for (int i = 0; i < m.count; ++i) {
        allFrom = std::max(allFrom, s.from[i]);
        allTo = std::min(allTo, s.to[i]);
    }
    for (int x = c0; x < c1; ++x) {
        const float mx = s.rowMax[x - c0];
        if ((mx > above && static_cast<double>(mx) - b > threshold) ||
            (background && (x < allFrom || x >= allTo))) {
            ClipColumn(m, y, x, s, out);
        }
    }
}

}  // namespace

void FastRow(const MotionStack& m, int y, RowScratch& s, std::vector<Candidate>& out)
{
    const int x0 = -m.marginX;
    const int x1 = m.wd + m.marginX;
    const double b = m.background;
    const double threshold = m.threshold;
    s.values.resize(m.count);
    s.from.resize(m.count);
    s.to.resize(m.count);
    s.shift.resize(m.count);
    s.plain.resize(m.count);
    s.floatRow.resize(m.count);
    s.rows.resize(m.count);
    // Columns where every entry has a value of a plain float row.
    int allFrom = x0;
    int allTo = x1;
    for (int i = 0; i < m.count; ++i) {
        const EntrySource& src = m.sources[i];
        const CRect& r = m.rects[i];
        const int py = r.top + y;
        int from = x1;
        int to = x1;
        s.floatRow[i] = nullptr;
        if (src.image && py >= src.top && py < src.bottom) {
            from = std::clamp(src.left - static_cast<int>(r.left), x0, x1);
            to = std::clamp(src.right - static_cast<int>(r.left), from, x1);
            if (src.image->GetBitsPixel() == -32 && to > from) {
                // Column x of this row at floatRow[x + shift] (the pointer
                // is offset only where it is read).
                s.floatRow[i] = src.image->GetPixelAdr(0, py - src.originY, 0);
            }
        }
        s.from[i] = from;
        s.to[i] = to;
        s.shift[i] = static_cast<int>(r.left) - src.originX;  // image column of x is x + shift
        s.plain[i] = s.floatRow[i] && src.image->GetBScale() == 1.0 && src.image->GetBZero() == 0.0;
        allFrom = std::max(allFrom, from);
        allTo = std::min(allTo, s.plain[i] ? to : allFrom);
    }
    const float above = FloatAtOrBelowSum(b, threshold);
    if (allTo <= allFrom) {
        Columns(m, y, s, x0, x1, above, out);
        return;
    }
    // The columns at the edges, where some entry has no value or its
    // values are not plain floats, one entry at a time; the rest with
    // every entry's row side by side.
    Columns(m, y, s, x0, allFrom, above, out);
    const int len = allTo - allFrom;
    for (int i = 0; i < m.count; ++i) {
        s.rows[i] = s.floatRow[i] + allFrom + s.shift[i];
    }
    s.hitIndex.resize(static_cast<std::size_t>(len));
    s.hitMax.resize(static_cast<std::size_t>(len));
    const StackMaximaFn stackMaxima = g_useAvx2 ? g_stackMaxima : StackMaximaPlain;
    const int hits = stackMaxima(s.rows.data(), m.count, len, above, s.hitIndex.data(), s.hitMax.data());
    // The columns that may pass, then their clipping. Every entry has a
    // plain float here (scale 1, zero 0: the value itself).
    int pass = 0;
    for (int h = 0; h < hits; ++h) {
        if (static_cast<double>(s.hitMax[h]) - b > threshold) {
            s.hitIndex[pass++] = s.hitIndex[h];
        }
    }
    int h = 0;
    if (const ClipFourFn clipFour = ChooseClipFour(m.count)) {
        for (; h + 4 <= pass; h += 4) {
            int kept[4];
            double median[4];
            clipFour(s.rows.data(), &s.hitIndex[h], m.k, m.repeat, kept, median);
            for (int l = 0; l < 4; ++l) {
                const double peak = median[l] - b;
                if (kept[l] > 0 && peak > threshold) {
                    out.push_back({y, allFrom + s.hitIndex[h + l], peak});
                }
            }
        }
    }
    for (; h < pass; ++h) {
        const int j = s.hitIndex[h];
        for (int i = 0; i < m.count; ++i) {
            s.values[i] = s.rows[i][j];
        }
        ClipValues(m, y, allFrom + j, s, out);
    }
    Columns(m, y, s, allTo, x1, above, out);
}

bool FirstSearchAvx2()
{
#if defined(VK_STACK_AVX2)
    return g_useAvx2 && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void FirstSearchUseAvx2(bool use)
{
    g_useAvx2 = use;
}
