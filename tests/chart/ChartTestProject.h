// Small search projects for the chart program's tests: a project file and
// the result files the chart reads (obs.txt of measured positions, or
// identify.txt with the objects' orbit.txt), in the search folder layout
// Search/<ID>/<ID>.qpx, Object/<name>/orbit.txt.
#pragma once

#include "AstroTypes.h"
#include "TempDir.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace charttest {

// The angles are text rather than numbers so that an empty string can stand for a missing key and
// any other text reaches the file digit for digit.
struct ProjectSpec {
    std::string id = "DEMO";
    double centerRA = 149.7;  // degrees
    double centerDecl = 13.5;
    // The span is 2025-10-15.00 to 15.12 UT, the first and last times that WriteObservations
    // writes.
    double obsStartJd = 2460963.5;
    double obsEndJd = 2460963.62;
    std::string angleX = "0.8";  // empty: key left out
    std::string angleY = "0.6";
    std::string positionAngle = "10";
    bool astrometry = true;
    std::string orbit;  // [Orbit] Orbit value, empty: left out
};

// One observation line of 80 columns as the astrometry step writes it.
inline std::string ObsLine(const std::string& designation, int year, int month, double day, double raDeg,
                           double decDeg)
{
    // Right ascension is cut down in hours, minutes and seconds: 149.7 degrees is 9.98 h, so H is
    // 9, m is 58.8, M is 58 and s is 48.
    const double h = raDeg / 15.0;
    const int H = static_cast<int>(h);
    const double m = (h - H) * 60.0;
    const int M = static_cast<int>(m);
    const double s = (m - M) * 60.0;
    // The sign is kept apart from the degrees because D is 0 between -1 and 0: -0.5 must come out
    // as "-00 30 00.00".
    const char sign = decDeg < 0.0 ? '-' : '+';
    const double d = decDeg < 0.0 ? -decDeg : decDeg;
    const int D = static_cast<int>(d);
    const double dm = (d - D) * 60.0;
    const int DM = static_cast<int>(dm);
    const double ds = (dm - DM) * 60.0;
    char line[128];
    std::snprintf(line, sizeof line, "%-13.13s C%04d %02d %08.5f %02d %02d %06.3f%c%02d %02d %05.2f         18.5 R      D35",
                  designation.c_str(), year, month, day, H, M, s, sign, D, DM, ds);
    std::string text = line;
    // Cutting or padding to 77 columns before the three-character station code keeps the line at
    // 80.
    text.resize(77, ' ');
    return text + "D35";
}

// Constructing a Project writes the .qpx file only. The observation, identification and orbit
// files exist once a test writes them, so a test can leave one out.
class Project {
public:
    explicit Project(const TempDir& root, const ProjectSpec& spec = ProjectSpec()) : spec_(spec)
    {
        folder_ = root.path() / "Search" / spec.id;
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / (spec.id + ".qpx")).string();
        // The ID written here is also the folder's and the file's name; the chart asks the user
        // when the ID it reads differs from the file name.
        std::string text = "[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n[General]\r\nID=" + spec.id +
                           "\r\n";
        char buf[256];
        std::snprintf(buf, sizeof buf, "ObsStartJd=%.6f\r\nObsEndJd=%.6f\r\n[View]\r\nCenterRA=%.6f\r\nCenterDecl=%.6f\r\n",
                      spec.obsStartJd, spec.obsEndJd, spec.centerRA, spec.centerDecl);
        text += buf;
        // The optional angle keys must follow directly on CenterDecl, while [View] is still the
        // open section.
        if (!spec.angleX.empty()) {
            text += "AngleX=" + spec.angleX + "\r\n";
        }
        if (!spec.angleY.empty()) {
            text += "AngleY=" + spec.angleY + "\r\n";
        }
        if (!spec.positionAngle.empty()) {
            text += "PositionAngleOfUp=" + spec.positionAngle + "\r\n";
        }
        if (spec.astrometry) {
            text += "[Astrometry]\r\nAstrometry=yes\r\n";
        }
        if (!spec.orbit.empty()) {
            text += "[Orbit]\r\nOrbit=" + spec.orbit + "\r\n";
        }
        TempDir::WriteBytes(path_, text);
    }

    const std::string& Path() const { return path_; }
    std::string ObsPath() const { return (folder_ / "obs.txt").string(); }
    std::string IdentifyPath() const { return (folder_ / "identify.txt").string(); }
    // Climbs from Search/<ID> to the root, so projects under one root share Object/<name>. It
    // makes the folder but not orbit.txt.
    std::string OrbitPath(const std::string& name) const
    {
        const auto dir = folder_.parent_path().parent_path() / "Object" / name;
        std::filesystem::create_directories(dir);
        return (dir / "orbit.txt").string();
    }

    // Three objects moving across the field, three observations each.
    void WriteObservations() const
    {
        std::string text;
        const struct {
            const char* name;
            double dx, dy, vx, vy;
        } objects[] = {{"K25T00A", -0.10, 0.05, 0.02, -0.01},
                       {"K25T00B", 0.15, -0.12, -0.03, 0.015},
                       {"K25T00C", 0.05, 0.2, 0.01, 0.02}};
        for (const auto& o : objects) {
            // Offsets are degrees from the project's centre, and the dates are fixed whatever the
            // spec's span. With the default centre, K25T00A ends (k = 2) at 149.64, +13.53 on day
            // 15.12.
            for (int k = 0; k < 3; ++k) {
                text += ObsLine(o.name, 2025, 10, 15.0 + 0.06 * k, spec_.centerRA + o.dx + o.vx * k,
                                spec_.centerDecl + o.dy + o.vy * k) +
                        "\r\n";
            }
        }
        TempDir::WriteBytes(ObsPath(), text);
    }

private:
    ProjectSpec spec_;
    std::filesystem::path folder_;
    std::string path_;
};

}  // namespace charttest
