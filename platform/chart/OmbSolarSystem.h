// Where the Sun, the Moon, the planets and the bodies of element sets stand
// for the chart's observer at the chart's time.
//
// The planets and the Moon come from JPL's DE405 (COmbPlanetEphemeris) when
// the table is there and covers the time, with its Earth; otherwise, and
// for the Sun, from ERFA: the Earth and the Sun from the sky frame's one
// eraEpv00, the planets from eraPlan94 (heliocentric, some 1-66" from
// DE405 for Mars to Neptune), the Moon from eraMoon98 (geocentric, up to
// some 10" from DE405). The
// observer's place on the Earth comes from the sky frame's astrometry
// context. The place drawn is the astrometric one: the direction from the
// observer to where the body was when its light left it, on J2000 (ICRS)
// axes, as the star catalogues give the stars. The apparent place adds the
// Sun's light deflection and the annual and diurnal aberration (GCRS).
//
// Comets and minor planets come from the astronomy library's two-body
// calculation (CalcComet), also astrometric and seen from the observer.
#pragma once

#include "AstroTypes.h"
#include "CSkyFrame.h"

#include <vector>

enum OmbBodyId { kOmbSun, kOmbMoon, kOmbMercury, kOmbVenus, kOmbMars, kOmbJupiter, kOmbSaturn, kOmbUranus,
                 kOmbNeptune, kOmbBodyCount };

struct OmbBodyPlace {
    CSkyFrame::Vec v{1.0, 0.0, 0.0};  // astrometric J2000 direction from the observer
    double ra = 0.0;                  // the same, degrees
    double dec = 0.0;
    double apparentRa = 0.0;          // apparent place (GCRS), degrees
    double apparentDec = 0.0;
    double distance = 0.0;            // from the observer, AU
    double mag = 99.0;
    double radius = 0.0;              // angular radius, degrees
    double phase = 1.0;               // illuminated fraction of the disc
    bool fromDe405 = false;           // the place came from DE405
};

class COmbPlanetEphemeris;

// The body's place for the frame's time and observer, a planet or the Moon
// from the ephemeris when one is given and covers the time; false for an
// unknown body or an unusable frame.
bool OmbBodyPosition(const CSkyFrame& frame, int body, OmbBodyPlace& out,
                     const COmbPlanetEphemeris* ephemeris = nullptr);
// "太陽", "月", "水星" ... in Japanese, or the English names.
const char* OmbBodyName(int body, bool japanese = true);

// Places of the bodies of element sets at one time, kept until the time,
// the observer or the list changes.
class COmbSmallBodies {
public:
    struct Place {
        bool valid = false;
        CSkyFrame::Vec v{1.0, 0.0, 0.0};  // astrometric J2000
        double ra = 0.0;
        double dec = 0.0;
        double mag = 99.0;
        double delta = 0.0;  // AU from the observer
    };

    // The places of every set at jd (UTC), computed again only when the
    // sets, the time or the site differ from the last call.
    const std::vector<Place>& At(const std::vector<const tagORBIT*>& sets, double jd, const tagSITE& site);

    // One set's place at jd (UTC) for a site.
    static Place Compute(const tagORBIT& orbit, double jd, const tagSITE& site);

private:
    std::vector<Place> places_;
    double jd_ = 0.0;
    tagSITE site_{};
    std::vector<const tagORBIT*> sets_;
    bool computed_ = false;
};
