// Prints, for each form of observation time of
// tests/image/ObservationTimeExpected.inc, the middle of the exposure that
// CFitsHeader reads and its distance from astropy's time, in milliseconds
// ("no time" where it reads none). Built by hand against one build's image
// base, so that two builds can be compared (bench/observation-time-results.md).
#include "CFitsHeader.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

struct Case {
    const char* name;
    std::initializer_list<const char*> cards;
    const char* jd;
};

const Case kCases[] = {
#include "../tests/image/ObservationTimeExpected.inc"
};

}  // namespace

int main()
{
    for (const Case& c : kCases) {
        CFitsHeader h;
        for (const char* card : c.cards) {
            h.Add(card);
        }
        const double expected = std::stod(c.jd);
        double jd = 0.0;
        const int found = h.GetMidDateTime(&jd);
        std::string read = found ? "" : "no time";
        if (found) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f ms off", (jd - expected) * 86400000.0);
            read = text;
        }
        std::printf("| %s | %s | %s |\n", c.name, expected == 0.0 ? "no time" : c.jd, read.c_str());
    }
    return 0;
}
