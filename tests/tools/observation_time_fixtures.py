#!/usr/bin/python3
"""Mid-exposure Julian dates (UTC) of the forms of observation time that
camera programs write into FITS headers.

Run with Debian's interpreter (python3-astropy):
    /usr/bin/python3 tests/tools/observation_time_fixtures.py \
        > tests/image/ObservationTimeExpected.inc
    /usr/bin/python3 tests/tools/observation_time_fixtures.py series \
        > tests/stepdialogs/ObservationSeriesExpected.inc
Each case is a set of header cards and the time they mean, read here with
Python's own ISO reader (datetime.fromisoformat, which takes "Z" and
offsets) or from the Julian date itself, then handed to astropy's Time; the
middle of the exposure is that time plus half of EXPTIME (else EXPOSURE),
or DATE-AVG. The output lines are C++ initialisers:
    {name, {cards...}, julian date as text}
A Julian date of 0 marks a header that gives no time.

With the argument "series" it gives instead a night's series of five
frames, each with its time in another form and the first two within one
second of DATE-OBS (their decimals in UTSTART), every frame of a 10-second
exposure: {frame file, {cards...}, mid-exposure Julian date as text}.
"""
import sys
from datetime import datetime, timedelta, timezone

from astropy.time import Time


def utc(text):
    t = datetime.fromisoformat(text)
    if t.tzinfo is not None:
        t = t.astimezone(timezone.utc).replace(tzinfo=None)
    return t


def jd_of(t):
    return Time(t, scale="utc").jd1 + Time(t, scale="utc").jd2


def card(key, value):
    if isinstance(value, str):
        text = "'" + value + "'"
        return f"{key:<8}= {text:<20}"
    return f"{key:<8}= {value:>20}"


D = "2025-09-18"
T = "21:30:05.123"
cases = []


def add(name, cards, when=None, jd=None, exposure=0.0, avg=None):
    if avg is not None:
        value = jd_of(utc(avg))
    elif when is not None:
        value = jd_of(utc(when) + timedelta(seconds=exposure / 2.0))
    elif jd is not None:
        value = jd + exposure / 2.0 / 86400.0
    else:
        value = 0.0
    cases.append((name, cards, value))


add("DATE-OBS with T", [card("DATE-OBS", f"{D}T{T}")], f"{D}T{T}")
add("DATE-OBS whole seconds", [card("DATE-OBS", f"{D}T21:30:05")], f"{D}T21:30:05")
add("DATE-OBS with a blank for the T", [card("DATE-OBS", f"{D} {T}")], f"{D} {T}")
add("DATE-OBS ending in Z", [card("DATE-OBS", f"{D}T{T}Z")], f"{D}T{T}+00:00")
add("DATE-OBS with offset +09:00", [card("DATE-OBS", f"2025-09-19T06:30:05.123+09:00")],
    "2025-09-19T06:30:05.123+09:00")
add("DATE-OBS with offset -0500", [card("DATE-OBS", f"{D}T16:30:05.123-0500")], f"{D}T16:30:05.123-05:00")
add("DATE-OBS blank and offset", [card("DATE-OBS", f"2025-09-19 06:30:05.123 +09:00")],
    "2025-09-19T06:30:05.123+09:00")
add("DATE-OBS microseconds", [card("DATE-OBS", f"{D}T21:30:05.123456")], f"{D}T21:30:05.123456")
add("date and TIME-OBS", [card("DATE-OBS", D), card("TIME-OBS", T)], f"{D}T{T}")
add("date and UT", [card("DATE-OBS", D), card("UT", T)], f"{D}T{T}")
add("date and UTSTART", [card("DATE-OBS", D), card("UTSTART", T)], f"{D}T{T}")
add("date and UTSTART with blanks", [card("DATE-OBS", D), card("UTSTART", "21 30 05.123")], f"{D}T{T}")
add("date and TIME-OBS hh mm ss", [card("DATE-OBS", D), card("TIME-OBS", "21 30 05")], f"{D}T21:30:05")
add("whole second and its decimals in UTSTART",
    [card("DATE-OBS", f"{D}T21:30:05"), card("UTSTART", T)], f"{D}T{T}")
add("date and MJD-OBS", [card("DATE-OBS", D), card("MJD-OBS", 60936.89589263)], jd=2400000.5 + 60936.89589263)
add("date and JD", [card("DATE-OBS", D), card("JD", 2460937.39589263)], jd=2460937.39589263)
add("JD alone", [card("JD", 2460937.39589263)], jd=2460937.39589263)
add("MJD-OBS alone", [card("MJD-OBS", 60936.89589263)], jd=2400000.5 + 60936.89589263)
add("DATE-AVG", [card("DATE-OBS", f"{D}T{T}"), card("EXPTIME", 60.0), card("DATE-AVG", f"{D}T21:30:36.5")],
    avg=f"{D}T21:30:36.5")
add("EXPTIME", [card("DATE-OBS", f"{D}T{T}"), card("EXPTIME", 60.0)], f"{D}T{T}", exposure=60.0)
add("EXPOSURE", [card("DATE-OBS", f"{D}T{T}"), card("EXPOSURE", 45.5)], f"{D}T{T}", exposure=45.5)
add("EXPTIME with UTSTART blanks", [card("DATE-OBS", D), card("UTSTART", "21 30 05.123"), card("EXPTIME", 120.0)],
    f"{D}T{T}", exposure=120.0)
add("EXPTIME with MJD-OBS", [card("DATE-OBS", D), card("MJD-OBS", 60936.89589263), card("EXPTIME", 30.0)],
    jd=2400000.5 + 60936.89589263, exposure=30.0)
add("old DD/MM/YY and TIME-OBS", [card("DATE-OBS", "18/09/98"), card("TIME-OBS", T)], f"1998-09-18T{T}")
add("date alone", [card("DATE-OBS", D)])
add("nothing", [card("OBJECT", "M 31")])

if len(sys.argv) > 1 and sys.argv[1] == "series":
    E = card("EXPTIME", 10.0)
    N = "2025-10-15"
    series = [
        ("m31a.fits", [card("DATE-OBS", f"{N}T21:30:05"), card("UTSTART", "21:30:05.100"), E],
         f"{N}T21:30:05.100"),
        ("m31b.fits", [card("DATE-OBS", f"{N}T21:30:05"), card("UTSTART", "21:30:05.600"), E],
         f"{N}T21:30:05.600"),
        ("m31c.fits", [card("DATE-OBS", f"{N} 21:30:06.2"), E], f"{N}T21:30:06.200"),
        ("m31d.fits", [card("DATE-OBS", N), card("UTSTART", "21 30 06.700"), E], f"{N}T21:30:06.700"),
        ("m31e.fits", [card("DATE-OBS", N), card("MJD-OBS", 60963.89591435), E], None),
    ]
    print("// Made by: /usr/bin/python3 tests/tools/observation_time_fixtures.py series")
    for name, cards, when in series:
        if when is None:
            value = 2400000.5 + 60963.89591435 + 5.0 / 86400.0
        else:
            value = jd_of(utc(when) + timedelta(seconds=5.0))
        text = ", ".join('"' + c + '"' for c in cards)
        print(f'{{"{name}", {{{text}}}, "{value:.9f}"}},')
    sys.exit(0)

print("// Made by: /usr/bin/python3 tests/tools/observation_time_fixtures.py")
for name, cards, value in cases:
    text = ", ".join('"' + c.replace('"', '\\"') + '"' for c in cards)
    print(f'{{"{name}", {{{text}}}, "{value:.9f}"}},')
