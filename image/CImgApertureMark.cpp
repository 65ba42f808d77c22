#include "CImgApertureMark.h"

#include "DisplayPolicy.h"

#include <algorithm>
#include <cmath>

void CImgApertureMark::Set(COmbImage* image, double cx, double cy, double rx, double ry, double irx, double iry)
{
    centreX_ = cx;
    centreY_ = cy;
    if (irx >= 0.0) {
        if (rx > kMaxRadius) {
            irx = kMaxRadius - (rx - irx);
            rx = kMaxRadius;
        }
        if (ry > kMaxRadius) {
            iry = kMaxRadius - (ry - iry);
            ry = kMaxRadius;
        }
    } else {
        rx = std::min(rx, kMaxRadius);
        ry = std::min(ry, kMaxRadius);
    }
    radiusX_ = rx;
    radiusY_ = ry;
    innerX_ = irx;
    innerY_ = iry;
    MakeCircleMask();
    CalcPixel(image);
}

void CImgApertureMark::Trace(int a, int b, std::vector<int>& table)
{
    const int rows = static_cast<int>(table.size());
    auto record = [&](int row, int col) {
        if (row >= 0 && row < rows) {
            table[static_cast<std::size_t>(row)] = std::max(table[static_cast<std::size_t>(row)], col);
        }
    };
    if (a < 0 || b < 0) {
        return;
    }
    const int r = std::max(a, b);
    if (r == 0) {
        record(0, 0);
        return;
    }
    int u = r;
    int v = 0;
    int d = r;
    while (v <= u) {
        record(v * b / r, u * a / r);
        record(u * b / r, v * a / r);
        d -= 2 * v + 1;
        if (d < 0) {
            d += 2 * u - 2;
            --u;
        }
        ++v;
    }
}

void CImgApertureMark::MakeCircleMask()
{
    const int a = display_policy::TruncToInt(radiusX_);
    const int b = display_policy::TruncToInt(radiusY_);
    const std::size_t rows = b >= 0 ? static_cast<std::size_t>(b) + 1 : 0;
    outer_.assign(rows, -1);
    inner_.assign(rows, -1);
    Trace(a, b, outer_);
    const int ia = display_policy::TruncToInt(innerX_);
    if (ia >= 0) {
        Trace(ia, display_policy::TruncToInt(innerY_), inner_);
    }
}

int CImgApertureMark::PtInRgn(int x, int y) const
{
    if (outer_.empty()) {
        return 0;
    }
    const long long cx = display_policy::TruncToInt(centreX_);
    const long long cy = display_policy::TruncToInt(centreY_);
    const long long a = display_policy::TruncToInt(radiusX_);
    const long long b = display_policy::TruncToInt(radiusY_);
    if (x < cx - a || x > cx + a || y < cy - b || y > cy + b) {
        return 0;
    }
    const long long dx = x > cx ? x - cx : cx - x;
    const std::size_t dy = static_cast<std::size_t>(y > cy ? y - cy : cy - y);
    return (dx <= outer_[dy] && dx > inner_[dy]) ? 1 : 0;
}

void CImgApertureMark::CalcPixel(COmbImage* image)
{
    num_ = 0;
    sum_ = 0.0;
    var_ = 0.0;
    std_ = 0.0;
    if (!image || image->IsEmpty() || outer_.empty()) {
        return;
    }
    const long long cx = display_policy::TruncToInt(centreX_);
    const long long cy = display_policy::TruncToInt(centreY_);
    const long long a = display_policy::TruncToInt(radiusX_);
    const long long b = display_policy::TruncToInt(radiusY_);
    const int x0 = static_cast<int>(std::max(cx - a, 0LL));
    const int x1 = static_cast<int>(std::min(cx + a, static_cast<long long>(image->GetWidth()) - 1));
    const int y0 = static_cast<int>(std::max(cy - b, 0LL));
    const int y1 = static_cast<int>(std::min(cy + b, static_cast<long long>(image->GetHeight()) - 1));
    if (x1 < x0 || y1 < y0) {
        return;
    }
    std::vector<int> values;
    values.reserve(static_cast<std::size_t>(x1 - x0 + 1) * static_cast<std::size_t>(y1 - y0 + 1));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (PtInRgn(x, y)) {
                values.push_back(display_policy::TruncToInt(image->GetPixel(x, y, 0)));
            }
        }
    }
    if (values.empty()) {
        return;
    }
    num_ = static_cast<int>(values.size());
    for (int v : values) {
        sum_ += v;
    }
    const double mean = sum_ / num_;
    for (int v : values) {
        var_ += (v - mean) * (v - mean);
    }
    var_ /= num_;
    std_ = std::sqrt(var_);
}
