// Complex single-precision discrete Fourier transforms of any length.
//
// The FFTPACK calls: cffti fills the work table of a length, cfftf and
// cfftb transform n complex values (2 n floats, real then imaginary) in
// place with that table. Both are unnormalised; the forward transform
// uses e^(-2 pi i jk / n), the backward one e^(+2 pi i jk / n), so a
// forward and a backward transform in a row multiply the data by n. The
// table is 4 n + 15 floats, allocated by the caller as FFTPACK's callers
// allocate it; it must have been filled by cffti for the same n.
//
// Underneath is FFTW: plans are made once per shape with FFTW_ESTIMATE
// (no measurement, no wisdom) and FFTW_UNALIGNED, so results are the same
// on every run wherever the data lies in memory; the most recently used
// ones (a bounded number) are kept and shared by every caller. Making a
// plan is guarded by a mutex; running one is safe on any number of threads
// at once.
#pragma once

#include <cstddef>
#include <functional>

void cffti(int n, float* wsave);
void cfftf(int n, float* c, float* wsave);
void cfftb(int n, float* c, float* wsave);

namespace vkfft {

enum Direction { kForward = -1, kBackward = +1 };

// Transforms count sequences of n complex values in place, unnormalised.
// Element k of sequence j is the complex value at index j * dist + k *
// stride (in complex values) of data. n, count >= 1.
void TransformMany(int n, int count, int stride, int dist, float* data, Direction dir);

// Two-dimensional transform of an nx x ny complex grid (row by row) in
// place, unnormalised: every row (length nx) first, then every column
// (length ny). When step is given it is called on the calling thread
// after each block of rows with (0, rows done so far) and after each block
// of columns with (1, columns done so far), at least once per 1/64 of each
// pass; when it returns false the transform stops there (the grid is then
// partly transformed) and the result is false.
bool Transform2D(int nx, int ny, float* data, Direction dir,
                 const std::function<bool(int pass, int done)>& step = nullptr);

// The number of plans kept at present.
std::size_t CachedPlanCount();

}  // namespace vkfft
