#!/usr/bin/python3
"""Writes the standard MIDI files that the sound tests of the utility
library play: tests/fixtures/comutil/tune.mid (format 0, a short phrase on
the piano) and tests/fixtures/comutil/long.mid (the same instrument holding
notes for several seconds, for stopping in the middle).

The file layout is written here from the Standard MIDI File description
(header chunk "MThd", one track chunk "MTrk", variable-length delta times),
independently of the player under test. The playing time of each file is
the tick of its end-of-track event times the tempo over the division; it
is printed and is the length the tests expect.

Run once with Debian's interpreter from the repository's top folder:
    /usr/bin/python3 tests/tools/make_midi_fixtures.py
"""
import os
import struct

OUT = os.path.join("tests", "fixtures", "comutil")
DIVISION = 480        # ticks per quarter note
TEMPO = 500000        # microseconds per quarter note (120 beats a minute)


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def track(events):
    """events: (absolute tick, bytes) in order; returns the MTrk chunk."""
    body = b""
    last = 0
    for tick, data in events:
        body += vlq(tick - last) + data
        last = tick
    return b"MTrk" + struct.pack(">I", len(body)) + body


def midi_file(notes, end_tick):
    events = [(0, b"\xFF\x51\x03" + TEMPO.to_bytes(3, "big")),
              (0, b"\xC0\x00")]                 # channel 1: acoustic grand piano
    timed = []
    for start, length, key in notes:
        timed.append((start, 1, bytes([0x90, key, 100])))
        timed.append((start + length, 0, bytes([0x80, key, 64])))
    timed.sort()
    events += [(t, d) for t, _, d in timed]
    events.append((end_tick, b"\xFF\x2F\x00"))
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, DIVISION)
    return header + track(events)


def seconds(tick):
    return tick * TEMPO / DIVISION / 1e6


def write(name, notes, end_tick):
    data = midi_file(notes, end_tick)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    print("%s: %d bytes, ends at tick %d = %.3f s" % (name, len(data), end_tick, seconds(end_tick)))


def main():
    os.makedirs(OUT, exist_ok=True)
    q = DIVISION
    # C4 E4 G4 a quarter note each, then the chord for a half note: 2.5 s.
    write("tune.mid", [(0, q, 60), (q, q, 64), (2 * q, q, 67),
                       (3 * q, 2 * q, 60), (3 * q, 2 * q, 64), (3 * q, 2 * q, 67)], 5 * q)
    # Whole notes for 8 s.
    write("long.mid", [(i * 4 * q, 4 * q, 48 + 4 * i) for i in range(4)], 16 * q)


if __name__ == "__main__":
    main()
