// What the chart document reads of a search project and writes for the
// chart engine, without any window: the project's field and time span, the
// identified objects' orbit files, the measured positions of obs.txt, and
// the ADF object file that shows their tracks.
#pragma once

#include "AstroTypes.h"

#include <string>
#include <vector>

// The project values the chart needs ([View], [General], [Orbit],
// [Astrometry] of the .qpx file).
struct ChartProjectValues {
    double centerRA = 0.0;    // degrees
    double centerDecl = 0.0;  // degrees
    double obsStartJd = 0.0;
    double obsEndJd = 0.0;
    double angleX = 1.0;  // degrees
    double angleY = 1.0;
    double positionAngleOfUp = 0.0;
    double filterRadius = 4.5;   // 4.5 x the larger field size
    std::string id;
    bool orbit = false;       // [Orbit] Orbit is "yes"
    bool astrometry = false;  // [Astrometry] Astrometry is "yes"
};

// Reads the values; 0 when they are there, else the id of the message that
// says what is missing (61708 centre RA, 61709 centre Dec, 61710 start,
// 61711 end, 61705 both times zero).
unsigned ReadChartProjectValues(const std::string& projectPath, ChartProjectValues& out);

// The folder of a path with its trailing '/' ("" for a bare name).
std::string FolderOf(const std::string& path);

// The files of a search's results: "<folder><file>" (identify.txt,
// obs.txt) in the project's own folder (its path with the trailing '/'),
// the folder the project file lies in and its search wrote them into. The
// folder is not rebuilt from the ID in the file: an ID that is not the
// folder's name (a folder named "DEMO<TAB>" holds the ID "DEMO", as the
// file's values lose their blanks) would name another search's folder.
std::string SearchResultPath(const std::string& projectFolder, const char* file);
// An identified object's "<folder>../../Object/<name>/orbit.txt". The name
// comes from identify.txt and stands for one folder entry: one that is not
// a plain name (empty, "." or "..", a separator or a control character, as
// own_folder::IsPlainName says, the check the writers of these files make)
// gives "", so nothing outside the object folders is read.
std::string ObjectOrbitPath(const std::string& projectFolder, const std::string& name);

// Whether the project's ID is the name of its file (without ".qpx"),
// letter case aside, as the main program checks when it opens a project.
bool ProjectIdMatchesFileName(const std::string& projectPath, const std::string& id);

// An orbit text as the identification writes it (name, empty line, element
// block) into an element set. 1 / 0.
int ReadOrbitFile(const std::string& path, tagORBIT& out);

// The site the chart shows the sky from: the search settings' latitude
// (degrees north), east longitude (degrees) and height (metres) as their
// texts, read as the chart engine reads them for its observer (a text that
// is no number counts as 0, the latitude is held to -90..90), so that the
// identified objects stand where the engine's own bodies and horizon do.
tagSITE ChartObserverSite(const std::string& latitude, const std::string& longitude, const std::string& height);

// The J2000 place (degrees) of an element set's body at a UTC Julian date,
// seen from site (the observer whose lines the orbit was fitted to; null:
// the geocentre). false when the set gives no orbit.
bool OrbitPlace(const tagORBIT& orbit, double jd, const tagSITE* site, tagAD& place);
// The same with the distances (geocentric and heliocentric) and the
// magnitude (99.0 when the set has no magnitude parameters).
bool OrbitPositionAt(const tagORBIT& orbit, double jd, const tagSITE* site, tagCOMETPOS& pos);

// An object's name as the ADF file may carry it between quotation marks:
// quotation marks become apostrophes, control characters blanks.
std::string CleanAdfName(const std::string& name);

// The ADF block of an identified object: its track from start to end and
// its named mark, seen from site (as OrbitPlace). "line 3" when
// personalCode is not empty and begins the name, else "line 4". false when
// the orbit gives no place.
bool OrbitTrackBlock(const tagORBIT& orbit, const std::string& name, const std::string& personalCode,
                     const tagSITE* site, double startJd, double endJd, std::string& out);

// Identified objects: the names of identify.txt ("name = designations"),
// in file order, empty names left out.
std::vector<std::string> ReadIdentifyNames(const std::string& identifyPath);

// obs.txt: "hh mm ss.ss" and "sdd mm ss.s" into "%.8f,%.8f" (hours,
// degrees), the degrees in ra and dec.
std::string ParseObsPosition(const std::string& raText, const std::string& decText, double* ra, double* dec);
// "yyyy mm dd.ddddd" into a Julian date.
double ParseObsDate(const std::string& dateText);

// The measured-positions ADF of obs.txt's last run (after the last line
// that begins with "----------"): a header with the project ID, then per
// designation with two or more lines its track extended to start and end.
// The number of objects written; out holds the file's text.
int ObservedObjectsText(const std::string& obsText, const std::string& projectId, double startJd,
                        double endJd, std::string& out);

// The ADF block of one measured object: from the first (jd1, p1) and last
// (jd2, p2) observations, extended along the great circle through them to
// start and end. Observations at one time give the observed point at both
// ends.
std::string ObservedTrackBlock(const std::string& designation, double jd1, const tagAD& p1, double jd2,
                               const tagAD& p2, double startJd, double endJd);

// Lines of obs.txt whose designation (columns 1-13, blanks cut) is name
// (any case), each with CR LF.
bool ReadObjectObservations(const std::string& path, const std::string& name, std::string& text);
// A text file's lines, each with CR LF. When it cannot be read, *failure
// (if given) receives the file code that says why (FileioMsgBox.h:
// FIO_NOT_FOUND, FIO_OPEN_ERROR for a folder, FIFO or device or a refused
// open, FIO_READ_ERROR, FIO_NO_MEMORY).
bool ReadTextFile(const std::string& path, std::string& text, int* failure = nullptr);

// Text files are written as the system writes text: each "\n" as CR LF.
std::string ToCrLf(const std::string& text);
