// INI files with the private-profile rules: arbitrary bytes read as a file,
// its keys listed and read, changes made in a batch and the result parsed
// again. Nothing may crash; a change never breaks the file's structure.
#include "FuzzSupport.h"
#include "IniFile.h"
#include "PrivateProfile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::Write("input.ini", data, size);
    const char* p = path.c_str();
    char buffer[64];
    for (const char* section : {"General", "Image", "FirstSearch", ""}) {
        for (const auto& [key, value] : inifile::Keys(path, section)) {
            GetPrivateProfileString(section, key.c_str(), "", buffer, sizeof buffer, p);
            GetPrivateProfileInt(section, key.c_str(), -1, p);
        }
    }
    inifile::Batch batch(path);
    WritePrivateProfileString("Image", nullptr, nullptr, p);
    WritePrivateProfileString("Image", "Count", "2", p);
    WritePrivateProfileString("General", "ID", "FUZZ", p);
    WritePrivateProfileString("General", "Note", nullptr, p);
    GetPrivateProfileString("General", "ID", "", buffer, sizeof buffer, p);
    if (std::string(buffer) != "FUZZ") {
        std::abort();  // a key just written reads back
    }
    return 0;
}
