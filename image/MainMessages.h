// Messages that the image library and the libraries above it send to the
// main window. Numbers are fixed across the system.
#pragma once

#include "Win32Types.h"

// A tagged log line: wParam the tag ("1ST", "2ND"), lParam the text (both
// const char*). The receiver logs "[tag] text" with a time stamp.
constexpr UINT UM_MAIN_ADD_LOG = WM_USER + 32;

// Progress of long work. wParam is one of the codes below, lParam its
// argument; the result is the receiver's cancel flag.
constexpr UINT UM_MAIN_PROGRESS = WM_USER + 112;

enum MainProgressCode : WPARAM {
    PROGRESS_START = 0,    // lParam: text (may be null)
    PROGRESS_PERCENT = 1,  // lParam: 0 .. 100 (the receiver clamps)
    PROGRESS_END = 2,      // lParam: final text (null: the idle text)
    PROGRESS_END2 = 3,     // as PROGRESS_END
    PROGRESS_TEXT = 4,     // lParam: text
    PROGRESS_ATTACH = 5,   // lParam: the progress dialog to show progress in
    PROGRESS_DETACH = 6,   // forget the progress dialog
};
