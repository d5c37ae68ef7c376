#!/usr/bin/env python3
"""Reads the gallery's cards through the desktop's accessibility bus without a
pause, as a screen reader or an automation tool that walks them does, while
it types searches into Velto's window with xdotool: each card it met is asked
again for its name, description, state, actions and place after the list has
changed under it. After each search it waits until the cards on the bus are
those the search finds. Velto must answer throughout.

Usage: reader-during-search.py XDOTOOL EXPECTED-JSON
EXPECTED-JSON maps each search (typed in order) to the card names it shows.
Exit 0 when every search was read through; 1 with a reason otherwise."""
import json
import subprocess
import sys
import time

import pyatspi
from velto_bus import until, velto, walk

xdotool, expected = sys.argv[1], json.loads(sys.argv[2])
patience = 60


def cards(app):
    """The list items of the gallery's lists, as the bus shows them now."""
    app.clear_cache()
    found = []
    for node in walk(app):
        if node.getRole() == pyatspi.ROLE_LIST_ITEM and node.parent is not None \
                and node.parent.getRole() == pyatspi.ROLE_LIST:
            found.append(node)
    return found


reads = 0
gone = 0


def read(card):
    """Everything a reader asks of a card; a card gone from the list may fail."""
    global reads, gone
    try:
        card.name
        card.description
        card.getState()
        card.getIndexInParent()
        action = card.queryAction()
        [action.getName(i) for i in range(action.nActions)]
        card.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        reads += 1
    except Exception:
        gone += 1


def alive(app):
    try:
        return app.childCount >= 0 and app.name is not None
    except Exception:
        return False


app = until("Velto never showed on the accessibility bus", velto)
met = until("no card was on the bus", lambda: cards(app) or None)
for search, names in expected.items():
    subprocess.check_call([xdotool, "key", "ctrl+shift+f", "ctrl+a"])
    typing = subprocess.Popen([xdotool, "type", "--delay", "80", "--", search])
    # Every card met so far is asked again and again while the list changes under it.
    deadline = time.monotonic() + patience
    while True:
        for _ in range(3):
            for card in met:
                read(card)
        now = cards(app)
        met = (met + now)[-200:]
        shown = sorted(card.name for card in now)
        if typing.poll() is not None and shown == sorted(names):
            break
        if not alive(app):
            sys.exit("FAILED: Velto stopped answering on the bus while %r was typed" % search)
        if time.monotonic() > deadline:
            sys.exit("FAILED: after typing %r the cards on the bus are %r, not %r" % (search, shown, names))
    print("searched %r: %d cards shown, %d reads, %d asked of a card gone" % (search, len(now), reads, gone))
if not alive(app):
    sys.exit("FAILED: Velto stopped answering on the bus")
