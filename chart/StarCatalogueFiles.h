// Where the star catalogue files (GSC-ACT.sxs, Tycho-1.sxs, Tycho-2.sxs)
// are: the path the settings name (section "Files"), else the volume on
// which one was found last, else the mounted optical and removable volumes
// (and the folder of the setting Files/CatalogueFolder). Linux has no drive
// letters: a volume is a mount point.
#pragma once

#include <string>
#include <vector>

class CQuorv;

class CStarCatalogue {
public:
    // The path of a catalogue ("GSC-ACT", "Tycho-1", "Tycho-2") or "".
    std::string FindCatalogueFile(const std::string& name);
    // The catalogue statements for each one found, to first then second.
    void SetStarCatalogues(CQuorv* first, CQuorv* second);

    // The folders looked at for a catalogue, in order: the folder setting,
    // then the optical and removable volumes of the mount table.
    std::vector<std::string> Volumes() const;
    const std::string& RememberedRoot() const { return m_root; }
    // The mount table read (tests give their own).
    void SetMountTable(const std::string& path) { m_mounts = path; }

private:
    std::string m_root;
    std::string m_mounts = "/proc/self/mounts";
};
