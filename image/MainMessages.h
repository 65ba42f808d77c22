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

// The other messages of the main window. Pointers in wParam or lParam
// belong to the sender and live only for the call.
// wParam: bits of the step dialogs to destroy (1 position adjust, 2 sky
// level, 4 blink).
constexpr UINT UM_END_STEP_DIALOGS = WM_USER + 30;
// Posted by a modeless step dialog that ended: the step image closes.
constexpr UINT UM_CLOSE_STEP_DIALOG = WM_USER + 31;
// wParam: the path of an image file to open (const char*).
constexpr UINT UM_OPEN_IMAGE = WM_USER + 33;
// wParam: the path of a text file to show in the results pane.
constexpr UINT UM_MAIN_SHOW_RESULT_FILE = WM_USER + 37;
// wParam: a path inside the search root whose tree is read again, or 0
// for the whole tree.
constexpr UINT UM_PROJECT_CHANGED = WM_USER + 38;
// wParam: a path whose folder the project tree marks; lParam: 1 mark, 0
// unmark. The result is 1 when the folder was found.
constexpr UINT UM_SELECT_PROJECT_PATH = WM_USER + 39;
// lParam: POINT* in image pixels, the new reference point of the step image.
constexpr UINT UM_SET_REFERENCE_POINT = WM_USER + 40;
// lParam: RECT* in image pixels, the new sky rectangle of the step image.
constexpr UINT UM_SET_SKY_RECT = WM_USER + 41;
// wParam: 1 locks the main window's bars and menus while a modeless step
// runs, 0 unlocks them.
constexpr UINT UM_LOCK_MAIN_UI = WM_USER + 42;
