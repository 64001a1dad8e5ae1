#!/usr/bin/python3
# A foreign application for the drag-and-drop tests: a 300x200 window at the top-left corner of
# the screen that drags the files named on the command line as text/uri-list.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [GLib.filename_to_uri(p, None) for p in sys.argv[1:]]

win = Gtk.Window(title="brivan-drag-source")
win.set_default_size(300, 200)
win.move(0, 0)
area = Gtk.EventBox()
area.add(Gtk.Label(label="drag me"))
win.add(area)
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
area.drag_source_add_uri_targets()
area.connect("drag-data-get", lambda w, ctx, data, info, time: data.set_uris(uris))
win.connect("destroy", Gtk.main_quit)
win.show_all()
print("ready", flush=True)
Gtk.main()
