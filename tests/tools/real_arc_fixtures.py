#!/usr/bin/python3
"""Real observation lines for the linking tests, with the least-squares
orbit of each arc computed here, from ERFA and numpy.

The lines are public data: the Minor Planet Center's observations of
(12893) 1998 QS55 that Debian's python3-astroquery ships as test data
(astroquery/mpc/tests/data/mpc_obs.dat, 1,401 records, 1,387 of them
80-column optical lines, 1983-2019). Two arcs of three nights each are
taken:
- 2018-01-30 (F51), 2018-02-05 and 2018-02-09 (703): before, a near-Earth
  orbit (a 0.77 AU) was kept for them although a main-belt orbit fits all
  lines better;
- 2017-09-09, 09-13 and 09-17 (T08): the body near its stationary point,
  before refused by the position-angle check;
- 2012-09-14 (703), 09-15 and 09-19 (704), 2010-02-15 (F51), 02-17 (704)
  and 02-18 (G96), 2015-04-20 (703), 04-23 (D29) and 04-26 (F51): arcs
  whose best least-squares orbit is a hyperbola although the body is a
  main-belt asteroid; the first two were kept as hyperbolic comets, the
  third as an unimproved trial.

Run with Debian's interpreter (python3-erfa, python3-numpy):
    /usr/bin/python3 tests/tools/real_arc_fixtures.py > tests/identify/RealArcFixtures.inc

For each arc the best least-squares orbit of its lines: Gauss-Newton on the
heliocentric state at the middle of the arc (numerical derivatives, the
light time iterated against the observer, the observer from ERFA's Earth
and the IAU 2006/2000A rotation of the station's parallax constants), from
starts at geocentric distances of 0.05 to 6 AU along the middle line of
sight with the arc's own apparent motion; the smallest root mean square of
the residual components (RA cos Dec and Dec) over all starts is printed.

For each arc also the body's place 30 days after its last line, seen from
the Earth's centre: a reference orbit fitted the same way to the body's
lines of the known stations from 90 days before that time to 60 days
after it, grown out from the arc's best orbit in steps (each fit starts
from the one before); its residuals are printed beside it.

The station T08 (ATLAS-MLO, Mauna Loa) is not in the selection of
identify/obscode.txt; its line of the Minor Planet Center's list of
observatory codes (204.42395, 0.943290, +0.332467) is printed with the
fixtures, for the tests to add to a code file of their own.
"""
import json
import math
import os
import sys

import erfa
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from orbit_reference import AU_M, K, LIGHT_DAYS_PER_AU, earth_helio, read_codes, split, tt_of_utc  # noqa: E402

DATA = "/usr/lib/python3/dist-packages/astroquery/mpc/tests/data/mpc_obs.dat"
T08 = "T08 204.423950.943290+0.332467ATLAS-MLO, Mauna Loa"
MU = K * K
A_EARTH = 6378137.0


def site_from_parallax(jd_utc, lon, rho_cos, rho_sin):
    """Geocentric position (AU, GCRS) of a station of the code list."""
    itrs = np.array([A_EARTH * rho_cos * math.cos(math.radians(lon)),
                     A_EARTH * rho_cos * math.sin(math.radians(lon)), A_EARTH * rho_sin])
    c2t = erfa.c2t06a(*split(tt_of_utc(jd_utc)), *split(jd_utc), 0.0, 0.0)
    return c2t.T @ itrs / AU_M

ARCS = [
    ("kRealArc2018", "2018-01-30 (F51), 02-05 and 02-09 (703)",
     [("2018 01 30", "F51"), ("2018 02 05", "703"), ("2018 02 09", "703")]),
    ("kRealArc2017", "2017-09-09, 09-13 and 09-17 (T08), near the stationary point",
     [("2017 09 09", "T08"), ("2017 09 13", "T08"), ("2017 09 17", "T08")]),
    ("kRealArc2012", "2012-09-14 (703), 09-15 and 09-19 (704)",
     [("2012 09 14", "703"), ("2012 09 15", "704"), ("2012 09 19", "704")]),
    ("kRealArc2010", "2010-02-15 (F51), 02-17 (704) and 02-18 (G96)",
     [("2010 02 15", "F51"), ("2010 02 17", "704"), ("2010 02 18", "G96")]),
    ("kRealArc2015", "2015-04-20 (703), 04-23 (D29) and 04-26 (F51)",
     [("2015 04 20", "703"), ("2015 04 23", "D29"), ("2015 04 26", "F51")]),
]


def jd_of(line):
    y, m, d = int(line[15:19]), int(line[20:22]), float(line[23:32])
    d1, d2 = erfa.cal2jd(y, m, int(d))
    return d1 + d2 + (d - int(d))


