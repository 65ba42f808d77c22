// Shared parts of the updater's fuzz targets: an update dialog (never
// shown) whose settings, registry store and temporary folder live in the
// fuzzing folder, with short timeouts and every connection sent to a proxy
// address on the loopback interface, so no input can make the target look
// up a name or reach another machine.
#pragma once

#include "CDlgUpdate.h"
#include "CRegistry.h"
#include "ChartFiles.h"
#include "FuzzSupport.h"

#include <cstdlib>
#include <string>

namespace fuzz {

// The dialog's protected state, for the targets.
class UpdateDialog : public CDlgUpdate {
public:
    void SetControlUrl(const char* url) { m_strControlUrl = url; }
    std::vector<CUpdateObject>& Items() { return m_arrUpdate; }
};

// Settings of the update dialog for a fuzz target; proxyPort is where every
// connection goes (127.0.0.1).
inline void PrepareUpdateSettings(int proxyPort)
{
    const std::string& folder = Folder();
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    CRegistry::SetProgramKey(kChartRegistryKey);
    CRegistry::SetConfigFolder((folder + "/config").c_str());
    const char* key = "Dialog\\Update";
    CRegistry::Write(key, "UseProxy", "1");
    CRegistry::Write(key, "ProxyAddress", "127.0.0.1");
    CRegistry::Write(key, "ProxyPort", std::to_string(proxyPort).c_str());
    CRegistry::Write(key, "ConnectTimeout", "1");
    CRegistry::Write(key, "ReceiveTimeout", "1");
    CRegistry::Write(key, "TransferTimeout", "2");
    CRegistry::Write(key, "MaxFileSize", "1");
}

}  // namespace fuzz
