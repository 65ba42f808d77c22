// Sky positions as fixed-point unit vectors (see tagXYZFXP).
#pragma once

#include "AstroTypes.h"

// The unit vector of a position, each component rounded to the nearest
// 1/FXP_ONE.
void AdToFx(const tagAD& position, tagXYZFXP* vector);

// The position of a vector (any length): right ascension in [0, 360),
// declination in [-90, 90]. A zero vector, or one along the pole axis, gives
// right ascension 0.
void FxToAd(const tagXYZFXP& vector, tagAD* position);
