#!/usr/bin/env python3
"""Drives the running Velto by keys while Orca listens, and reads what Orca
says from its speech log, where every utterance is written as it is spoken
("SPEECH OUTPUT: '...'"). Each step presses its keys and waits (bounded) until
Orca has said the words the step expects since the keys went; the steps run in
order, so each waits for the one before it to have been heard.

Usage: heard-by-orca.py XDOTOOL ORCA_LOG LANGUAGE
LANGUAGE is english or arabic. Exit 0 when every step was heard; 1 with what
Orca said instead otherwise. Prints what Orca said at each step."""
import re
import subprocess
import sys
import time

xdotool, log, language = sys.argv[1:4]
arabic = language == "arabic"
patience = 60
spoken = re.compile(r"SPEECH OUTPUT: '(.*?)'(?=$| \{| voice=)")


def heard():
    """Everything Orca has said so far, in order."""
    try:
        with open(log, encoding="utf-8", errors="replace") as lines:
            return [m.group(1) for m in map(spoken.search, lines) if m]
    except FileNotFoundError:
        return []


def step(what, keys, expected, since=None):
    """Presses keys, then waits until Orca has said something holding each
    of the expected words, one after another."""
    start = len(heard()) if since is None else since
    for key in keys:
        subprocess.check_call([xdotool, "key", "--delay", "80", key])
        time.sleep(0.3)
    deadline = time.monotonic() + patience
    while True:
        said = heard()[start:]
        at = 0
        for words in expected:
            while at < len(said) and words not in said[at]:
                at += 1
            if at == len(said):
                break
            at += 1
        else:
            print("%s: %s" % (what, " | ".join(said)))
            return
        if time.monotonic() > deadline:
            sys.exit("FAILED: %s: Orca did not say %r; it said: %s" % (what, expected, " | ".join(said)))
        time.sleep(0.2)


# Words in the interface's language; Orca's own role words stay English.
words = {
    "all notes": "كل الملاحظات" if arabic else "All Notes",
    "file": "ملف." if arabic else "File.",
    "edit": "تحرير." if arabic else "Edit.",
    "checked": "Milk\u060C محدَّد" if arabic else "Milk, checked",
    "not checked": "Milk\u060C غير محدَّد" if arabic else "Milk, not checked",
    "bold": "غامق check box" if arabic else "Bold check box",
    "quick note": "ملاحظة سريعة text" if arabic else "Quick Note text",
    "search": "بحث text" if arabic else "Search text",
    "moved": "نُقلت الملاحظة إلى المحذوفة مؤخرًا" if arabic else "Note moved to Recently Deleted",
    "undo format": "تراجع عن التنسيق" if arabic else "Undo Format",
    "one match": "من تطابق واحد" if arabic else "of 1 match",
    "link for": "رابط لـ «Milk»" if arabic else "Link for “Milk”",
}
forward = "Left" if arabic else "Right"

step("start", [], [words["all notes"]], since=0)
# The menu bar: F10 opens the first menu, and the next is heard by its name.
step("F10", ["F10"], [words["file"]])
step("F10 then the next menu", [forward], [words["edit"]])
step("out of the menus", ["Escape", "Escape"], ["escape"])
# The search field, the first time Tab reaches it, then back to the cards.
step("the search field", ["shift+Tab", "shift+Tab", "shift+Tab"], [words["search"]])
step("back to the cards", ["Tab", "Tab", "Tab"], [])
# The second card deleted: the neighbour the keys are left on is heard on the
# next key, even one that leaves them there, and so is the deleted card met
# again in Recently Deleted.
step("a card deleted", [forward, "Delete"], [words["moved"]])
step("Home onto the neighbour", ["Home"], ["Groceries"])
step("End onto the deleted card", ["End"], ["Errands"])
# The first card, opened.
step("the note opened", ["Home", "Return"], ["Groceries"])
step("the first item", ["ctrl+Home", "Down"], ["Milk"])
step("a tick", ["ctrl+shift+Return"], [words["checked"]])
step("its undo", ["ctrl+z"], [words["not checked"]])
# Return after the second numbered item makes the third (numbered in the
# digits of the note's Latin words in either language).
step("the second numbered item", ["Down", "Down", "Down"], ["second"])
step("a new item", ["End", "Return"], ["notification 3."])
step("that undone", ["ctrl+z"], [])
# Bold in the format panel is a check box, heard with its state as it changes.
step("the format panel", ["shift+ctrl+Left", "ctrl+shift+t", "Tab"], [words["bold"] + " not checked"])
step("Bold switched on", ["space"], ["checked"])
step("back on Bold", ["Tab", "shift+Tab"], [words["bold"] + " checked"])
step("the panel closed", ["Escape"], ["escape"])
# Quick Note: its window and its field, heard by name.
step("Quick Note", ["ctrl+alt+q"], [words["quick note"]])
step("Quick Note closed", ["Escape"], ["escape"])
# A change of look undone is named; the find bar's count and the link field
# are heard.
step("bold undone", ["ctrl+Home", "Down", "shift+ctrl+Right", "ctrl+b", "ctrl+z"], [words["undo format"]])
step("the find bar's count", ["ctrl+f", "m", "i", "l", "k"], [words["one match"]])
step("out of the find bar", ["Escape"], ["escape"])
step("the link field", ["ctrl+k"], [words["link for"]])
step("the link field closed", ["Escape"], ["escape"])
