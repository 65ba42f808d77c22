// The GSC-ACT reader: either a replacement region index (GSCINDEX.BIN) or,
// with the built-in index, the first slice's offsets (OMBGSC1.IDX, made
// from the input's first bytes) and star records (OMBGSC1.DAT).
#include "CGscActReader.h"
#include "FuzzSupport.h"
#include "GscRegionIndex.h"

#include <filesystem>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string folder = fuzz::Folder();
    std::error_code ec;
    if (data[0] & 1) {
        CGscRegionIndex::FromImage(data + 1, size - 1);
        return 0;
    }
    std::filesystem::remove(folder + "/GSCINDEX.BIN", ec);
    // Offsets rise by the input's bytes, so they point into the records.
    std::vector<std::uint8_t> idx;
    std::uint32_t offset = 0;
    const std::size_t steps = std::min<std::size_t>(size - 1, 64);
    for (int i = 0; i < 9538; ++i) {
        for (int b = 0; b < 4; ++b) {
            idx.push_back(static_cast<std::uint8_t>(offset >> (8 * b)));
        }
        if (steps > 0) {
            offset += data[1 + static_cast<std::size_t>(i) % steps] % 3;
        }
    }
    fuzz::Write("OMBGSC1.IDX", idx.data(), idx.size());
    fuzz::Write("OMBGSC1.DAT", data + 1 + steps, size - 1 - steps);
    CGscActReader reader;
    if (!reader.LoadIndex(folder.c_str(), folder.c_str())) {
        return 0;
    }
    CatalogStar* stars = nullptr;
    int count = 0;
    reader.ReadStars(&stars, &count, 0.5, 0.5, 5.0, 0xFF, 7.5);
    reader.ReadStars(&stars, &count, 180.0, 89.0, 3.0, 1, 7.9);
    return 0;
}
