// Text records with fixed columns (observation lines, observatory-code
// lines): reading a line, and its fields.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The longest line ReadTextLine takes: far above any record of these
// files, so that only a file without line ends (a device, garbage) meets it.
constexpr std::size_t kMaxTextLine = 1 << 16;

// Reads one line into line, without its line end (LF or CR LF); every other
// byte, a NUL included, is kept. 1 when a line was read, 0 at the end of the
// file, -1 on a read error or a line longer than kMaxTextLine (line is then
// empty).
int ReadTextLine(std::FILE* file, std::string& line);

// The number in the first width characters of text (fewer when text ends
// earlier): blanks before it are skipped; nothing readable, or a value that
// is not finite ("nan", "inf"), gives 0. Read in the C locale.
double ParseFixedDouble(const char* text, int width);

// Copies at most width characters of src (fewer when src ends earlier) and
// always writes the terminator after them: dest must hold width + 1 bytes.
void CopyFixed(char* dest, const char* src, int width);
