// FITS samples (big-endian, as the data unit stores them) converted to
// 32-bit floats, the way CFITSIO converts them when it reads an image as
// floats without checking for undefined values: with scaling, each value is
// v * scale + zero worked out in double and rounded once to float; without
// (scale exactly 1 and zero exactly 0), integers are rounded once to float
// and floating-point samples keep their bits (NaN payloads and -0 too).
// BLANK is not looked at: an integer equal to it converts like any other.
//
// The loops are vectorised; on processors with AVX2 the AVX2 forms run.
// Results are the same bits whichever form runs.
#pragma once

#include <cstddef>

enum class FitsSample {
    kU8,   // BITPIX 8
    kI16,  // BITPIX 16
    kU16,  // BITPIX 16, the bits taken as unsigned
    kI32,  // BITPIX 32
    kU32,  // BITPIX 32, the bits taken as unsigned
    kF32,  // BITPIX -32
    kF64,  // BITPIX -64
};

// Bytes of one sample.
int FitsSampleBytes(FitsSample sample);

// Converts count samples at src into dst. src needs no alignment.
void FitsSamplesToFloats(FitsSample sample, const unsigned char* src, float* dst, std::size_t count, double scale,
                         double zero);

