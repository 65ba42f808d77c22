// The update control file: arbitrary bytes as the file the update dialog
// reads its items from. Downloads go to the proxy address 127.0.0.1:1,
// which refuses at once, so every item that would be fetched fails without
// leaving the machine; what is fuzzed is the reading of the file, the
// choice of items and the clean-up of the temporary folder.
#include "FuzzUpdateSupport.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = [] {
        fuzz::PrepareUpdateSettings(1);
        return true;
    }();
    (void)prepared;
    const std::string path = fuzz::Write("vrkmap.ini", data, size);
    fuzz::UpdateDialog dialog;
    dialog.GetNetworkSettings();
    dialog.SetControlUrl("http://update.fuzz.invalid/products/vrkapp/data/vrkmap.ini");
    dialog.UpdateAsControlFile(path.c_str());
    for (const CUpdateObject& item : dialog.Items()) {
        // Only the element files, each once, are ever chosen.
        if (!KnownElementFileName(item.m_strFile) || item.m_nSize <= 0) {
            std::abort();
        }
    }
    // Nothing is left in the temporary folder but the control file.
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::Folder())) {
        if (entry.path().filename().string().rfind("QNU", 0) == 0) {
            std::abort();
        }
    }
    return 0;
}
