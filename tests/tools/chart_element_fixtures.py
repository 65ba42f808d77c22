#!/usr/bin/python3
"""Element-file fixtures of the star chart, from kstars-data's lists of the
Small-Body DataBase (/usr/share/kstars/comets.dat, asteroids.dat), and the
values the chart program's tests check against, computed here independently
(two-body Kepler motion, ERFA's Earth, light time).

Writes tests/fixtures/chart/qcxcmt.eld and qcxmpl.eld (417-byte records) and
tests/chart/ElementFixtures.inc.

    /usr/bin/python3 tests/tools/chart_element_fixtures.py
"""
import json
import math
import os

import erfa
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KSTARS = "/usr/share/kstars"
K = 0.01720209895
EPS = math.radians(84381.448 / 3600.0)


def cal(jd):
    y, m, d, f = erfa.jd2cal(jd, 0.0)
    return int(y), int(m), d + f


def date15(jd, decimals=5):
    y, m, d = cal(jd)
    return ("%04d%02d%0*.*f" % (y, m, decimals + 3, decimals, d))[:15]


def put(rec, col, text):
    rec[col:col + len(text)] = list(text)


def record(kind, designation, name, T, e, q, w, om, i, H, G, ident, epoch, remarks="", valid=(None, None)):
    rec = [" "] * 415
    rec[0] = kind
    put(rec, 9, ("%10s" % designation)[:10])
    put(rec, 20, ("%-30s" % name)[:30])
    y, m, d = cal(T)
    put(rec, 51, "%4d%02d%9.6f" % (y, m, d))
    put(rec, 67, ("%10.7f" % e)[:10])
    put(rec, 78, ("%11.7f" % q)[:11])
    put(rec, 90, "%10.5f" % w)
    put(rec, 101, "%10.5f" % om)
    put(rec, 112, "%10.5f" % i)
    put(rec, 123, "2000.0")
    if H is not None:
        put(rec, 130, "%6.2f" % H)
    if G is not None:
        put(rec, 137, "%5.2f" % G)
    put(rec, 188, ("%-15s" % ident)[:15])
    put(rec, 204, date15(epoch))
    if valid[0] is not None:
        put(rec, 220, date15(valid[0]))
    if valid[1] is not None:
        put(rec, 236, date15(valid[1]))
    put(rec, 313, ("%-100s" % remarks)[:100])
    text = "".join(rec)
    assert len(text) == 415
    return text + "\r\n"


def number(v, default=None):
    try:
        return float(v)
    except (TypeError, ValueError):
        return default


def comets(n):
    data = json.load(open(os.path.join(KSTARS, "comets.dat"), encoding="utf-8"))
    f = {k: i for i, k in enumerate(data["fields"])}
    out = []
    for row in data["data"]:
        name = row[f["full_name"]].strip()
        q, e, i, w, om, tp = (number(row[f[k]]) for k in ("q", "e", "i", "w", "om", "tp"))
        if None in (q, e, i, w, om, tp) or "/" not in name:
            continue
        ident = name.split("/")[0]
        if ident[:-1].isdigit():
            ident = "%04d%s" % (int(ident[:-1]), ident[-1])
        epoch = 2400000.5 + float(row[f["epoch.mjd"]])
        M1 = number(row[f["M1"]], 10.0)
        K1 = 10.0
        out.append(dict(kind="C", designation=ident, name=name, T=tp, e=e, q=q, w=w, om=om, i=i, H=M1, G=K1,
                        ident=ident, epoch=epoch, remarks=""))
        if len(out) >= n:
            break
    return out


