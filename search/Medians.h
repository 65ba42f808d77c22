// Medians of many values, and of a handful of 16-bit planes pixel by
// pixel, taken without sorting every value: the same element n / 2 of the
// ascending order that nth_element picks, in less memory or time. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Element n / 2 of the ascending order of the values added. When they are
// all whole numbers (differences of neighbouring pixels of a 16-bit image:
// the caller says so), those below 4096, nearly all of them, are counted
// instead of kept: a fixed 16 KiB and few values more, however many there
// are. Parts added apart (on several threads) are merged.
class MedianOfMany {
public:
    explicit MedianOfMany(bool whole);
    void Add(float v)
    {
        if (!m_counts.empty() && v < static_cast<float>(kCounted)) {
            ++m_counts[static_cast<std::size_t>(v)];
            ++m_counted;
        } else {
            m_values.push_back(v);
        }
    }
    void Merge(const MedianOfMany& other);
    bool Empty() const { return m_counted == 0 && m_values.empty(); }
    // Reorders the values kept.
    float Value();

private:
    static constexpr std::size_t kCounted = 4096;
    // Per value below kCounted; no grid this program can hold has 2^32
    // pixels.
    std::vector<std::uint32_t> m_counts;
    std::size_t m_counted = 0;
    std::vector<float> m_values;
};

// The most planes WordMedians takes.
constexpr std::size_t kWordMedianPlanes = 16;

// Element n / 2 of the ascending order of the values of n planes of 16
// bits (1 to kWordMedianPlanes) at each of count pixels from first on, into
// out: a network of exchanges (odd-even transposition, n rounds) applied
// to a run of pixels at a time, without branches.
void WordMedians(const std::uint16_t* const* planes, std::size_t n, std::size_t first, std::size_t count,
                 std::uint16_t* out);
