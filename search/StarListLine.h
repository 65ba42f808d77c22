// One line of the text star list the matching step can take in place of a
// catalogue.
#pragma once

#include <string>

// The first 14 characters are skipped, then "h m s [sign]d m s mag" field
// by field; '-' is south, '+' or no sign north. Right ascension and
// declination in degrees. False when a field is missing or not finite.
bool ParseStarListLine(const std::string& line, double* ra, double* dec, double* mag);
