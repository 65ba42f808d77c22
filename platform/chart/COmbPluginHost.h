// The plug-ins of one chart engine: libraries loaded with dlopen, one
// plug-in object each.
//
// The standard plug-ins are the libraries named libombsky.so and
// libombsat.so (loaded, and so called each frame, in that order) in the
// engine library's own folder (where the suite installs
// them); nothing is loaded from the user's folders or the working
// directory. LoadLibrary takes an explicit path for tests and hosts.
#pragma once

#include "COmbPlugin.h"

#include <memory>
#include <string>
#include <vector>

class COmbPluginHost {
public:
    COmbPluginHost();
    ~COmbPluginHost();
    COmbPluginHost(const COmbPluginHost&) = delete;
    COmbPluginHost& operator=(const COmbPluginHost&) = delete;

    // Loads one library, makes its object and runs Init. False, with a
    // reason in error, when the library cannot be loaded, lacks the
    // exports, reports another ABI, makes no object, names no object, or
    // names an object another plug-in already serves.
    bool LoadLibrary(const std::string& path, std::string* error = nullptr);
    // Loads the standard plug-ins beside the engine (or in folder, which
    // ends with '/'); the number loaded.
    int LoadStandard();
    int LoadStandard(const std::string& folder);
    // The file names of the standard plug-ins that the last LoadStandard
    // could not load (missing, or refused as LoadLibrary refuses), in load
    // order; empty when all were loaded or none was asked for.
    const std::vector<std::string>& StandardNotLoaded() const { return notLoaded_; }
    // The folder the last LoadStandard looked in.
    const std::string& StandardFolder() const { return standardFolder_; }

    // The plug-in serving an object word (compared without case), or null.
    COmbPlugin* Find(std::string_view object) const;
    const std::vector<COmbPlugin*>& Plugins() const { return plugins_; }

    void UnloadAll();

private:
    struct Library;
    std::vector<std::unique_ptr<Library>> libraries_;
    std::vector<COmbPlugin*> plugins_;
    std::vector<std::string> notLoaded_;
    std::string standardFolder_;
};
