// The folders of the user who runs vrkmap in a test: the settings folder,
// and the data folder ($XDG_DATA_HOME) where the program finds what an
// installation leaves (the element files the updater installs among them).
#pragma once

#include "CRegistry.h"
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace charttest {

// The chart program's folder in the data folder data.
inline std::filesystem::path ChartDataFolder(const TempDir& data)
{
    return data.path() / "Quenwick" / "VarkolinChart";
}

// The element files of the fixtures as the updater installs them, in
// folder (made where it is missing).
inline void InstallElementFiles(const std::filesystem::path& folder)
{
    const std::string fixtures = CHART_FIXTURES;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(fixtures + "/qcxcmt.eld", folder / "qcxcmt.eld");
    std::filesystem::copy_file(fixtures + "/qcxmpl.eld", folder / "qcxmpl.eld");
}

// A new settings folder and data folder, the program's while the object
// lives; $XDG_DATA_HOME as it was after.
class UserFolders {
public:
    UserFolders()
    {
        CRegistry::SetConfigFolder(config.path().string().c_str());
        const char* old = std::getenv("XDG_DATA_HOME");
        oldData_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", data.path().string().c_str(), 1);
    }
    ~UserFolders()
    {
        CRegistry::SetConfigFolder("");
        if (oldData_.empty()) {
            ::unsetenv("XDG_DATA_HOME");
        } else {
            ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        }
    }
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

    TempDir config;
    TempDir data;

private:
    std::string oldData_;
};

}  // namespace charttest
