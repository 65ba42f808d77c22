#!/usr/bin/python3
"""Times astropy reading FITS images into 32-bit floats, as bench_qpxios
reads them: the file opened, its header parsed, every pixel converted to a
native float32 array with BSCALE/BZERO applied (astropy maps the file and
converts with numpy), the file closed. Only the read is timed, inside this
process: the interpreter's start and astropy's import are not counted.

Run with Debian's interpreter and python3-astropy:

    /usr/bin/python3 bench/fits_read_astropy.py FILE... [--repeat N]

prints, for each file, the fastest and the median time in milliseconds.
With --serve it reads one file name per line from standard input and answers
each with the seconds that read took, so a benchmark can interleave astropy's
reads with its own (bench_qpxios ReadFitsBesideAstropy does).
"""
import statistics
import sys
import time

import numpy as np
from astropy.io import fits


def read_seconds(path):
    start = time.perf_counter()
    with fits.open(path) as hdul:
        # Native float32 (a big-endian '>f4' map is converted too); no copy
        # when astropy's scaled values are native float32 already.
        data = np.asarray(hdul[0].data, dtype=np.float32)
        data.ravel()[-1]  # every pixel is converted by now
    return time.perf_counter() - start


def serve():
    for line in sys.stdin:
        path = line.rstrip('\n')
        if not path:
            break
        print(repr(read_seconds(path)), flush=True)


def main(argv):
    if argv[1:] == ['--serve']:
        serve()
        return 0
    repeat = 10
    files = []
    args = iter(argv[1:])
    for arg in args:
        if arg == '--repeat':
            repeat = int(next(args))
        else:
            files.append(arg)
    for path in files:
        read_seconds(path)  # the first read pages the file in
        times = [read_seconds(path) for _ in range(repeat)]
        print('%s min %.2f ms median %.2f ms' % (path, 1000 * min(times), 1000 * statistics.median(times)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
