// The chart program's one document: a search project's field, time span
// and results, written into the ADF object file the chart loads, and the
// element files of the known comets and minor planets (the minor planets
// filtered to the field). It never writes the project. It carries the
// element-file commands (add, edit, delete records).
#pragma once

#include "AstroTypes.h"
#include "CDocument.h"
#include "ChartProject.h"
#include "Ephemeris.h"
#include "ElementFiles.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDlgEphem;

class CTarrowDoc : public CDocument {
public:
    CTarrowDoc();
    ~CTarrowDoc() override;

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR path) override;
    void SetPathName(LPCTSTR path, BOOL addToMRU = TRUE) override;
    void OnCloseDocument() override;

    // 1 read (the object file written), 0 not (a message said why).
    int ReadProject(const char* path);
    void LoadElementFiles();

    bool IsOpened() const { return m_bOpened != 0; }
    bool IsOrbitMode() const { return m_bOrbitMode != 0; }
    const ChartProjectValues& Values() const { return m_values; }
    const std::string& ObjectFile() const { return m_strObjectFile; }
    const std::string& CometFile() const { return m_strCometFile; }
    const std::string& MinorPlanetFile() const { return m_strMinorPlanetFile; }
    const std::string& FilteredMinorPlanetFile() const { return m_strFilteredFile; }
    void SetFilteredMinorPlanetFile(const std::string& path) { m_strFilteredFile = path; }
    // After an update: the element files as they are found now (the comet
    // file only when it exists).
    void RefreshElementFileNames(const std::string& minorPlanets, const std::string& comets);
    double LimitingMagnitude() const { return m_dLimitingMag; }
    const std::string& PersonalCode() const { return m_strPersonalCode; }
    const tagSITE& ObserverSite() const { return m_site; }
    const std::vector<CMovingObject>& MovingObjects() const { return m_objects; }
    // The ephemeris window (made on first use; nullptr before).
    CDlgEphem* GetEphemerisWindow() const { return m_pEphemeris.get(); }
    // The ephemeris command: opens the window, or closes it when it is open.
    void OnEphemeris();

    // The element file of a kind ("Comet", "MinorPlanet", any case).
    std::string ElementFileForKind(const char* kind) const;
    int AddElementRecord(const char* kind);
    int EditElementRecord(const char* kind, long long offset);
    int DeleteElementRecord(const char* kind, long long offset);

    // The filter of the known minor planets with the progress dialog; 1 / 0.
    int FilterMinorPlanets(const std::string& destination, int* cancelled);

    // Runs the element editor on records (the first the object's); tests
    // replace it. IDOK when the user confirmed.
    std::function<int(std::vector<std::string>& records, const std::string& file)> m_editRecords;
    // Chooses an object of an element file: its first record's offset, or
    // -1 when cancelled; tests replace it.
    std::function<long long(const std::string& title, const std::string& file)> m_chooseObject;

private:
    void RegisterCommands();
    void ElementCommand(const char* kind, int what);

    int m_bOpened = 0;
    int m_bOrbitMode = 0;
    ChartProjectValues m_values;
    double m_dLimitingMag = 22.0;
    std::string m_strMinorPlanetFile;
    std::string m_strFilteredFile;
    std::string m_strCometFile;
    std::string m_strObjectFile;
    std::string m_strPersonalCode;
    tagSITE m_site{0.0, 0.0, 0.0};  // the search settings' observing site
    std::vector<CMovingObject> m_objects;
    std::unique_ptr<CDlgEphem> m_pEphemeris;
};
