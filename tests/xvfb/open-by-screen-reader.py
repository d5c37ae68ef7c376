#!/usr/bin/env python3
"""Finds a note card of the running Velto through the desktop's accessibility
bus by its spoken text, performs its default action and waits, bounded, for
the note to open (the window then bears the note's title), and reads the
note's text through the text interface of its editable text. Then presses KEYS
with xdotool and waits for the announcement that follows to be shown on the
bus as a notification, as a screen reader hears it.

Usage: open-by-screen-reader.py SPOKEN-PREFIX TITLE XDOTOOL KEYS
Exit 0 when both happened; 1 with a reason otherwise."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

prefix, title, xdotool, keys = sys.argv[1:5]


def until(what, seconds, find):
    deadline = time.monotonic() + seconds
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > deadline:
            sys.exit("FAILED: " + what)
        time.sleep(0.1)


def velto():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower() == "velto":
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def card(app):
    for node in walk(app):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name.startswith(prefix):
            return node
    return None


def frame_named(app, name):
    app.clear_cache()
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == name:
            return window
    return None


app = until("Velto never showed on the accessibility bus", 30, velto)
found = until("no card reads " + repr(prefix), 20, lambda: card(app))
print("card:", repr(found.name))
action = found.queryAction()
names = [action.getName(i) for i in range(action.nActions)]
print("actions:", names)
if not names or names[0].lower() != "press":
    sys.exit("FAILED: the card's default action is not Press: %r" % names)
action.doAction(0)
until("the note did not open: no window is titled " + repr(title), 15, lambda: frame_named(app, title))
print("the card's default action opened", repr(title))


def note_text(window):
    window.clear_cache()
    for node in walk(window):
        if node.getRole() == pyatspi.ROLE_TEXT and node.name == "Note":
            text = node.queryText()
            # Empty until the note is loaded.
            return text.getText(0, text.characterCount) or None
    return None


read = until("the open note has no text named Note with text on the bus", 15, lambda: note_text(frame_named(app, title)))
print("the note reads:", repr(read))
if not read.startswith(title + "\n"):
    sys.exit("FAILED: the note's text does not start with its title: %r" % read)

heard = []


def showing(event):
    if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
        heard.append(event.source.name)
        pyatspi.Registry.stop()


pyatspi.Registry.registerEventListener(showing, "object:state-changed:showing")
GLib.timeout_add(200, lambda: subprocess.call([xdotool, "key", keys]) and False)
GLib.timeout_add_seconds(15, lambda: pyatspi.Registry.stop() or False)
pyatspi.Registry.start()
if not heard:
    sys.exit("FAILED: no announcement was shown as a notification after " + keys)
print("announced as a notification:", repr(heard[0]))
