"""Reference computations shared by the fixture scripts of the orbit side:
time scales and the Earth from ERFA, sites from ERFA's WGS84 and
terrestrial-to-celestial conversions, and a two-body propagator of its own
(the classical Kepler equation solved with numpy, Barker's equation for the
parabola) with the light time iterated against the observer.

Run with Debian's /usr/bin/python3 (python3-erfa, python3-numpy).
"""
import math
import os
import warnings

import erfa
import numpy as np

warnings.simplefilter("ignore", erfa.ErfaWarning)

K = 0.01720209895
LIGHT_DAYS_PER_AU = 0.005775518308
AU_M = 149597870700.0
EPS0 = erfa.obl80(2451545.0, 0.0)


def read_codes():
    """The observatory codes of identify/obscode.txt: east longitude,
    rho cos phi' and rho sin phi' by code."""
    codes = {}
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "identify", "obscode.txt")) as f:
        for line in list(f)[1:]:  # below the heading
            line = line.rstrip("\n").ljust(30)

            def num(a, b):
                t = line[a - 1:b].strip()
                return float(t) if t else 0.0
            codes[line[0:3]] = (num(5, 13), num(14, 21), num(22, 30))
    return codes


def split(jd):
    d1 = math.floor(jd - 0.5) + 0.5
    return d1, jd - d1


def tt_of_utc(jd):
    tai1, tai2 = erfa.utctai(*split(jd))
    tt1, tt2 = erfa.taitt(tai1, tai2)
    return tt1 + tt2


def rx(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def rz(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def site_gcrs(jd_utc, lon_deg, lat_deg, height):
    """Geocentric position (AU, GCRS) of a geodetic site: WGS84 to ITRS, then
    the IAU 2006/2000A terrestrial-to-celestial matrix with no polar
    motion."""
    itrs = erfa.gd2gc(1, math.radians(lon_deg), math.radians(lat_deg), height)
    tt = tt_of_utc(jd_utc)
    c2t = erfa.c2t06a(*split(tt), *split(jd_utc), 0.0, 0.0)
    return c2t.T @ itrs / AU_M


def earth_helio(jd_utc):
    pvh, _ = erfa.epv00(*split(tt_of_utc(jd_utc)))
    return np.array(pvh[0])


def radec(v):
    ra = math.degrees(math.atan2(v[1], v[0])) % 360.0
    dec = math.degrees(math.atan2(v[2], math.hypot(v[0], v[1])))
    return ra, dec


def orbit_position(q, e, T, peri, node, incl, t):
    """Heliocentric J2000 equatorial position on a two-body orbit."""
    dt = t - T
    if abs(e - 1.0) < 1e-12:
        w = K * dt / math.sqrt(2.0 * q ** 3)
        # s + s^3 / 3 = w, solved in closed form.
        y = 1.5 * w
        s = np.cbrt(y + math.sqrt(y * y + 1.0)) + np.cbrt(y - math.sqrt(y * y + 1.0))
        x, yy = q * (1.0 - s * s), 2.0 * q * s
    elif e < 1.0:
        a = q / (1.0 - e)
        M = K / a ** 1.5 * dt
        E = M + e * math.sin(M)
        for _ in range(100):
            dE = (E - e * math.sin(E) - M) / (1.0 - e * math.cos(E))
            E -= dE
            if abs(dE) < 1e-16:
                break
        x, yy = a * (math.cos(E) - e), a * math.sqrt(1.0 - e * e) * math.sin(E)
    else:
        a = q / (e - 1.0)
        M = K / a ** 1.5 * dt
        H = math.asinh(M / e)
        for _ in range(200):
            dH = (e * math.sinh(H) - H - M) / (e * math.cosh(H) - 1.0)
            H -= dH
            if abs(dH) < 1e-16:
                break
        x, yy = a * (e - math.cosh(H)), a * math.sqrt(e * e - 1.0) * math.sinh(H)
    R = rx(EPS0) @ rz(math.radians(node)) @ rx(math.radians(incl)) @ rz(math.radians(peri))
    return R @ np.array([x, yy, 0.0])


def astrometric(q, e, T, peri, node, incl, jd_utc, observer_geo):
    tt = tt_of_utc(jd_utc)
    earth = earth_helio(jd_utc)
    obs = earth + observer_geo
    tau = 0.0
    for _ in range(50):
        r = orbit_position(q, e, T, peri, node, incl, tt - tau)
        g = r - obs
        new = LIGHT_DAYS_PER_AU * np.linalg.norm(g)
        if abs(new - tau) < 1e-13:
            tau = new
            break
        tau = new
    r = orbit_position(q, e, T, peri, node, incl, tt - tau)
    g = r - obs
    ra, dec = radec(g)
    return ra, dec, np.linalg.norm(r - earth), np.linalg.norm(r), r


