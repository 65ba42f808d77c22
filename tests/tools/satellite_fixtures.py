#!/usr/bin/python3
"""Reference values for the satellite plug-in, from python3-sgp4 and ERFA.

Run with Debian's interpreter (python3-sgp4, python3-erfa):
    /usr/bin/python3 tests/tools/satellite_fixtures.py > tests/plugins/satellite/SatelliteFixtures.inc

Element sets: the verification file that ships with python3-sgp4
(sgp4/SGP4-VER.TLE), lines cut to 69 columns, and five sets of our own
(a circular orbit, a retrograde equatorial one, a near-circular one, a
decaying one and a sub-orbital one).
Their fields are python3-sgp4's own parse (io.twoline2rv).

Positions: python3-sgp4's pure-Python propagator (sgp4.propagation, its
default "improved" operation mode) run with the plug-in's constants as a
custom gravity model: Earth radius 6378.137 km, ke 0.07436684757161681 per
minute, J2 0.001082629, J3 -2.54e-6, J4 -1.62e-6. Deep-space sets (period
225 minutes or more) take its whole SDP4: lunar-solar secular and periodic
terms and the 12-hour and 24-hour resonances. Near-Earth sets: every 360
minutes from 3 days before the epoch to 3 days after it. Deep-space sets:
every 540 minutes from 1 day before the epoch to 14 days after it. Sets
whose perigee at epoch lies less than 100 km above the Earth's equatorial
radius are left out (the file's sub-orbital cases). A time is kept only
while the body is in orbit: no error from the propagator, the distance at
least 100 km above the Earth's equatorial radius (the verification file
holds decaying bodies) and at most ten times the semi-major axis at epoch
(drag extrapolated past a decay throws a body outwards).

Error codes: python3-sgp4's propagator (the same gravity model) at times
over a day or two weeks of the sets that decay or are made to fail, where
its code does not change within half a minute.

Sidereal time: ERFA's gmst82 (UT1 = UTC). Sub-satellite points: the
position turned by gmst82 into the Earth-fixed frame, then ERFA's gc2gde on
the plug-in's ellipsoid (radius 6378.137 km, e^2 0.00669438499958795). Observer positions: ERFA's gd2gce on the plug-in's observer
ellipsoid (radius 6378.14 km, e^2 0.006694384999587949) plus its datum
shift (-0.136, 0.521, 0.681) km, turned by gmst82. Look angles: the
topocentric vector's hour angle and declination through ERFA's hd2ae on the
geodetic latitude, azimuth then counted from the south through the west.
"""
import math
import os
import sys

import erfa
import numpy as np
import sgp4
from importlib.metadata import version
from sgp4 import io, propagation
from sgp4.earth_gravity import EarthGravity

R = 6378.137
XKE = 0.07436684757161681
J2 = 0.001082629
J3 = -2.54e-6
J4 = -1.62e-6
MU = R ** 3 * (XKE / 60.0) ** 2
GRAVITY = EarthGravity(1.0 / XKE, MU, R, XKE, J2, J3, J4, J3 / J2)

VERIFICATION = os.path.join(os.path.dirname(sgp4.__file__), 'SGP4-VER.TLE')

# Our own sets: circular (e = 0), retrograde equatorial (i = 180), near
# circular (e = 0.00001); a low set that decays (perigee 150 km, strong
# drag) and a sub-orbital one (perigee 100 km below the ground, apogee
# 1,500 km above it).
OWN_SETS = [
    ('1 90001U 24001A   24150.50000000  .00010000  00000-0  18000-3 0  9991',
     '2 90001  51.6400 120.0000 0000000  10.0000 200.0000 15.50000000 10001'),
    ('1 90002U 24001B   24150.50000000  .00000100  00000-0  10000-4 0  9992',
     '2 90002 180.0000  30.0000 0012000  90.0000  45.0000 14.20000000 10002'),
    ('1 90003U 24001C   24150.50000000  .00002000  00000-0  50000-4 0  9993',
     '2 90003  97.5000 300.0000 0000100 120.0000 240.0000 15.10000000 10003'),
    ('1 90010U 24001J   24150.50000000  .00100000  00000-0  10000-2 0  9990',
     '2 90010  51.6000 100.0000 0001000  90.0000 270.0000 16.45900000 10001'),
    ('1 90011U 24001K   24150.50000000  .00000100  00000-0  10000-4 0  9990',
     '2 90011  70.0000  40.0000 1130000  90.0000   0.0000 14.57900000 10001'),
]

