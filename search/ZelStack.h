// Pieces of the stacking shared by the first search, the second search and
// the cut-outs.
#pragma once

#include <cmath>

// Sorts n doubles without NaN ascending: up to 16 values by a sorting
// network without branches on the values, by std::sort above.
void ZelSortSmall(double* v, int n);

// Sigma clipping of v[0 .. n) as CZelFile::SigmaClipping describes; returns
// the number of values kept (sorted ascending at the front of v). The
// first round sorts; the values kept stay in ascending order, so later
// rounds need no sort. NaN and the infinities are looked for once (the
// values do not change): one of them keeps nothing, as NaN bounds would.
// Inline: the searches call it for every cell they score.
inline int ZelSigmaClip(double* v, int n, double k, int repeat)
{
    if (n <= 0) {
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return 0;
        }
    }
    ZelSortSmall(v, n);
    for (;;) {
        const double median = v[n / 2];
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            sum += v[i];
        }
        const double mean = sum / n;
        double squares = 0.0;
        for (int i = 0; i < n; ++i) {
            const double d = v[i] - mean;
            squares += d * d;
        }
        const double sd = std::sqrt(squares / n);
        const double low = median - k * sd;
        const double high = median + k * sd;
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            const double x = v[i];
            v[kept] = x;
            kept += (low < x && x < high) ? 1 : 0;
        }
        if (!repeat || kept == 0 || kept == n) {
            return kept;
        }
        n = kept;
    }
}
