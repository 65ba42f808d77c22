// Text records with fixed columns (observation lines, observatory-code
// lines): reading a line, and its fields.
#pragma once

#include <cstdio>
#include <string>

// Reads one whole line of any length into line, without its line end (LF
// or CR LF); false at the end of the file.
bool ReadTextLine(std::FILE* file, std::string& line);

// The number in the first width characters of text (fewer when text ends
// earlier): blanks before it are skipped; nothing readable, or a value that
// is not finite ("nan", "inf"), gives 0. Read in the C locale.
double ParseFixedDouble(const char* text, int width);

// Copies at most width characters of src (fewer when src ends earlier) and
// always writes the terminator after them: dest must hold width + 1 bytes.
void CopyFixed(char* dest, const char* src, int width);
