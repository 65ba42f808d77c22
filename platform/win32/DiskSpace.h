// Disk space of the volume that holds a folder, as the Windows calls give
// it. A test can stand in for the file system's answer.
#pragma once

#include "CString.h"
#include "Win32Types.h"

#include <functional>
#include <string>

// The bytes free to this process, the volume's size and its free bytes on
// the volume that holds directory (an existing folder; "\" is accepted as a
// separator). FALSE when the folder cannot be asked. Null outputs are
// skipped.
BOOL GetDiskFreeSpaceEx(const char* directory, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                        ULONGLONG* totalFreeBytes);

// The root of the volume that holds path: "X:/" for a path that begins with
// a drive letter, else the mount point of the file system that holds the
// path's nearest existing folder ("/" when nothing else is found). Never
// ends in "/" except for "/" itself and a drive's "X:/".
CString GetVolumePathName(const char* path);

// Replaces the answer of GetDiskFreeSpaceEx: the source gets the folder
// (with "/" separators) and gives the bytes free to the caller, or false
// for a folder that cannot be asked. The total outputs then equal the free
// bytes. Null restores the file system's answer.
void SetDiskFreeSpaceSource(std::function<bool(const std::string& directory, ULONGLONG* freeToCaller)> source);
