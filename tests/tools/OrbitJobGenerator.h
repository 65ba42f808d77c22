// Synthetic identification jobs for measuring and testing the orbit side:
// bodies on known two-body orbits seen from a site, written as the search
// writes them (two 80-column lines per run and object, 1 to 2 hours apart,
// the day to five decimals, right ascension to 0.01 s, declination to
// 0.1"), with optional noise, decoy tracks, bodies moving in parallel, and a
// body left out of one run.
//
// The truth is independent of the program's orbit code: the Earth from
// ERFA (eraEpv00), the site from ERFA's WGS84 conversion and IAU 2006/2000A
// terrestrial-to-celestial matrix, UTC to TT by ERFA's leap seconds, and a
// universal-variable two-body propagator of its own with the light time
// iterated against the observer. Everything is deterministic from a seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orbitjobs {

// Kinds of planted bodies.
enum class BodyKind {
    MainBelt,
    NearEarth,
    Parabolic,
    NearParabolic,
    Hyperbolic,
    Distant,
    // Kinds of their own, each within its class's usual bounds: the inner
    // edge of the belt (Hungarias), the Hildas and Jupiter's Trojans;
    // near-Earth bodies of each kind (Atiras inside the Earth's orbit,
    // Atens, Apollos and Amors); Centaurs between Jupiter and Neptune; and
    // parabolic comets near the Sun and far from it.
    Hungaria,
    Hilda,
    Trojan,
    Atira,
    Aten,
    Apollo,
    Amor,
    Centaur,
    CometNear,
    CometFar,
};
const char* BodyKindName(BodyKind kind);

// A heliocentric state (AU, AU/day; J2000 equatorial axes) at TT epoch.
struct State {
    double epoch = 0.0;
    double r[3] = {0.0, 0.0, 0.0};
    double v[3] = {0.0, 0.0, 0.0};
};

// Elements of a state on the ecliptic of J2000 (obliquity 84381.448"):
// q, e (a = q / (1 - e) for e < 1), angles in degrees, T in TT.
struct Elements {
    double q = 0.0;
    double e = 0.0;
    double a = 0.0;  // 0 for e >= 1
    double incl = 0.0;
    double node = 0.0;
    double peri = 0.0;
    double T = 0.0;
};

// The two-body state at TT t (universal variables; any conic).
State Propagate(const State& s, double t);
Elements ElementsOf(const State& s);

// The site: latitude, east longitude (degrees), height (m).
struct Site {
    double latitude = 35.6836;
    double longitude = 139.5406;
    double height = 72.0;
};

// Astrometric J2000 right ascension and declination (degrees) of a body
// seen from the site at UTC jd, with light time; also the distance (AU).
void Observe(const State& s, const Site& site, double jdUtc, double* ra, double* dec, double* delta);
// The TT of a UTC Julian date.
double TtOfUtc(double jdUtc);
// The heliocentric position of the site (AU) at UTC jd.
void ObserverPosition(const Site& site, double jdUtc, double out[3]);

// An observatory by its parallax constants, as the Minor Planet Center's
// list gives them: east longitude (degrees), rho cos phi' and rho sin phi'
// (equatorial Earth radii of 6378.137 km).
struct Station {
    double longitude = 0.0;
    double rhoCos = 0.0;
    double rhoSin = 0.0;
};
void ObserverPosition(const Station& station, double jdUtc, double out[3]);
void Observe(const State& s, const Station& station, double jdUtc, double* ra, double* dec, double* delta);
// The same from an observer at a heliocentric position (AU) at UTC jd.
void ObserveFrom(const State& s, const double observer[3], double jdUtc, double* ra, double* dec, double* delta);

// The heliocentric state at TT t of an orbit given by its elements on the
// ecliptic of J2000 (q, e, T, angles in degrees): any conic.
State StateOfElements(const Elements& el, double t);

// An 80-column line as the search writes it: designation, the UTC date
// (day to 5 decimals), RA to 0.01 s, Dec to 0.1", magnitude and band, code.
std::string FormatLine(const std::string& designation, double jdUtc, double ra, double dec, double mag, char band,
                       const char* code);

