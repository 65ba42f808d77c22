// Image operations are thin classes bound to the image they act on:
//
//     CImgComposit(dst).Do(src1, src2, ...);
//
// The bound image is the destination (or, for the measuring classes, the
// image measured). A bound class holds only the reference and adds nothing
// to the image; any COmbImage can be bound to any operation class.
//
// Conventions shared by every operation:
// - A CRect* area of null means the whole image; otherwise it is clamped to
//   the destination by ClampArea, which never yields negative spans. Pixels
//   outside the area keep their values.
// - The progress flag switches the image's progress reports on (start with
//   the operation's text, one step per row, end) or off (nothing is sent).
// - Where a source may be the destination itself and the operation reads
//   neighbours or resizes, it works from a copy of the source.
#pragma once

#include "COmbImage.h"
#include "CRect.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The columns left <= x < right of the rows top <= y < bottom that an
// operation visits; right >= left and bottom >= top always hold.
struct ImgArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    long long Count() const { return static_cast<long long>(Width()) * Height(); }
};

// The area clamped to a width x height image: null gives the whole image;
// left and right are clamped into [0, width], top and bottom into
// [0, height], and an inverted or wholly outside area becomes empty (no
// columns and no rows).
inline ImgArea ClampArea(int width, int height, const CRect* area)
{
    ImgArea a;
    if (!area) {
        a.right = std::max(width, 0);
        a.bottom = std::max(height, 0);
        return a;
    }
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    a.left = clamp(area->left, std::max(width, 0));
    a.right = std::max(clamp(area->right, std::max(width, 0)), a.left);
    a.top = clamp(area->top, std::max(height, 0));
    a.bottom = std::max(clamp(area->bottom, std::max(height, 0)), a.top);
    // Empty in one direction is empty in both: no rows are visited either.
    if (a.IsEmpty()) {
        a.right = a.left;
        a.bottom = a.top;
    }
    return a;
}

inline ImgArea ClampArea(const COmbImage& image, const CRect* area)
{
    return ClampArea(image.GetWidth(), image.GetHeight(), area);
}

// A colour image without all three of red, green and blue (the two planes
// of a colour-difference image): brightness and RGB reads do not apply.
inline bool IsPartialColour(const COmbImage& image)
{
    return image.IsColor() && image.GetPlanes() < 3;
}

// Sort order of the medians: ascending, NaN after every number, so that the
// comparison stays a strict weak order on any pixel values.
inline bool MedianLess(double a, double b)
{
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// The element at index n / 2 of the ascending sort of v (the upper middle
// for an even n); 0 for no values. Reorders v.
inline double MedianOf(std::vector<double>& v)
{
    if (v.empty()) {
        return 0.0;
    }
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end(), MedianLess);
    return *mid;
}

// Base of the bound operation classes.
class CImgOperation {
public:
    explicit CImgOperation(COmbImage& image) : image_(image) {}
    explicit CImgOperation(COmbImage* image) : image_(*image) {}
    CImgOperation(const CImgOperation&) = delete;
    CImgOperation& operator=(const CImgOperation&) = delete;

    COmbImage& GetImage() const { return image_; }

protected:
    COmbImage& image_;
};
