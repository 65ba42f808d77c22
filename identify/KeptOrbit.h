// The kept orbit of a combination: of the orbits that fit its lines, the
// one the identification keeps and shows (the rule is stated above
// CIdentify::ExploreWindow in KeptOrbit.cpp), and the shapes of orbits by
// which it chooses.
#pragma once

#include "CCometElm.h"

namespace keptorbit {

// The search runs for an orbit that fits all lines of a combination
// better than the best candidate by this factor in root mean square.
constexpr double kClearlyBetter = 1.1;

// A minor planet's shape: the main belt's to the Hildas and Jupiter's
// Trojans, or any ellipse beyond Jupiter.
bool MinorPlanetShape(const CCometElm& elm);

// An asteroid's shape: bound, its perihelion not grazing the Sun and its
// aphelion inside Jupiter's orbit (near-Earth bodies, Mars-crossers and
// the belt), or a minor planet's shape (the Hildas and the Trojans reach
// beyond Jupiter's perihelion); another longer ellipse is a comet's.
bool AsteroidShape(const CCometElm& elm);

}  // namespace keptorbit