// A line's time (UTC) and place (degrees) as printed, and where its
// observer was then (heliocentric, AU; the caller fills it in).
struct Sighting {
    double jd = 0.0, ra = 0.0, dec = 0.0;
    double observer[3] = {0.0, 0.0, 0.0};
};
// The designation of an 80-column line (columns 1-12), blanks trimmed.
std::string DesignationOf(const char* line);
// The time and place of an 80-column line (columns 16-32, 33-44, 45-56).
Sighting SightingOf(const std::string& line);
// The residuals (arcseconds; RA times cos Dec and Dec of each sighting) of
// a state, and their root mean square.
std::vector<double> Residuals(const State& state, const std::vector<Sighting>& lines);
double Rms(const std::vector<double>& residuals);
// A least-squares orbit of the sightings (Gauss-Newton on the state at the
// start's epoch, numerical derivatives, the step halved while it raises
// the sum of squares): the minimum near the start.
State LeastSquares(const std::vector<Sighting>& lines, State start);

// What a job holds.
struct PlantedBody {
    BodyKind kind = BodyKind::MainBelt;
    State state;
    Elements elements;
    // The designation of the body's object in each run ("" where the body
    // has no lines in that run).
    std::vector<std::string> designations;
    bool parallel = false;  // planted beside another body as its parallel mover
    bool reversing = false; // its right-ascension motion changes sign in the job
};

struct Run {
    std::string id;
    std::vector<std::string> lines;
};

struct Job {
    std::string name;
    Site site;
    std::vector<Run> runs;
    std::vector<PlantedBody> bodies;
    int decoys = 0;
};

// How to make a job.
struct JobSpec {
    std::string name;
    std::uint32_t seed = 1;
    BodyKind kind = BodyKind::MainBelt;
    int bodies = 1;              // planted bodies of the kind
    int runs = 3;                // search runs
    double spacing = 1.0;        // days between runs (30-day arcs: 10 or 15)
    std::vector<double> days;    // when not empty: each run's day from the first (in place of spacing)
    int detectionsPerRun = 3;    // objects per run: bodies, then decoys to fill
    double opposition = 0.0;     // degrees from opposition, ecliptic longitude
    double noise = 0.0;          // arcseconds (each coordinate, 1 sigma)
    int parallel = 0;            // bodies that get a parallel mover (0.5 to 5' away)
    bool missing = false;        // the last body leaves one run out
    bool reversing = false;      // place the bodies where their RA motion turns
    double epoch = 2460400.5;    // UTC of the first run (about)
    double eMin = 0.0;           // eccentricities of the bodies (both 0: the kind's own range)
    double eMax = 0.0;
};

Job MakeJob(const JobSpec& spec);

// Writes the job's runs as <folder>/<id>/obs.txt (CR LF).
bool WriteJob(const Job& job, const std::string& searchFolder);

// The printed lines of a planted body in the job, with where its observer
// was.
std::vector<Sighting> LinesOf(const Job& job, const PlantedBody& body);

// The job as fixtures of the linking tests (tests/identify's LinkJob and
// LinkBody): "const char* const <id>Lines[]" (each run's ID, then its
// lines) and "const LinkBody <id>Bodies[]" (per body its designations, a,
// e, q, i, whether it reverses or moves in parallel, the rms of the tool's
// least-squares orbit of its lines, and where the geocentre sees it 30 days
// after its last line); entry is its line of the table of jobs, named name.
std::string LinkFixture(const Job& job, const std::string& id, const std::string& name, std::string* entry);

// The angle (arcseconds) between two places of the sky (degrees).
double ArcsecondsApart(double ra1, double dec1, double ra2, double dec2);

// The median of the values (the upper one of an even count) and the
// largest; NAN where there are none.
double Median(std::vector<double> v);
double Largest(const std::vector<double>& v);

}  // namespace orbitjobs
