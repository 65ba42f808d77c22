// Keyboard messages as a window's key filter sees them (CKeyMessageFilter),
// with the documented numbers.
#pragma once

#include "Win32Types.h"

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;  // the virtual-key code
    LPARAM lParam = 0;  // bit 29: Alt held; bit 30: the key was down before; bit 31: released
};

constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// A key pressed or released while Alt is held without Ctrl.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_KEYLAST = 0x0109;

// Keys beyond those in Win32Types.h and FrameDefs.h.
constexpr int VK_MENU = 0x12;        // Alt
constexpr int VK_OEM_PLUS = 0xBB;    // the plus/equals key of the main keyboard
constexpr int VK_OEM_MINUS = 0xBD;   // the minus key of the main keyboard
