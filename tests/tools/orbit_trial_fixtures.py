#!/usr/bin/python3
"""Reference data for the orbit determination and identification of the orbit
side: observation lines of known orbits, Gauss-Jordan inverses, and the
orientation vectors of element sets.

Run with Debian's interpreter (python3-erfa, python3-numpy):
    /usr/bin/python3 tests/tools/orbit_trial_fixtures.py > tests/identify/OrbitTrialFixtures.inc
The output is deterministic. It reads identify/obscode.txt for the sites of
the observatory codes.

- Observation lines: astrometric positions of two-body orbits seen from
  observatories of the code file (orbit_reference.py: Kepler propagator,
  light time, ERFA's Earth and IAU 2006/2000A site rotation), printed as
  80-column lines to 0.001 s of right ascension and 0.01" of declination at
  times printed to 1e-5 day (the positions are those of the printed times).
- Recovery cases are 30-day arcs of three nights of three observations;
  week cases are 7-day arcs with a fourth night a week later; the linking
  case has three search runs of 3, 4 and 4 detections, one of them a true
  body and the rest straight tracks whose motions disagree with it.
- For every recovery and week case an independent least-squares refit of
  the printed lines (numpy, numerical derivatives, elements q, e, T and the
  three angles) gives the residuals that the rounding of the lines leaves
  and how far the rounded lines move the elements; the figures stand in
  comments beside each case.
- Gauss-Jordan: numpy's inverse and solutions of small systems.
- Orientation: P and Q of element sets on J2000 equatorial axes from
  rotation matrices (the ecliptic of J2000 by ERFA's obl80).
"""
import math
import os
import sys

import erfa
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from orbit_reference import (EPS0, K, astrometric, earth_helio, orbit_position, radec, read_codes, rx, rz,  # noqa: E402
                             split, tt_of_utc)

AU_M = 149597870700.0
A_EARTH = 6378137.0
JOB_SITE = (35.6836, 139.5406, 72.0)  # latitude, east longitude, height: the job's own site (XXX)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


CODES = read_codes()


def site_of(code, jd_utc):
    if code == "XXX":
        lat, lon, h = JOB_SITE
        xyz = erfa.gd2gc(1, math.radians(lon), math.radians(lat), h)
        rc, rs = math.hypot(xyz[0], xyz[1]) / A_EARTH, xyz[2] / A_EARTH
    else:
        lon, rc, rs = CODES[code]
    itrs = np.array([A_EARTH * rc * math.cos(math.radians(lon)), A_EARTH * rc * math.sin(math.radians(lon)),
                     A_EARTH * rs])
    c2t = erfa.c2t06a(*split(tt_of_utc(jd_utc)), *split(jd_utc), 0.0, 0.0)
    return c2t.T @ itrs / AU_M


def jd_of_date_text(y, m, day_text):
    dayv = float(day_text)
    d0, d1 = erfa.cal2jd(y, m, int(dayv))
    return d0 + d1 + (dayv - int(dayv))


def sexagesimal(value, decimals):
    """Whole units, minutes and seconds with the given decimals, carried."""
    scale = 10 ** decimals
    total = round(value * 3600.0 * scale)
    units, rest = divmod(total, 3600 * scale)
    minutes, seconds = divmod(rest, 60 * scale)
    return int(units), int(minutes), seconds / scale


def obs_line(desig, jd, code, orbit, band="V", mag=18.5):
    """The printed line and the printed time of an observation near jd."""
    y, m, d, fd = erfa.jd2cal(*split(jd))
    day_text = "%08.5f" % (d + fd)
    jd_p = jd_of_date_text(y, m, day_text)
    ra, dec, _, _, _ = astrometric(*orbit, jd_p, site_of(code, jd_p))
    return format_line(desig, y, m, day_text, ra, dec, code, band, mag), jd_p