# Where python3-sgp4 reports that the model has no answer: the sets of its
# verification file that decay or are made to fail, and our two, each
# (catalogue number, first and last minute from the epoch, step). Error
# codes: 1 mean eccentricity outside -0.001 <= e < 1, 2 mean motion not
# above 0, 3 eccentricity after the lunar-solar terms outside 0..1, 4
# semi-latus rectum below 0, 6 radius below 1 Earth radius (decayed).
ERROR_SPANS = [
    (28872, 0.0, 1440.0, 5.0),    # MINOTAUR R/B, perigee -51 km at epoch
    (29141, 0.0, 1440.0, 5.0),    # SL-14 DEB, its last day
    # e = 0.995, error 4; its first ten hours only: the plug-in recovers the
    # semi-major axis as the report does (a0 / (1 - delta0)), the revision
    # as (ke / n0'')^(2/3); at this eccentricity the two differ enough to
    # move the later windows of error 4 by minutes.
    (33333, 0.0, 600.0, 5.0),
    (33334, 0.0, 1440.0, 20.0),   # errors 3 and 1
    (33335, 0.0, 1440.0, 60.0),   # e = 4e-7 at geostationary height: no error
    (90010, -1440.0, 20160.0, 60.0),
    (90011, 0.0, 1440.0, 5.0),
]

