// Settings of the image memory, as the environment dialog edits them. The
// pixel stores keep every image in memory, so the settings are only kept
// (in the registry section "VirtualMemory") and handed back; the swap in
// use is always 0.
#pragma once

#include "Win32Types.h"

struct VMSTATUS {
    DWORD dwBlockSize = 0;      // kilobytes
    DWORD dwMemoryRatio = 0;    // percent
    DWORD dwReserveMemory = 0;  // megabytes left to the system
    DWORD dwReserved = 0;       // kept as it is
    DWORD dwMaxDiskSize = 0;    // megabytes
    // The folder of the image memory. Linux has no drive letters, so this
    // is a path (its volume's free space limits the disk size).
    char szDrive[260] = {};
};

class CVmManager {
public:
    // The stored settings, each value falling back to its default.
    static void GetVmStatus(VMSTATUS* status);
    static void WriteVmStatus(const VMSTATUS* status);
    static void GetVmStatusDefault(VMSTATUS* status);
    // Bytes swapped out at present.
    static DWORD GetCurrentSwapSize() { return 0; }
};
