// Medians of many values, and of a handful of 16-bit planes pixel by
// pixel, taken without sorting every value: the same element n / 2 of the
// ascending order that nth_element picks, in less memory or time. No Qt.
#pragma once

#include <algorithm>
#include <bit>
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

// Element n / 2 of the ascending order of values of 0 or more (absolute
// differences of pixels with fractions), taken without keeping them: they
// are added twice, in any order, in parts that are merged. The first time
// they are counted by their leading 16 bits, which fixes those bits of the
// middle value; the second time only the values with those leading bits
// are counted, by their other 16 bits. A fixed 256 KiB, where keeping the
// values would take 4 bytes each (differences over a 2048 x 2048 image:
// 16 MiB, and more while the store grows). A float of 0 or more orders as
// its bits do; NaN comes after every number.
class MedianOfTwoPasses {
public:
    MedianOfTwoPasses();
    void Add(float v)
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        if (!m_second) {
            ++m_counts[bits >> 16];
            ++m_count;
        } else if ((bits >> 16) == m_lead) {
            ++m_counts[bits & 0xffffu];
        }
    }
    // Adds the counts of a part added apart in the same pass (a copy of
    // this one, in the second pass, made after Again).
    void Merge(const MedianOfTwoPasses& other);
    bool Empty() const { return m_count == 0; }
    // Ends the first pass: the values are to be added once more. False
    // when there were none.
    bool Again();
    // Once the second pass is done.
    float Value() const;

private:
    static constexpr std::size_t kCounts = std::size_t{1} << 16;
    std::vector<std::uint32_t> m_counts;
    std::size_t m_count = 0;  // values added in the first pass
    bool m_second = false;
    std::uint32_t m_lead = 0;   // leading bits of the middle value
    std::size_t m_below = 0;    // values of smaller leading bits
};

// The most planes WordMedians takes.
constexpr std::size_t kWordMedianPlanes = 16;

// Element n / 2 of the ascending order of the values of n planes of 16
// bits (1 to kWordMedianPlanes) at each of count pixels from first on, into
// out: a network of exchanges (odd-even transposition, n rounds) applied
// to a run of pixels at a time, without branches.
void WordMedians(const std::uint16_t* const* planes, std::size_t n, std::size_t first, std::size_t count,
                 std::uint16_t* out);

// Element n / 2 of the ascending order of v[0, n), as nth_element picks it
// (v is reordered).
template <typename T>
T UpperMedian(T* v, std::size_t n)
{
    std::nth_element(v, v + n / 2, v + n);
    return v[n / 2];
}
