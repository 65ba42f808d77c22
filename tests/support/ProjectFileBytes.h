// The files of a search project a save writes, by name and bytes, to tell
// afterwards what changed.
#pragma once

#include "TempDir.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>

// The project file, result.txt, result_pos.txt and Temp's visible files but
// those named in skippedInTemp, by their names relative to the project's
// folder.
inline std::map<std::string, std::string> ProjectFileBytes(const std::filesystem::path& projectFile,
                                                           const std::set<std::string>& skippedInTemp)
{
    const std::filesystem::path folder = projectFile.parent_path();
    std::map<std::string, std::string> files;
    for (const char* name : {"result.txt", "result_pos.txt"}) {
        if (std::filesystem::exists(folder / name)) {
            files[name] = TempDir::ReadBytes((folder / name).string());
        }
    }
    files[projectFile.filename().string()] = TempDir::ReadBytes(projectFile.string());
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder / "Temp", ec)) {
        const std::string name = e.path().filename().string();
        if (name[0] != '.' && skippedInTemp.count(name) == 0) {
            files["Temp/" + name] = TempDir::ReadBytes(e.path().string());
        }
    }
    return files;
}
