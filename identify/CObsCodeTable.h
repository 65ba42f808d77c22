// The observatory-code table: the places of the observatories by their
// Minor Planet Center codes, read from the code file in the Center's column
// layout, with the job's own site under the code "247".
#pragma once

#include "AstroTypes.h"
#include "CString.h"

#include <deque>
#include <string>
#include <unordered_map>

// One observatory: its code, east longitude (degrees) and parallax
// constants rho cos phi' and rho sin phi' (equatorial Earth radii).
struct tagOBSCODE {
    char code[4];
    double longitude;
    double rhoCos;
    double rhoSin;
    char name[64];  // always terminated; longer names are cut
};

class CObsCodeTable {
public:
    CObsCodeTable() = default;
    CObsCodeTable(const CObsCodeTable&) = delete;
    CObsCodeTable& operator=(const CObsCodeTable&) = delete;
    virtual ~CObsCodeTable() = default;

    // The code file's name and where it is looked for: the per-user data
    // folder ($XDG_DATA_HOME, default ~/.local/share, then
    // Quenwick/VarkolinPro/), then the folder of the running program. The
    // path of the first that exists; the one beside the program when
    // neither does.
    static constexpr const char* kFileName = "obscode.txt";
    static CString DefaultFilePath();

    // Reads the code file (replacing what the table held). Every line is a
    // record: columns 1-3 the code, 5-13 the east longitude, 14-21
    // rho cos phi', 22-30 rho sin phi', 31 on the name; columns past a
    // short line's end read as blanks. A code read twice keeps its last
    // line. When the file has no "247" the roving code is added (longitude
    // and parallax 0) for the job's own site. 0 when the file cannot be
    // read.
    int LoadObsCodes(const char* path);

    // Writes a site into the entry "247" (adding it when missing): its
    // longitude and its parallax constants on the WGS84 ellipsoid.
    void SetOwnSite(const tagSITE& site);

    // The record of a code (three characters; "XXX", no code of one's own,
    // is looked up as "247"); null when absent.
    const tagOBSCODE* FindObsCode(const char* code) const;

    // The negated geocentric position of the observatory at a UTC Julian
    // date, AU on J2000 axes.
    static void SiteVector(const tagOBSCODE& record, double jdUtc, double out[3]);

    // Points a time record, set up for jdUtc, at the observatory of a code:
    // the observer becomes the observatory's geocentric position (left as
    // it was for an unknown code), and in every case the sidereal angle
    // becomes the Earth rotation angle plus the record's longitude.
    void SetObserver(tagATIME& t, const char* code, double jdUtc) const;

    int GetCount() const { return static_cast<int>(records_.size()); }
    // The path of the code file last read (empty before).
    const CString& GetFilePath() const { return path_; }
    // Where a user's own code file goes: the per-user data folder, where
    // it is found before the program's own.
    static CString UserFilePath();
    void RemoveAll();

private:
    tagOBSCODE& Entry(const std::string& code);

    std::deque<tagOBSCODE> records_;  // addresses stay valid as it grows
    std::unordered_map<std::string, tagOBSCODE*> byCode_;
    CString path_;
};
