#!/usr/bin/python3
"""Times astropy reading FITS images into 32-bit floats, as bench_qpxios
reads them: the file opened, its header parsed, every pixel converted to a
native float32 array with BSCALE/BZERO applied (astropy maps the file and
converts with numpy), the file closed. Only the read is timed, inside this
process: the interpreter's start and astropy's import are not counted.

Run with Debian's interpreter and python3-astropy:

    /usr/bin/python3 bench/fits_read_astropy.py FILE... [--repeat N]

prints, for each file, the fastest and the median time in milliseconds and
the median CPU time. With --serve it reads one file name per line from
standard input and answers each with the wall and CPU seconds that read
took, so a benchmark can interleave astropy's reads with its own
(bench_qpxios ReadFitsBesideAstropy does).
"""
import statistics
import sys
import time

import numpy as np
from astropy.io import fits


def read_seconds(path):
    """Wall and CPU seconds of one read."""
    start = time.perf_counter()
    cpu = time.process_time()
    with fits.open(path) as hdul:
        # Native float32 (a big-endian '>f4' map is converted too); no copy
        # when astropy's scaled values are native float32 already.
        data = np.asarray(hdul[0].data, dtype=np.float32)
        data.ravel()[-1]  # every pixel is converted by now
    return time.perf_counter() - start, time.process_time() - cpu


def serve():
    for line in sys.stdin:
        path = line.rstrip('\n')
        if not path:
            break
        wall, cpu = read_seconds(path)
        print('%r %r' % (wall, cpu), flush=True)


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
        wall = [t[0] for t in times]
        cpu = [t[1] for t in times]
        print('%s min %.2f ms median %.2f ms (CPU median %.2f ms)'
              % (path, 1000 * min(wall), 1000 * statistics.median(wall), 1000 * statistics.median(cpu)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
