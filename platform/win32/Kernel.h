// Small system services: arithmetic as Windows does it, the tick count and
// the keyboard state. The clock and the keyboard can be driven by tests.
#pragma once

#include "Win32Types.h"

#include <functional>

// a × b / c computed in 64 bits and rounded half away from zero; -1 when c is
// 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);

// Milliseconds since an arbitrary start, wrapping as a 32-bit count.
DWORD GetTickCount();
// Replaces the clock; null restores the real one.
void SetTickCountSource(std::function<DWORD()> source);

// Key state: the high bit (0x8000) is set while the key is down. The user
// interface layer, or a test, supplies the state; without a source every
// key is up.
SHORT GetAsyncKeyState(int virtualKey);
SHORT GetKeyState(int virtualKey);
void SetKeyStateSource(std::function<bool(int virtualKey)> isDown);

// The number of threads work should run on unless told otherwise: the
// processors this process may run on (its CPU affinity mask, which taskset
// and a container's CPU set narrow), at least 1.
int DefaultThreadCount();

// The application's name, used as the caption of message boxes.
void SetAppName(const char* name);
const char* AfxGetAppName();
