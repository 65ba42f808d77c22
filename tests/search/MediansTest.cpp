// The medians taken without sorting every value give the element n / 2 of
// the ascending order that nth_element picks.
#include "Medians.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

float NthElement(std::vector<float> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Whole numbers mostly below the counted range, some far above it, an even
// and an odd count, added in parts as threads add them; and fractions.
TEST(MediansTest, MedianOfManyIsTheMiddleElement)
{
    struct Case {
        const char* name;
        bool whole;
        int count;
        int spread;  // values 0 .. spread - 1
        int above;   // in a thousand, values 4096 and more
    };
    const Case cases[] = {
        {"sky differences", true, 20001, 60, 0}, {"even count", true, 20000, 60, 0},
        {"a few large", true, 5001, 4096, 100},  {"mostly large", true, 4001, 100, 700},
        {"all large", true, 999, 1, 1000},       {"one value", true, 1, 3, 0},
        {"fractions", false, 3001, 500, 0},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        std::vector<float> all;
        std::vector<MedianOfMany> parts(3, MedianOfMany(c.whole));
        for (int i = 0; i < c.count; ++i) {
            float v = static_cast<float>(random() % static_cast<unsigned>(c.spread));
            if (static_cast<int>(random() % 1000) < c.above) {
                v = 4096.0f + static_cast<float>(random() % 60000);
            }
            if (!c.whole) {
                v += 0.25f * static_cast<float>(random() % 4);
            }
            all.push_back(v);
            parts[static_cast<size_t>(i) % 3].Add(v);
        }
        parts[0].Merge(parts[1]);
        parts[0].Merge(parts[2]);
        EXPECT_EQ(parts[0].Value(), NthElement(all)) << c.name;
    }
    EXPECT_TRUE(MedianOfMany(true).Empty());
}

// Values of 0 and more with fractions, added twice in parts as threads add
// them (in another order the second time): ties, zeros, values that share
// the middle one's leading bits or not, one value, an even count.
TEST(MediansTest, MedianOfTwoPassesIsTheMiddleElement)
{
    struct Case {
        const char* name;
        int count;
        float low;
        float high;
        int zeros;  // in a thousand
    };
    const Case cases[] = {
        {"sky differences", 20001, 0.0f, 40.0f, 0},  {"even count", 20000, 0.0f, 40.0f, 0},
        {"narrow", 5001, 12.0f, 12.01f, 0},         {"wide", 5001, 1e-6f, 6e4f, 0},
        {"mostly zero", 3001, 0.0f, 3.0f, 700},     {"one value", 1, 2.5f, 2.5f, 0},
        {"ties", 4000, 7.25f, 7.25f, 100},
    };
    std::mt19937 random(13);
    for (const Case& c : cases) {
        std::vector<float> all;
        std::uniform_real_distribution<float> value(c.low, c.high);
        for (int i = 0; i < c.count; ++i) {
            all.push_back(static_cast<int>(random() % 1000) < c.zeros ? 0.0f : value(random));
        }
        std::vector<MedianOfTwoPasses> parts(3);
        for (size_t i = 0; i < all.size(); ++i) {
            parts[i % 3].Add(all[i]);
        }
        parts[0].Merge(parts[1]);
        parts[0].Merge(parts[2]);
        ASSERT_TRUE(parts[0].Again()) << c.name;
        parts[1] = parts[0];
        parts[2] = parts[0];
        for (size_t i = all.size(); i-- > 0;) {
            parts[i % 2 + 1].Add(all[i]);
        }
        parts[0].Merge(parts[1]);
        parts[0].Merge(parts[2]);
        EXPECT_EQ(parts[0].Value(), NthElement(all)) << c.name;
    }
    MedianOfTwoPasses none;
    EXPECT_TRUE(none.Empty());
    EXPECT_FALSE(none.Again());
}

// Planes of every count the median takes, over runs of pixels longer and
// shorter than it takes at a time, with ties and both ends of 16 bits.
TEST(MediansTest, WordMediansAreThePixelsMiddleValues)
{
    std::mt19937 random(5);
    for (size_t n = 1; n <= kWordMedianPlanes; ++n) {
        for (const size_t count : {size_t{1}, size_t{255}, size_t{256}, size_t{1000}}) {
            const size_t first = 7;
            std::vector<std::vector<std::uint16_t>> planes(n, std::vector<std::uint16_t>(first + count));
            std::vector<const std::uint16_t*> rows;
            for (auto& plane : planes) {
                for (auto& v : plane) {
                    const unsigned r = random() % 10;
                    v = r == 0 ? 0 : r == 1 ? 65535 : static_cast<std::uint16_t>(100 + random() % 20);
                }
                rows.push_back(plane.data());
            }
            std::vector<std::uint16_t> out(count);
            WordMedians(rows.data(), n, first, count, out.data());
            for (size_t k = 0; k < count; ++k) {
                std::vector<float> values;
                for (const auto& plane : planes) {
                    values.push_back(plane[first + k]);
                }
                ASSERT_EQ(out[k], NthElement(values)) << n << " planes, pixel " << k << " of " << count;
            }
        }
    }
}

}  // namespace
