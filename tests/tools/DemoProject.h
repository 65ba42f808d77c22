// The demo project of the README's walk-through: a synthetic field of six
// images, ten minutes apart, with two bodies moving over the stars, its
// star catalogue, and the project <root>/Search/DEMO with the values a user
// enters before running the search: the field's approximate centre and
// size, a reference star, a motion range of +-30 arcminutes a day and,
// unless left out, a sky rectangle. The frames count as calibrated
// (dark/flat done). Made by make_demo_project and by the tests that drive
// the program over it.
#pragma once

#include "SearchFieldGenerator.h"

#include <cstdint>
#include <string>

namespace fixtures {

struct DemoProject {
    SearchField field;
    std::string projectPath;  // <root>/Search/DEMO/DEMO.qpx; empty when it cannot be written
    std::string gscPath;      // <root>/gsc
};

// Writes the demo under root (which must not hold Search/DEMO yet).
DemoProject MakeDemoProject(const std::string& root, std::uint64_t seed = 1, bool withSkyRect = true);

}  // namespace fixtures
