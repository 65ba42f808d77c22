// Small helpers shared by the colour composites.
#pragma once

#include "COmbImage.h"

#include <cmath>
#include <memory>

namespace img_detail {

constexpr double kDegToRad = 0.017453292519943295;

// A float image with pixels and at least `planes` planes.
inline bool HasPlanes(const COmbImage* image, int planes)
{
    return image && !image->IsEmpty() && image->GetBitsPixel() == -32 && image->GetPlanes() >= planes;
}

// The image a shifted source is read from: src itself, or a copy held in
// `copy` when src is the destination being written (one copy serves
// every source that is the destination).
inline const COmbImage* ReadableSource(const COmbImage& dst, const COmbImage* src, std::unique_ptr<COmbImage>& copy)
{
    if (src != &dst) {
        return src;
    }
    if (!copy) {
        copy = std::make_unique<COmbImage>(*src);
    }
    return copy.get();
}

// A source's shift and rotation as the resampler takes them.
struct Placement {
    const COmbImage* image;
    double dx;
    double dy;
    double sine;
    double cosine;
    int plane;  // plane read

    Placement(const COmbImage* img, double x, double y, double angle, int p)
        : image(img), dx(x), dy(y), sine(std::sin(angle * kDegToRad)), cosine(std::cos(angle * kDegToRad)), plane(p)
    {
    }
    double Raw(int x, int y, double outside) const
    {
        return image->GetPixelGrayRaw(x, y, dx, dy, sine, cosine, 1.0, plane, outside, 0);
    }
};

// Plane p of a source when it is colour with that plane, else plane 0.
inline int PlaneOrFirst(const COmbImage& image, int p)
{
    return image.IsColor() && image.GetPlanes() > p ? p : 0;
}

}  // namespace img_detail
