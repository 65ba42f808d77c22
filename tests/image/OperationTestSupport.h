// Helpers of the image-operation tests.
#pragma once

#include "COmbImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Pixels (bit for bit), shape and levels of a and b are the same.
inline ::testing::AssertionResult SameImage(const COmbImage& a, const COmbImage& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPlanes() != b.GetPlanes()) {
        return ::testing::AssertionFailure() << "shapes differ: " << a.GetWidth() << "x" << a.GetHeight() << "x"
                                             << a.GetPlanes() << " and " << b.GetWidth() << "x" << b.GetHeight()
                                             << "x" << b.GetPlanes();
    }
    for (int p = 0; p < a.GetPlanes(); ++p) {
        if (a.GetLevelMin(p) != b.GetLevelMin(p) || a.GetLevelMax(p) != b.GetLevelMax(p)) {
            return ::testing::AssertionFailure() << "levels of plane " << p << " differ";
        }
        for (int y = 0; y < a.GetHeight(); ++y) {
            for (int x = 0; x < a.GetWidth(); ++x) {
                const float va = a.GetPixelGrayRaw(x, y, p);
                const float vb = b.GetPixelGrayRaw(x, y, p);
                if (std::memcmp(&va, &vb, sizeof va) != 0) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ", " << p << "): " << va << " and " << vb;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}
