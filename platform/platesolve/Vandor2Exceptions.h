// Exceptions of the plate solver. They are thrown by value and carry no
// data; the class says what went wrong.
#pragma once

#include "CException.h"

// The solver gave up after its iteration limit without settling.
class Vandor2MaximumRepetitionCountException : public CException {};

// The image and the catalogue could not be matched: too few stars, no
// pattern in common, no solution to restore, or nothing to work on.
class Vandor2ExaminationFailedException : public CException {};

// A least-squares system was singular or gave values that are not finite.
class Vandor2ArithmeticException : public CException {};

// interrupt() was called while an operation ran (or before it started).
class Vandor2InterruptedException : public CException {};
