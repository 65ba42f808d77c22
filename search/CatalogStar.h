// One star of a catalogue reader's list (24 bytes): position in degrees and
// magnitude.
#pragma once

struct CatalogStar {
    double ra;
    double dec;
    float mag;
};

static_assert(sizeof(CatalogStar) == 24, "catalogue star entries are 24 bytes");