def format_line(desig, y, m, day_text, ra, dec, code, band="V", mag=18.5):
    h, mi, s = sexagesimal(ra / 15.0, 3)
    if h == 24:
        h = 0
    ra_text = "%02d %02d %06.3f" % (h, mi, s)
    sign = "-" if dec < 0 else "+"
    dd, dm, ds = sexagesimal(abs(dec), 2)
    dec_text = "%s%02d %02d %05.2f" % (sign, dd, dm, ds)
    line = "%-12s  C%04d %02d %s %s%s         %4.1f %c      %3s" % (
        desig, y, m, day_text, ra_text, dec_text, mag, band, code)
    assert len(line) == 80, line
    return line


def parse_line(line):
    """Time (UTC JD), RA and Dec (degrees) of a printed line, as the fields say."""
    y, m = int(line[15:19]), int(line[20:22])
    jd = jd_of_date_text(y, m, line[23:32])
    ra = (int(line[32:34]) + int(line[35:37]) / 60.0 + float(line[38:44]) / 3600.0) * 15.0
    dec = int(line[45:47]) + int(line[48:50]) / 60.0 + float(line[51:56]) / 3600.0
    if line[44] == "-":
        dec = -dec
    return jd, ra, dec


def wrap180(x):
    x = math.fmod(x, 360.0)
    if x > 180.0:
        x -= 360.0
    if x <= -180.0:
        x += 360.0
    return x


# ---- placing orbits ---------------------------------------------------------------

def ecl_of_eq(v):
    return rx(-EPS0) @ v


def elements_from_state(r_eq, v_eq, t):
    """Ecliptic elements (q, e, T, peri, node, incl) of a heliocentric state
    (AU, AU per day) at TT t."""
    r = ecl_of_eq(np.array(r_eq))
    v = ecl_of_eq(np.array(v_eq)) / K  # AU per 1/k day: GM = 1
    rn = np.linalg.norm(r)
    h = np.cross(r, v)
    evec = np.cross(v, h) - r / rn
    e = np.linalg.norm(evec)
    p = h @ h
    q = p / (1.0 + e)
    incl = math.degrees(math.atan2(math.hypot(h[0], h[1]), h[2]))
    node = math.degrees(math.atan2(h[0], -h[1])) % 360.0
    nvec = np.array([math.cos(math.radians(node)), math.sin(math.radians(node)), 0.0])
    hn = h / np.linalg.norm(h)
    peri = math.degrees(math.atan2(np.cross(nvec, evec) @ hn, nvec @ evec)) % 360.0
    nu = math.atan2(np.cross(evec, r) @ hn, evec @ r)
    a = 1.0 / (2.0 / rn - v @ v)
    E = 2.0 * math.atan(math.sqrt((1.0 - e) / (1.0 + e)) * math.tan(nu / 2.0))
    M = E - e * math.sin(E)
    T = t - M / (K / a ** 1.5)
    return (q, e, T, peri, node, incl)


def place(jd_utc, ra, dec, delta, tilt, speed, heading=0.0):
    """An orbit through the point at distance delta from the geocentre in the
    direction (ra, dec) at jd_utc, moving at speed times the circular speed,
    its direction turned by heading degrees about the radius from the
    prograde direction and tilted by tilt degrees out of the ecliptic."""
    tt = tt_of_utc(jd_utc)
    u = erfa.s2c(math.radians(ra), math.radians(dec))
    r = earth_helio(jd_utc) + delta * u
    re = ecl_of_eq(r)
    rhat = re / np.linalg.norm(re)
    along = np.cross([0.0, 0.0, 1.0], rhat)
    along /= np.linalg.norm(along)
    up = np.cross(rhat, along)
    d = math.cos(math.radians(tilt)) * along + math.sin(math.radians(tilt)) * up
    d = math.cos(math.radians(heading)) * d + math.sin(math.radians(heading)) * rhat
    v_ecl = d * speed * K / math.sqrt(np.linalg.norm(re))
    v_eq = rx(EPS0) @ v_ecl
    orbit = elements_from_state(r, v_eq, tt)
    assert np.linalg.norm(orbit_position(*orbit, tt) - r) < 1e-9
    return orbit


