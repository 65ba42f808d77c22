#include "CFft2D.h"

#include "Fftpack.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest power of two >= n and its exponent.
int CeilPow2(int n, int* log2)
{
    int p = 1;
    int e = 0;
    while (p < n) {
        p <<= 1;
        ++e;
    }
    *log2 = e;
    return p;
}

}  // namespace

CFft2D::~CFft2D() = default;

int CFft2D::SetSize(int width, int height)
{
    if (width < 1 || height < 1) {
        return 0;
    }
    nx = CeilPow2(width, &log2nx);
    ny = CeilPow2(height, &log2ny);
    data.assign(2 * static_cast<size_t>(nx) * static_cast<size_t>(ny), 0.0f);
    return 1;
}

int CFft2D::Transform(int inverse)
{
    if (data.empty()) {
        return 1;
    }
    vkfft::Transform2D(nx, ny, data.data(), inverse ? vkfft::kBackward : vkfft::kForward);
    // 1 / sqrt(n) of each dimension, each rounded to single precision.
    const float scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(nx))) *
                        static_cast<float>(1.0 / std::sqrt(static_cast<double>(ny)));
    for (float& v : data) {
        v *= scale;
    }
    return 1;
}

void CFft2D::FillGaussian(double s)
{
    const double twoS2 = 2.0 * s * s;
    for (int y = 0; y < ny; ++y) {
        const double dy = y > ny / 2 ? y - ny : y;
        float* row = data.data() + 2 * static_cast<size_t>(y) * nx;
        for (int x = 0; x < nx; ++x) {
            const double dx = x > nx / 2 ? x - nx : x;
            row[2 * x] = static_cast<float>(159.15507752443827 * std::exp(-(dx * dx + dy * dy) / twoS2));
            row[2 * x + 1] = 0.0f;
        }
    }
}

void CFft2D::GetMaxPower(double* max) const
{
    double m = 0.0;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const double re = data[i];
        const double im = data[i + 1];
        m = std::max(m, re * re + im * im);
    }
    *max = m;
}

void CFft2D::WienerDivide(const CFft2D& otf, double K)
{
    const size_t n = std::min(data.size(), otf.data.size());
    for (size_t i = 0; i + 1 < n; i += 2) {
        const double xr = data[i];
        const double xi = data[i + 1];
        const double pr = otf.data[i];
        const double pi = otf.data[i + 1];
        const double den = pr * pr + pi * pi + K;
        if (den == 0.0) {
            data[i] = 0.0f;
            data[i + 1] = 0.0f;
            continue;
        }
        data[i] = static_cast<float>((xr * pr + xi * pi) / den);
        data[i + 1] = static_cast<float>((xi * pr - xr * pi) / den);
    }
}
