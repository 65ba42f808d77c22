#!/usr/bin/python3
"""Lucy-Richardson restoration, 20 iterations, on numpy's FFT: the same
steps and the same star field as bench/RestorationBench.cpp. Given the
path of bench_restore, it runs that too and prints the ratio of times.

    /usr/bin/python3 bench/lucy_numpy.py [build/bin/bench_restore] [size]
"""
import json
import subprocess
import sys
import time

import numpy as np


def star_field(n):
    img = np.full((n, n), 100.0)
    yy, xx = np.mgrid[-10:11, -10:11]
    for i in range(400):
        cx = 16 + (i * 7919) % (n - 32)
        cy = 16 + (i * 104729) % (n - 32)
        flux = 2000.0 + (i * 37) % 50 * 400.0
        img[cy - 10:cy + 11, cx - 10:cx + 11] += flux / (2 * np.pi * 4.0) * np.exp(-(xx * xx + yy * yy) / 8.0)
    return img


def make_gauss(sigma, w, h):
    y, x = np.mgrid[0:h, 0:w]
    k = np.exp(-((x - w * 0.5) ** 2 + (y - h * 0.5) ** 2) / (2 * sigma * sigma))
    return k / k.sum()


def lucy(data, sigma, gain, read_noise, iterations):
    h, w = data.shape
    nx, ny = max(w, 64), max(h, 64)
    ox, oy = (nx - w) // 2, (ny - h) // 2
    s2 = read_noise * read_noise / gain
    d = np.zeros((ny, nx))
    d[oy:oy + h, ox:ox + w] = data
    wt = np.zeros((ny, nx))
    t = 5 * np.sqrt(s2 / gain)
    wt[oy:oy + h, ox:ox + w] = (data >= -t)
    mean = (d * wt).sum() / wt.sum()
    if not mean >= 0:
        mean = 1.0
    kern = np.zeros((ny, nx))
    k = make_gauss(sigma, 64, 64)
    kern[(ny - 64) // 2:(ny - 64) // 2 + 64, (nx - 64) // 2:(nx - 64) // 2 + 64] = np.maximum(k, 0)
    my, mx = np.unravel_index(np.argmax(kern), kern.shape)
    T = np.fft.fft2(np.roll(kern, (-my, -mx), axis=(0, 1))) / (nx * ny)
    T /= T[0, 0].real

    def conv(a):
        return np.fft.ifft2(np.fft.fft2(a) / (nx * ny) * T).real * (nx * ny)

    def corr(a):
        return np.fft.ifft2(np.fft.fft2(a) / (nx * ny) * np.conj(T)).real * (nx * ny)

    def chi_square(c):
        a = wt * gain
        den = a * c + read_noise * read_noise
        m = wt > 0
        return (((a * (c - d)) ** 2)[m] / den[m]).sum() / (m.sum() - 1)

    est = np.zeros((ny, nx))
    est[oy:oy + h, ox:ox + w] = mean
    norm = corr(wt)
    small = norm < 0.001 * norm.max()
    norm[small] = 1.0
    est[small] = 0.0
    cest = conv(est)
    chi = chi_square(cest)
    prev = cprev = None
    done = 0
    for it in range(1, iterations + 1):
        den = cest + s2
        den[den == 0] = 1.0
        ratio = wt * (d + s2) / den
        step = est * (corr(ratio) / norm) - est
        cstep = conv(step)
        turbo = it >= 2
        if turbo:
            e = est + s2
            ok = (wt > 0) & (e != 0)
            W = np.zeros_like(e)
            W[ok] = wt[ok] * gain * (d[ok] + s2) / (e[ok] * e[ok])
            num, dd = (W * cstep * cprev).sum(), (W * cprev * cprev).sum()
            beta = -num / dd if dd != 0 else 0.0
            plain, cplain = step, cstep
            step, cstep = step + beta * prev, cstep + beta * cprev
        neg = est < 0
        est[neg] = 0
        step[neg] = 0
        m = step < 0
        cmax = (-est[m] / step[m]).min() if m.any() else 100.0
        cmin = 1.0
        if cmax < 1.0:
            if turbo:
                step, cstep = plain, cplain
                m = step < 0
                cmax = (-est[m] / step[m]).min() if m.any() else 100.0
        elif turbo:
            p = step > 0
            cmin = (-est[p] / step[p]).max() if p.any() else -100.0
        c = 1.0
        sel = wt > 0
        n_ = d[sel] * wt[sel] + s2
        for _ in range(20):
            mm = (c * cstep[sel] + cest[sel]) * wt[sel] + s2
            wc = wt[sel] * cstep[sel]
            G = ((n_ / mm - 1) * wc).sum()
            H = (n_ * (wc / mm) ** 2).sum()
            if H == 0:
                break
            delta = G / H
            if c + delta >= cmax:
                delta = (cmax - c) / 2
            elif c + delta <= cmin:
                delta = (cmin - c) / 2
            c += delta
            if abs(delta) <= 0.01:
                break
        prev, cprev = c * step, c * cstep
        est += prev
        cest += cprev
        chi = chi_square(cest)
        done = it
        if chi <= 1.0:
            break
    return est[oy:oy + h, ox:ox + w], done, chi


def main():
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 2048
    img = star_field(size)
    start = time.perf_counter()
    _, done, chi = lucy(img, 2.0, 10000.0, 0.0, 20)
    numpy_ms = (time.perf_counter() - start) * 1000.0
    print(f"numpy: {size} x {size}, {done} iterations (chi-square {chi:.3g}): {numpy_ms:.0f} ms")
    if len(sys.argv) > 1:
        out = subprocess.run([sys.argv[1], f"--benchmark_filter=BM_Lucy20Iterations/{size}/",
                              "--benchmark_format=json"], capture_output=True, check=True, text=True).stdout
        ours_ms = json.loads(out)["benchmarks"][0]["real_time"]
        print(f"ours:  {size} x {size}, 20 iterations: {ours_ms:.0f} ms")
        print(f"numpy / ours = {numpy_ms / ours_ms:.2f}")


if __name__ == "__main__":
    main()
