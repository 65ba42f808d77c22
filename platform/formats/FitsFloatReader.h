// Reading the data unit of an uncompressed FITS image straight from the
// file into floats: large reads at the data unit's offset, converted by
// FitsSamplesToFloats (FitsPixels.h), spread over several threads. Each
// value is worked out alone, so the floats are the same whatever the
// number of threads. The header (where the data unit starts, its shape and
// scaling) is CFITSIO's work; this only reads the pixels.
#pragma once

#include "FitsPixels.h"

class CFormatProgress;

struct FitsFloatRead {
    int fd = -1;                 // the open file, a regular file
    long long dataStart = 0;     // byte offset of the data unit
    int fileWidth = 0;           // NAXIS1
    int fileHeight = 0;          // NAXIS2
    FitsSample sample = FitsSample::kU8;
    int left = 0;                // the area read, in image rows and columns
    int top = 0;
    int width = 0;
    int height = 0;
    int planes = 1;
    bool bottomUp = false;       // image row 0 is the last row stored
    double scale = 1.0;          // as FitsSamplesToFloats takes them
    double zero = 0.0;
};

// Fills out (planes x height x width floats, plane by plane, row by row)
// from the file. Progress counts rows (height x planes in all) and is
// reported on the calling thread only; its cancel stops the read. threads
// 0 takes every processor the process may run on. Returns a FileioResult
// code: FIO_TRUNCATED when the file ends before the data, FIO_READ_ERROR
// when a read fails, FIO_NO_MEMORY, FIO_CANCELED.
int ReadFitsFloats(const FitsFloatRead& read, float* out, CFormatProgress* progress, int threads);
// The same on the calling thread alone, without progress, for small areas
// read often: no other thread takes part and the memory is given no advice.
int ReadFitsFloatsHere(const FitsFloatRead& read, float* out);
