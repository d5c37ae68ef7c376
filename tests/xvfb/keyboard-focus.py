#!/usr/bin/env python3
"""Waits, through the desktop's accessibility bus, until the element that has
the keyboard in Velto's window titled WINDOW (any window for "*") is named NAME. With KEY, presses
KEY (xdotool) and waits for the keyboard to move after each press, until it
reaches NAME, at most MOST presses (20 unless given). Reading the focus is how
the keyboard-only script knows a step has landed before it sends the next keys.

Usage: keyboard-focus.py XDOTOOL WINDOW NAME [KEY [MOST]]
Exit 0 once there; 1 with the stops it saw otherwise."""
import subprocess
import sys

import pyatspi
from velto_bus import until

xdotool, title, name = sys.argv[1:4]
key = sys.argv[4] if len(sys.argv) > 4 else None
most = int(sys.argv[5]) if len(sys.argv) > 5 else 20


def window():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name.lower() != "velto":
            continue
        app.clear_cache()
        for j in range(app.childCount):
            frame = app.getChildAtIndex(j)
            if frame is not None and (title == "*" or frame.name == title):
                return app if title == "*" else frame
    return None


def focused(node, depth=0):
    """The innermost shown element under node that has the keyboard."""
    if node is None or depth > 60:
        return None
    state = node.getState()
    if depth > 0 and not state.contains(pyatspi.STATE_SHOWING):
        return None
    found = node if state.contains(pyatspi.STATE_FOCUSED) else None
    for i in range(node.childCount):
        inner = focused(node.getChildAtIndex(i), depth + 1)
        if inner is not None:
            found = inner
    return found


def place(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (node.getRole(), node.name, box.x, box.y, box.width, box.height)


def at():
    frame = window()
    if frame is None:
        return None
    frame.clear_cache()
    return focused(frame)


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


until("no Velto window is titled %r on the accessibility bus" % title, window)
stops = []
if key is None:
    def reached():
        node = at()
        if node is not None:
            stops[:] = [describe(node)]
        return node if node is not None and node.name == name else None

    until(lambda: "the keyboard never reached %r in %r (it is at %r)" % (name, title, stops), reached)
    sys.exit(0)

now = until("nothing in %r has the keyboard" % title, at)
for _ in range(most + 1):
    stops.append(describe(now))
    if now.name == name:
        sys.exit(0)
    before = place(now)
    subprocess.check_call([xdotool, "key", key])

    def moved():
        node = at()
        return node if node is not None and place(node) != before else None

    now = until("%s moved the keyboard nowhere after %r" % (key, stops), moved)
sys.exit("FAILED: %s did not reach %r in %d presses: %r" % (key, name, most, stops))
