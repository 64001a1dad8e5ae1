#!/usr/bin/python3
# Another application taking the keyboard focus from the app, as a person switching windows does:
# a small window that asks for the focus and says "ready" once it holds it.
import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

win = Gtk.Window(title="brivan-focus-thief")
win.set_default_size(200, 100)
win.move(1600, 0)
said = False


def focused(*_):
    global said
    if not said:
        said = True
        print("ready", flush=True)
    return False


win.connect("focus-in-event", focused)
win.connect("destroy", Gtk.main_quit)
win.show_all()
win.present()
Gtk.main()
