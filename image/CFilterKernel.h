// Neighbourhood arithmetic of the filters: a square kernel of weights and a
// window of source rows centred on the row being computed.
//
// CFilterKernel holds (2r + 1)^2 float weights, row by row: the weight of
// the offset (dx, dy) is weights[(dy + r) * size + (dx + r)].
//
// CLineWindow holds the addresses of the rows y0 - r .. y0 + r of one plane
// of a source image. Rows beyond the edges are mirrored: row -k reads row k
// (row 0 is not repeated), row H - 1 + k reads row H - k (the last row is
// repeated); the reflection is repeated until the row lies in the image, so
// any radius is safe on any height. Columns beyond the edges are clamped to
// the first and last column.
#pragma once

#include "COmbImage.h"

#include <vector>

class CFilterKernel {
public:
    CFilterKernel() = default;
    CFilterKernel(int r, const float* w, int n) { SetWeights(r, w, n); }
    CFilterKernel(int r, const double* w, int n) { SetWeights(r, w, n); }

    // New weights for radius r (left as they are, or 0 with clear). 0 for a
    // negative radius, and when n is not 0 and exceeds the weight count (the
    // new weights stay); else 1.
    int Alloc(int r, int n, int clear);
    // Alloc (r, n, 0), then the first n weights (n = 0: all) from w.
    int SetWeights(int r, const float* w, int n);
    int SetWeights(int r, const double* w, int n);

    // The weight of an offset, read by its flat index; 0 (or null) when the
    // index lies outside the weights.
    float Weight(int dx, int dy) const;
    float* WeightAddress(int dx, int dy);
    float WeightAt(int i) const;

    // The makers. A limit of -1.0 stands for the radius. d2 is the squared
    // distance of a cell from the centre.
    // Normalised Gaussian of deviation sigma; 0 (nothing made) when the
    // deviation is not above 0.
    int MakeGaussian(int r, double sigma);
    // value on the cells with d2 <= t, 1 on the centre, normalised.
    int MakeDisc(int r, double t, double value);
    // Radius max(trunc(t), 1): -a on the cells with 0 < d2 <= t, 2n on the
    // centre (n such cells), normalised unless the sum is 0.
    int MakeSharpen(double t, double a);
    // -1 on the cells with 0 < d2 <= t, their number on the centre.
    int MakeLaplacian(int r, double t);
    // 1 on the cells with d2 <= t * t (t is a radius); returns their number.
    int MakeDiscMask(int r, double t);
    // Divides every weight by their sum when the sum is not 0.
    void Normalise();

    const float* Weights() const { return weights.data(); }
    int Radius() const { return radius; }
    int Size() const { return size; }
    int Count() const { return count; }

private:
    std::vector<float> weights;
    int radius = 0;
    int size = 0;
    int count = 0;
};

class CLineWindow {
public:
    CLineWindow() = default;
    CLineWindow(const COmbImage* image, int r, int y0, int plane) { Set(image, r, y0, plane); }

    // Centres the window on row y0 of a plane of image with radius r. 0 (no
    // rows) for an image without pixels, a plane it lacks or a negative
    // radius; else 1.
    int Set(const COmbImage* image, int r, int y0, int plane);

    // The kernel-weighted sum about column x of the centre row. When the
    // kernel has the window's radius and lies inside the row, the sum runs
    // without edge tests; otherwise over the smaller of the two radii, with
    // columns clamped (0 when that radius is 0).
    float Convolve(const CFilterKernel& k, int x) const
    {
        const int r = radius;
        if (k.Radius() == r && x - r >= 0 && x + r < width) {
            const float* w = k.Weights();
            float sum = 0.0f;
            for (int i = 0; i <= 2 * r; ++i) {
                const float* row = rows[static_cast<std::size_t>(i)] + (x - r);
                for (int j = 0; j <= 2 * r; ++j) {
                    sum += *w++ * row[j];
                }
            }
            return sum;
        }
        return ConvolveEdge(k, x);
    }
    // As the edge form of Convolve, each value first raised to lo and held
    // below hi (a value at or above hi counts as hi).
    float ConvolveClamped(const CFilterKernel& k, int x, float lo, float hi) const;

    // Pixel (x, y) when y is one of the window's rows and x lies in the
    // image; else 0.
    float Get(int x, int y) const;

    // The values under the cells of mask that weigh exactly 1, about column
    // x (columns clamped), in ascending order (NaN last); their number is
    // SortCount(). Covers the smaller of the two radii.
    const float* SortedValues(const CFilterKernel& mask, int x);
    // Value n of that order, or 0 when n is not one of them.
    float NthValue(const CFilterKernel& mask, int x, int n);
    int SortCount() const { return sortCount; }

    int Radius() const { return radius; }
    // Address of column 0 of window row i (0 .. 2r): source row y0 - r + i.
    const float* Row(int i) const { return rows[static_cast<std::size_t>(i)]; }

    // Source row read for row y of an image of the given height.
    static int MirrorRow(int y, int height);

private:
    float ConvolveEdge(const CFilterKernel& k, int x) const;
    // Gathers the values under the mask, unsorted.
    void Gather(const CFilterKernel& mask, int x);

    std::vector<const float*> rows;
    int radius = 0;
    int y0 = 0;
    int width = 0;
    const COmbImage* image = nullptr;
    std::vector<float> sortBuffer;
    int sortCount = 0;
};

// The source a filter reads for the destination dst: null when src is
// missing, has no pixels, is not a float image or differs from dst in
// width, height or planes; a copy (held in copy) when src is dst, since a
// window reads rows around the row being written.
const COmbImage* FilterSource(const COmbImage& dst, const COmbImage* src, COmbImage& copy);
