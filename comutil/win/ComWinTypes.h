// Handles and records of the Windows interface that the utility library
// and its callers pass to each other, beyond those of platform/win32.
// Values are the documented ones.
#pragma once

#include "Win32Types.h"

#include <cstdint>

// A module: null stands for the running program, anything else is a handle
// from dlopen. String tables and resources are looked up in the chain of
// all loaded tables, whatever module is named.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

// Files: a 16-bit style file handle (HFILE) and a system file handle
// (HANDLE) are both POSIX file descriptors here; a HANDLE carries the
// descriptor as (HANDLE)(intptr_t)fd.
using HFILE = int;
using HANDLE = void*;
constexpr HFILE HFILE_ERROR = -1;
inline HANDLE HandleFromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
inline int FdFromHandle(HANDLE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};

// -1, 0 or 1 as the first time is earlier than, equal to or later than the
// second.
inline LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    const std::uint64_t x = (static_cast<std::uint64_t>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
    const std::uint64_t y = (static_cast<std::uint64_t>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
    return x < y ? -1 : (x > y ? 1 : 0);
}
