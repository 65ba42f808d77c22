// The 88 constellations as the engine numbers them (Constellation.No1 ...
// No88): alphabetical by Latin name, with the IAU abbreviation, the Latin
// name (the chart's English name) and the Japanese name.
#pragma once

#include <string_view>

struct OmbConstellation {
    const char* abbreviation;
    const char* latinName;
    const char* japaneseName;  // UTF-8
};

constexpr int kOmbConstellationCount = 88;

// Entry n (1 to 88), or null.
const OmbConstellation* OmbConstellationAt(int number);
// The number (1 to 88) of a constellation named by its abbreviation or its
// Latin name, compared without case and blanks; the two parts of Serpens
// ("Serpens Caput", "Serpens Cauda", "SCp", "SCd") are Serpens. 0 when none.
int OmbConstellationNumber(std::string_view name);
