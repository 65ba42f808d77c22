/*
 * Keeps a fixed table of chart colours and sends it to one or two chart controls as engine
 * defaults, one statement for each table entry.
 */
#include "CDovraColor.h"

#include "CQuorv.h"

#include <cstdio>
#include <iterator>

namespace {

// The sky stays dark; the grids are dim, the known comets green and the
// minor planets blue, as the chart labels them elsewhere.
const ChartDefaultColour kDefaults[] = {
    {"CoordinatesLine.EquatorialGrid.Color", 64, 64, 64},
    {"CoordinatesLine.Equatorial2000Grid.Color", 0, 64, 128},
    {"Solar.Planet.Name.Color", 255, 255, 128},
    {"Solar.Comet.ID.Color", 0, 192, 0},
    {"Solar.Comet.Magnitude.Color", 0, 192, 0},
    {"Solar.Comet.Name.Color", 0, 192, 0},
    {"Solar.Comet.Vector.Color", 0, 192, 0},
    {"Solar.MinorPlanet.ID.Color", 0, 128, 255},
    {"Solar.MinorPlanet.Magnitude.Color", 0, 128, 255},
    {"Solar.MinorPlanet.Name.Color", 0, 128, 255},
    {"Solar.MinorPlanet.Vector.Color", 0, 128, 255},
    {"AngleOfField.Color", 128, 128, 128},
};

}  // namespace

CDovraColor::CDovraColor(CQuorv* first, CQuorv* second) : m_pFirst(first), m_pSecond(second) {}

const ChartDefaultColour* CDovraColor::Defaults(int* count)
{
    if (count) {
        *count = static_cast<int>(std::size(kDefaults));
    }
    return kDefaults;
}

void CDovraColor::LoadDefault()
{
    // If both pointers name the same control, the second turns into null here and the test below
    // skips it, so the statements go out once.
    for (CQuorv* control : {m_pFirst, m_pSecond == m_pFirst ? nullptr : m_pSecond}) {
        if (!control) {
            continue;
        }
        for (const ChartDefaultColour& c : kDefaults) {
            char statement[160];
            // The first entry becomes "Default CoordinatesLine.EquatorialGrid.Color =
            // RGB(64,64,64)". The buffer holds 159 characters and the closing null; snprintf cuts
            // a longer statement, so a much longer path needs a larger buffer.
            std::snprintf(statement, sizeof statement, "Default %s = RGB(%d,%d,%d)", c.path, c.r, c.g, c.b);
            control->Execute(statement);
        }
    }
}
