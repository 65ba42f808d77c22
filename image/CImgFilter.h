// Basic neighbourhood filters on small fixed neighbourhoods: weighted mean,
// median, k-th smallest value, high-pass, Laplacian edges and an unsharp
// mask, and padded working copies with mirrored borders.
//
// The neighbourhood is chosen by a size code:
//   0  the centre and its four direct neighbours (5 values)
//   1  the 3 x 3 square (9 values)
//   2  the 5 x 5 square without its four corners (21 values)
// A size needs the rows y - R .. y + R, R = GetMeanR (size): 1 for sizes 0
// and 1, 2 for size 2, 0 for any other size (whose mean, median and k-th
// value are the pixel itself).
//
// Edge rules: rows beyond the edges are mirrored as in a row window (row -k
// reads row k, row H - 1 + k reads row H - k, repeated until the row lies
// in the image); a neighbour at column offset d whose column lies outside
// the image is read at offset -d instead (and held inside the image on an
// image narrower than the neighbourhood). HighPassRaw clamps rows and
// columns to the nearest edge instead.
//
// The neighbourhood functions take rows[0 .. 2R] pointing at the current
// column x of the rows y - R .. y + R (rows[R] the centre row); the column
// edge rule uses x and the width of the image they are called on.
#pragma once

#include "CImgOperation.h"

class CImgFilter : public CImgOperation {
public:
    using CImgOperation::CImgOperation;

    // Row radius of a size code (one function under three names).
    static int GetMeanR(int size);
    static int GetMedianR(int size) { return GetMeanR(size); }
    static int GetMinMaxR(int size) { return GetMeanR(size); }
    // Number of values of a size code with the centre (5, 9, 21; 1 else).
    static int GetCount(int size);

    // --- Values on fetched rows --------------------------------------------

    // (c + weight S) / (1 + weight N): c the centre, S the sum of the N
    // neighbours (4, 8 or 20). plain, when given, receives (c + S) / (N + 1).
    float GetMeanRaw(float** rows, int x, int size, double weight, double* plain) const;
    // The middle value (element count / 2) of the ascending values.
    float GetMedianRaw(float** rows, int x, int size) const;
    // Element k of the ascending values (0 the smallest, count - 1 the
    // largest); k is held within 0 .. count - 1.
    float GetMinMaxRaw(float** rows, int x, int size, int k) const;
    // On rows fetched with R = 1 whatever the size, with c the centre, D the
    // sum of the direct and C of the diagonal neighbours: |4c - D| (size 0),
    // |8c - D - C| (size 1), |4c - 2D + C| (size 2); plus the plane's level
    // minimum. Another size gives |v| plus the minimum, v the pixel above.
    float GetLaplacianRaw(float** rows, int x, int size, int plane) const;
    // The same values less the plane's level minimum (Gray) or on the
    // plane's display scale (256f).
    float GetMeanGray(float** rows, int x, int size, double weight, int plane) const;
    float GetMean256f(float** rows, int x, int size, double weight, int plane) const;
    float GetMedianGray(float** rows, int x, int size, int plane) const;
    float GetMedian256f(float** rows, int x, int size, int plane) const;
    float GetLaplacianGray(float** rows, int x, int size, int plane) const;
    float GetLaplacian256f(float** rows, int x, int size, int plane) const;

    // |8c - S8| at (x, y) of a plane of the bound image, S8 the sum of the
    // eight neighbours, rows and columns clamped to the image. 0 for a
    // point or plane outside the image.
    float HighPassRaw(int x, int y, int plane) const;

    // --- Single pixels of the bound image (the pen's mean and median) ---------
    // 0 for a point or plane outside the image.
    float GetMeanRaw(int x, int y, int size, double weight, int plane) const;
    float GetMedianRaw(int x, int y, int size, int plane) const;

    // --- Whole-image filters ------------------------------------------------
    // The bound image is the destination; src has its width, height and
    // planes and may be the bound image (it is then read from a copy).
    // Areas and progress as every operation; one progress step per row and
    // plane. 1, or 0 with nothing changed for a missing or mismatched source.

    int MedianFilter(int size, COmbImage* src, CRect* area, int progress);
    int MinMaxFilter(int size, int k, COmbImage* src, CRect* area, int progress);
    // Edges as bright values over src's level minimum of each plane.
    int LaplacianFilter(int size, COmbImage* src, CRect* area, int progress);
    // With c the source pixel, m its weighted mean and p its plain mean:
    // c + amount (c - m) where |p / c - 1| >= threshold, else c (also where
    // that ratio is not a number, as with p = c = 0). The second form
    // filters only the plane given.
    int UnSharpMask(double amount, int size, double weight, double threshold, COmbImage* src, CRect* area,
                    int progress);
    int UnSharpMask(double amount, int size, double weight, double threshold, COmbImage* src, int plane,
                    CRect* area, int progress);

    // --- Padded working copy --------------------------------------------------
    // A new -32 image (the caller deletes it) of (W + 2b) x (H + 2b), b =
    // border or 2 for 0, the same planes and levels, BSCALE 1 and BZERO 0:
    // the image at (b, b), each border pixel read from the image's pixel
    // (sx, sy) with sx = |x' - b|, mirrored back as 2W - sx - 1 beyond the
    // last column (reflections repeated for borders wider than the image),
    // sy likewise. Null for a negative border or an empty image.
    COmbImage* MakeFilterWork(int border, int progress);

protected:
    // rows[i] := the address of pixel (x0, y - R + i) of the plane of the
    // bound image, rows mirrored, i = 0 .. 2R. The store keeps every image
    // in memory, so access (bit 2: keep locked) changes nothing.
    void SetFilterAdr(int x0, int y, int plane, int R, float** rows, unsigned access) const;
    // The area bounds as NormalizeRect gives them.
    void CalcRect(int& left, int& top, int& right, int& bottom, CRect* area) const;
    // When other is wider or taller than the bound image: dx := (other
    // width - width) / 2 and dy := (other height - height) / 2; otherwise
    // dx and dy are left as they are. The int is not used.
    void CalcShift(int& dx, int& dy, int, COmbImage* other) const;

private:
    // Gathers the values of the size about column x into v (count values).
    int Gather(float** rows, int x, int size, double* v) const;
    // Runs value (rows, x, plane) over the area of every listed plane.
    template <typename ValueFn>
    int RunFilter(COmbImage* src, CRect* area, int progress, unsigned textId, int R, int firstPlane, int planeCount,
                  ValueFn value);
};
