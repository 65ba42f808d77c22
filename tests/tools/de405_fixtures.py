#!/usr/bin/python3
"""Astrometric places of the planets and the Moon from JPL's DE405 itself,
for the chart engine's planets and Moon.

The DE405 table as Debian installs it for casacore
(casacore-data-jpl-de405) is read with casacore's own table system
(python3-casacore, not installed by the project's scripts: apt-get install
python3-casacore), its Chebyshev records evaluated with numpy; the
observer's place on the Earth comes from ERFA (python3-erfa). Run with
Debian's interpreter:

    /usr/bin/python3 tests/tools/de405_fixtures.py > tests/platform/chart/De405Fixtures.inc

The place is the astrometric one: the direction from the observer at the
time (UTC) to where the planet was when its light left it (light time
iterated, TDB argument), on the ICRF axes, with its distance in AU. The
Moon's barycentric place is DE405's Earth plus its geocentric Moon. It also
prints, as comments, ERFA's plan94 and moon98 against the same places over
the table's span (the engine's fallback).
"""
import math
import random

import erfa
import numpy as np
from casacore.tables import table

FOLDER = "/usr/share/casacore/data/ephemerides/DE405"
C_AU_DAY = 173.1446326846693  # AU per day
SITES = [(35.6, 139.7, 40.0), (-30.2, -70.7, 2200.0)]
# Mercury .. Neptune: (first coefficient counted from 1 with the record's
# two dates, coefficients, sub-intervals); the Earth-Moon barycentre, the Moon.
BODIES = {2: (3, 14, 4), 3: (171, 10, 2), 4: (309, 11, 1), 5: (342, 8, 1), 6: (366, 7, 1), 7: (387, 6, 1),
          8: (405, 6, 1)}
NAMES = {2: "mercury", 3: "venus", 4: "mars", 5: "jupiter", 6: "saturn", 7: "uranus", 8: "neptune", 1: "moon"}
EMB = (231, 13, 2)
MOON = (441, 13, 8)

t = table(FOLDER, ack=False)
kw = t.getkeywords()
AU = kw["AU"]
EMRAT = kw["EMRAT"]
MJD = t.getcol("MJD")
X = t.getcol("x")


