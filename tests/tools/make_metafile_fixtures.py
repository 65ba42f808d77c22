#!/usr/bin/python3
"""Writes the placeable Windows metafiles that the metafile tests of the
utility library draw, and the reference pictures libwmf draws of them.

The record layout is written here from the published description of the
Windows metafile format (a 22-byte placeable header with its checksum, the
18-byte metafile header, then records of a 32-bit size in 16-bit words, a
16-bit function number and 16-bit parameters in reverse order), without the
drawing code under test.

    tests/fixtures/comutil/shapes.wmf    pens, solid and hatched brushes,
                                         rectangles, rounded rectangles,
                                         ellipses, polygons, polylines, a
                                         pie, lines and a stretched 24-bit
                                         DIB, on a 100 x 100 window; an
                                         escape record among them
    tests/fixtures/comutil/shapes.png    libwmf's drawing of shapes.wmf:
                                         wmf2gd --maxwidth=100 --maxheight=100
                                         -o shapes.png shapes.wmf (libwmf-bin
                                         0.2.12, Debian 12)
    tests/fixtures/comutil/text.wmf      one line of text at a baseline, in
                                         a 20-pixel bold Helvetica, on a
                                         160 x 40 window
    tests/fixtures/comutil/text.png      wmf2gd of text.wmf, as above

Run once with Debian's interpreter from the repository's top folder:
    /usr/bin/python3 tests/tools/make_metafile_fixtures.py
(needs wmf2gd from libwmf-bin for the .png files).
"""
import os
import struct
import subprocess

OUT = os.path.join("tests", "fixtures", "comutil")


def record(function, *words, data=b""):
    """A record: size in words, function, 16-bit parameters, then raw bytes
    (padded to a whole word)."""
    body = b"".join(struct.pack("<h" if w < 0 else "<H", w) for w in words) + data
    if len(body) % 2:
        body += b"\0"
    size = 3 + len(body) // 2
    return struct.pack("<IH", size, function) + body


def colorref(r, g, b):
    value = r | (g << 8) | (b << 16)
    return [value & 0xFFFF, value >> 16]


def set_window_org(x, y):
    return record(0x020B, y, x)


def set_window_ext(x, y):
    return record(0x020C, y, x)


def set_map_mode(mode):
    return record(0x0103, mode)


def set_bk_mode(mode):
    return record(0x0102, mode)


def set_bk_color(r, g, b):
    return record(0x0201, *colorref(r, g, b))


def set_text_color(r, g, b):
    return record(0x0209, *colorref(r, g, b))


def set_text_align(align):
    return record(0x012E, align)


def create_pen(style, width, rgb):
    # LOGPEN: style, width as a point (x, y), colour.
    return record(0x02FA, style, width, 0, *colorref(*rgb))


def create_brush(style, rgb, hatch=0):
    # LOGBRUSH: style, colour, hatch.
    return record(0x02FC, style, *colorref(*rgb), hatch)


def create_font(height, weight, face):
    name = face.encode("ascii") + b"\0"
    return record(0x02FB, height & 0xFFFF, 0, 0, 0, weight,
                  data=bytes([0, 0, 0, 0, 0, 0, 0, 0]) + name)


def select(index):
    return record(0x012D, index)


def delete(index):
    return record(0x01F0, index)


def rectangle(l, t, r, b):
    return record(0x041B, b, r, t, l)


def round_rect(l, t, r, b, w, h):
    return record(0x061C, h, w, b, r, t, l)


def ellipse(l, t, r, b):
    return record(0x0418, b, r, t, l)


def pie(l, t, r, b, xs, ys, xe, ye):
    return record(0x081A, ye, xe, ys, xs, b, r, t, l)


def move_to(x, y):
    return record(0x0214, y, x)


def line_to(x, y):
    return record(0x0213, y, x)


def points(pts):
    return [c for p in pts for c in p]


def polygon(pts):
    return record(0x0324, len(pts), *points(pts))


def polyline(pts):
    return record(0x0325, len(pts), *points(pts))


def poly_polygon(polys):
    return record(0x0538, len(polys), *[len(p) for p in polys], *points([q for p in polys for q in p]))


def escape(code, payload):
    return record(0x0626, code, len(payload), data=payload)


def ext_text_out(x, y, text):
    data = text.encode("ascii")
    return record(0x0A32, y, x, len(data), 0, data=data)


