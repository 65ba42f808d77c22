#!/usr/bin/python3
# The 0.05th and 99.95th percentiles (numpy.percentile: the sample values
# just below and just above each, methods "lower" and "higher") of the
# 16-bit star field of ImageLevelsTest, and its smallest and largest value. The field, 400 x 300 pixels, integers only:
#   sky     1000 + ((37 x + 101 y) mod 97)
#   dead    300 + (x mod 50) where (13 x + 7 y) mod 1499 == 0
#   star k  (k = 0 .. 39) centred at ((97 k + 13) mod 400, (61 k + 7) mod 300)
#           adds (1500 + 1600 k) >> (dx^2 + dy^2) for dx^2 + dy^2 <= 9
#   all     held at 65535 at most
# Run: /usr/bin/python3 tests/tools/autolevel_fixture.py
import numpy as np

W, H = 400, 300
y, x = np.mgrid[0:H, 0:W]
v = (1000 + ((37 * x + 101 * y) % 97)).astype(np.int64)
dead = (13 * x + 7 * y) % 1499 == 0
v[dead] = 300 + x[dead] % 50
for k in range(40):
    cx, cy, peak = (97 * k + 13) % W, (61 * k + 7) % H, 1500 + 1600 * k
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            r2 = dx * dx + dy * dy
            if r2 <= 9 and 0 <= cx + dx < W and 0 <= cy + dy < H:
                v[cy + dy, cx + dx] += peak >> r2
v = np.minimum(v, 65535)
print(f"min {v.min()} max {v.max()}")
for q in (0.05, 99.95):
    print(f"p{q} lower {np.percentile(v, q, method='lower')} higher {np.percentile(v, q, method='higher')}")
