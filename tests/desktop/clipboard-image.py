#!/usr/bin/python3
# Puts a 2x2 RGBA image on the clipboard for the clipboard tests and keeps owning it until killed.
# Pixels: opaque red, half-transparent green, opaque blue, quarter-opaque (10, 20, 30).
import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GdkPixbuf, GLib, Gtk, Gdk  # noqa: E402

PIXELS = bytes([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 64])
pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(PIXELS), GdkPixbuf.Colorspace.RGB, True, 8, 2, 2, 8)
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_image(pixbuf)
print("ready", flush=True)
Gtk.main()
