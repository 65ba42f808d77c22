// JPL's planetary ephemeris DE405 as Debian installs it for casacore
// (package casacore-data-jpl-de405: a casacore table of 1143 Chebyshev
// records of 32 days, 1959 December to 2060 March). The table is read into
// memory as it stands (some 9 MB); nothing is converted.
//
// The table's layout, as far as it is read here:
//   table.info   "SubType = DE405"
//   table.dat    the table description (big-endian); it must hold DE405's
//                pointer table and its constants AU and EMRAT
//   table.f0     the incremental storage manager's file: a header, buckets
//                of rows (the start MJD of each record, a double, and the
//                offset of its coefficients in table.f0i, 64 bits), and the
//                index of the buckets' first rows
//   table.f0i    the coefficient arrays, each 1018 doubles: the 1016
//                coefficients of a DE405 record after its two dates, then
//                two zeros
// Numbers of the storage files are in the byte order the header names.
//
// Positions are barycentric (the Moon's geocentric), on the ICRF axes, in
// AU; the time argument is a TDB Julian date (TT serves: they differ by
// less than 2 ms).
#pragma once

#include <memory>
#include <string>
#include <vector>

class COmbPlanetEphemeris {
public:
    enum Body { kMercury, kVenus, kEarthMoonBarycentre, kMars, kJupiter, kSaturn, kUranus, kNeptune, kPluto,
                kMoon, kSun, kBodies };

    COmbPlanetEphemeris() = default;
    ~COmbPlanetEphemeris();
    COmbPlanetEphemeris(const COmbPlanetEphemeris&) = delete;
    COmbPlanetEphemeris& operator=(const COmbPlanetEphemeris&) = delete;

    // Where Debian installs the table, or the folder QUORVANE_DE405 names.
    static std::string DefaultFolder();
    // The table of a folder, opened once per process (a failed one too: its
    // Error() says why).
    static std::shared_ptr<const COmbPlanetEphemeris> Get(const std::string& folder);

    bool Open(const std::string& folder, std::string* error = nullptr);
    bool IsOpen() const { return !records_.empty(); }
    const std::string& Folder() const { return folder_; }
    const std::string& Error() const { return error_; }
    // The Julian dates (TDB) the table covers: [First, Last).
    double FirstJd() const { return firstJd_; }
    double LastJd() const { return firstJd_ + 32.0 * static_cast<double>(records_.size()); }
    bool Covers(double jd) const { return IsOpen() && jd >= FirstJd() && jd < LastJd(); }

    // A body's position at jd (TDB); false outside the table.
    bool Position(int body, double jd, double out[3]) const;
    // The Earth's: the Earth-Moon barycentre less the Moon's share.
    bool Earth(double jd, double out[3]) const;

    static constexpr double kAuKm = 149597870.691;  // DE405's astronomical unit
    static constexpr double kEmrat = 81.30056;      // Earth-Moon mass ratio

private:
    void Close();

    std::string folder_;
    std::string error_;
    std::string coefficients_;  // table.f0i
    bool swap_ = false;
    double firstJd_ = 0.0;
    std::vector<const unsigned char*> records_;  // the 1016 coefficients of each record
};
