#!/usr/bin/env python3
"""Binds each character given to a spare key of the X server's keyboard, for
good. xdotool lends a spare key to a character the keyboard lacks and takes it
back straight after: an application that reads the new key map late, on a busy
machine, reads it after the key was taken back and loses the character. Bound
beforehand, the key map an application reads is always the one the key came in.
Usage: bind-keys.py CHARACTERS (DISPLAY names the server)."""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x11.XChangeKeyboardMapping.argtypes = [
    ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("bind-keys: cannot open the display")
low, high = ctypes.c_int(), ctypes.c_int()
x11.XDisplayKeycodes(display, ctypes.byref(low), ctypes.byref(high))
count = high.value - low.value + 1
per = ctypes.c_int()
table = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
# From the top, as the lowest keys may be refused.
spare = [low.value + i for i in reversed(range(count)) if not any(table[i * per.value + j] for j in range(per.value))]
x11.XFree(table)

wanted = list(dict.fromkeys(sys.argv[1] if len(sys.argv) > 1 else ""))
if len(wanted) > len(spare):
    sys.exit(f"bind-keys: {len(wanted)} characters, {len(spare)} spare keys")
bound = []
for character, keycode in zip(wanted, spare):
    code = ord(character)
    keysym = code if code < 0x100 else 0x01000000 | code
    both = (ctypes.c_ulong * 2)(keysym, keysym)
    x11.XChangeKeyboardMapping(display, keycode, 2, both, 1)
    bound.append((keycode, keysym))
x11.XSync(display, 0)
for keycode, keysym in bound:
    now = x11.XGetKeyboardMapping(display, keycode, 1, ctypes.byref(per))
    taken = now[0] == keysym
    x11.XFree(now)
    if not taken:
        sys.exit(f"bind-keys: key {keycode} did not take {keysym:#x}")
x11.XCloseDisplay(display)
