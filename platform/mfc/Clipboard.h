// The clipboard, as the system puts text on it: open, empty, hand over a
// global memory block, close. Text blocks hold UTF-8 ended by a NUL; DIB
// blocks a packed device-independent bitmap (Bitmap.h). The
// clipboard takes over a block handed to SetClipboardData; what it holds
// reaches the application's clipboard when it is closed. One owner at a
// time: OpenClipboard fails while it is open, and without an application.
#pragma once

#include "GlobalMemory.h"
#include "Win32Types.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_DIB = 8;

BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// The block on success (the clipboard owns it from then on), null when the
// clipboard is not open, the format is neither text nor DIB, the block is
// null or a DIB cannot be read.
HGLOBAL SetClipboardData(UINT format, HGLOBAL mem);
BOOL CloseClipboard();
