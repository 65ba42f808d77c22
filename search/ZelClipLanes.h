// Sorting networks and sigma clipping of four samples at once, one in each
// lane of an AVX2 register, shared by the first and the second search. The
// lanes take ZelSigmaClip's steps with the same arithmetic in the same
// order: the sort as a network across the lanes, the values kept marked
// instead of moved to the front (a value left out adds +0 to the sums,
// which changes no sum that starts at +0), the median picked by its rank
// among the values kept. So a lane gives what ZelSigmaClip gives its
// sample, bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ZEL_CLIP_AVX2 1
#endif

namespace zelclip {

// The largest sample the networks sort (ZelSortSmall sorts larger ones by
// std::sort).
constexpr int kFixedMax = 16;

// Batcher's odd-even merge sort for n values: calls pair(i, j) for every
// comparator, in order.
template <typename Pair>
constexpr void OddEvenMergeNetwork(int n, Pair pair)
{
    for (int p = 1; p < n; p += p) {
        for (int k = p; k > 0; k /= 2) {
            for (int j = k % p; j + k < n; j += k + k) {
                for (int i = 0; i < k && i + j + k < n; ++i) {
                    if ((i + j) / (p + p) == (i + j + k) / (p + p)) {
                        pair(i + j, i + j + k);
                    }
                }
            }
        }
    }
}

constexpr int NetworkSize(int n)
{
    int count = 0;
    OddEvenMergeNetwork(n, [&count](int, int) { ++count; });
    return count;
}

template <int N>
constexpr std::array<std::pair<int, int>, NetworkSize(N)> Network()
{
    std::array<std::pair<int, int>, NetworkSize(N)> pairs{};
    std::size_t c = 0;
    OddEvenMergeNetwork(N, [&](int i, int j) { pairs[c++] = {i, j}; });
    return pairs;
}

// a, b := min, max, without a branch on the values.
inline void CompareExchange(double& a, double& b)
{
#if defined(__SSE2__)
    const __m128d x = _mm_set_sd(a);
    const __m128d y = _mm_set_sd(b);
    a = _mm_cvtsd_f64(_mm_min_sd(x, y));
    b = _mm_cvtsd_f64(_mm_max_sd(x, y));
#else
    const double lo = b < a ? b : a;
    const double hi = b < a ? a : b;
    a = lo;
    b = hi;
#endif
}

// The network of N values unrolled, the values held in registers.
template <int N>
inline void SortFixed(double* v)
{
    static constexpr auto pairs = Network<N>();
    double r[N];
    for (int i = 0; i < N; ++i) {
        r[i] = v[i];
    }
    [&r]<std::size_t... I>(std::index_sequence<I...>) {
        (CompareExchange(r[pairs[I].first], r[pairs[I].second]), ...);
    }(std::make_index_sequence<pairs.size()>{});
    for (int i = 0; i < N; ++i) {
        v[i] = r[i];
    }
}

#if defined(ZEL_CLIP_AVX2)
// In each lane the value of rank floor(count / 2) among those marked.
template <int N>
__attribute__((target("avx2"))) inline __m256d MedianOfFour(const __m256d* values, const __m256d* marks,
                                                            __m256d count)
{
    const __m256d half = _mm256_floor_pd(_mm256_mul_pd(count, _mm256_set1_pd(0.5)));
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d rank = _mm256_setzero_pd();
    __m256d result = _mm256_setzero_pd();
    for (int i = 0; i < N; ++i) {
        const __m256d at = _mm256_and_pd(marks[i], _mm256_cmp_pd(rank, half, _CMP_EQ_OQ));
        result = _mm256_blendv_pd(result, values[i], at);
        rank = _mm256_add_pd(rank, _mm256_and_pd(marks[i], one));
    }
    return result;
}

// Sorts the N values v[i] of every lane (ascending) and clips them: mask[i]
// marks the values kept, *kept counts them per lane. A lane with a NaN or
// an infinity keeps nothing.
template <int N>
__attribute__((target("avx2"))) inline void ClipFour(__m256d* v, double k, int repeat, __m256d* mask, __m256d* kept)
{
    static constexpr auto pairs = Network<N>();
    const __m256d infinity = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    __m256d finite = all;
    for (int i = 0; i < N; ++i) {
        finite = _mm256_and_pd(finite, _mm256_cmp_pd(_mm256_andnot_pd(sign, v[i]), infinity, _CMP_LT_OQ));
    }
#pragma GCC unroll 128
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const __m256d a = v[pairs[p].first];
        const __m256d b = v[pairs[p].second];
        v[pairs[p].first] = _mm256_min_pd(a, b);
        v[pairs[p].second] = _mm256_max_pd(a, b);
    }
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d kv = _mm256_set1_pd(k);
    for (int i = 0; i < N; ++i) {
        mask[i] = finite;
    }
    __m256d n = _mm256_and_pd(finite, _mm256_set1_pd(static_cast<double>(N)));
    __m256d done = _mm256_xor_pd(finite, all);
    while (_mm256_movemask_pd(done) != 0xF) {
        const __m256d med = MedianOfFour<N>(v, mask, n);
        __m256d sum = zero;
        for (int i = 0; i < N; ++i) {
            sum = _mm256_add_pd(sum, _mm256_and_pd(mask[i], v[i]));
        }
        const __m256d mean = _mm256_div_pd(sum, n);
        __m256d squares = zero;
        for (int i = 0; i < N; ++i) {
            const __m256d d = _mm256_sub_pd(v[i], mean);
            squares = _mm256_add_pd(squares, _mm256_and_pd(mask[i], _mm256_mul_pd(d, d)));
        }
        const __m256d sd = _mm256_sqrt_pd(_mm256_div_pd(squares, n));
        const __m256d low = _mm256_sub_pd(med, _mm256_mul_pd(kv, sd));
        const __m256d high = _mm256_add_pd(med, _mm256_mul_pd(kv, sd));
        __m256d count = zero;
        __m256d next[N];
        for (int i = 0; i < N; ++i) {
            next[i] = _mm256_and_pd(mask[i], _mm256_and_pd(_mm256_cmp_pd(low, v[i], _CMP_LT_OQ),
                                                           _mm256_cmp_pd(v[i], high, _CMP_LT_OQ)));
            count = _mm256_add_pd(count, _mm256_and_pd(next[i], one));
        }
        const __m256d active = _mm256_xor_pd(done, all);
        __m256d finished = _mm256_or_pd(_mm256_cmp_pd(count, zero, _CMP_EQ_OQ), _mm256_cmp_pd(count, n, _CMP_EQ_OQ));
        if (!repeat) {
            finished = active;
        }
        for (int i = 0; i < N; ++i) {
            mask[i] = _mm256_blendv_pd(mask[i], next[i], active);
        }
        n = _mm256_blendv_pd(n, count, active);
        done = _mm256_or_pd(done, _mm256_and_pd(active, finished));
    }
    *kept = n;
}
#endif

}  // namespace zelclip