def elongation(orbit, jd):
    _, _, delta, _, rvec = astrometric(*orbit, jd, np.zeros(3))
    earth = earth_helio(jd)
    g = rvec - earth
    return math.degrees(math.acos(np.clip((g @ -earth) / (np.linalg.norm(g) * np.linalg.norm(earth)), -1, 1))), delta


def with_opposition(q, e, peri, node, incl, jd):
    """T such that the body stands near opposition at jd (elongation above
    150 degrees, nearest to the Earth among those)."""
    a = q / (1.0 - e)
    period = 2.0 * math.pi / (K / a ** 1.5)
    best = None
    for k in range(720):
        T = jd - period * k / 720.0
        el, delta = elongation((q, e, T, peri, node, incl), jd)
        key = (0 if el > 150.0 else 1, delta if el > 150.0 else -el)
        if best is None or key < best[0]:
            best = (key, T)
    return (q, e, round(best[1], 5), peri, node, incl)


def near_perihelion(q, e, peri, node, incl, jd):
    """T within 60 days of jd such that the body stands far from the Sun in
    the sky at jd, within 1.2 AU of the Earth."""
    best = None
    for k in range(-60, 61):
        T = jd + k
        el, delta = elongation((q, e, T, peri, node, incl), jd)
        if delta < 1.2 and (best is None or el > best[0]):
            best = (el, T)
    return (q, e, best[1], peri, node, incl)


# ---- least-squares refit ----------------------------------------------------------

def residuals(orbit, obs):
    out = []
    for jd, ra, dec, code in obs:
        rc, dc, _, _, _ = astrometric(*orbit, jd, site_of(code, jd))
        out.append(wrap180(ra - rc) * math.cos(math.radians(dc)) * 3600.0)
        out.append((dec - dc) * 3600.0)
    return np.array(out)


def refit(orbit, obs):
    """Gauss-Newton from the true elements on the printed lines."""
    x = np.array(orbit, dtype=float)
    steps = np.array([1e-7, 1e-7, 1e-5, 1e-6, 1e-6, 1e-6])
    for _ in range(8):
        r0 = residuals(tuple(x), obs)
        J = np.empty((len(r0), 6))
        for j in range(6):
            xp = x.copy()
            xp[j] += steps[j]
            xm = x.copy()
            xm[j] -= steps[j]
            J[:, j] = -(residuals(tuple(xp), obs) - residuals(tuple(xm), obs)) / (2 * steps[j])
        dx = np.linalg.lstsq(J, r0, rcond=None)[0]
        x += dx
        if np.all(np.abs(dx) < steps * 1e-3):
            break
    r = residuals(tuple(x), obs)
    return x, r


def refit_comment(orbit, lines):
    obs = []
    for line in lines:
        jd, ra, dec = parse_line(line)
        obs.append((jd, ra, dec, line[77:80]))
    x, r = refit(orbit, obs)
    q0, e0 = orbit[0], orbit[1]
    q1, e1 = x[0], x[1]
    pairs = r.reshape(-1, 2)
    mean = np.mean(np.hypot(pairs[:, 0], pairs[:, 1]))
    text = "refit: mean residual %.4f\", max %.4f\", dq %.2e AU, de %.2e, di %.3f\"" % (
        mean, np.max(np.abs(r)), q1 - q0, e1 - e0, (x[5] - orbit[5]) * 3600.0)
    if e0 < 0.95:
        text += ", da %.2e AU" % (q1 / (1 - e1) - q0 / (1 - e0))
    return text


