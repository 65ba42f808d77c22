// Reading and writing one value of a project file. Each call reads (save 0)
// or writes (save 1) one key through the private-profile calls; string
// values are read into a buffer of 1024 bytes, so longer values are cut.
// Reading never fails: a missing key gives the default, and a number that
// does not parse reads as 0.
#pragma once

#include "CRect.h"
#include "CString.h"
#include "CfPoint.h"
#include "CfSize.h"

#include <vector>

// "%d"; read as the integer of the key.
void UpdateProfileInt(const char* file, const char* section, const char* key, int def, int& value, int save);
// Written with the given format; read with atof. A missing key gives the
// default passed through the same format.
void UpdateProfileDouble(const char* file, const char* section, const char* key, const char* format, double def,
                         double& value, int save);
void UpdateProfileString(const char* file, const char* section, const char* key, const char* def, CString& value,
                         int save);
// "yes"/"no"; "yes" or "true" in any case reads as set, anything else not.
void UpdateProfileBool(const char* file, const char* section, const char* key, int def, int& value, int save);
// "%d, %d" of cx, cy.
void UpdateProfileSize(const char* file, const char* section, const char* key, CSize def, CSize& value, int save);
// "%.2f, %.2f" of the double pair; read in single precision, the integer pair
// truncated toward zero.
void UpdateProfilePoint(const char* file, const char* section, const char* key, const CfPoint& def, CfPoint& value,
                        int save);
// "%d, %d, %d, %d" of left, top, right, bottom; a missing key gives 0, 0, 0, 0.
void UpdateProfileRect(const char* file, const char* section, const char* key, CRect& value, int save);
// Removes the whole section.
void DeleteProfileSection(const char* file, const char* section);

// The private-profile string read into the 1024-byte buffer.
CString GetProfileText(const char* file, const char* section, const char* key, const char* def);

// The pieces of a list value ("name, 2451234.5, 1.00, 2.00"): the text with
// a "," appended is cut at each ","; each piece is trimmed of blanks at
// both ends. An empty text gives one empty piece.
std::vector<CString> SplitProfileList(const CString& text);

// The most entries a list section ("Count", then one key per entry) of a
// project or result file is read with; a larger "Count" (a damaged file)
// reads as this many, a negative one as none.
constexpr int kZelMaxListCount = 100000;
