// Window messages registered by name: the same name gives the same number
// (from 0xC000 up) for the whole run of the program, as the window system
// numbers them.
#pragma once

#include "Win32Types.h"

UINT RegisterWindowMessage(LPCTSTR name);

// A resizable bar's size changed: wParam the bar's identifier, lParam the
// new client width (low word) and height (high word). Posted to the frame.
UINT BarResizedMessage();
// The user dragged a gripper: lParam the horizontal (low word) and vertical
// (high word) distance in pixels, signed 16-bit. Posted to the bar.
UINT ResizeBarMovedMessage();