out = print
out("// Generated by: /usr/bin/python3 tests/tools/orbit_trial_fixtures.py > tests/identify/OrbitTrialFixtures.inc")
out("// ERFA (python3-erfa %s) and numpy %s; see the script for the models." % (erfa.__version__, np.__version__))
out()
out("constexpr double kTrialJobLatitude = %.4f, kTrialJobLongitude = %.4f, kTrialJobHeight = %.1f;" % JOB_SITE)
out()


def night_lines(desig, orbit, jd0, code, count=3, spacing=0.02083):
    lines = []
    for i in range(count):
        line, _ = obs_line(desig, jd0 + i * spacing, code, orbit)
        lines.append(line)
    return lines


def c_orbit(orbit):
    return "{%.10f, %.12f, %.6f, %.10f, %.10f, %.10f}" % orbit


# ---- recovery cases: 30-day arcs -------------------------------------------------------

out("// A known orbit: q (AU), e, T (JD TT), peri, node, incl (degrees, ecliptic J2000).")
out("struct TrueOrbit { double q, e, T, peri, node, incl; };")
out("struct RecoveryCase { const char* label; TrueOrbit orbit; const char* lines[9]; };")
out("const RecoveryCase kRecoveryCases[] = {")
D0 = 2460400.5
recovery = [
    ("main belt", with_opposition(2.322, 0.14, 112.4, 63.8, 9.7, D0 + 15), D0, ("703", "G96", "F51")),
    ("near-Earth object", with_opposition(0.95, 0.45, 301.7, 210.3, 12.5, D0 + 15), D0, ("I41", "703", "XXX")),
    ("comet e = 0.99", near_perihelion(1.05, 0.99, 15.6, 140.2, 62.0, D0 + 15), D0, ("G96", "F51", "T05")),
    ("peri 90", with_opposition(1.9, 0.2, 90.0, 250.0, 8.0, D0 + 15), D0, ("703", "D29", "G96")),
    ("node 0", with_opposition(2.5, 0.1, 200.0, 0.0, 15.0, D0 + 15), D0, ("F51", "703", "I41")),
    ("crossing 0h", place(2460575.5, 1.0, 2.0, 1.3, 6.0, 1.05), 2460560.5, ("703", "G96", "Z22")),
    ("Dec +85", place(D0 + 15, 250.0, 85.0, 1.4, 30.0, 1.02, 10.0), D0, ("703", "D29", "G96")),
]
recovery_lines = []
for idx, (label, orbit, start, codes) in enumerate(recovery):
    lines = []
    for night, day in enumerate((0.0, 15.0, 30.0)):
        desig = "     VKR%02d%d" % (idx, night + 1)
        lines += night_lines(desig, orbit, start + day + 0.6, codes[night])
    recovery_lines.append(lines)
    ras = [parse_line(ln)[1] for ln in lines]
    if label == "crossing 0h":
        assert max(ras) > 350.0 and min(ras) < 10.0, ras
    decs = [parse_line(ln)[2] for ln in lines]
    out("    // %s; Dec %.2f to %.2f; %s" % (label, min(decs), max(decs), refit_comment(orbit, lines)))
    out("    {%s, %s, {" % (c_string(label), c_orbit(orbit)))
    for line in lines:
        out("        %s," % c_string(line))
    out("    }},")
out("};")
out()

# ---- week-long arcs and a fourth night ------------------------------------------------------

out("struct WeekCase { const char* label; TrueOrbit orbit; const char* lines[9]; const char* fourth[3]; };")
out("const WeekCase kWeekCases[] = {")
week = [
    ("main belt", recovery[0][1], D0, ("703", "G96", "F51", "I41")),
    ("near-Earth object", recovery[1][1], D0 + 8, ("I41", "703", "XXX", "G96")),
    ("crossing 0h", recovery[5][1], 2460570.5, ("703", "G96", "Z22", "F51")),
    ("Dec +85", recovery[6][1], D0 + 5, ("703", "D29", "G96", "703")),
]
for idx, (label, orbit, start, codes) in enumerate(week):
    lines = []
    for night, day in enumerate((0.0, 3.0, 7.0)):
        desig = "     VKW%02d%d" % (idx, night + 1)
        lines += night_lines(desig, orbit, start + day + 0.6, codes[night])
    fourth = night_lines("     VKW%02d4" % idx, orbit, start + 14.6, codes[3])
    out("    // %s; %s" % (label, refit_comment(orbit, lines)))
    out("    {%s, %s, {" % (c_string(label), c_orbit(orbit)))
    for line in lines:
        out("        %s," % c_string(line))
    out("    }, {")
    for line in fourth:
        out("        %s," % c_string(line))
    out("    }},")
