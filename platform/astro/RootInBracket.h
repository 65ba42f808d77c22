// The root of a function that rises through zero inside a bracket.
#pragma once

#include <cmath>

// The root of f in (lo, hi), where f(lo) < 0 < f(hi), from x: Newton steps
// (f returns its value and sets *df to its derivative) kept inside the
// bracket, which each value narrows; a step that would leave it, or one
// from a value that is not finite, bisects instead. At most maxSteps
// steps; ends when a step or the bracket is within 1e-15 of x.
template <class F>
double RootInBracket(F f, double x, double lo, double hi, int maxSteps)
{
    for (int i = 0; i < maxSteps; ++i) {
        double df = 0.0;
        const double v = f(x, &df);
        if (v == 0.0) {
            break;
        }
        if (std::isfinite(v) && v < 0.0) {
            lo = x;
        } else {
            hi = x;
        }
        double next = x - v / df;
        if (!(next > lo && next < hi)) {
            next = 0.5 * (lo + hi);
        }
        const double change = std::fabs(next - x);
        x = next;
        if (change <= 1e-15 * std::fabs(x) || hi - lo <= 1e-15 * hi) {
            break;
        }
    }
    return x;
}