def dib_24(width, height, pixel):
    """A packed DIB: BITMAPINFOHEADER, then bottom-up rows of BGR bytes,
    each padded to 4 bytes. pixel(x, y) gives (r, g, b) with y from the top."""
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
    rows = b""
    for y in reversed(range(height)):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        row += b"\0" * ((4 - len(row) % 4) % 4)
        rows += row
    return header + rows


def stretch_dib(x, y, w, h, sw, sh, dib, rop=0x00CC0020):
    # StretchDIBits: raster operation, colour usage, source height, width,
    # y, x, destination height, width, y, x, then the DIB.
    return record(0x0F43, rop & 0xFFFF, rop >> 16, 0, sh, sw, 0, 0, h, w, y, x, data=dib)


def metafile(records, bbox, inch, objects):
    body = b"".join(records) + record(0x0000)
    words = 9 + len(body) // 2
    max_record = max(struct.unpack_from("<I", body, off)[0] for off in record_offsets(body))
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, objects, max_record, 0)
    left, top, right, bottom = bbox
    fields = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", fields[:20]):
        checksum ^= word
    return fields + struct.pack("<H", checksum) + header + body


def record_offsets(body):
    off = 0
    while off < len(body):
        yield off
        off += 2 * struct.unpack_from("<I", body, off)[0]


def shapes():
    checker = lambda x, y: (255, 255, 0) if (x + y) % 2 == 0 else (0, 128, 255)
    return [
        set_map_mode(8),
        set_window_org(0, 0),
        set_window_ext(100, 100),
        set_bk_mode(2),
        set_bk_color(255, 255, 255),
        # The picture's extent is the whole window, as drawing programs
        # place the picture by what it draws.
        create_pen(5, 0, (0, 0, 0)),          # 0: no outline
        create_brush(0, (224, 224, 224)),      # 1: light grey
        select(0), select(1),
        rectangle(0, 0, 99, 99),
        delete(0), delete(1),
        create_pen(0, 1, (0, 0, 0)),          # 0: thin black
        create_brush(0, (255, 0, 0)),          # 1: solid red
        select(0), select(1),
        rectangle(5, 5, 35, 25),
        create_brush(0, (0, 0, 255)),          # 2: solid blue
        select(2),
        ellipse(45, 5, 75, 35),
        escape(15, b"ignored!"),
        create_pen(0, 3, (255, 0, 255)),       # 3: 3-wide magenta
        select(3),
        move_to(80, 5), line_to(95, 35),
        create_brush(0, (0, 160, 0)),          # 4: solid green
        select(4), select(0),
        polygon([(5, 45), (35, 45), (20, 70)]),
        delete(1),
        create_brush(2, (0, 0, 0), 4),         # 1: black cross hatch
        select(1),
        round_rect(45, 45, 75, 70, 10, 10),
        create_brush(1, (0, 0, 0)),            # 5: hollow
        select(5), select(3),
        polyline([(80, 45), (95, 55), (80, 70)]),
        select(0), select(4),
        pie(5, 75, 35, 98, 35, 86, 20, 75),
        stretch_dib(45, 76, 24, 20, 4, 4, dib_24(4, 4, checker)),
        select(2),
        poly_polygon([[(75, 76), (98, 76), (98, 98), (75, 98)], [(80, 81), (93, 81), (93, 93), (80, 93)]]),
    ], 6


def text():
    return [
        set_map_mode(8),
        set_window_org(0, 0),
        set_window_ext(160, 40),
        create_pen(5, 0, (0, 0, 0)),
        create_brush(0, (255, 255, 255)),
        select(0), select(1),
        rectangle(0, 0, 159, 39),
        delete(0), delete(1),
        set_bk_mode(1),
        set_text_color(0, 0, 160),
        set_text_align(24),                    # base line, left
        create_font(-20, 700, "Helvetica"),
        select(0),
        ext_text_out(10, 28, "VkWmf"),
    ], 2


def write(name, make, bbox):
    records, objects = make()
    data = metafile(records, bbox, 72, objects)
    path = os.path.join(OUT, name + ".wmf")
    with open(path, "wb") as f:
        f.write(data)
    width, height = bbox[2] - bbox[0], bbox[3] - bbox[1]
    png = os.path.join(OUT, name + ".png")
    subprocess.run(["wmf2gd", "--maxwidth=%d" % width, "--maxheight=%d" % height, "-o", png, path], check=True)
    print("%s: %d bytes" % (path, len(data)))


def main():
    os.makedirs(OUT, exist_ok=True)
    write("shapes", shapes, (0, 0, 100, 100))
    write("text", text, (0, 0, 160, 40))


if __name__ == "__main__":
    main()
