// Screen metrics and menu handles for the utility library's window
// functions and their callers.
#pragma once

#include "Win32Types.h"

class CMenu;

// System metrics. The screen is the primary screen of the running
// application (0 x 0 without one). The caption and frame sizes are fixed
// values of our own: the window system draws its frames outside the
// windows' rectangles, so nothing here depends on it.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
int GetSystemMetrics(int index);

// A menu handle names a CMenu that the handle owns; DestroyMenu destroys
// both. MenuFromHandle gives null for a handle that is not live.
struct HMENU__;
using HMENU = HMENU__*;
HMENU CreatePopupMenuHandle();
CMenu* MenuFromHandle(HMENU menu);
BOOL DestroyMenu(HMENU menu);
