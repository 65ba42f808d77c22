// Whole-file reading for the format readers that parse their files
// themselves. Results are FileioResult codes
// (FileioMsgBox.h).
#pragma once

#include <string>

// Reads the whole file into bytes: FIO_NOT_FOUND for an empty path or a
// missing file, FIO_OPEN_ERROR for anything but a regular file (a folder,
// FIFO or device is never read) or a file that does not open,
// FIO_READ_ERROR when a read fails, FIO_NO_MEMORY when it does not fit in
// memory.
int ReadWholeFile(const char* path, std::string* bytes);
