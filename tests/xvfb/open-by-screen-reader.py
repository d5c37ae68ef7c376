#!/usr/bin/env python3
"""Walks the running Velto with the keyboard as a screen-reader user does,
reading each stop through the desktop's accessibility bus: from the search
field, Tab goes from named stop to named stop until the note card named NAME
has the focus; its description must start with PREVIEW; Return opens it (the window then
bears the note's title), and the note's text is read through the text
interface of its editable text. Then presses KEYS with xdotool and waits for
the announcement that follows to be shown on the bus as a notification, as a
screen reader hears it.

Usage: open-by-screen-reader.py NAME PREVIEW TITLE XDOTOOL KEYS
Exit 0 when all of it happened; 1 with a reason otherwise."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib
from velto_bus import velto, walk

name, preview, title, xdotool, keys = sys.argv[1:6]


def until(what, seconds, find):
    deadline = time.monotonic() + seconds
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > deadline:
            sys.exit("FAILED: " + what)
        time.sleep(0.1)


def frame_named(app, name):
    app.clear_cache()
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == name:
            return window
    return None


def focused(window):
    """The innermost element that has the keyboard, or None."""
    window.clear_cache()
    found = None
    for node in walk(window):
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            found = node
    return found


def key(name):
    subprocess.call([xdotool, "key", name])


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


def place(node):
    """What tells two stops apart: role, name and where the element lies."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (node.getRole(), node.name, box.x, box.y, box.width, box.height)


def focused_text(window):
    node = focused(window)
    return node if node is not None and node.getRole() == pyatspi.ROLE_TEXT else None


def focus_moved(window, before):
    node = focused(window)
    return node if node is not None and place(node) != before else None


app = until("Velto never showed on the accessibility bus", 30, velto)
window = until("no window is titled All Notes", 20, lambda: frame_named(app, "All Notes"))
# Search All Notes puts the keyboard in the search field.
key("ctrl+shift+f")
start = until("the search field did not take the keyboard", 15, lambda: focused_text(window))
print("start:", describe(start))

found = None
stops = []
at = start
for _ in range(20):
    before = place(at)
    key("Tab")
    at = until("Tab moved the keyboard nowhere after " + repr(stops), 15, lambda: focus_moved(window, before))
    stops.append(describe(at))
    if not at.name:
        sys.exit("FAILED: Tab stopped on an element without a name after " + repr(stops))
    if at.getRole() == pyatspi.ROLE_LIST_ITEM and at.name == name:
        found = at
        break
print("Tab stops:", stops)
if found is None:
    sys.exit("FAILED: Tab from the search field never reached a card named " + repr(name))
if not found.description.startswith(preview):
    sys.exit("FAILED: the card's description does not start with %r: %r" % (preview, found.description))
action = found.queryAction()
names = [action.getName(i) for i in range(action.nActions)]
print("actions:", names)
if not names or names[0].lower() != "press":
    sys.exit("FAILED: the card's default action is not Press: %r" % names)
key("Return")
until("Return did not open the note: no window is titled " + repr(title), 15, lambda: frame_named(app, title))
print("Return on the card opened", repr(title))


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