def asteroids(n):
    data = json.load(open(os.path.join(KSTARS, "asteroids.dat"), encoding="utf-8"))
    f = {k: i for i, k in enumerate(data["fields"])}
    out = []
    for row in data["data"]:
        full = row[f["full_name"]].strip()
        num = full.split(" ")[0]
        name = full[len(num):].split("(")[0].strip() or full
        e, a, q, i, om, w, ma = (number(row[f[k]]) for k in ("e", "a", "q", "i", "om", "w", "ma"))
        if None in (e, a, q, i, om, w, ma) or not num.isdigit():
            continue
        epoch = 2400000.5 + float(row[f["epoch_mjd"]])
        nmot = 0.9856076686014251 / (a * math.sqrt(a))
        T = epoch - ma / nmot
        H = number(row[f["H"]], 15.0)
        G = number(row[f["G"]], 0.15)
        remarks = "M=%.5f;obs=%d;opp=%d;rms=0.%02d" % (ma, 1000 + int(num), 10 + int(num) % 7, int(num) % 60 + 10)
        if int(num) % 3 == 0:
            remarks += ";oppopt=1990-2021"
        out.append(dict(kind="M", designation=num, name=name, T=T, e=e, q=q, w=w, om=om, i=i, H=H, G=G,
                        ident="%05d" % int(num), epoch=epoch, remarks=remarks))
        if len(out) >= n:
            break
    return out


def pq(w, om, i):
    w, om, i = (math.radians(x) for x in (w, om, i))
    P = np.array([math.cos(w) * math.cos(om) - math.sin(w) * math.sin(om) * math.cos(i),
                  math.cos(w) * math.sin(om) + math.sin(w) * math.cos(om) * math.cos(i),
                  math.sin(w) * math.sin(i)])
    Q = np.array([-math.sin(w) * math.cos(om) - math.cos(w) * math.sin(om) * math.cos(i),
                  -math.sin(w) * math.sin(om) + math.cos(w) * math.cos(om) * math.cos(i),
                  math.cos(w) * math.sin(i)])
    R = np.array([[1, 0, 0], [0, math.cos(EPS), -math.sin(EPS)], [0, math.sin(EPS), math.cos(EPS)]])
    return R @ P, R @ Q


def helio(o, jd_tt):
    """Heliocentric J2000 equatorial position of an elliptic orbit."""
    e, q = o["e"], o["q"]
    a = q / (1 - e)
    n = K / a ** 1.5
    M = n * (jd_tt - o["T"])
    E = M
    for _ in range(100):
        E = E - (E - e * math.sin(E) - M) / (1 - e * math.cos(E))
    x = a * (math.cos(E) - e)
    y = a * math.sqrt(1 - e * e) * math.sin(E)
    P, Q = pq(o["w"], o["om"], o["i"])
    return x * P + y * Q


def tt(jd_utc):
    tai1, tai2 = erfa.utctai(jd_utc, 0.0)
    tt1, tt2 = erfa.taitt(tai1, tai2)
    return tt1 + tt2


def place(o, jd_utc):
    t = tt(jd_utc)
    pvh, _ = erfa.epv00(t, 0.0)
    earth = np.array(pvh[0])
    tau = 0.0
    for _ in range(5):
        r = helio(o, t - tau)
        d = r - earth
        tau = np.linalg.norm(d) * 0.005775518308
    ra = math.degrees(math.atan2(d[1], d[0])) % 360.0
    dec = math.degrees(math.asin(d[2] / np.linalg.norm(d)))
    return ra, dec


def pa_dist(a, b):
    ra1, d1, ra2, d2 = (math.radians(x) for x in (a[0], a[1], b[0], b[1]))
    dra = ra2 - ra1
    pa = math.degrees(math.atan2(math.sin(dra) * math.cos(d2),
                                 math.cos(d1) * math.sin(d2) - math.sin(d1) * math.cos(d2) * math.cos(dra))) % 360.0
    return pa


