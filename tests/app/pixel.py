#!/usr/bin/python3
"""Prints the colour of one pixel of the X screen as #RRGGBB: pixel.py X Y."""
import sys

from Xlib import X, display

d = display.Display()
root = d.screen().root
x, y = int(sys.argv[1]), int(sys.argv[2])
image = root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
# A 24- or 32-bit visual stores each pixel as little-endian B, G, R(, pad).
b, g, r = image.data[0], image.data[1], image.data[2]
print("#%02X%02X%02X" % (r, g, b))
