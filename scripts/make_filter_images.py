#!/usr/bin/env python3
"""Draws the five default images of the filter catalogue into Resources/ as TIFF files:
a smooth texture, a spherical light map, a restricted shine, a colour ramp and a mask.
Run once when they change: python3 scripts/make_filter_images.py Resources
"""
import math
import sys

from PIL import Image


def save(img, folder, name):
    img.save("%s/%s.tiff" % (folder, name), compression="tiff_deflate")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "Resources"
    n = 128
    texture = Image.new("RGB", (n, n))
    texture.putdata([(int(128 + 60 * math.sin(x / 9.0) * math.cos(y / 7.0)),) * 3 for y in range(n) for x in range(n)])
    save(texture, folder, "smoothtexture")

    ball = Image.new("RGB", (n, n))
    px = []
    for y in range(n):
        for x in range(n):
            u, v = (x - n / 2 + 0.5) / (n / 2), (y - n / 2 + 0.5) / (n / 2)
            d = u * u + v * v
            z = math.sqrt(max(0.0, 1 - d))
            light = max(0.0, (-0.4 * u - 0.4 * v + 0.82 * z)) if d <= 1 else 0.0
            g = int(255 * min(1.0, 0.1 + 0.9 * light))
            px.append((g, g, g))
    ball.putdata(px)
    save(ball, folder, "lightball")

    shine = Image.new("RGBA", (n, n))
    px = []
    for y in range(n):
        for x in range(n):
            u, v = (x - n / 2 + 0.5) / (n / 2), (y - n / 2 + 0.5) / (n / 2)
            a = int(255 * max(0.0, 1 - math.sqrt(u * u + v * v)) ** 2)
            px.append((255, 255, 255, a))
    shine.putdata(px)
    save(shine, folder, "restrictedshine")

    ramp = Image.new("RGB", (256, 8))
    stops = [(0, (20, 10, 60)), (96, (180, 40, 40)), (176, (240, 180, 40)), (255, (255, 255, 230))]
    px = []
    for y in range(8):
        for x in range(256):
            for (a, ca), (b, cb) in zip(stops, stops[1:]):
                if a <= x <= b:
                    t = (x - a) / float(b - a)
                    px.append(tuple(int(ca[i] + (cb[i] - ca[i]) * t) for i in range(3)))
                    break
    ramp.putdata(px)
    save(ramp, folder, "colormap")

    mask = Image.new("L", (n, n))
    mask.putdata([int(255 * ((math.sin(x / 5.0) + math.sin(y / 6.0) + 2) / 4)) for y in range(n) for x in range(n)])
    save(mask, folder, "mask")


if __name__ == "__main__":
    main()