MONTHS = ["Jan.", "Feb.", "Mar.", "Apr.", "May ", "June", "July", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."]


def left(letter, value):
    k = value.find(".")
    if k < 0:
        k = len(value)
    pad = 4 - k
    return letter + " " * abs(pad) + ("%-15.15s" % value)


def info_text(o, rec, jd):
    """The object-information block as the chart shows it."""
    ident = rec[188:203].strip()
    title = "(%s)" % ident.lstrip("0") if ident.isdigit() else (ident.lstrip("0") or ident)
    out = title + " " + rec[20:50].strip() + "\r\n"
    ep = rec[204:219]
    y, m, d = int(ep[0:4]), int(ep[4:6]), int(float(ep[6:15]))
    jde = sum(erfa.cal2jd(y, m, d))
    out += "Epoch %4d %s %2d.0 TT = JDT %.1f\r\n" % (y, MONTHS[m - 1], d, jde)
    qt = rec[78:89]
    head = "(2000.0)            P               Q\r\n"
    if o["kind"] == "C":
        td = rec[51:66]
        out += "T %s %s %s TT\r\n" % (td[0:4], MONTHS[int(td[4:6]) - 1], td[6:15])
        k = qt.find(".")
        out += "q" + " " * abs(4 - k) + "%-15.15s" % qt + " " * abs(9 - k) + head
    else:
        mval = [kv.split("=")[1] for kv in rec[313:413].strip().split(";") if kv.startswith("M=")][0]
        k = mval.find(".")
        out += "M" + " " * abs(4 - k) + "%-15.15s" % mval + " " * abs(9 - k) + head
    dq = len(qt.rstrip()) - qt.find(".") - 1
    e, q = float(rec[67:77]), float(rec[78:89])
    L = ["", "", ""]
    periodic = False
    a15 = 0.0
    if not abs(e - 1) < 1e-15:
        a = q / (1 - e)
        a15 = a ** 1.5 if a > 0 else float("nan")
        if e < 0.999999999999999 and a15 < 200:
            periodic = True
            L[0] = left("n", "%.*f" % (dq + 1, K * (180 / math.pi) / a15))
            L[1] = left("a", "%.*f" % (dq, a))
        else:
            L[0] = left("z", "%.*f" % (dq, (1 - e) / q))
    L[2] = left("e", rec[67:77])
    P, Q = pq(float(rec[90:100]), float(rec[101:111]), float(rec[112:122]))
    angles = [rec[90:100], rec[101:111], rec[112:122]]
    dp = len(angles[0].rstrip()) - angles[0].find(".") - 1
    comp = lambda v: ("+" if v >= 0 else "") + "%.*f" % (dp + 3, v)
    for j, label in enumerate(["Peri.  ", "Node   ", "Incl.  "]):
        out += "%-19.19s%s%-14.14s" % (L[j], label, angles[j]) + comp(P[j]) + " " * abs(10 - dp) + comp(Q[j]) + "\r\n"
    if periodic:
        out += "P%7.2f\r\n" % a15
    if o["kind"] == "M":
        kv = dict(x.split("=") for x in rec[313:413].strip().split(";"))
        line = ""
        if "obs" in kv:
            line += "From %d observations " % int(kv["obs"])
        if "opp" in kv:
            opp = int(kv["opp"])
            if opp > 1:
                line += "at %d oppositions, " % opp + (kv["oppopt"] + ", " if "oppopt" in kv else "")
            else:
                line += "at %d opposition " % opp + ("in " + kv["oppopt"] + " " if "oppopt" in kv else "")
        if "rms" in kv:
            w, _, f = kv["rms"].partition(".")
            line += "mean residual " + w + '".' + f + "."
        out += line + "\r\n"
    out += "\r\n"
    p1 = place(o, jd)
    p2 = place(o, jd + 1.0 / 24.0)
    dra = (p2[0] - p1[0] + 180.0) % 360.0 - 180.0
    ra = math.floor(dra * 3600 + 0.5)
    dd = math.floor((p2[1] - p1[1]) * 3600 + 0.5)
    sign = lambda v: " " if v == 0 else ("+" if v > 0 else "-")
    out += 'Motion/hour  R.A. %s%d"  Decl. %s%d"  (Dir. %.1f)\r\n' % (sign(ra), abs(ra), sign(dd), abs(dd),
                                                                    pa_dist(p1, p2))
    return out


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\r", "\\r").replace("\n", "\\n") + '"'


def epoch_sets(ms, jd):
    """Objects of several element sets: a first record ('M') and
    continuation records ('+'), each valid over its own span of dates. The
    sets differ in their perihelion time, so each puts its body elsewhere at
    jd; the set valid at jd is a continuation record for the first object."""
    objects = []
    shifts = [(ms[5], [40.0, 0.0, -40.0]), (ms[6], [0.0, 40.0]), (ms[7], [40.0, -40.0])]
    bounds = [None, jd - 50.0, jd + 50.0, None]
    for base, offsets in shifts:
        sets = []
        for k, dt in enumerate(offsets):
            o = dict(base)
            o["kind"] = "M" if k == 0 else "+"
            o["T"] = base["T"] + dt
            lo = bounds[k] if k > 0 else None
            hi = bounds[k + 1] if k + 1 < len(offsets) else None
            o["valid"] = (lo, hi)
            sets.append(o)
        objects.append(sets)
    return objects


def main():
    cs = comets(40)
    ms = asteroids(60)
    crec = [record(**c) for c in cs]
    mrec = [record(**m) for m in ms]
    fixtures = os.path.join(ROOT, "tests", "fixtures", "chart")
    os.makedirs(fixtures, exist_ok=True)
    with open(os.path.join(fixtures, "qcxcmt.eld"), "wb") as f:
        f.write("".join(crec).encode("latin-1"))
    with open(os.path.join(fixtures, "qcxmpl.eld"), "wb") as f:
        f.write("".join(mrec).encode("latin-1"))
    jd = 2460964.5  # 2025 Oct 16 0h UTC
    lines = ["// Generated by tests/tools/chart_element_fixtures.py from kstars-data's",
             "// Small-Body DataBase lists (two-body Kepler motion, ERFA's epv00 Earth).",
             "// clang-format off",
             "constexpr double kFixtureJd = %.1f;" % jd,
             "struct InfoFixture { const char* id; char kind; const char* text; };",
             "const InfoFixture kInfoFixtures[] = {"]
    chosen = [(cs[0], crec[0]), (cs[1], crec[1]), (ms[0], mrec[0]), (ms[2], mrec[2]), (ms[3], mrec[3])]
    for o, r in chosen:
        lines.append("    {%s, '%s', %s}," % (cstr(r[188:203].strip()), o["kind"], cstr(info_text(o, r, jd))))
    lines.append("};")
    lines.append("struct PlaceFixture { const char* id; double ra; double dec; };")
    lines.append("// Places of the minor planets at kFixtureJd (degrees, J2000, geocentric astrometric).")
    lines.append("const PlaceFixture kMinorPlanetPlaces[] = {")
    for o, r in zip(ms, mrec):
        ra, dec = place(o, jd)
        lines.append("    {%s, %.6f, %.6f}," % (cstr(r[188:203].strip()), ra, dec))
    lines.append("};")
    # Objects of several epochs: the filter judges every record by its own
    # elements; the field is centred where the first object's set valid at
    # the fixture time (a continuation record) puts it.
    objects = epoch_sets(ms, jd)
    with open(os.path.join(fixtures, "qcxmpl-epochs.eld"), "wb") as f:
        f.write("".join(record(**o) for sets in objects for o in sets).encode("latin-1"))
    lines.append("// qcxmpl-epochs.eld: objects of several element sets ('M' then '+'), each set's")
    lines.append("// place at kFixtureJd (degrees, J2000, geocentric astrometric), in file order.")
    lines.append("struct EpochSetFixture { const char* id; int set; double ra; double dec; };")
    lines.append("const EpochSetFixture kEpochSets[] = {")
    for sets in objects:
        for k, o in enumerate(sets):
            ra, dec = place(o, jd)
            lines.append("    {%s, %d, %.6f, %.6f}," % (cstr("%05d" % int(o["designation"])), k, ra, dec))
    lines.append("};")
    with open(os.path.join(ROOT, "tests", "chart", "ElementFixtures.inc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
