#!/usr/bin/env python3
"""How long the window stops answering while a large file comes in.

Starts the real application on a virtual X server with spell checking on (its
default), then, for each file below, either imports it (a second launch hands
the file over) or drops it into the library's Notes folder as another program
or a sync tool would and opens the note from its card. Meanwhile a pinger
knocks on the single-instance socket every few milliseconds: the instance
answers (closes) on the main thread, so the longest wait for an answer is the
longest time the window could not have answered a key either. Prints each
case's longest block and the window's title at the end (the note's title once
it is open), and keeps a screenshot per case for a person to look at.

  bench/window-blocks.py build/velto [--cases lorem,brackets] [--modes import,drop,reopen,actions]
                         [--seconds 40] [--runs 3] [--settle 3] [--ping-ms 5] [--fail-over MS]
                         [--shots DIR] [--xvfb Xvfb] [--xdotool xdotool]

Reopen imports the file, quits, starts again and opens the note from its
card; only the second run is timed. Each result also gives the peak resident
set of the timed run and the resident set at its end. With --fail-over the
exit status is 1 when any block is longer, or a case failed to run.

Actions imports the file, and once its note is open does what a person does
in it, each timed on its own for --settle seconds: text size up and down,
the Settings window's Appearance page, dark, light, another palette and back,
its Typography page, another typeface and back, then Select All and Delete,
Undo, Redo, Undo again and pasting 2 MB of prose (the clipboard held by a
GTK helper; skipped without one). It prints the longest block of each and
the peak resident set over the whole scenario, import included. Pings go
every --ping-ms. The Settings window's controls are clicked where a fresh
window at 1040 by 720 with Settings over it shows them.
"""

import argparse
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

LIMIT = 5_242_880