out("};")
out()

# ---- linking: three runs, one true body among decoys -----------------------------------------

rng = np.random.default_rng(20240415)
true_orbit = recovery[0][1]
run_days = (0.0, 7.0, 14.0)
run_counts = (3, 4, 4)
run_codes = ("703", "G96", "703")
out("// Three search runs of 3, 4 and 4 detections; the true body is the detection")
out("// named in kLinkTrue of each run, the others are straight tracks whose")
out("// motions disagree with it (turned by 60 to 180 degrees, or 2.5 to 4 times")
out("// as fast).")
out("struct LinkRun { const char* id; int count; const char* lines[12]; };")
out("const LinkRun kLinkRuns[] = {")
true_names = []
for run, day in enumerate(run_days):
    jd0 = D0 + day + 0.6
    true_lines = night_lines("     VKT%d001" % (run + 1), true_orbit, jd0, run_codes[run])
    pos = [parse_line(ln) for ln in true_lines]
    rate_ra = wrap180(pos[2][1] - pos[0][1]) / (pos[2][0] - pos[0][0])
    rate_dec = (pos[2][2] - pos[0][2]) / (pos[2][0] - pos[0][0])
    objects = []
    for k in range(run_counts[run] - 1):
        turn = math.radians(rng.uniform(60.0, 180.0) * rng.choice([-1.0, 1.0]))
        factor = rng.uniform(2.5, 4.0) if k % 2 else 1.0
        if k % 2:
            turn = math.radians(rng.uniform(-20.0, 20.0))
        c, s = math.cos(turn), math.sin(turn)
        dra = (c * rate_ra - s * rate_dec) * factor
        ddec = (s * rate_ra + c * rate_dec) * factor
        ra0 = pos[0][1] + rng.uniform(-0.3, 0.3)
        dec0 = pos[0][2] + rng.uniform(-0.3, 0.3)
        lines = []
        for i, (jd, _, _) in enumerate(pos):
            y, m, d, fd = erfa.jd2cal(*split(jd))
            day_text = "%08.5f" % (d + fd)
            lines.append(format_line("     VKD%d%03d" % (run + 1, k + 2), y, m, day_text,
                                     (ra0 + dra * (jd - pos[0][0])) % 360.0, dec0 + ddec * (jd - pos[0][0]),
                                     run_codes[run]))
        objects.append(lines)
    # The true body takes a place among the decoys that differs per run.
    objects.insert(run % len(objects), true_lines)
    true_names.append(true_lines[0][:12])
    out("    {%s, %d, {" % (c_string("L%d" % (run + 1)), 3 * run_counts[run]))
    for lines in objects:
        for line in lines:
            out("        %s," % c_string(line))
    out("    }},")
out("};")
out("const char* const kLinkTrue[] = {%s};" % ", ".join(c_string(n) for n in true_names))
out("const TrueOrbit kLinkOrbit = %s;" % c_orbit(true_orbit))
out()

# ---- a first observation exactly at 6h -----------------------------------------------------