def place_of(line):
    h, mi, s = line[32:44].split()
    ra = (int(h) + int(mi) / 60.0 + float(s) / 3600.0) * 15.0
    sign = -1.0 if line[44] == "-" else 1.0
    d, dm, ds = line[45:56].split()
    dec = sign * (int(d) + int(dm) / 60.0 + float(ds) / 3600.0)
    return math.radians(ra), math.radians(dec)


def stumpff(z):
    if abs(z) < 1e-3:
        return (0.5 - z / 24.0 + z * z / 720.0, 1.0 / 6.0 - z / 120.0 + z * z / 5040.0)
    if z > 0:
        q = math.sqrt(z)
        return ((1 - math.cos(q)) / z, (q - math.sin(q)) / (q ** 3))
    q = math.sqrt(-z)
    return ((math.cosh(q) - 1) / -z, (math.sinh(q) - q) / (q ** 3))


def propagate(r0, v0, dt):
    """Two-body position dt days after the state (r0, v0): universal
    variables, Newton's method."""
    sq = math.sqrt(MU)
    rn = np.linalg.norm(r0)
    alpha = 2.0 / rn - np.dot(v0, v0) / MU
    sigma = np.dot(r0, v0) / sq
    chi = sq * dt / rn
    for _ in range(60):
        z = alpha * chi * chi
        c, s = stumpff(z)
        f = sigma * chi * chi * c + (1 - alpha * rn) * chi ** 3 * s + rn * chi - sq * dt
        df = sigma * chi * (1 - z * s) + (1 - alpha * rn) * chi * chi * c + rn
        step = f / df
        chi -= step
        if abs(step) < 1e-15 * max(1.0, abs(chi)):
            break
    z = alpha * chi * chi
    c, s = stumpff(z)
    fcoef = 1 - chi * chi / rn * c
    gcoef = dt - chi ** 3 * s / sq
    return fcoef * r0 + gcoef * v0


class Arc:
    def __init__(self, lines, codes, t0=None):
        self.lines = lines
        self.obs = []
        for line in lines:
            jd = jd_of(line)
            lon, rc, rs = codes[line[77:80]]
            observer = earth_helio(jd) + site_from_parallax(jd, lon, rc, rs)
            ra, dec = place_of(line)
            self.obs.append((tt_of_utc(jd), observer, ra, dec))
        self.t0 = sum(o[0] for o in self.obs) / len(self.obs) if t0 is None else t0

    def residuals(self, x):
        r0, v0 = x[:3], x[3:]
        out = []
        for tt, observer, ra, dec in self.obs:
            tau = 0.0
            for _ in range(4):
                g = propagate(r0, v0, tt - tau - self.t0) - observer
                tau = LIGHT_DAYS_PER_AU * np.linalg.norm(g)
            pra = math.atan2(g[1], g[0])
            pdec = math.atan2(g[2], math.hypot(g[0], g[1]))
            dra = math.remainder(ra - pra, 2 * math.pi) * math.cos(pdec)
            out += [math.degrees(dra) * 3600.0, math.degrees(dec - pdec) * 3600.0]
        return np.array(out)

    def fit(self, x):
        for _ in range(40):
            r = self.residuals(x)
            J = np.zeros((len(r), 6))
            for j in range(6):
                h = 1e-7 if j < 3 else 1e-9
                y = x.copy()
                y[j] += h
                J[:, j] = (self.residuals(y) - r) / h
            step = np.linalg.lstsq(J, -r, rcond=None)[0]
            before = np.dot(r, r)
            for halving in range(20):
                y = x + step * 0.5 ** halving
                if np.dot(self.residuals(y), self.residuals(y)) <= before:
                    x = y
                    break
            else:
                break
            if np.dot(step, step) < 1e-26:
                break
        return x

    def start(self, rho, rhodot):
        """The state at the middle of the arc at geocentric distance rho
        along the middle line of sight, moving as the lines move."""
        ts = np.array([o[0] for o in self.obs]) - self.t0
        L = np.array([[math.cos(o[3]) * math.cos(o[2]), math.cos(o[3]) * math.sin(o[2]), math.sin(o[3])]
                      for o in self.obs])
        Lmid = np.polyfit(ts, L, 1)  # direction and its rate
        obs = np.array([o[1] for o in self.obs])
        Omid = np.polyfit(ts, obs, 1)
        l0 = Lmid[1] / np.linalg.norm(Lmid[1])
        return np.concatenate([Omid[1] + rho * l0, Omid[0] + rhodot * l0 + rho * Lmid[0]])


def rms(r):
    return math.sqrt(np.dot(r, r) / len(r))


