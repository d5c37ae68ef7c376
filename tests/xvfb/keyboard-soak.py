#!/usr/bin/env python3
"""Drives the running Velto by keys in a random but repeatable order for a
given time: typing, moving and selecting, the Edit shortcuts, styles and
blocks, Alt, F10 and the menus (opened, walked, left by Escape, an Edit
shortcut pressed while they hold the keys), the format panel and the share
popover (opened and closed by their key, button, menu item, Escape or a
click beside them), the link field and the find bar. No menu row is chosen
by Return, so nothing quits, closes or deletes. After every step it checks
that Velto is still running and that the keys are back in the note's text
(Escape left over closes the note: it is opened again and counted).

At the end it reads the note's text as the screen shows it, through the
accessibility bus, and the note file through NOTE_TEXT (velto_note_text),
and waits (bounded) for them to agree.

Usage: keyboard-soak.py XDOTOOL SECONDS SEED APP_PID NOTES_FOLDER NOTE_TEXT ACTIONS_LOG
Prints what it did and found; exit 0 when Velto kept running and the file
equals the screen, 1 otherwise."""
import os
import random
import re
import subprocess
import sys
import time

import pyatspi
from velto_bus import velto, walk

xdotool, seconds, seed, app_pid, notes, note_text, actions_log = sys.argv[1:8]
seconds, seed, app_pid = float(seconds), int(seed), int(app_pid)
rng = random.Random(seed)
title = "Soak"
gallery = "All Notes"
log = open(actions_log, "w", encoding="utf-8")
left_note = 0
left_on_purpose = 0


def say(*what):
    log.write(" ".join(str(w) for w in what) + "\n")
    log.flush()


def running():
    try:
        with open("/proc/%d/stat" % app_pid) as stat:
            return stat.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


def key(*keys):
    say("key", *keys)
    subprocess.call([xdotool, "key", "--delay", "40"] + list(keys))


def type_text(text):
    say("type", repr(text))
    subprocess.call([xdotool, "type", "--delay", "25", "--", text])


def window_title():
    try:
        # Only xdotool's newline goes: a title cut to its length can end in a space, as the bus names it.
        return subprocess.run([xdotool, "getwindowname", main], capture_output=True, text=True,
                              timeout=10).stdout.removesuffix("\n")
    except subprocess.TimeoutExpired:
        return ""


def frame():
    """The note window on the bus, named by its title as the desktop shows it."""
    app = velto()
    if app is None:
        return None
    app.clear_cache()
    name = window_title()
    for i in range(app.childCount):
        node = app.getChildAtIndex(i)
        if node is not None and node.name == name:
            return node
    return None


def popups():
    """Velto's windows shown besides the note window: open menus."""
    shown = subprocess.run([xdotool, "search", "--onlyvisible", "--classname", "^velto$"],
                           capture_output=True, text=True).stdout.split()
    return len([w for w in shown if w != main])


def in_note():
    """The keys are in the note's text, no menu open over it."""
    if window_title() == gallery or popups() > 0:
        return False
    note = named("Note", pyatspi.ROLE_TEXT)
    try:
        return note is not None and note.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def named(name, *roles):
    """A shown element of the window by its name and role: the Note menu and
    the note's text share a name, as do the Format menu and button."""
    for node in walk(frame()):
        try:
            if node.name == name and node.getRole() in roles and node.getState().contains(pyatspi.STATE_SHOWING):
                return node
        except Exception:
            continue
    return None


