"""What the accessibility-bus scripts here share: finding Velto on the bus,
walking its elements, and waiting (bounded) for something to be read there."""
import sys
import time

import pyatspi


def velto():
    """Velto's application element on the bus, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower() == "velto":
            return app
    return None


def walk(node, depth=0):
    """node and every element under it, depth first."""
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def until(what, find, seconds=60):
    """What find() gives once it gives something; an element that goes away
    while it is read is read again. Exits the script with what failed (a text,
    or a function that says it) at the deadline."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = find()
        except Exception:
            found = None
        if found is not None:
            return found
        if time.monotonic() > deadline:
            sys.exit("FAILED: " + (what() if callable(what) else what))
        time.sleep(0.05)