def read_sets():
    lines = []
    with open(VERIFICATION) as f:
        for line in f:
            if line.startswith(('1 ', '2 ')):
                lines.append(line.rstrip('\r\n')[:69])
    sets = [(lines[i], lines[i + 1]) for i in range(0, len(lines), 2)]
    return sets + OWN_SETS


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    out = sys.stdout
    sets = read_sets()
    out.write('// Generated by: /usr/bin/python3 tests/tools/satellite_fixtures.py'
              ' > tests/plugins/satellite/SatelliteFixtures.inc\n')
    out.write('// python3-sgp4 %s (its verification file, its parse, its propagator with our constants),\n'
              % version('sgp4'))
    out.write('// python3-erfa %s (sidereal time, geodetic conversions, look angles).\n\n' % erfa.__version__)

    xpdotp = 1440.0 / (2.0 * math.pi)
    out.write('struct TleCase {\n'
              '    const char* line1; const char* line2; int deep;\n'
              '    int number; int launchYear; int launchNumber; const char* piece; double epoch;\n'
              '    double ndot2; double bstar; char ephemerisType; int elementSet;\n'
              '    double inclination; double node; double eccentricity; double perigee; double meanAnomaly;\n'
              '    double meanMotion; int revolution;\n'
              '};\n')
    out.write('const TleCase kTleCases[] = {\n')
    for l1, l2 in sets:
        s = io.twoline2rv(l1, l2, GRAVITY)
        intl = s.intldesg
        year = int(intl[0:2]) if intl[0:2].strip() else 0
        number = int(intl[2:5]) if intl[2:5].strip() else 0
        piece = intl[5:].strip()
        deep = 1 if s.method == 'd' else 0
        out.write('    {%s, %s, %d, %d, %d, %d, %s, %.10f, %.10e, %.10e, %s, %d, %.10f, %.10f, %.10e, %.10f, %.10f, '
                  '%.12f, %d},\n' % (
                      c_string(l1), c_string(l2), deep, s.satnum, year, number, c_string(piece),
                      s.jdsatepoch + s.jdsatepochF, s.ndot * xpdotp * 1440.0, s.bstar,
                      "'%s'" % (s.ephtype if isinstance(s.ephtype, str) else str(s.ephtype)), s.elnum,
                      math.degrees(s.inclo), math.degrees(s.nodeo), s.ecco, math.degrees(s.argpo),
                      math.degrees(s.mo), s.no_kozai * xpdotp, int(s.revnum or 0)))
    out.write('};\n\n')

    # Positions.
    out.write('struct PositionCase { int set; double tsince; double r[3]; double v[3]; };\n')
    rows = {0: [], 1: []}
    for index, (l1, l2) in enumerate(sets):
        s = io.twoline2rv(l1, l2, GRAVITY)
        a0 = s.a * R
        deep = 1 if s.method == 'd' else 0
        if a0 * (1.0 - s.ecco) < R + 100.0:
            continue  # sub-orbital at epoch
        first, last, step = (-1440.0, 20160.0, 540.0) if deep else (-4320.0, 4320.0, 360.0)
        t = first
        while t <= last:
            r, v = propagation.sgp4(s, t)
            if r is not False and s.error == 0:
                dist = math.sqrt(sum(x * x for x in r))
                if R + 100.0 <= dist <= 10.0 * a0:
                    rows[deep].append((index, t, r, v))
            t += step
    for name, deep in (('kNearEarthPositions', 0), ('kDeepSpacePositions', 1)):
        out.write('const PositionCase %s[] = {\n' % name)
        for index, t, r, v in rows[deep]:
            out.write('    {%d, %.1f, {%.9f, %.9f, %.9f}, {%.12f, %.12f, %.12f}},\n' % (index, t, *r, *v))
        out.write('};\n\n')

    # Error cases: python3-sgp4's code at each time, kept where the code is
    # the same half a minute before and after (a model that differs by
    # metres cannot change it there).
    out.write('// Error codes of python3-sgp4 (0: an answer); set, minutes from the epoch, code.\n')
    out.write('struct ErrorCase { int set; double tsince; int error; };\n')
    out.write('const ErrorCase kErrorCases[] = {\n')
    numbers = [io.twoline2rv(l1, l2, GRAVITY).satnum for l1, l2 in sets]
    counts = {}
    for number, first, last, step in ERROR_SPANS:
        index = numbers.index(number)
        l1, l2 = sets[index]

        def code(t):
            s_ = io.twoline2rv(l1, l2, GRAVITY)
            propagation.sgp4(s_, t)
            return s_.error

        t = first
        while t <= last:
            c = code(t)
            if code(t - 0.5) == c == code(t + 0.5):
                out.write('    {%d, %.1f, %d},\n' % (index, t, c))
                counts[c] = counts.get(c, 0) + 1
            t += step
    out.write('};\n')
    out.write('// Rows by code: %s\n\n' % ', '.join('%d: %d' % (k, counts[k]) for k in sorted(counts)))

    # Sidereal time.
    out.write('struct GmstCase { double jd; double gmst; };\n')
    out.write('const GmstCase kGmstCases[] = {\n')
    for jd in (2433282.5, 2440587.5, 2444239.5 + 0.123456, 2451545.0, 2451544.5, 2451545.25, 2453736.5 + 0.75,
               2455197.5 + 0.999, 2457754.5 + 0.3333333, 2460000.3, 2460310.5 + 0.5, 2469807.5 + 0.61):
        out.write('    {%.10f, %.17g},\n' % (jd, erfa.gmst82(jd, 0.0)))
    out.write('};\n\n')

    # Sub-satellite points, on the plug-in's ellipsoid: radius 6378.137 km,
    # e^2 0.00669438499958795 (a hair off WGS84's 0.00669437999014).
    F_SUB = 1.0 - math.sqrt(1.0 - 0.00669438499958795)
    out.write('struct GeodeticCase { double jd; double pos[3]; double longitude; double latitude; double height; };\n')
    out.write('const GeodeticCase kGeodeticCases[] = {\n')
    cases = [
        (2460000.3, (6700.0, 1200.0, 300.0)),
        (2460000.3, (-4200.0, 3100.0, 4400.0)),
        (2451545.0, (1000.0, -6000.0, -3500.0)),
        (2455000.75, (26000.0, -12000.0, 15000.0)),
        (2458000.1, (42164.0, 10.0, 0.0)),
        (2460100.9, (0.0, 0.0, 7000.0)),       # over the north pole
        (2460100.9, (0.0, 0.0, -7000.0)),      # over the south pole
        (2460100.9, (0.5, 0.3, -6900.0)),      # next to the south pole
        (2447000.5, (-6400.0, -900.0, 1.0)),
    ]
    for jd, pos in cases:
        g = erfa.gmst82(jd, 0.0)
        c, s_ = math.cos(g), math.sin(g)
        x = c * pos[0] + s_ * pos[1]
        y = -s_ * pos[0] + c * pos[1]
        elong, phi, height = erfa.gc2gde(R, F_SUB, np.array([x, y, pos[2]]))
        out.write('    {%.10f, {%.6f, %.6f, %.6f}, %.12f, %.12f, %.9f},\n' % (
            jd, *pos, math.degrees(elong) % 360.0, math.degrees(phi), height))
    out.write('};\n\n')

    # Observer positions and look angles.
    a_obs = 6378.14
    e2_obs = 0.006694384999587949
    f_obs = 1.0 - math.sqrt(1.0 - e2_obs)
    shift = np.array([-0.136, 0.521, 0.681])

    def observer(jd, lon, lat, height_m):
        ef = erfa.gd2gce(a_obs, f_obs, math.radians(lon), math.radians(lat), height_m / 1000.0) + shift
        g = erfa.gmst82(jd, 0.0)
        c, s_ = math.cos(g), math.sin(g)
        return np.array([c * ef[0] - s_ * ef[1], s_ * ef[0] + c * ef[1], ef[2]])

    out.write('struct ObserverCase { double jd; double longitude; double latitude; double height; double eci[3]; };\n')
    out.write('const ObserverCase kObserverCases[] = {\n')
    for jd, lon, lat, h in ((2460000.3, 139.7, 35.6, 40.0), (2451545.0, -70.7, -30.2, 2200.0),
                            (2455555.55, 0.0, 0.0, 0.0), (2458888.2, 215.0, 89.9, 3000.0),
                            (2440000.5, 12.5, -89.0, 10.0)):
        eci = observer(jd, lon, lat, h)
        out.write('    {%.10f, %.6f, %.6f, %.3f, {%.9f, %.9f, %.9f}},\n' % (jd, lon, lat, h, *eci))
    out.write('};\n\n')

    out.write('struct LookCase { double jd; double longitude; double latitude; double height; double pos[3];\n'
              '                  double elevation; double azimuth; double range; };\n')
    out.write('const LookCase kLookCases[] = {\n')
    for jd, lon, lat, h, pos in ((2460000.3, 139.7, 35.6, 40.0, (-5200.0, -1500.0, 4700.0)),
                                 (2460000.3, 139.7, 35.6, 40.0, (-3000.0, 2600.0, 5000.0)),
                                 (2451545.0, -70.7, -30.2, 2200.0, (20000.0, -30000.0, -12000.0)),
                                 (2455555.55, 0.0, 0.0, 0.0, (7000.0, 800.0, -900.0)),
                                 (2458888.2, 215.0, 60.0, 300.0, (-2000.0, -1500.0, 6800.0))):
        obs = observer(jd, lon, lat, h)
        rv = np.array(pos) - obs
        rng = float(np.linalg.norm(rv))
        ra, dec = erfa.c2s(rv)
        ha = erfa.gmst82(jd, 0.0) + math.radians(lon) - ra
        az, el = erfa.hd2ae(ha, dec, math.radians(lat))
        out.write('    {%.10f, %.6f, %.6f, %.3f, {%.6f, %.6f, %.6f}, %.12f, %.12f, %.9f},\n' % (
            jd, lon, lat, h, *pos, math.degrees(el), math.degrees(az) % 360.0 + 180.0, rng))
    out.write('};\n')


if __name__ == '__main__':
    main()
