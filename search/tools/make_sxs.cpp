// make_sxs: writes the chart engine's GSC-ACT star file from the GSC-ACT
// catalogue (the OMBGSC1..8 .IDX/.DAT files the matching step reads).
//
//   make_sxs <catalogue folder> <output .sxs> [faintest magnitude]
//
// The index folder is the catalogue folder. Give the output to the chart
// with "Star.Catalog.Gsc.File".
#include "CLocale.h"
#include "GscToSxs.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_sxs <GSC-ACT folder> <output.sxs> [faintest magnitude]\n");
        return 2;
    }
    double limit = 99.0;
    if (argc == 4) {
        char* end = nullptr;
        limit = clocale_io::StrToD(argv[3], &end);
        if (!end || *end != '\0') {
            std::fprintf(stderr, "make_sxs: not a magnitude: %s\n", argv[3]);
            return 2;
        }
    }
    GscToSxsResult result;
    if (!ConvertGscActToSxs(argv[1], argv[1], argv[2], limit, &result)) {
        std::fprintf(stderr, "make_sxs: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("%lld stars written to %s\n", result.stars, argv[2]);
    return 0;
}
