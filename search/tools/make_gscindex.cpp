// make_gscindex <output file>
//
// Writes the built-in region index of the GSC-ACT reader (9537 records of
// 56 bytes, see GscRegionScheme.h) to a file. A file in this layout named
// GSCINDEX.BIN in the catalogue's index folder replaces the built-in index.
#include "GscRegionScheme.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::vector<unsigned char> image = BuildGscRegionIndexImage();
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
