// The chart's default sky, read at run time from the data files of Debian's
// kstars-data package (/usr/share/kstars; the environment variable
// QUORVANE_SKY_DATA names another folder). Nothing of it is kept in this
// project. What each file holds and how it is read is written down in
// docs/chart-engine.md ("Default sky data"):
//
//   stars.dat                         the star list to magnitude 9 (text)
//   namedstars.dat, unnamedstars.dat  HD numbers of the bright stars (binary),
//                                     for the constellation lines
//   clines.dat                        constellation lines by HD number
//   cbounds.dat                       constellation boundaries
//   cnames.dat                        where the constellation names stand
//   milkyway.dat                      the Milky Way's outline
//   comets.dat, asteroids.dat         comet and minor-planet elements (JSON)
//   OpenNGC.kscat                     deep-sky objects (SQLite)
//
// A part that is missing or cannot be read is left empty and named in
// Missing(); the chart draws what there is.
#pragma once

#include "AstroTypes.h"
#include "COmbStarCatalog.h"
#include "CSkyFrame.h"
#include "OmbConstellations.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class COmbSkyData {
public:
    using Polyline = std::vector<CSkyFrame::Vec>;  // J2000 unit vectors

    // Deep-sky classes, in the engine's order of DeepSky.<class> rows.
    enum DeepSkyClass {
        kMessier,
        kNgc,
        kIc,
        kGlobularCluster,
        kOpenCluster,
        kPlanetaryNebula,
        kDiffuseNebula,
        kSupernovaRemnant,
        kCompound,
        kGalaxy,
    };
    struct DeepSkyObject {
        CSkyFrame::Vec v{};     // J2000
        double mag = 99.0;      // 99: unknown
        double majorAxis = 0.0; // arcminutes
        double minorAxis = 0.0;
        double positionAngle = 0.0;
        int catalogueClass = kNgc;  // kMessier, kNgc or kIc
        int typeClass = -1;         // one of the type classes, -1 none
        std::string name;           // "M 31", "NGC 7000", "IC 434"
    };

    // The folder of the data files: QUORVANE_SKY_DATA when set, else
    // /usr/share/kstars.
    static std::string DefaultFolder();
    // The data of a folder, read once per folder and shared.
    // progress, when given, hears the whole percentage of a first read.
    static std::shared_ptr<const COmbSkyData> Get(const std::string& folder,
                                                  const std::function<void(int percent)>& progress = {});

    // Reads every part from a folder, telling progress the whole percentage
    // done after each part.
    void Load(const std::string& folder, const std::function<void(int percent)>& progress = {});

    const std::string& Folder() const { return folder_; }
    const COmbStarCatalog& Stars() const { return stars_; }
    // Lines, boundaries and the name's place of constellation n (1 to 88).
    const std::vector<Polyline>& Lines(int n) const { return lines_[static_cast<size_t>(n - 1)]; }
    const std::vector<Polyline>& Boundaries(int n) const { return boundaries_[static_cast<size_t>(n - 1)]; }
    bool HasLabel(int n) const { return hasLabel_[static_cast<size_t>(n - 1)]; }
    const CSkyFrame::Vec& Label(int n) const { return labels_[static_cast<size_t>(n - 1)]; }
    const std::vector<Polyline>& MilkyWay() const { return milkyWay_; }
    const std::vector<tagORBIT>& Comets() const { return comets_; }
    const std::vector<tagORBIT>& MinorPlanets() const { return minorPlanets_; }
    const std::vector<DeepSkyObject>& DeepSky() const { return deepSky_; }
    // The parts that could not be read ("stars", "constellation lines",
    // "constellation boundaries", "constellation names", "Milky Way",
    // "comets", "minor planets", "deep-sky objects").
    const std::vector<std::string>& Missing() const { return missing_; }

    // The readers of the single files, from their text (or bytes).
    static std::vector<OmbStar> ParseStars(const std::string& text);
    // HD number -> J2000 direction, from a binary star file; false when the
    // bytes do not hold the layout.
    static bool ParseHdStars(const std::string& bytes, std::vector<std::pair<int, CSkyFrame::Vec>>& out);
    // Element sets of a JSON list of the Small-Body DataBase form that
    // comets.dat ('C') and asteroids.dat ('M') hold; false when it is not one.
    static bool ParseSmallBodies(const std::string& text, char kind, std::vector<tagORBIT>& out);

private:
    void LoadStars();
    void LoadConstellations();
    void LoadMilkyWay();
    void LoadSmallBodies();
    void LoadDeepSky();

    std::string folder_;
    COmbStarCatalog stars_;
    std::array<std::vector<Polyline>, kOmbConstellationCount> lines_{};
    std::array<std::vector<Polyline>, kOmbConstellationCount> boundaries_{};
    std::array<bool, kOmbConstellationCount> hasLabel_{};
    std::array<CSkyFrame::Vec, kOmbConstellationCount> labels_{};
    std::vector<Polyline> milkyWay_;
    std::vector<tagORBIT> comets_;
    std::vector<tagORBIT> minorPlanets_;
    std::vector<DeepSkyObject> deepSky_;
    std::vector<std::string> missing_;
};