def position(spec, jd_tdb):
    first, n, parts = spec
    mjd = jd_tdb - 2400000.5
    row = int((mjd - MJD[0]) // 32.0)
    frac = (mjd - MJD[row]) / 32.0
    part = min(int(frac * parts), parts - 1)
    x = 2.0 * (frac * parts - part) - 1.0
    base = first - 3 + part * 3 * n
    c = X[row]
    return np.array([np.polynomial.chebyshev.chebval(x, c[base + k * n:base + (k + 1) * n]) for k in range(3)]) / AU


def earth(jd_tdb):
    return position(EMB, jd_tdb) - position(MOON, jd_tdb) / (1.0 + EMRAT)


def observer(jd_utc, site):
    """The observer's barycentric place: DE405's Earth and ERFA's geocentric
    place of the site (GCRS)."""
    tai = erfa.utctai(jd_utc, 0.0)
    tt = erfa.taitt(*tai)
    lat, lon, h = site
    astrom, _ = erfa.apco13(jd_utc, 0.0, 0.0, math.radians(lon), math.radians(lat), h, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    _, pvb = erfa.epv00(*tt)
    offset = np.array(astrom["eb"]) - np.array(pvb[0])
    ut1 = erfa.utcut1(jd_utc, 0.0, 0.0)
    dtr = erfa.dtdb(tt[0], tt[1], ut1[0] + ut1[1] - math.floor(ut1[0] + ut1[1]), math.radians(lon), 0.0, 0.0)
    tdb = tt[0] + tt[1] + dtr / 86400.0
    return tdb, earth(tdb) + offset


def barycentric(body, jd_tdb):
    """A planet's barycentric place; for the Moon (1, the engine's number of
    the Moon) DE405's Earth plus the geocentric Moon."""
    if body == 1:
        return earth(jd_tdb) + position(MOON, jd_tdb)
    return position(BODIES[body], jd_tdb)


def place(body, jd_utc, site):
    tdb, obs = observer(jd_utc, site)
    lt = 0.0
    for _ in range(20):
        d = barycentric(body, tdb - lt) - obs
        nxt = np.linalg.norm(d) / C_AU_DAY
        if abs(nxt - lt) < 1e-13:
            break
        lt = nxt
    r = np.linalg.norm(d)
    return math.degrees(math.atan2(d[1], d[0])) % 360.0, math.degrees(math.asin(d[2] / r)), r


def plan94_place(body, jd_utc, site):
    """ERFA's plan94 (heliocentric) on epv00's Sun, the same light time."""
    tdb, _ = observer(jd_utc, site)
    tai = erfa.utctai(jd_utc, 0.0)
    tt = erfa.taitt(*tai)
    lat, lon, h = site
    astrom, _ = erfa.apco13(jd_utc, 0.0, 0.0, math.radians(lon), math.radians(lat), h, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    obs = np.array(astrom["eb"])
    index = {2: 1, 3: 2}.get(body, body)
    lt = 0.0
    for _ in range(20):
        pvh, pvb = erfa.epv00(tt[0], tt[1] - lt)
        sun = np.array(pvb[0]) - np.array(pvh[0])
        d = np.array(erfa.plan94(tt[0], tt[1] - lt, index)[0]) + sun - obs
        nxt = np.linalg.norm(d) / C_AU_DAY
        if abs(nxt - lt) < 1e-13:
            break
        lt = nxt
    r = np.linalg.norm(d)
    return math.degrees(math.atan2(d[1], d[0])) % 360.0, math.degrees(math.asin(d[2] / r)), r


def moon98_place(jd_utc, site):
    """ERFA's moon98 (geocentric) on epv00's Earth, the same light time."""
    tai = erfa.utctai(jd_utc, 0.0)
    tt = erfa.taitt(*tai)
    lat, lon, h = site
    astrom, _ = erfa.apco13(jd_utc, 0.0, 0.0, math.radians(lon), math.radians(lat), h, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    obs = np.array(astrom["eb"])
    lt = 0.0
    for _ in range(20):
        _, pvb = erfa.epv00(tt[0], tt[1] - lt)
        d = np.array(erfa.moon98(tt[0], tt[1] - lt)[0]) + np.array(pvb[0]) - obs
        nxt = np.linalg.norm(d) / C_AU_DAY
        if abs(nxt - lt) < 1e-13:
            break
        lt = nxt
    r = np.linalg.norm(d)
    return math.degrees(math.atan2(d[1], d[0])) % 360.0, math.degrees(math.asin(d[2] / r)), r


def separation(a, b):
    r1, d1, r2, d2 = (math.radians(v) for v in (a[0], a[1], b[0], b[1]))
    c = math.sin(d1) * math.sin(d2) + math.cos(d1) * math.cos(d2) * math.cos(r1 - r2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c)))) * 3600.0


rng = random.Random(405)
first = MJD[0] + 2400000.5
last = MJD[-1] + 32.0 + 2400000.5
# The span's ends, the record and sub-interval edges, and times across it.
times = [first + 0.5, last - 0.5, 2451545.0, 2436934.5 + 32.0 * 7, 2460000.3, 2470000.75, 2455197.6, 2440000.5]
times += [rng.uniform(first + 1.0, last - 1.0) for _ in range(24)]
# Each place at the time as printed (six decimals), which is what the test
# reads: the Moon moves half a second of arc in a second of time.
times = [float("%.6f" % jd) for jd in times]
print("// Generated by: /usr/bin/python3 tests/tools/de405_fixtures.py > tests/platform/chart/De405Fixtures.inc")
print("// JPL DE405 (casacore-data-jpl-de405, read with python3-casacore, numpy's Chebyshev series),")
print("// the observer's place from ERFA: astrometric ICRF places of the planets and the Moon (light time),")
print("// degrees")
print("// and AU, for two sites. The table covers JD %.1f to %.1f (TDB)." % (first, last))
worst = {b: 0.0 for b in list(BODIES) + [1]}
print("struct De405Case { double jd; int site; int body; double ra; double dec; double distance; };")
print("constexpr double kDe405Sites[2][3] = {{%.1f, %.1f, %.1f}, {%.1f, %.1f, %.1f}};" % (SITES[0] + SITES[1]))
print("const De405Case kDe405Cases[] = {")
for i, jd in enumerate(times):
    site = i % 2
    for b in list(BODIES) + [1]:
        ra, dec, r = place(b, jd, SITES[site])
        series = moon98_place(jd, SITES[site]) if b == 1 else plan94_place(b, jd, SITES[site])
        worst[b] = max(worst[b], separation((ra, dec), series))
        print("    {%.6f, %d, %d, %.10f, %.10f, %.12f},  // %s" % (jd, site, b, ra, dec, r, NAMES[b]))
print("};")
print("// ERFA plan94 (the planets) and moon98 (the Moon) against these places, largest separation in")
print("// arcseconds:")
for b in list(BODIES) + [1]:
    print("//   %-8s %.2f\"" % (NAMES[b], worst[b]))
