#include "ChartText.h"
#include "StarCatalogueFiles.h"

#include "CQuorv.h"
#include "CRegistry.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

using charttext::IsRegularFile;

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The mount table escapes blanks and the like as \ooo.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

std::vector<std::string> CStarCatalogue::Volumes() const
{
    std::vector<std::string> volumes;
    CString folder;
    CRegistry::Read("Files", "CatalogueFolder", "", folder);
    if (!folder.IsEmpty()) {
        volumes.push_back(WithSlash(folder.str()));
    }
    std::ifstream in(m_mounts);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) {
            continue;
        }
        mountPoint = Unescape(mountPoint);
        const bool optical = type == "iso9660" || type == "udf";
        const bool removable = mountPoint.rfind("/media/", 0) == 0 || mountPoint.rfind("/run/media/", 0) == 0;
        if (optical || removable) {
            volumes.push_back(WithSlash(mountPoint));
        }
    }
    return volumes;
}

std::string CStarCatalogue::FindCatalogueFile(const std::string& name)
{
    CString configured;
    CRegistry::Read("Files", name.c_str(), "", configured);
    if (IsRegularFile(configured.str())) {
        return configured.str();
    }
    if (!m_root.empty() && IsRegularFile(m_root + name + ".sxs")) {
        return m_root + name + ".sxs";
    }
    for (const std::string& root : Volumes()) {
        if (IsRegularFile(root + name + ".sxs")) {
            m_root = root;
            return root + name + ".sxs";
        }
    }
    return std::string();
}

void CStarCatalogue::SetStarCatalogues(CQuorv* first, CQuorv* second)
{
    static const char* const kNames[3] = {"GSC-ACT", "Tycho-1", "Tycho-2"};
    static const char* const kStatements[3] = {"Star.Catalog.Gsc.File = ", "Star.Catalog.Tycho.File = ",
                                               "Star.Catalog.Tycho2.File = "};
    std::string paths[3];
    for (int i = 0; i < 3; ++i) {
        paths[i] = FindCatalogueFile(kNames[i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (paths[i].empty()) {
            continue;
        }
        const std::string statement = kStatements[i] + ("\"" + paths[i] + "\"");
        if (first) {
            first->Execute(statement.c_str());
        }
        if (second) {
            second->Execute(statement.c_str());
        }
    }
}
