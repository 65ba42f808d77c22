#include "Medians.h"

#include <algorithm>

namespace {

// Pixels taken at a time by WordMedians: loops of a fixed length, which the
// compiler does on several pixels at once.
constexpr std::size_t kRun = 256;

// The lower of two runs of kRun values into a, the higher into b, pixel by
// pixel (the runs do not overlap).
inline void Exchange(std::uint16_t* __restrict a, std::uint16_t* __restrict b)
{
    for (std::size_t k = 0; k < kRun; ++k) {
        const std::uint16_t lo = std::min(a[k], b[k]);
        const std::uint16_t hi = std::max(a[k], b[k]);
        a[k] = lo;
        b[k] = hi;
    }
}

}  // namespace

MedianOfMany::MedianOfMany(bool whole)
{
    if (whole) {
        m_counts.assign(kCounted, 0);
    }
}

void MedianOfMany::Merge(const MedianOfMany& other)
{
    m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
    for (std::size_t i = 0; i < m_counts.size() && i < other.m_counts.size(); ++i) {
        m_counts[i] += other.m_counts[i];
    }
    m_counted += other.m_counted;
}

float MedianOfMany::Value()
{
    const std::size_t k = (m_counted + m_values.size()) / 2;
    if (k < m_counted) {
        std::size_t below = 0;
        std::size_t v = 0;
        while (below + m_counts[v] <= k) {
            below += m_counts[v];
            ++v;
        }
        return static_cast<float>(v);
    }
    // Above every value counted.
    const auto nth = m_values.begin() + static_cast<std::ptrdiff_t>(k - m_counted);
    std::nth_element(m_values.begin(), nth, m_values.end());
    return *nth;
}

MedianOfTwoPasses::MedianOfTwoPasses() : m_counts(kCounts, 0) {}

void MedianOfTwoPasses::Merge(const MedianOfTwoPasses& other)
{
    for (std::size_t i = 0; i < kCounts; ++i) {
        m_counts[i] += other.m_counts[i];
    }
    if (!m_second) {
        m_count += other.m_count;
    }
}

bool MedianOfTwoPasses::Again()
{
    if (m_second || m_count == 0) {
        return false;
    }
    const std::size_t k = m_count / 2;
    std::size_t below = 0;
    std::uint32_t lead = 0;
    while (below + m_counts[lead] <= k) {
        below += m_counts[lead];
        ++lead;
    }
    m_lead = lead;
    m_below = below;
    m_second = true;
    std::fill(m_counts.begin(), m_counts.end(), 0);
    return true;
}

float MedianOfTwoPasses::Value() const
{
    const std::size_t k = m_count / 2;
    std::size_t below = m_below;
    std::uint32_t low = 0;
    while (low + 1 < kCounts && below + m_counts[low] <= k) {
        below += m_counts[low];
        ++low;
    }
    return std::bit_cast<float>((m_lead << 16) | low);
}

void WordMedians(const std::uint16_t* const* planes, std::size_t n, std::size_t first, std::size_t count,
                 std::uint16_t* out)
{
    // Whole runs, the last one filled up.
    std::uint16_t v[kWordMedianPlanes][kRun] = {};
    for (std::size_t start = 0; start < count; start += kRun) {
        const std::size_t m = std::min(kRun, count - start);
        for (std::size_t i = 0; i < n; ++i) {
            std::copy_n(planes[i] + first + start, m, v[i]);
        }
        for (std::size_t round = 0; round < n; ++round) {
            for (std::size_t j = round % 2; j + 1 < n; j += 2) {
                Exchange(v[j], v[j + 1]);
            }
        }
        std::copy_n(v[n / 2], m, out + start);
    }
}
