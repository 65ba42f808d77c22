// The clipboard, as the system puts text on it: open, empty, hand over a
// global memory block, close. Text blocks hold UTF-8 ended by a NUL. The
// clipboard takes over a block handed to SetClipboardData; what it holds
// reaches the application's clipboard when it is closed. One owner at a
// time: OpenClipboard fails while it is open, and without an application.
#pragma once

#include "GlobalMemory.h"
#include "Win32Types.h"

constexpr UINT CF_TEXT = 1;

BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// The block on success (the clipboard owns it from then on), null when the
// clipboard is not open, the format is not text or the block is null.
HGLOBAL SetClipboardData(UINT format, HGLOBAL mem);
BOOL CloseClipboard();
