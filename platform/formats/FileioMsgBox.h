// Result codes of the image format readers and writers, and the message box
// that tells the user about one of them.
//
// Every reader and writer returns 0 for success, FIO_CANCELED when the user
// cancelled the progress (nothing is shown for that), and any other code
// for an error, which the caller hands to FileioMsgBox with the file name.
#pragma once

#include "Win32Types.h"

#include <string>

enum FileioResult : int {
    FIO_OK = 0,
    FIO_OPEN_ERROR = 1,        // the file exists but cannot be opened
    FIO_NOT_FOUND = 2,         // no such file
    FIO_READ_ERROR = 3,        // the operating system failed a read
    FIO_WRITE_ERROR = 4,       // the operating system failed a write
    FIO_CREATE_ERROR = 5,      // the file (or its temporary) cannot be created
    FIO_NO_MEMORY = 6,         // out of memory
    FIO_BAD_FORMAT = 7,        // the file is not of its format or is damaged
    FIO_TRUNCATED = 8,         // the file ends before its data does
    FIO_UNSUPPORTED = 9,       // a valid file of a kind this program does not read
    FIO_BAD_IMAGE = 10,        // the image cannot be written in this format
    FIO_OUT_OF_RANGE = 11,     // the part to read lies outside the image
    FIO_UNREADABLE_TYPE = 12,  // the file type cannot be read
    FIO_SIZE_MISMATCH = 13,    // a calibration frame is not of the image's size
    FIO_ZERO_IN_FLAT = 14,     // a flat frame holds zero or negative values
    FIO_CHANGED = 15,          // the file changed (or another took its name) while it was read
    FIO_UNWRITABLE_TYPE = 17,  // the file type cannot be written
    FIO_CANCELED = 22,         // cancelled by the user
};

// The text that FileioMsgBox shows for a code (a general text for codes
// without one of their own).
const char* FileioErrorText(int code);

// Shows the text of the code, after the file name when one is given, in a
// message box of the style with the title as caption; returns the box's
// answer. Codes 0 and FIO_CANCELED show nothing and return 0.
int FileioMsgBox(HWND owner, int code, const char* title, const char* fileName, UINT style);

// A line that says in the user's words what the system's error (an errno
// value) was: a full disk, a read-only disk, no access, ...; the system's
// own text for others.
std::string FileioSystemErrorText(int error);

// As FileioMsgBox, with the system's error (an errno value; 0 for none)
// said on a line of its own after the code's text.
int FileioMsgBoxWithCause(HWND owner, int code, const char* title, const char* fileName, int error, UINT style);
