// The text the object-information dialog shows for a known comet or minor
// planet: an element block in the layout of the Minor Planet Center's orbit
// listings, built from the object's element record and the engine's element
// set, then its motion per hour.
#pragma once

#include "AstroTypes.h"

#include <string>

class CElementLookup;

// The value of key in a list "key=value;key=value"; false when not there.
bool FindListValue(const std::string& list, const std::string& key, std::string& value);

// The title of an identifier: "(433)" for digits only (any length, kept as
// text), else the identifier without its leading zeros ("0001P" -> "1P").
std::string ObjectTitle(const std::string& id);

// "Jan." ... "Dec." for 1..12; another month as its number.
std::string ElementMonthName(int month);

// The element block and motion line of a known object: record is the found
// element record (CElementLookup), orbit the engine's element set of the
// object, jd the chart's time (UTC), kind 'M' or 'C'. false when a piece
// the block needs is missing (the object is then not described).
bool FormatKnownObjectInfo(const std::string& id, const CElementLookup& record, const tagORBIT& orbit, double jd,
                           char kind, std::string& text);

// The motion line: the place at jd and an hour later, differences rounded
// to whole arcseconds (right ascension wrapped across 0h), and the
// direction of the motion.
std::string MotionPerHourLine(const tagORBIT& orbit, double jd);
// The motion line of two places an hour apart (degrees).
std::string MotionLineOf(const tagAD& p1, const tagAD& p2);
