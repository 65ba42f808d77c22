// Movable global memory blocks, as packed bitmaps and the clipboard hand
// them between parts of the program. A handle stays valid until
// GlobalFree; the block does not move while the process runs, so a lock
// only counts.
#pragma once

#include "Win32Types.h"

#include <cstddef>

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of size bytes (zero-filled with GMEM_ZEROINIT); null when
// the memory cannot be had.
HGLOBAL GlobalAlloc(UINT flags, std::size_t size);
// The block's first byte (null for a null handle); counts a lock.
void* GlobalLock(HGLOBAL mem);
// Releases one lock; FALSE once no lock is left.
BOOL GlobalUnlock(HGLOBAL mem);
// Frees the block; null on success, else the handle.
HGLOBAL GlobalFree(HGLOBAL mem);
// The block's size in bytes, 0 for a null handle.
std::size_t GlobalSize(HGLOBAL mem);
