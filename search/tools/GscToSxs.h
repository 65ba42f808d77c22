// The engine's GSC-ACT star file (GSC-ACT.sxs) made from the GSC-ACT
// catalogue that the search side reads (CGscActReader): the sky is read in
// boxes of 10 x 10 degrees (wider near the poles), each star kept in the one
// box that holds it, and all of it written in the .sxs layout.
#pragma once

#include <string>

struct GscToSxsResult {
    long long stars = 0;
    std::string error;
};

// datFolder and idxFolder as the matching step takes them; stars fainter
// than limitingMag are left out. False (nothing written) when the
// catalogue's index cannot be read, a slice is malformed or the file
// cannot be written.
bool ConvertGscActToSxs(const std::string& datFolder, const std::string& idxFolder, const std::string& outPath,
                        double limitingMag, GscToSxsResult* result);