def geocentric_place(x, t0, jd_utc):
    """Right ascension and declination (degrees) of the state x (at TT t0)
    seen from the Earth's centre at UTC jd_utc, with light time."""
    earth = earth_helio(jd_utc)
    tt = tt_of_utc(jd_utc)
    tau = 0.0
    for _ in range(4):
        g = propagate(x[:3], x[3:], tt - tau - t0) - earth
        tau = LIGHT_DAYS_PER_AU * np.linalg.norm(g)
    return math.degrees(math.atan2(g[1], g[0])) % 360.0, math.degrees(math.atan2(g[2], math.hypot(g[0], g[1])))


def reference_orbit(x, arc, records, codes):
    """The reference orbit for the place 30 days after the arc (see the top
    of the file): the state at the arc's epoch, the rms and count of the
    lines it was fitted to."""
    first = min(jd_of(line) for line in arc.lines)
    last = max(jd_of(line) for line in arc.lines)
    target = last + 30.0
    known = [r for r in records if r[77:80] in codes and r[14] not in "Ss"]
    for grow in (5.0, 10.0, 20.0, 40.0, 80.0, 160.0):
        lo, hi = max(target - 90.0, first - grow), min(target + 60.0, last + grow)
        window = Arc([r for r in known if lo <= jd_of(r) <= hi], codes, arc.t0)
        x = window.fit(x)
    return x, rms(window.residuals(x)), len(window.lines), last


def elements(x):
    r, v = x[:3], x[3:]
    h = np.cross(r, v)
    ev = np.cross(v, h) / MU - r / np.linalg.norm(r)
    e = np.linalg.norm(ev)
    a = 1.0 / (2.0 / np.linalg.norm(r) - np.dot(v, v) / MU)
    return a, e


def c_string(text):
    return '"' + text + '"'


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else DATA
    records = [r["original_record"] for r in json.load(open(path)) if len(r["original_record"]) == 80]
    codes = read_codes()
    codes["T08"] = (204.42395, 0.943290, 0.332467)
    out = print
    out("// Generated by: /usr/bin/python3 tests/tools/real_arc_fixtures.py > tests/identify/RealArcFixtures.inc")
    out("// Lines of (12893) 1998 QS55 from the Minor Planet Center, as Debian's python3-astroquery ships them")
    out("// (astroquery/mpc/tests/data/mpc_obs.dat); least-squares orbits of the lines from this script")
    out("// (numpy Gauss-Newton, ERFA's Earth and station rotation, a universal-variable propagator).")
    out()
    out("// The Minor Planet Center's line for station T08, missing from identify/obscode.txt.")
    out("const char kStationT08[] = %s;" % c_string(T08))
    out()
    out("struct RealArc {\n    const char* label;\n    const char* const* lines;  // per night: its ID, then its lines; null ends\n"
        "    double bestRms;  // rms (\") of the best least-squares orbit of the lines\n"
        "    double bestA, bestE;  // its semi-major axis (AU, 0 for e >= 1) and eccentricity\n"
        "    double jd30, ra30, dec30;  // 30 days after the last line (UTC): the body seen from the geocentre (deg)\n};\n")
    table = []
    for name, label, nights in ARCS:
        lines = []
        out("const char* const %sLines[] = {" % name)
        for n, (date, code) in enumerate(nights):
            night = [r for r in records if r[15:25] == date and r[77:80] == code]
            out("    %s," % c_string("N%02d" % (n + 1)))
            for r in night:
                out("    %s," % c_string(r))
            lines += night
        out("    nullptr};")
        arc = Arc(lines, codes)
        best = None
        for rho in np.geomspace(0.05, 6.0, 24):
            for rhodot in (-0.01, 0.0, 0.01):
                x = arc.fit(arc.start(rho, rhodot))
                value = rms(arc.residuals(x))
                if np.isfinite(value) and (best is None or value < best[0]):
                    best = (value, x)
        a, e = elements(best[1])
        if e >= 1.0:
            a = 0.0
        ref, ref_rms, ref_lines, last = reference_orbit(best[1], arc, records, codes)
        ra30, dec30 = geocentric_place(ref, arc.t0, last + 30.0)
        out("// %s: best least-squares orbit a %.4f AU, e %.4f, rms %.4f\"; 30 days on, the reference orbit of %d"
            % (label, a, e, best[0], ref_lines))
        out("// lines (rms %.3f\") at RA %.5f, Dec %.5f." % (ref_rms, ra30, dec30))
        out()
        table.append("    {%s, %sLines, %.4f, %.4f, %.4f, %.5f, %.6f, %.6f}," % (c_string(label), name, best[0], a, e,
                                                                          last + 30.0, ra30, dec30))
    out("const RealArc kRealArcs[] = {\n%s\n};" % "\n".join(table))


if __name__ == "__main__":
    main()