def click(name):
    """Clicks the middle of a shown button of the window found by its name."""
    node = named(name, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)
    if node is None:
        say("no", repr(name), "to click")
        return
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    say("click", repr(name))
    subprocess.call([xdotool, "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                     "click", "1", "mousemove", "1279", "799"])


def click_beside():
    """A click on the note's text to the left of any panel, which closes it."""
    note = named("Note", pyatspi.ROLE_TEXT)
    if note is None:
        return
    box = note.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    say("click beside")
    subprocess.call([xdotool, "mousemove", str(box.x + 20), str(box.y + box.height // 2), "click", "1",
                     "mousemove", "1279", "799"])


def settled_in_note(wait):
    """Whether the keys are in the note's text, asked until `wait` seconds
    have passed: the bus tells of the focus a little after it moves."""
    deadline = time.monotonic() + wait
    while True:
        if in_note():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)


def back_to_note():
    """Escapes until the keys are in the note's text again; opens the note
    again when an Escape too many closed it."""
    global left_note
    for _ in range(5):
        if window_title() == gallery or settled_in_note(1.5):
            break
        key("Escape")
    if window_title() == gallery:
        left_note += 1
        say("the note closed: opening it again")
        # Out of any search onto the cards, the note's the first, opened.
        key("Escape", "Home", "Return")
    if not settled_in_note(30):
        print("the window is titled %r; on the bus:" % window_title())
        app = velto()
        for i in range(app.childCount if app is not None else 0):
            shown = app.getChildAtIndex(i)
            focused = [n for n in walk(shown) if n.getState().contains(pyatspi.STATE_FOCUSED)]
            print("  %s %r, the keys in: %s" % (shown.getRoleName(), shown.name,
                                                ", ".join("%s %r" % (n.getRoleName(), n.name) for n in focused)))
        sys.exit("FAILED: the keys did not come back to the note (seed %d); see %s" % (seed, actions_log))


def word():
    letters = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 8)))
    return letters + rng.choice([" ", " ", " ", ", ", ". "])


edit_keys = ["ctrl+z", "ctrl+shift+z", "ctrl+x", "ctrl+c", "ctrl+v", "ctrl+shift+v", "ctrl+a"]
moves = ["Left", "Right", "Up", "Down", "Home", "End", "ctrl+Left", "ctrl+Right", "ctrl+Home", "ctrl+End"]
styles = ["ctrl+b", "ctrl+i", "ctrl+u", "ctrl+shift+x", "ctrl+alt+1", "ctrl+alt+2", "ctrl+alt+3",
          "ctrl+alt+0", "ctrl+shift+8", "ctrl+shift+7", "ctrl+shift+l", "ctrl+apostrophe", "ctrl+shift+m",
          "ctrl+bracketright", "ctrl+bracketleft", "ctrl+shift+Return"]
walks = ["Down", "Up", "Left", "Right"]
panel_walks = ["Tab", "shift+Tab", "Left", "Right", "Up", "Down"]


def typing():
    type_text("".join(word() for _ in range(rng.randint(1, 4))))


def editing():
    key(rng.choice(edit_keys))


def moving():
    k = rng.choice(moves)
    key(("shift+" + k) if rng.random() < 0.3 else k)


def deleting():
    key(*([rng.choice(["BackSpace", "Delete", "ctrl+BackSpace"])] * rng.randint(1, 3)))


def menus():
    key(rng.choice(["alt", "F10", "alt+f", "alt+e", "alt+v", "alt+n", "alt+o", "alt+h"]))
    for _ in range(rng.randint(0, 4)):
        key(rng.choice(walks))
    # An Edit shortcut while the menu bar holds the keys changes nothing.
    if rng.random() < 0.5:
        key(rng.choice(edit_keys))
    back_to_note()


def format_panel():
    ways = {
        "key": lambda: key("ctrl+shift+t"),
        "button": lambda: click("Format"),
        "menu": lambda: key("alt+o", "Return"),
    }
    closers = dict(ways)
    closers["Escape"] = lambda: key("Escape")
    closers["beside"] = click_beside
    ways[rng.choice(list(ways))]()
    for _ in range(rng.randint(0, 4)):
        key(rng.choice(panel_walks))
    closers[rng.choice(list(closers))]()
    back_to_note()


def share_popover():
    if rng.random() < 0.5:
        click("Share live")
    else:
        # Note: Pin Note lit first, Move to, Share Live….
        key("alt+n", "Down", "Down", "Return")
    for _ in range(rng.randint(0, 3)):
        key(rng.choice(["Tab", "shift+Tab"]))
    rng.choice([lambda: key("Escape"), lambda: click("Share live"), click_beside])()
    back_to_note()


def link_field():
    key("ctrl+k")
    if rng.random() < 0.5:
        type_text(rng.choice(["example.org", "ada@example.org", "https://example.org/a"]))
    for _ in range(rng.randint(0, 3)):
        key(rng.choice(["Tab", "shift+Tab"]))
    key(rng.choice(["Return", "Escape"]))
    back_to_note()


