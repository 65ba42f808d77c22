// Two-dimensional complex transform on a power-of-two grid, as the Wiener
// restoration uses it: the forward transform uses e^(-2 pi i ...), the
// inverse e^(+2 pi i ...), each scaled by 1 / sqrt(n) per dimension, so
// that the pair is unitary and the inverse undoes the forward.
#pragma once

#include <vector>

class CFft2D {
public:
    CFft2D() = default;
    virtual ~CFft2D();

    // nx = the smallest power of two >= width, ny likewise for height, the
    // grid zeroed. Returns 1; 0 (grid unchanged) for a size below 1.
    int SetSize(int width, int height);
    // In place, forward for 0, inverse for 1. Returns 1.
    int Transform(int inverse);
    // The unnormalised Gaussian 1000 / 6.28318 * exp(-(x^2 + y^2) / (2 s^2))
    // centred on element (0, 0) and wrapped around the edges; imaginary
    // parts 0.
    void FillGaussian(double s);
    // The largest |value|^2 over the grid.
    void GetMaxPower(double* max) const;
    // data := data * conj(otf) / (|otf|^2 + K) element by element; an
    // element whose denominator is 0 (nothing of it passed the blur)
    // becomes 0. otf must have this grid's size.
    void WienerDivide(const CFft2D& otf, double K);

    int GetNx() const { return nx; }
    int GetNy() const { return ny; }
    // Element (x, y): real part at [2 * (y * nx + x)], imaginary part after it.
    float* GetData() { return data.data(); }
    const float* GetData() const { return data.data(); }

private:
    int nx = 0;
    int log2nx = 0;
    int ny = 0;
    int log2ny = 0;
    std::vector<float> data;
};
