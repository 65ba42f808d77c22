// A line of the text star list of the matching step.
#include "StarListLine.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    double ra = 0.0;
    double dec = 0.0;
    double mag = 0.0;
    if (ParseStarListLine(line, &ra, &dec, &mag) && !std::isfinite(mag)) {
        std::abort();  // a star taken has a finite magnitude
    }
    return 0;
}
