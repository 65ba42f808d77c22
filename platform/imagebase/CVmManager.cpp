#include "CVmManager.h"

#include "CRegistry.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kKey = "VirtualMemory";

DWORD ReadValue(const char* name, DWORD defaultValue)
{
    unsigned long v = defaultValue;
    CRegistry::Read(kKey, name, static_cast<unsigned long>(defaultValue), &v);
    return static_cast<DWORD>(v);
}

}  // namespace

void CVmManager::GetVmStatusDefault(VMSTATUS* status)
{
    if (!status) {
        return;
    }
    *status = VMSTATUS{};
    status->dwBlockSize = 256;
    status->dwMemoryRatio = 80;
    status->dwReserveMemory = 30;
    status->dwReserved = 0;
    status->dwMaxDiskSize = 1024;
    std::error_code ec;
    const std::string temp = std::filesystem::temp_directory_path(ec).string();
    std::strncpy(status->szDrive, ec || temp.empty() ? "/tmp" : temp.c_str(), sizeof(status->szDrive) - 1);
}

void CVmManager::GetVmStatus(VMSTATUS* status)
{
    if (!status) {
        return;
    }
    VMSTATUS d;
    GetVmStatusDefault(&d);
    status->dwBlockSize = ReadValue("BlockSize", d.dwBlockSize);
    status->dwMemoryRatio = ReadValue("MemoryRatio", d.dwMemoryRatio);
    status->dwReserveMemory = ReadValue("ReserveMemory", d.dwReserveMemory);
    status->dwReserved = ReadValue("Reserved", d.dwReserved);
    status->dwMaxDiskSize = ReadValue("MaxDiskSize", d.dwMaxDiskSize);
    CString drive;
    CRegistry::Read(kKey, "Drive", d.szDrive, drive);
    std::memset(status->szDrive, 0, sizeof(status->szDrive));
    std::strncpy(status->szDrive, drive.GetString(), sizeof(status->szDrive) - 1);
}

void CVmManager::WriteVmStatus(const VMSTATUS* status)
{
    if (!status) {
        return;
    }
    CRegistry::Write(kKey, "BlockSize", static_cast<unsigned long>(status->dwBlockSize));
    CRegistry::Write(kKey, "MemoryRatio", static_cast<unsigned long>(status->dwMemoryRatio));
    CRegistry::Write(kKey, "ReserveMemory", static_cast<unsigned long>(status->dwReserveMemory));
    CRegistry::Write(kKey, "Reserved", static_cast<unsigned long>(status->dwReserved));
    CRegistry::Write(kKey, "MaxDiskSize", static_cast<unsigned long>(status->dwMaxDiskSize));
    char drive[sizeof(status->szDrive) + 1] = {};
    std::memcpy(drive, status->szDrive, sizeof(status->szDrive));
    CRegistry::Write(kKey, "Drive", drive);
}
