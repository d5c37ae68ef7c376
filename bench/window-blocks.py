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

  bench/window-blocks.py build/velto [--cases lorem,brackets] [--modes import,drop]
                         [--seconds 40] [--shots DIR] [--xvfb Xvfb] [--xdotool xdotool]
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
    "quotes": ("quotes.html", lambda: b"<blockquote>" * 100_000 + b"deep" + b"</blockquote>" * 100_000),
    "frontmatter": ("frontmatter.md", lambda: b"---\n" + b"key: value\n" * 450_000),
}


def socket_path(data, run):
    digest = hashlib.sha256(os.path.abspath(data).encode()).hexdigest()[:16]
    return os.path.join(run, f"velto-{digest}.socket")


class Pinger:
    """Knocks on the socket; an unreadable request is answered by a close."""

    def __init__(self, path):
        self.path = path
        self.longest = 0.0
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
            self.sent = None
            self.longest = max(self.longest, took)
            self.count += 1
            time.sleep(0.005)

    def stop(self):
        self.stopped = True
        # A ping still unanswered counts for as long as it has waited.
        sent = self.sent
        if sent is not None:
            self.longest = max(self.longest, time.monotonic() - sent)
        self.thread.join(timeout=1)
        return self.longest


def wait_until(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.1)
    return False


def run_case(args, display, name, mode, folder):
    file_name, make = CASES[name]
    source = os.path.join(folder, file_name)
    if not os.path.exists(source):
        with open(source, "wb") as out:
            out.write(make())
    work = tempfile.mkdtemp(prefix="velto-blocks-")
    data, run = os.path.join(work, "data"), os.path.join(work, "run")
    os.makedirs(os.path.join(data, "Library", "Notes"), mode=0o700)
    os.makedirs(run, mode=0o700)
    with open(os.path.join(data, "app.velto.development.conf"), "w") as conf:
        conf.write("[General]\nlanguage=english\n")
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=run, VELTO_DATA=data, VELTO_NO_NETWORK="1",
               QT_QPA_PLATFORM="xcb", HOME=work)
    log = open(os.path.join(work, "velto.log"), "w")
    app = subprocess.Popen([args.velto], env=env, stdout=log, stderr=log)
    result = {"case": name, "mode": mode}
    try:
        path = socket_path(data, run)
        window = subprocess.run([args.xdotool, "search", "--sync", "--onlyvisible", "--class", "^velto$"],
                                env=env, capture_output=True, text=True, timeout=120).stdout.split()
        if not window or not wait_until(lambda: os.path.exists(path), 60):
            log.flush()
            with open(log.name) as text:
                result["error"] = "the window or its socket did not appear: " + text.read()[-300:]
            return result
        window = window[0]
        time.sleep(3)  # start-up work settles before the clock starts
        pinger = Pinger(path)
        pinger.start()
        started = time.monotonic()
        if mode == "import":
            subprocess.Popen([args.velto, source], env=env, stdout=log, stderr=log)
        else:
            # The library reads only .md files; an HTML page goes in under that name.
            shutil.copy(source, os.path.join(data, "Library", "Notes", os.path.splitext(file_name)[0] + ".md"))
            # The card shows once the sync has read the file: search field, first card, open.
            time.sleep(args.seconds / 3)
            # The first card of a fresh window, which has no window manager to move it.
            subprocess.run([args.xdotool, "mousemove", "--sync", "144", "345", "click", "1"], env=env, timeout=30)
        while time.monotonic() - started < args.seconds and app.poll() is None:
            time.sleep(0.2)
        result["longest_ms"] = round(pinger.stop() * 1000)
        result["pings"] = pinger.count
        result["alive"] = app.poll() is None
        result["title"] = subprocess.run([args.xdotool, "getwindowname", window], env=env, capture_output=True,
                                         text=True, timeout=30).stdout.strip()[:40]
        if args.shots and shutil.which("ffmpeg"):
            os.makedirs(args.shots, exist_ok=True)
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1280x800", "-i",
                            display, "-frames:v", "1", os.path.join(args.shots, f"{name}-{mode}.png")],
                           env=env, timeout=60)
        return result
    finally:
        app.terminate()
        try:
            app.wait(timeout=30)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        log.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velto")
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--modes", default="import,drop")
    parser.add_argument("--seconds", type=float, default=40)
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
    try:
        for name in args.cases.split(","):
            for mode in args.modes.split(","):
                print(run_case(args, display, name, mode, folder), flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        os.close(read)
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