def lorem():
    words = b"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
    return (words * (5_000_000 // len(words) + 1))[:5_000_000]


def repeated(unit, total):
    return (unit * (total // len(unit) + 1))[:total]


CODE_SPANS = b"`a` b `c d`` e a `` b `` a ` "

WORDS = (b"Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
         b"incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
         b"exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. ")

# name -> (file name, bytes)
CASES = {
    "lorem": ("lorem.md", lorem),
    "emphasis": ("emphasis.md", lambda: repeated(b"*a_", 4_000_000)),
    "brackets": ("brackets.md", lambda: repeated(b"[", 4_000_000)),
    "overlong": ("overlong.md", lambda: b"# x\n" + repeated(b"\xc0\xaf", 2_000_000) + b"\n"),
    "list": ("list.md", lambda: b"- a\n" * 1_000_000),
    "checks": ("checks.md", lambda: b"- [ ] a\n" * (LIMIT // 8)),
    "lines": ("lines.md", lambda: b"a\n" * 2_000_000),
    "fence": ("fence.md", lambda: b"```\n" + b"code line\n" * 400_000),
    "spans": ("spans.md", lambda: repeated(b"`a` b ``c` d `` e ", 4_000_000)),
    # Closed and unclosed code spans of one and two backticks, every few characters.
    "codespans": ("codespans.md", lambda: repeated(CODE_SPANS, 1_000_000)),
    "codespans4": ("codespans4.md", lambda: repeated(CODE_SPANS, 4_000_000)),
    # Prose in paragraphs of two sentences, as the big note benchmark writes it.
    "prose4": ("prose4.md", lambda: repeated(WORDS + WORDS + b"\n\n", 4_000_000)),
    "emphasis1": ("emphasis1.md", lambda: repeated(b"*a_", 1_000_000)),
    "list1": ("list1.md", lambda: b"- a\n" * 250_000),
    "quotes": ("quotes.html", lambda: b"<blockquote>" * 100_000 + b"deep" + b"</blockquote>" * 100_000),
    "tags": ("tags.md", lambda: b"<b>" * 100_000 + b"deep" + b"</b>" * 100_000),
    "quotemarks": ("quotemarks.md", lambda: b">" * 100_000 + b" deep\n"),
    "frontmatter": ("frontmatter.md", lambda: b"---\n" + b"key: value\n" * 450_000),
}


def socket_path(data, run):
    digest = hashlib.sha256(os.path.abspath(data).encode()).hexdigest()[:16]
    return os.path.join(run, f"velto-{digest}.socket")


class Pinger:
    """Knocks on the socket; an unreadable request is answered by a close."""

    def __init__(self, path, every=0.005):
        self.path = path
        self.every = every
        self.longest = 0.0
        # When the longest ping was sent (time.monotonic(), which is CLOCK_MONOTONIC:
        # `perf record -k CLOCK_MONOTONIC` puts a profile beside it).
        self.longest_at = None
        self.count = 0
        self.stopped = False
        self.sent = None
        self.thread = threading.Thread(target=self.run, daemon=True)

    def start(self):
        self.thread.start()

    def run(self):
        while not self.stopped:
            self.sent = time.monotonic()
            try:
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                    s.connect(self.path)
                    s.sendall(b"ping\n")
                    while s.recv(64):
                        pass
            except OSError:
                pass
            took = time.monotonic() - self.sent
            if took > self.longest:
                self.longest, self.longest_at = took, self.sent
            self.sent = None
            self.count += 1
            time.sleep(self.every)

    def stop(self):
        self.stopped = True
        # A ping still unanswered counts for as long as it has waited.
        sent = self.sent
        if sent is not None and time.monotonic() - sent > self.longest:
            self.longest, self.longest_at = time.monotonic() - sent, sent
        self.thread.join(timeout=1)
        return self.longest


def wait_until(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.1)
    return False


def resident_mb(pid, field="VmHWM:"):
    """The process's peak resident set so far (or with VmRSS:, now), in MB."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field):
                    return round(int(line.split()[1]) / 1024)
    except OSError:
        pass
    return None


def start_app(args, env, log, path):
    """Starts the application; answers it and its window once both the window and its socket are up."""
    app = subprocess.Popen([args.velto], env=env, stdout=log, stderr=log)
    window = subprocess.run([args.xdotool, "search", "--sync", "--onlyvisible", "--class", "^velto$"],
                            env=env, capture_output=True, text=True, timeout=120).stdout.split()
    if not window or not wait_until(lambda: os.path.exists(path), 60):
        return app, None
    return app, window[0]


def stop_app(app):
    app.terminate()
    try:
        app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()


def open_first_card(args, env):
    # The first card of a fresh window, which has no window manager to move it.
    subprocess.run([args.xdotool, "mousemove", "--sync", "144", "345", "click", "1"], env=env, timeout=30)


def finish(args, display, app, env, result, shot):
    """The application's state at the end of a run, and a picture of it when asked for."""
    result["alive"] = app.poll() is None
    result["peak_mb"] = resident_mb(app.pid)
    result["resident_mb"] = resident_mb(app.pid, "VmRSS:")
    if args.shots and shutil.which("ffmpeg"):
        os.makedirs(args.shots, exist_ok=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1280x800", "-i",
                        display, "-frames:v", "1", os.path.join(args.shots, f"{shot}.png")], env=env, timeout=60)
    return result


def fresh_run(display, name, folder, prefix):
    """The case's file, made once, and a fresh data folder to start the application in."""
    file_name, make = CASES[name]
    source = os.path.join(folder, file_name)
    if not os.path.exists(source):
        with open(source, "wb") as out:
            out.write(make())
    work = tempfile.mkdtemp(prefix=prefix)
    data, run = os.path.join(work, "data"), os.path.join(work, "run")
    os.makedirs(os.path.join(data, "Library", "Notes"), mode=0o700)
    os.makedirs(run, mode=0o700)
    with open(os.path.join(data, "app.velto.development.conf"), "w") as conf:
        conf.write("[General]\nlanguage=english\n")
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=run, VELTO_DATA=data, VELTO_NO_NETWORK="1",
               QT_QPA_PLATFORM="xcb", HOME=work)
    log = open(os.path.join(work, "velto.log"), "w")
    return source, work, env, log, socket_path(data, run)


def run_case(args, display, name, mode, folder):
    source, work, env, log, path = fresh_run(display, name, folder, "velto-blocks-")
    result = {"case": name, "mode": mode}
    app = None
    try:
        app, window = start_app(args, env, log, path)
        if window and mode == "reopen":
            # Imported and written in one run, then read back after a restart: only the second run is timed.
            subprocess.Popen([args.velto, source], env=env, stdout=log, stderr=log)
            time.sleep(args.seconds)
            stop_app(app)
            os.path.exists(path) and os.unlink(path)
            app, window = start_app(args, env, log, path)
        if not window:
            log.flush()
            with open(log.name) as text:
                result["error"] = "the window or its socket did not appear: " + text.read()[-300:]
            return result
        time.sleep(3)  # start-up work settles before the clock starts
        pinger = Pinger(path)
        pinger.start()
        started = time.monotonic()
        if mode == "import":
            subprocess.Popen([args.velto, source], env=env, stdout=log, stderr=log)
        elif mode == "drop":
            # The library reads only .md files; an HTML page goes in under that name.
            notes = os.path.join(env["VELTO_DATA"], "Library", "Notes")
            shutil.copy(source, os.path.join(notes, os.path.splitext(os.path.basename(source))[0] + ".md"))
            # The card shows once the sync has read the file: search field, first card, open.
            time.sleep(args.seconds / 3)
            open_first_card(args, env)
        else:
            open_first_card(args, env)
        while time.monotonic() - started < args.seconds and app.poll() is None:
            time.sleep(0.2)
        result["longest_ms"] = round(pinger.stop() * 1000)
        result["pings"] = pinger.count
        result["title"] = subprocess.run([args.xdotool, "getwindowname", window], env=env, capture_output=True,
                                         text=True, timeout=30).stdout.strip()[:40]
        return finish(args, display, app, env, result, f"{name}-{mode}")
    finally:
        if app:
            stop_app(app)
        log.close()
        shutil.rmtree(work, ignore_errors=True)


# What a person does in an open note: a name, and what to do (keys for the
# focused window, or a screen point to click).
SETTINGS = ("key", "ctrl+comma")
ACTIONS = [
    ("text bigger", ("key", "ctrl+equal")),
    ("text smaller", ("key", "ctrl+minus")),
    ("settings", SETTINGS),
    ("appearance page", ("click", 364, 234)),
    ("dark", ("click", 885, 265)),
    ("light", ("click", 732, 265)),
    ("palette", ("click", 675, 434)),
    ("palette back", ("click", 561, 434)),
    ("typography page", ("click", 364, 268)),
    ("typeface", ("click", 732, 384)),
    ("typeface back", ("click", 579, 384)),
    ("close settings", ("key", "ctrl+w")),
    ("select all + delete", ("keys", "ctrl+a", "BackSpace")),
    ("undo", ("key", "ctrl+z")),
    ("redo", ("key", "ctrl+shift+z")),
    ("undo again", ("key", "ctrl+z")),
    ("paste 2 MB", ("paste",)),
]

CLIPBOARD_HELPER = """
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
text = open(sys.argv[1], encoding="utf-8").read()
Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(text, -1)
print("held", flush=True)
Gtk.main()
"""


def hold_clipboard(env, folder):
    """A helper process that owns the clipboard with 2 MB of prose, or None."""
    path = os.path.join(folder, "paste.txt")
    with open(path, "wb") as out:
        out.write(repeated(WORDS + WORDS + b"\n\n", 2_000_000))
    try:
        helper = subprocess.Popen(["/usr/bin/python3", "-c", CLIPBOARD_HELPER, path], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    except OSError:
        return None
    if helper.stdout.readline().strip() != "held":
        helper.kill()
        helper.wait()
        return None
    return helper


def run_actions(args, display, name, folder):
    """Imports the case's file, then times each action in its open note."""
    source, work, env, log, path = fresh_run(display, name, folder, "velto-actions-")
    result = {"case": name, "mode": "actions"}
    blocks = result["blocks_ms"] = {}
    app = helper = None

    def xdo(*words):
        subprocess.run([args.xdotool, *words], env=env, timeout=60)

    try:
        app, window = start_app(args, env, log, path)
        if not window:
            result["error"] = "the window or its socket did not appear"
            return result
        subprocess.Popen([args.velto, source], env=env, stdout=log, stderr=log)

        def title():
            return subprocess.run([args.xdotool, "getwindowname", window], env=env, capture_output=True,
                                  text=True, timeout=30).stdout.strip()

        if not wait_until(lambda: title() not in ("", "All Notes"), 180):
            result["error"] = "the imported note did not open"
            return result
        time.sleep(args.settle * 2)
        # The caret into the text, at its start.
        xdo("mousemove", "--sync", "520", "300", "click", "1")
        xdo("key", "ctrl+Home")
        time.sleep(1)
        for label, (kind, *what) in ACTIONS:
            if kind == "paste":
                helper = hold_clipboard(env, work)
                if helper is None:
                    result["skipped"] = label + ": no clipboard helper"
                    continue
                xdo("key", "ctrl+End")
                time.sleep(1)
            pinger = Pinger(path, args.ping_ms / 1000)
            pinger.start()
            if kind in ("key", "paste"):
                xdo("key", *(what or ["ctrl+v"]))
            elif kind == "keys":
                for chord in what:
                    xdo("key", chord)
            else:
                xdo("mousemove", "--sync", str(what[0]), str(what[1]), "click", "1")
            deadline = time.monotonic() + args.settle
            while time.monotonic() < deadline and app.poll() is None:
                time.sleep(0.1)
            blocks[label] = round(pinger.stop() * 1000)
            if args.when:
                result.setdefault("when", {})[label] = round(pinger.longest_at or 0, 3)
            if label == "close settings":
                # Back in the text, where the keys that follow go.
                xdo("mousemove", "--sync", "520", "300", "click", "1")
                time.sleep(1)
        return finish(args, display, app, env, result, f"{name}-actions")
    finally:
        if helper:
            helper.kill()
            helper.wait()
        if app:
            stop_app(app)
        log.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velto")
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--modes", default="import,drop")
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--settle", type=float, default=3)
    parser.add_argument("--ping-ms", type=float, default=5)
    parser.add_argument("--when", action="store_true", help="print when each action's longest block began")
    parser.add_argument("--fail-over", type=float)
    parser.add_argument("--shots")
    parser.add_argument("--xvfb", default="Xvfb")
    parser.add_argument("--xdotool", default="xdotool")
    args = parser.parse_args()
    for tool in (args.xvfb, args.xdotool):
        if not shutil.which(tool):
            print(f"{tool} is not installed")
            return 77
    folder = tempfile.mkdtemp(prefix="velto-files-")
    read, write = os.pipe()
    xvfb = subprocess.Popen([args.xvfb, "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    # Written in more than one go: the server dies if the pipe closes before its line ends.
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            print("the virtual X server did not start")
            return 1
        number += chunk
    display = ":" + number.decode().strip()
    failed = False
    try:
        for name in args.cases.split(","):
            for mode in args.modes.split(","):
                for _ in range(args.runs):
                    if mode == "actions":
                        result = run_actions(args, display, name, folder)
                        longest = max(result.get("blocks_ms", {}).values(), default=0)
                    else:
                        result = run_case(args, display, name, mode, folder)
                        longest = result.get("longest_ms", 0)
                    print(result, flush=True)
                    if args.fail_over is not None and (
                            "error" in result or not result["alive"] or longest > args.fail_over):
                        failed = True
    finally:
        xvfb.terminate()
        xvfb.wait()
        os.close(read)
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
