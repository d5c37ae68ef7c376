#!/usr/bin/env python3
"""Clicks, with the pointer, the middle of the element named NAME in Velto's
window titled WINDOW, as a person would, once the accessibility bus shows it on
screen: the bus says where a thing is, the click goes where it is drawn.

Usage: click-named.py XDOTOOL WINDOW NAME
Exit 0 once clicked; 1 with what was seen otherwise."""
import subprocess
import sys

import pyatspi
from velto_bus import until, velto, walk

xdotool, title, name = sys.argv[1:4]


def shown(node):
    state = node.getState()
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def target():
    app = velto()
    if app is None:
        return None
    app.clear_cache()
    for i in range(app.childCount):
        frame = app.getChildAtIndex(i)
        if frame is None or frame.name != title:
            continue
        for node in walk(frame):
            if node.name == name and shown(node):
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if box.width > 0 and box.height > 0:
                    return box
    return None


box = until("nothing named %r is shown in the window %r" % (name, title), target)
subprocess.check_call(
    [xdotool, "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1"])