def find_bar():
    key("ctrl+f")
    type_text("".join(rng.choice("aeiourst") for _ in range(rng.randint(1, 4))))
    for _ in range(rng.randint(0, 2)):
        key(rng.choice(["Return", "shift+Return"]))
    key("Escape")
    back_to_note()


def leave_and_return():
    # Escape in the note's text goes back to the cards; it is opened again.
    global left_on_purpose
    left_on_purpose += 1
    key("Escape")
    back_to_note()


def new_line():
    key("Return")


def styling():
    key(rng.choice(styles))


steps = [(typing, 30), (new_line, 5), (deleting, 8), (moving, 12), (editing, 8), (styling, 6), (menus, 6),
         (format_panel, 3), (share_popover, 2), (link_field, 3), (find_bar, 2), (leave_and_return, 1)]
actions, weights = zip(*steps)


def note_file():
    files = [os.path.join(notes, f) for f in os.listdir(notes) if f.endswith(".md")]
    return files[0] if len(files) == 1 else None


def file_paragraphs():
    path = note_file()
    if path is None:
        return None
    out = subprocess.run([note_text, path], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return [line.split("\t", 2) for line in out.stdout.split("\n")[:-1]]


def screen_text():
    node = named("Note", pyatspi.ROLE_TEXT)
    if node is None:
        return None
    text = node.queryText()
    return text.getText(0, text.characterCount)


def differences(screen, paragraphs):
    """What differs between the text on the screen and the file's
    paragraphs; empty when they agree. A list item is shown after its
    marker, an object as U+FFFC."""
    if screen is None or paragraphs is None:
        return ["the screen or the file could not be read"]
    lines = screen.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    found = []
    if len(lines) != len(paragraphs):
        found.append("%d lines on the screen, %d paragraphs in the file" % (len(lines), len(paragraphs)))
    for at, (line, (kind, _checked, text)) in enumerate(zip(lines, paragraphs)):
        if kind in ("bullet", "check"):
            line = re.sub(r"^[•◦▪☐☑] ", "", line)
        elif kind == "number":
            line = re.sub(r"^\S+ ", "", line)
        if kind in ("rule", "media"):
            text = "\ufffc"
        if line != text:
            found.append("line %d: screen %r, file %r (%s)" % (at + 1, line, text, kind))
    return found


print("soak: seed %d, %d s" % (seed, seconds), flush=True)
# The note window, whose title is its open note's; the desktop has no window manager to ask.
main = subprocess.run([xdotool, "search", "--onlyvisible", "--name", "^All Notes$"], capture_output=True,
                      text=True).stdout.split()[0]
subprocess.call([xdotool, "key", "ctrl+n"])
type_text(title)
deadline = time.monotonic() + 60
while window_title() != title and time.monotonic() < deadline:
    time.sleep(0.2)
if window_title() != title:
    sys.exit("FAILED: the new note never took its title")
key("Return")
done = 0
end = time.monotonic() + seconds
while time.monotonic() < end:
    action = rng.choices(actions, weights)[0]
    say("#", done, action.__name__)
    action()
    done += 1
    if not running():
        print("FAILED: Velto ended during step %d (seed %d); the last steps:" % (done, seed))
        log.close()
        print("".join(open(actions_log, encoding="utf-8").readlines()[-20:]))
        sys.exit(1)
    if window_title() == gallery:
        back_to_note()
    if len([f for f in os.listdir(notes) if f.endswith(".md")]) > 1:
        print("FAILED: a second note appeared after step %d (seed %d); the last steps:" % (done, seed))
        log.close()
        print("".join(open(actions_log, encoding="utf-8").readlines()[-30:]))
        sys.exit(1)
print("soak: %d steps; the note left and opened again %d times (%d on purpose)" % (done, left_note, left_on_purpose),
      flush=True)

# The text the screen shows, and the file once the last pause has passed.
back_to_note()
found = []
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    found = differences(screen_text(), file_paragraphs())
    if not found:
        break
    time.sleep(1)
if found:
    print("FAILED: the note file differs from the screen (seed %d):" % seed)
    print("\n".join(found[:20]))
    sys.exit(1)
print("soak: the note file equals the screen (%d paragraphs)" % len(file_paragraphs()))
