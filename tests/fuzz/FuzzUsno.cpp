// The USNO-A2.0 reader: the input is split into a zone's index text
// (ZONE0750.ACC) and its star records (ZONE0750.CAT); a field in that zone
// is read.
#include "CUsnoReader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::size_t accSize = std::min<std::size_t>(size - 2, (data[0] << 8 | data[1]));
    fuzz::Write("ZONE0750.ACC", data + 2, accSize);
    fuzz::Write("ZONE0750.CAT", data + 2 + accSize, size - 2 - accSize);
    CUsnoReader reader;
    reader.SetPaths(fuzz::Folder().c_str(), fuzz::Folder().c_str());
    CatalogStar* stars = nullptr;
    int count = 0;
    reader.ReadStars(&stars, &count, 150.1, -10.0, 2.0, 0, 15.0);
    reader.ReadStars(&stars, &count, 359.9, -10.0, 1.0, 0, 20.0);  // across 0h
    return 0;
}
