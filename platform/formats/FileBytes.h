// Whole-file reading for the format readers that parse their files
// themselves. Results are FileioResult codes
// (FileioMsgBox.h).
#pragma once

#include <string>

// Reads the whole file into bytes: FIO_NOT_FOUND for an empty path or a
// missing file, FIO_OPEN_ERROR for a folder or a file that does not open.
int ReadWholeFile(const char* path, std::string* bytes);
