// Compiled with -O3 -ffp-contract=off (see CMakeLists.txt): the loops below
// are written one value at a time for the compiler to vectorise, and a
// multiply and an add must never be fused, since CFITSIO rounds the product
// before adding.
#include "FitsPixels.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

template <typename T>
inline T LoadBigEndian(const unsigned char* p)
{
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(*p);
    } else {
        using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                        std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
        Bits u;
        std::memcpy(&u, p, sizeof u);
        if constexpr (sizeof(T) == 2) {
            u = __builtin_bswap16(u);
        } else if constexpr (sizeof(T) == 4) {
            u = __builtin_bswap32(u);
        } else {
            u = __builtin_bswap64(u);
        }
        T v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
}

template <typename T>
inline __attribute__((always_inline)) void Scaled(const unsigned char* src, float* dst, std::size_t count, double scale,
                                                  double zero)
{
    for (std::size_t i = 0; i < count; ++i) {
        dst[i] = static_cast<float>(static_cast<double>(LoadBigEndian<T>(src + i * sizeof(T))) * scale + zero);
    }
}

template <typename T>
inline __attribute__((always_inline)) void Unscaled(const unsigned char* src, float* dst, std::size_t count)
{
    if constexpr (std::is_same_v<T, float>) {
        // The bits as they are: a NaN keeps its payload, -0 stays -0.
        auto* out = reinterpret_cast<std::uint32_t*>(dst);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = LoadBigEndian<std::uint32_t>(src + i * 4);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            dst[i] = static_cast<float>(LoadBigEndian<T>(src + i * sizeof(T)));
        }
    }
}

template <typename T>
inline __attribute__((always_inline)) void Convert(const unsigned char* src, float* dst, std::size_t count,
                                                   double scale, double zero)
{
    if (scale == 1.0 && zero == 0.0) {
        Unscaled<T>(src, dst, count);
    } else {
        Scaled<T>(src, dst, count, scale, zero);
    }
}

inline __attribute__((always_inline)) void Dispatch(FitsSample sample, const unsigned char* src, float* dst,
                                                    std::size_t count, double scale, double zero)
{
    switch (sample) {
    case FitsSample::kU8: Convert<std::uint8_t>(src, dst, count, scale, zero); break;
    case FitsSample::kI16: Convert<std::int16_t>(src, dst, count, scale, zero); break;
    case FitsSample::kU16: Convert<std::uint16_t>(src, dst, count, scale, zero); break;
    case FitsSample::kI32: Convert<std::int32_t>(src, dst, count, scale, zero); break;
    case FitsSample::kU32: Convert<std::uint32_t>(src, dst, count, scale, zero); break;
    case FitsSample::kF32: Convert<float>(src, dst, count, scale, zero); break;
    case FitsSample::kF64: Convert<double>(src, dst, count, scale, zero); break;
    }
}

void ConvertBaseline(FitsSample sample, const unsigned char* src, float* dst, std::size_t count, double scale,
                     double zero)
{
    Dispatch(sample, src, dst, count, scale, zero);
}

#if defined(__x86_64__) || defined(__i386__)
#define VK_FITS_AVX2 1
__attribute__((target("avx2"))) void ConvertAvx2(FitsSample sample, const unsigned char* src, float* dst,
                                                 std::size_t count, double scale, double zero)
{
    Dispatch(sample, src, dst, count, scale, zero);
}
#endif

constexpr std::size_t kLineBytes = 64;

using ConvertFn = void (*)(FitsSample, const unsigned char*, float*, std::size_t, double, double);

ConvertFn ChooseConvert()
{
#ifdef VK_FITS_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return &ConvertAvx2;
    }
#endif
    return &ConvertBaseline;
}

}  // namespace

int FitsSampleBytes(FitsSample sample)
{
    switch (sample) {
    case FitsSample::kU8: return 1;
    case FitsSample::kI16:
    case FitsSample::kU16: return 2;
    case FitsSample::kI32:
    case FitsSample::kU32:
    case FitsSample::kF32: return 4;
    case FitsSample::kF64: return 8;
    }
    return 0;
}

void FitsSamplesToFloats(FitsSample sample, const unsigned char* src, float* dst, std::size_t count, double scale,
                         double zero)
{
    static const ConvertFn convert = ChooseConvert();
    // The values before the first whole cache line of dst first, so that
    // the vector stores of the rest never straddle two lines.
    const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(dst) % kLineBytes;
    std::size_t head =
        misaligned == 0 || misaligned % sizeof(float) != 0 ? 0 : (kLineBytes - misaligned) / sizeof(float);
    head = head < count ? head : count;
    if (head > 0) {
        convert(sample, src, dst, head, scale, zero);
    }
    const std::size_t bytes = static_cast<std::size_t>(FitsSampleBytes(sample));
    convert(sample, src + head * bytes, dst + head, count - head, scale, zero);
}
