// Small float images for the image library's tests.
#pragma once

#include "COmbImage.h"

#include <initializer_list>
#include <vector>

// A -32 image of one plane per list of rows.
inline COmbImage MakeImage(int width, int height, std::initializer_list<std::vector<float>> planes)
{
    COmbImage img(-32, width, height, static_cast<int>(planes.size()), 1.0, 0.0, 1, nullptr, nullptr);
    int p = 0;
    for (const std::vector<float>& values : planes) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                img.SetPixelGrayRaw(x, y, values[static_cast<std::size_t>(y * width + x)], p);
            }
        }
        ++p;
    }
    return img;
}

// A -32 image whose pixel (x, y) of plane p holds f(x, y, p).
template <typename F>
COmbImage MakeImageFrom(int width, int height, int planes, F f)
{
    COmbImage img(-32, width, height, planes, 1.0, 0.0, 1, nullptr, nullptr);
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                img.SetPixelGrayRaw(x, y, static_cast<float>(f(x, y, p)), p);
            }
        }
    }
    return img;
}
