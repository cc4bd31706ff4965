#!/usr/bin/python3
"""A GTK program that copies a photo-sized image (1920x1080: gradients with grain, as a photo compresses)
to the clipboard, as an image viewer's Copy does, and stays to answer for it in every format GTK offers.

usage: copy_image.py      prints READY once it owns the clipboard; runs until killed
"""
import random

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk

WIDTH, HEIGHT = 1920, 1080
grain = random.Random(1080).randbytes(WIDTH * 3 + 64)
gradient = bytes(x * 255 // WIDTH for x in range(WIDTH) for _ in range(3))
rows = bytearray()
for y in range(HEIGHT):
    shift = (y * 37) % 64
    # A gradient across, another down, and a little grain: neither flat nor noise.
    row = bytes((g + y // 5 + (n & 15)) & 0xFF for g, n in zip(gradient, grain[shift:shift + WIDTH * 3]))
    rows += row
pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(rows)), GdkPixbuf.Colorspace.RGB, False, 8,
                                         WIDTH, HEIGHT, WIDTH * 3)
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)


def ready():
    clipboard.set_image(pixbuf)
    print("READY", flush=True)
    return False


GLib.idle_add(ready)
Gtk.main()
