"""Drives the real Murafel window like a person: finds controls through the window's probe
(MURAFEL_SONDA), then moves the pointer, clicks, drags and types with xdotool at their place on
the screen, and takes screenshots of the X screen."""
import json
import os
import socket
import struct
import subprocess
import time
import zlib

from Xlib import X, display


class JourneyError(Exception):
    pass


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


class Window:
    def __init__(self, probe_folder, shots_folder):
        self.probe = os.path.join(probe_folder, "sonda")
        self.shots = shots_folder
        self.display = display.Display()
        self.ratio = 1.0

    # The probe.
    def ask(self, command):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.probe)
            s.sendall(command.encode() + b"\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                data += chunk
        return json.loads(data)

    def widgets(self):
        return self.ask("widgets")

    def find_all(self, name=None, text=None, cls=None, obj=None, tip=None, within=None, widgets=None):
        found = []
        for w in widgets if widgets is not None else self.widgets():
            if name is not None and w["name"] != name:
                continue
            if text is not None and w["text"] != text:
                continue
            if cls is not None and w["class"] != cls:
                continue
            if obj is not None and w["object"] != obj:
                continue
            if tip is not None and w["tip"] != tip:
                continue
            if within is not None and not inside(w, within):
                continue
            if w["w"] <= 0 or w["h"] <= 0:
                continue
            found.append(w)
        return found

    def find(self, timeout=10, **what):
        """The one visible widget that matches (the topmost-last when several match the same
        place), waiting for it to show."""
        end = time.time() + timeout
        while True:
            found = self.find_all(**what)
            if found:
                return found[-1]
            if time.time() > end:
                raise JourneyError("no se encuentra %r" % (what,))
            time.sleep(0.1)

    def gone(self, timeout=10, **what):
        end = time.time() + timeout
        while self.find_all(**what):
            if time.time() > end:
                raise JourneyError("sigue a la vista: %r" % (what,))
            time.sleep(0.1)

    def wait(self, condition, timeout=10, what="la condición"):
        end = time.time() + timeout
        while not condition():
            if time.time() > end:
                raise JourneyError("no se cumple: " + what)
            time.sleep(0.1)

    # Input.
    def move(self, x, y):
        # Not --sync: it waits for the pointer to move, for ever when it is already there.
        xdotool("mousemove", int(x), int(y))
        time.sleep(0.03)

    def click_at(self, x, y, button=1, double=False):
        self.move(x, y)
        time.sleep(0.05)
        if double:
            xdotool("click", "--repeat", 2, "--delay", 80, button)
        else:
            xdotool("click", button)
        time.sleep(0.15)

    def settled(self, timeout=10, **what):
        """The widget once it stands still between two looks: a window still laying out or
        scrolling moves a control under the click."""
        last = self.find(timeout=timeout, **what)
        for _ in range(20):
            time.sleep(0.1)
            now = self.find(timeout=timeout, **what)
            if (now["x"], now["y"], now["w"], now["h"], now.get("shown")) == \
               (last["x"], last["y"], last["w"], last["h"], last.get("shown")):
                return now
            last = now
        return last

    def clear_notices_over(self, widget):
        """A passing notice lies over the window's corner for five seconds: one that covers
        the control is closed first with its own "Cerrar", as a person would."""
        for notice in self.find_all(cls="QFrame"):
            if not notice["object"].startswith("notice") or not overlaps(notice, widget):
                continue
            for close in self.find_all(name="Cerrar", within=notice):
                # Under the pointer a notice stays; one that went before the pointer reached
                # it leaves nothing to close (a click there would land on what lay beneath).
                self.move(*centre(close))
                time.sleep(0.1)
                if any(w["object"] == notice["object"] for w in self.find_all(cls="QFrame")):
                    self.click_at(*centre(close))
        self.gone_over(widget)

    def gone_over(self, widget, timeout=6):
        end = time.time() + timeout
        while any(w["object"].startswith("notice") and overlaps(w, widget) for w in self.find_all(cls="QFrame")):
            if time.time() > end:
                raise JourneyError("un aviso sigue tapando %r" % widget.get("name"))
            time.sleep(0.1)

    def click(self, widget=None, button=1, dx=None, dy=None, double=False, **what):
        if widget is None:
            widget = self.settled(**what)
        self.clear_notices_over(widget)
        if not widget["enabled"]:
            raise JourneyError("desactivado: %r" % (widget,))
        if dx is None and dy is None:
            # The middle of the part that shows: a control half under a scroll area's edge is
            # clicked where a person sees it.
            if "shown" not in widget:
                raise JourneyError("no se ve en la pantalla: %r" % (widget,))
            sx, sy, sw, sh = widget["shown"]
            x, y = sx + sw / 2, sy + sh / 2
        else:
            x = widget["x"] + (widget["w"] / 2 if dx is None else dx)
            y = widget["y"] + (widget["h"] / 2 if dy is None else dy)
        self.click_at(x, y, button=button, double=double)
        return widget

    def drag(self, x0, y0, x1, y1, button=1, steps=12, keys=()):
        self.move(x0, y0)
        for k in keys:
            xdotool("keydown", k)
        xdotool("mousedown", button)
        for i in range(1, steps + 1):
            t = i / steps
            self.move(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t)
            time.sleep(0.016)
        xdotool("mouseup", button)
        for k in reversed(keys):
            xdotool("keyup", k)
        time.sleep(0.2)

    def wheel(self, x, y, button, times=1):
        """Buttons 4 and 5 scroll up and down, 6 and 7 left and right."""
        self.move(x, y)
        xdotool("click", "--repeat", times, "--delay", 30, button)
        time.sleep(0.2)

    def key(self, *keys):
        xdotool("key", "--delay", 60, *keys)
        time.sleep(0.15)

    def type(self, text):
        xdotool("type", "--delay", 40, text)
        time.sleep(0.15)

    # Pictures.
    def screenshot(self, name):
        root = self.display.screen().root
        g = root.get_geometry()
        image = root.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        write_png(os.path.join(self.shots, name + ".png"), g.width, g.height, image.data)

    def pixel(self, x, y):
        root = self.display.screen().root
        image = root.get_image(int(x), int(y), 1, 1, X.ZPixmap, 0xFFFFFFFF)
        b, g, r = image.data[0], image.data[1], image.data[2]
        return (r, g, b)


def inside(w, box):
    return (w["x"] >= box["x"] and w["y"] >= box["y"] and w["x"] + w["w"] <= box["x"] + box["w"]
            and w["y"] + w["h"] <= box["y"] + box["h"])


def overlaps(a, b):
    return (a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and
            a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"])


def centre(w):
    return (w["x"] + w["w"] / 2, w["y"] + w["h"] / 2)


def write_png(path, width, height, bgrx):
    rows = bytearray()
    stride = width * 4
    for y in range(height):
        row = bgrx[y * stride:(y + 1) * stride]
        out = bytearray(width * 3)
        out[0::3] = row[2::4]
        out[1::3] = row[1::4]
        out[2::3] = row[0::4]
        rows += b"\0" + out

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 3)))
        f.write(chunk(b"IEND", b""))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise JourneyError(path + " no es un PNG")
    return struct.unpack(">II", head[16:24])


def gif_frames(path):
    """The size and the number of frames of a GIF89a (counted from its image descriptors)."""
    data = open(path, "rb").read()
    if data[:6] != b"GIF89a":
        raise JourneyError(path + " no es un GIF89a")
    width, height, flags = struct.unpack("<HHB", data[6:11])
    at = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    frames = 0
    while at < len(data):
        block = data[at]
        if block == 0x3B:
            break
        if block == 0x21:  # an extension: its label, then sub-blocks
            at += 2
            while data[at]:
                at += data[at] + 1
            at += 1
        elif block == 0x2C:
            frames += 1
            local = data[at + 9]
            at += 10
            if local & 0x80:
                at += 3 << ((local & 7) + 1)
            at += 1  # the LZW minimum code size
            while data[at]:
                at += data[at] + 1
            at += 1
        else:
            raise JourneyError(path + ": bloque desconocido")
    return width, height, frames