out("// The first line of sight exactly at right ascension 6h (seen from the")
out("// geocentre, code 500, at the time the body stands there; the printed")
out("// 06 00 00.000 lies within 0.03\" of the truth), then two nights from")
out("// observatories.")
six = place(2460664.5, 90.3, 23.0, 1.2, 8.0, 1.08)
lo, hi = 2460664.5, 2460668.5
ra_of = lambda jd: astrometric(*six, jd, np.zeros(3))[0]
assert wrap180(ra_of(lo) - 90.0) * wrap180(ra_of(hi) - 90.0) < 0
for _ in range(60):
    mid = 0.5 * (lo + hi)
    if wrap180(ra_of(lo) - 90.0) * wrap180(ra_of(mid) - 90.0) <= 0:
        hi = mid
    else:
        lo = mid
y, m, d, fd = erfa.jd2cal(*split(lo))
day_text = "%08.5f" % (d + fd)
jd_p = jd_of_date_text(y, m, day_text)
ra_p, dec_p, _, _, _ = astrometric(*six, jd_p, np.zeros(3))
assert abs(wrap180(ra_p - 90.0)) * 3600.0 < 0.03, ra_p
six_lines = [format_line("     VKS0601", y, m, day_text, 90.0, dec_p, "500")]
six_lines += night_lines("     VKS0601", six, jd_p + 0.02083, "703", count=2)
six_lines += night_lines("     VKS0602", six, jd_p + 15.0, "G96")
six_lines += night_lines("     VKS0603", six, jd_p + 30.0, "F51")
assert six_lines[0][32:44] == "06 00 00.000", six_lines[0]
out("const TrueOrbit kSixHourOrbit = %s;" % c_orbit(six))
out("const char* const kSixHourLines[9] = {")
for line in six_lines:
    out("    %s," % c_string(line))
out("};")
out()

# ---- Gauss-Jordan ---------------------------------------------------------------------------

out("struct GaussJordanCase { int n; int m; double a[36]; double b[12]; double inverse[36]; double x[12]; };")
out("const GaussJordanCase kGaussJordanCases[] = {")
grng = np.random.default_rng(7)


def gj_case(a, b):
    n, m = a.shape[0], b.shape[1]
    inv = np.linalg.inv(a)
    x = np.linalg.solve(a, b)
    fmt = lambda v: "{" + ", ".join("%.17g" % t for t in v.ravel()) + "}"
    out("    {%d, %d, %s, %s, %s, %s}," % (n, m, fmt(a), fmt(b), fmt(inv), fmt(x)))


# Normal equations of a least-squares problem, as the correction forms them.
J = grng.normal(size=(18, 6)) * np.array([1.0, 3.0, 0.5, 20.0, 0.01, 2.0])
gj_case(J.T @ J, grng.normal(size=(6, 2)))
# A zero diagonal: the pivots must be searched.
a = grng.normal(size=(5, 5))
np.fill_diagonal(a, 0.0)
gj_case(a, grng.normal(size=(5, 1)))
# Badly scaled rows and columns.
a = grng.normal(size=(6, 6)) * np.outer([1e3, 1.0, 1e-3, 1.0, 1e2, 1e-2], [1.0, 1e2, 1.0, 1e-2, 1.0, 1e1])
gj_case(a, grng.normal(size=(6, 1)))
out("};")
out()

# ---- orientation vectors ---------------------------------------------------------------------

out("struct OrientationCase { double peri, node, incl; double P[3], Q[3]; };")
out("const OrientationCase kOrientationCases[] = {")
for peri, node, incl in [(90.0, 40.0, 8.0), (270.0, 40.0, 8.0), (30.0, 0.0, 8.0), (30.0, 180.0, 8.0),
                         (123.4, 231.5, 27.9), (10.0, 20.0, 150.0), (300.0, 300.0, 89.5), (0.0, 0.0, 8.0)]:
    R = rx(EPS0) @ rz(math.radians(node)) @ rx(math.radians(incl)) @ rz(math.radians(peri))
    out("    {%.1f, %.1f, %.1f, {%.17g, %.17g, %.17g}, {%.17g, %.17g, %.17g}}," % (
        peri, node, incl, *R[:, 0], *R[:, 1]))
out("};")
