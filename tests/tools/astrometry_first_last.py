#!/usr/bin/python3
"""Expected first/last observation lines of AstrometryTest
(FirstAndLastPositionsWithMagnitudesAndBands), computed with ERFA only.

The test's project: images at the Julian dates below with reference stars
at (50, 40), (52.3, 39.4), (49.2, 41.6), so the least offsets are
(-0.8, -0.6); two objects (signed shift, search-frame position, band,
count). A search point lies in the first and last masked image at
position + the quadrant offsets of its shift, and in the first image's own
frame -min further on (exact, as the sub-pixel forms align the images).
The plate solution "VANDOR2 1 200 160 123.456 35.2 3 0.0012 -0.07 0.02
-0.0008 0.018 0.071 18.0 0.3 0.4" gives linear standard coordinates
(degrees) of u = (x + 0.5 - 100) / 100 and v = (y + 0.5 - 80) / 100.

Run with Debian's interpreter: /usr/bin/python3 tests/tools/astrometry_first_last.py
"""
import math

import erfa

JD = [2461113.543090278, 2461113.5930902776, 2461113.6443247776]
STARS = [(50.0, 40.0), (52.3, 39.4), (49.2, 41.6)]
OBJECTS = [((12.4, -6.2), (30.25, 40.5), 'R', 1), ((-8.6, 3.3), (70.75, 60.1), 'N', 100)]
RA0, DEC0 = 123.456, 35.2
CXI = (0.0012, -0.07, 0.02)
CETA = (-0.0008, 0.018, 0.071)
ZP = 18.0


def offset(s, t):
    return s * t - min(s, 0.0)


def sky(x, y):
    u = (x + 0.5 - 100.0) / 100.0
    v = (y + 0.5 - 80.0) / 100.0
    xi = CXI[0] + CXI[1] * u + CXI[2] * v
    eta = CETA[0] + CETA[1] * u + CETA[2] * v
    ra, dec = erfa.tpsts(math.radians(xi), math.radians(eta), math.radians(RA0), math.radians(DEC0))
    return ra, dec


def line(designation, jd, ra, dec, mag, band):
    jd = round(jd * 1e5) / 1e5
    y, m, d, f = erfa.jd2cal(jd, 0.0)
    sign, (h, mi, s, fs) = erfa.a2tf(2, ra)
    h = h % 24
    dsign, (dd, dm, ds, dfs) = erfa.a2af(1, dec)
    return '%-12s  C%04d %02d %08.5f %02d %02d %02d.%02d %s%02d %02d %02d.%d          %4.1f %s      %3s' % (
        designation, y, m, d + f, h, mi, s, fs, '-' if dsign == b'-' or dsign == '-' else '+', dd, dm, ds, dfs,
        mag, band, '381')


def main():
    minx = min(0.0, min(s[0] - STARS[0][0] for s in STARS))
    miny = min(0.0, min(s[1] - STARS[0][1] for s in STARS))
    for i, ((sx, sy), (px, py), band, count) in enumerate(OBJECTS):
        mag = ZP - math.log10(count) / math.log10(2.5119)
        for t, jd in ((0.0, JD[0]), (1.0, JD[-1])):
            x = px + offset(sx, t) - minx
            y = py + offset(sy, t) - miny
            ra, dec = sky(x, y)
            print(line('FL-%03d' % (i + 1), jd, ra, dec, mag, band))


if __name__ == '__main__':
    main()
