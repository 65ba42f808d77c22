#!/usr/bin/python3
# The histogram of the level dialog's test image, counted by numpy: the
# 64 x 48 image v(x, y) = ((37 x + 101 y) mod 1000) * 4.1 + 0.3 + 0.013 (x mod 7)
# held as 32-bit floats, 400 bins over 0 .. 4096 (numpy.histogram).
# Prints the non-empty bins as {bin, count} pairs for LevelDialogTest.
import numpy as np

y, x = np.mgrid[0:48, 0:64]
v = (((37 * x + 101 * y) % 1000) * 4.1 + 0.3 + 0.013 * (x % 7)).astype(np.float32)
counts, _ = np.histogram(v, bins=400, range=(0.0, 4096.0))
pairs = [f"{{{i}, {c}}}" for i, c in enumerate(counts) if c]
print(f"// {len(pairs)} bins, {counts.sum()} values")
for k in range(0, len(pairs), 8):
    print("    " + ", ".join(pairs[k:k + 8]) + ",")
