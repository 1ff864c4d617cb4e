#!/usr/bin/env python3
"""Regenerates the sticker and logo catalogue and the built-in raster logos.

Outputs (committed; the build only compiles and installs them):
  src/render/catalog_data.cpp   the sticker table and the logo catalogue
  assets/logos/*.png            the six raster logos

Sources, fetched with `npm pack` into a temporary folder:
  @twemoji/svg@15.0.0           the emotes (CC BY 4.0)
  simple-icons@16.37.0          spotify, applemusic, youtube, youtubemusic, deezer, soundcloud,
                                bandcamp (CC0 1.0)
  simple-icons@14.15.0          amazonmusic: the last release that still ships it (CC0 1.0)

Needs, only to regenerate (never at build or run time): python3 (standard library), npm, and
rsvg-convert (Debian: `apt-get install -y librsvg2-bin`), which rasterises the logos and renders
every sticker twice, from the original file and from the generated shapes, to prove they match.

Usage: python3 tools/make_catalog.py
Prints every difference between the Twemoji files and the expected table, and exits non-zero
when a converted sticker does not look like its source.
"""

import math
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import xml.etree.ElementTree as ET
import zlib
from pathlib import Path

TWEMOJI = "@twemoji/svg@15.0.0"
SIMPLE_ICONS = "simple-icons@16.37.0"
SIMPLE_ICONS_AMAZON = "simple-icons@14.15.0"

ROOT = Path(__file__).resolve().parent.parent
DATA_OUT = ROOT / "src/render/catalog_data.cpp"
LOGO_DIR = ROOT / "assets/logos"

# Catalogue order. The last two columns are what the Twemoji file is expected to hold: its
# number of filled shapes and its distinct fill colours in order of first use.
EMOTES = [
    ("nota-musical", "Nota musical", "musica", ["nota", "musica", "cancion"], "1f3b5", 1,
     ["#5dadec"]),
    ("notas-musicales", "Notas musicales", "musica", ["notas", "musica", "melodia"], "1f3b6", 2,
     ["#5dadec"]),
    ("auriculares", "Auriculares", "musica", ["auriculares", "cascos", "escuchar"], "1f3a7", 3,
     ["#66757f", "#31373d", "#55acee"]),
    ("microfono", "Micrófono", "musica", ["microfono", "voz", "cantar", "directo"], "1f3a4", 3,
     ["#8899a6", "#31373d", "#55acee"]),
    ("guitarra", "Guitarra", "musica", ["guitarra", "rock", "instrumento"], "1f3b8", 15,
     ["#bb1a34", "#292f33", "#f5f8fa", "#ccd6dd", "#66757f"]),
    ("teclado", "Teclado", "musica", ["piano", "teclado", "instrumento"], "1f3b9", 3,
     ["#31373d", "#e1e8ed"]),
    ("bateria", "Batería", "musica", ["bateria", "tambor", "ritmo", "instrumento"], "1f941", 12,
     ["#f18f26", "#9d0522", "#fcab40", "#f5f8fa", "#fdd888", "#aa695b", "#da2f47"]),
    ("disco", "Disco", "musica", ["disco", "cd", "album", "vinilo"], "1f4bf", 3,
     ["#8899a6", "#ccd6dd", "#f5f8fa"]),
    ("fuego", "Fuego", "reaccion", ["fuego", "temazo", "hit"], "1f525", 2,
     ["#f4900c", "#ffcc4d"]),
    ("estrella", "Estrella", "reaccion", ["estrella", "favorito", "destacado"], "2b50", 1,
     ["#ffac33"]),
    ("brillos", "Brillos", "reaccion", ["brillos", "destellos", "magia", "nuevo"], "2728", 2,
     ["#ffac33", "#ffcc4d"]),
    ("explosion", "Explosión", "reaccion", ["explosion", "impacto", "boom"], "1f4a5", 3,
     ["#bb1a34", "#fcab40", "#f5f8fa"]),
    ("ojos", "Ojos", "reaccion", ["ojos", "mira", "atento", "adelanto"], "1f440", 10,
     ["#f5f8fa", "#e1e8ed", "#8899a6", "#292f33"]),
    ("corazon", "Corazón", "reaccion", ["corazon", "amor", "favorito"], "2764", 1,
     ["#dd2e44"]),
    ("corazon-naranja", "Corazón naranja", "reaccion", ["corazon", "naranja", "amor"], "1f9e1",
     1, ["#f4900c"]),
    ("corazon-morado", "Corazón morado", "reaccion", ["corazon", "morado", "amor"], "1f49c", 1,
     ["#aa8ed6"]),
    ("luna", "Luna", "ambiente", ["luna", "noche", "nocturno", "calma"], "1f319", 2,
     ["#ffd983", "#ffcc4d"]),
    ("rayo", "Rayo", "ambiente", ["rayo", "energia", "electrico"], "26a1", 1, ["#ffac33"]),
    ("estela", "Estela", "ambiente", ["estela", "estrella", "movimiento"], "1f4ab", 2,
     ["#fdd888", "#ffac33"]),
    ("estrella-brillante", "Estrella brillante", "ambiente", ["estrella", "brillo", "destacado"],
     "1f31f", 2, ["#ffac33", "#ffd983"]),
    ("ola", "Ola", "ambiente", ["ola", "mar", "agua", "verano"], "1f30a", 2,
     ["#226699", "#55acee"]),
    ("flor", "Flor", "ambiente", ["flor", "cerezo", "primavera", "suave"], "1f338", 8,
     ["#f4abba", "#ffffff", "#ea596e", "#ffcc4d"]),
    ("gema", "Gema", "ambiente", ["gema", "diamante", "joya", "lujo"], "1f48e", 5,
     ["#bdddf4", "#5dadec", "#4289c1", "#8ccaf7"]),
    ("corona", "Corona", "ambiente", ["corona", "rey", "reina", "numero uno"], "1f451", 17,
     ["#f4900c", "#ffcc4d", "#5c913b", "#981ceb", "#dd2e44", "#ffac33"]),
    ("confeti", "Confeti", "anuncio", ["fiesta", "celebracion", "confeti", "estreno"], "1f389", 15,
     ["#dd2e44", "#ea596e", "#a0041e", "#aa8dd8", "#77b255", "#5c913b", "#9266cc", "#ffcc4d"]),
    ("megafono", "Megáfono", "anuncio", ["megafono", "anuncio", "aviso"], "1f4e2", 5,
     ["#be1931", "#ccd6dd", "#66757f", "#dd2e44", "#99aab5"]),
    ("reloj", "Reloj", "anuncio", ["reloj", "cuenta atras", "hora", "estreno"], "23f0", 7,
     ["#ffcc4d", "#ffac33", "#58595b", "#dd2e44", "#e6e7e8", "#414042"]),
    ("altavoz", "Altavoz", "anuncio", ["altavoz", "volumen", "sonido"], "1f50a", 5,
     ["#8899a6", "#ccd6dd"]),
    ("radio", "Radio", "anuncio", ["radio", "emisora", "sonando"], "1f4fb", 19,
     ["#292f33", "#99aab5", "#66757f"]),
    ("claqueta", "Claqueta", "anuncio", ["claqueta", "videoclip", "video", "cine"], "1f3ac", 6,
     ["#3f7123", "#ccd6dd", "#292f33"]),
    ("cohete", "Cohete", "anuncio", ["cohete", "lanzamiento", "despegue", "estreno"], "1f680", 6,
     ["#a0041e", "#ffac33", "#ffcc4d", "#55acee", "#000000"]),
    ("calendario", "Calendario", "anuncio", ["calendario", "fecha", "estreno", "salida"], "1f4c5",
     5, ["#e0e7ec", "#66757f", "#dd2f45", "#f5f8fa", "#f4abba"]),
]

# Our own plain shapes: one white shape each, meant to be tinted.
FORMAS = [
    ("forma-destello", "Destello", ["destello", "brillo", "chispa"],
     "M18 2Q20 14 34 18Q20 22 18 34Q16 22 2 18Q16 14 18 2Z", False),
    ("forma-estrella", "Estrella lisa", ["estrella", "punta", "favorito"],
     "M18 2L21.95 12.563L33.217 13.056L24.391 20.077L27.405 30.944L18 24.72L8.595 30.944"
     "L11.609 20.077L2.783 13.056L14.05 12.563Z", False),
    ("forma-rafaga", "Ráfaga", ["rafaga", "sol", "rayos", "estallido"],
     "M18 1L20.2 9.79L26.5 3.278L24.01 11.99L32.722 9.5L26.21 15.8L35 18L26.21 20.2"
     "L32.722 26.5L24.01 24.01L26.5 32.722L20.2 26.21L18 35L15.8 26.21L9.5 32.722L11.99 24.01"
     "L3.278 26.5L9.79 20.2L1 18L9.79 15.8L3.278 9.5L11.99 11.99L9.5 3.278L15.8 9.79Z", False),
    ("forma-circulo", "Círculo", ["circulo", "punto", "bola"],
     "M2 18a16 16 0 1 0 32 0a16 16 0 1 0 -32 0Z", False),
    ("forma-anillo", "Anillo", ["anillo", "aro", "circulo", "borde"],
     "M2 18a16 16 0 1 0 32 0a16 16 0 1 0 -32 0ZM7 18a11 11 0 1 0 22 0a11 11 0 1 0 -22 0Z", True),
    ("forma-triangulo", "Triángulo", ["triangulo", "punta"],
     "M18 1L32.722 26.5L3.278 26.5Z", False),
    ("forma-hexagono", "Hexágono", ["hexagono", "poligono"],
     "M18 1L32.722 9.5L32.722 26.5L18 35L3.278 26.5L3.278 9.5Z", False),
    ("forma-flecha", "Flecha", ["flecha", "señal", "direccion"],
     "M4 14h14V6l14 12-14 12v-8H4Z", False),
    ("forma-ondas", "Ondas", ["ondas", "barras", "sonido", "ecualizador"],
     "M4 13h4v10h-4ZM10 8h4v20h-4ZM16 4h4v28h-4ZM22 9h4v18h-4ZM28 12h4v12h-4Z", False),
    ("forma-marco", "Marco", ["marco", "esquinas", "encuadre"],
     "M4 4h11v3h-8v8h-3ZM32 4h-11v3h8v8h3ZM32 32h-11v-3h8v-8h3ZM4 32h11v-3h-8v-8h-3Z", False),
]

# Twemoji files outside the catalogue that use rotate() and matrix() transforms, on groups and
# on ellipses: converted and compared too, so the transform code is proven on real artwork.
TRANSFORM_PROBES = ["1f3a0", "1f96f", "1fa87", "1f435", "1f468-200d-1f3a8"]

AMAZON_CIRCLE = "M 0.0 512.0 a 512.0 512.0 0 1 0 1024.0 0 a 512.0 512.0 0 1 0 -1024.0 0 Z"
AMAZON_TILE = 1024.0
AMAZON_GLYPH_WIDTH = 640.0  # the wordmark's width in the tile: well inside the circle

# (platform enum, simple-icons slug, variants, fill rule even-odd)
VECTOR_LOGOS = [
    ("Spotify", "spotify", ["Black", "White"], False),
    ("AppleMusic", "applemusic", ["Black", "White"], True),
    ("YouTube", "youtube", ["Black", "White"], False),
]

# (file stem, simple-icons slug, width, height, fill colour, backing disc colour or None)
RASTER_FILES = [
    ("ytmusic", "youtubemusic", 512, 512, "#ff0000", "#ffffff"),
    ("deezer", "deezer", 240, 240, "#a238ff", None),
    ("soundcloud-black", "soundcloud", 140, 136, "#000000", None),
    ("soundcloud-white", "soundcloud", 148, 142, "#ffffff", None),
    ("bandcamp-black", "bandcamp", 512, 512, "#000000", None),
    ("bandcamp-white", "bandcamp", 512, 512, "#ffffff", None),
]

# (platform enum, [(variant, file stem)], palette)
RASTER_LOGOS = [
    ("YtMusic", [("Brand", "ytmusic")], []),
    ("Deezer", [("Brand", "deezer")], []),
    ("SoundCloud", [("Black", "soundcloud-black"), ("White", "soundcloud-white")],
     ["#ff5500", "#dcf400", "#ffb200", "#ec2e10", "#ffa4f3", "#b3a2f2", "#4e83db", "#98826d"]),
    ("Bandcamp", [("Black", "bandcamp-black"), ("White", "bandcamp-white")], []),
]


class ToolError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Path data

NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
COMMANDS = "MmLlHhVvCcSsQqTtAaZz"
ARG_COUNT = {"M": 2, "L": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "T": 2, "A": 7, "Z": 0}


class Scanner:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def skip(self):
        while self.pos < len(self.text) and self.text[self.pos] in " \t\r\n,":
            self.pos += 1

    def done(self):
        self.skip()
        return self.pos >= len(self.text)

    def at_number(self):
        self.skip()
        return self.pos < len(self.text) and self.text[self.pos] in "+-.0123456789"

    def number(self):
        self.skip()
        m = NUMBER.match(self.text, self.pos)
        if not m:
            raise ToolError(f"number expected at {self.pos} in {self.text[:60]!r}")
        self.pos = m.end()
        return float(m.group())

    def flag(self):
        self.skip()
        ch = self.text[self.pos:self.pos + 1]
        if ch not in ("0", "1"):
            raise ToolError(f"arc flag expected at {self.pos} in {self.text[:60]!r}")
        self.pos += 1
        return ch == "1"


def parse_path(d):
    """Absolute segments: ('M',x,y) ('L',x,y) ('C',x1,y1,x2,y2,x,y) ('Q',x1,y1,x,y)
    ('A',rx,ry,phi,large,sweep,x,y) ('Z',). H/V, S and T become L, C and Q."""
    s = Scanner(d)
    segs = []
    cx = cy = sx = sy = 0.0
    last_c = last_q = None  # reflected control points for S and T
    cmd = None
    while not s.done():
        ch = s.text[s.pos]
        if ch in COMMANDS:
            cmd = ch
            s.pos += 1
        elif cmd is None or cmd in "Zz" or not s.at_number():
            raise ToolError(f"command expected at {s.pos} in {d[:60]!r}")
        up = cmd.upper()
        rel = cmd.islower()
        first = True
        while first or (up != "Z" and s.at_number()):
            if up == "A":
                args = [s.number(), s.number(), s.number(), s.flag(), s.flag(), s.number(),
                        s.number()]
            else:
                args = [s.number() for _ in range(ARG_COUNT[up])]
            ox, oy = (cx, cy) if rel else (0.0, 0.0)
            nc = nq = None
            if up == "M":
                x, y = args[0] + ox, args[1] + oy
                if first:
                    segs.append(("M", x, y))
                    sx, sy = x, y
                else:
                    segs.append(("L", x, y))
                cx, cy = x, y
            elif up == "L" or up == "H" or up == "V":
                if up == "H":
                    x, y = args[0] + (cx if rel else 0.0), cy
                elif up == "V":
                    x, y = cx, args[0] + (cy if rel else 0.0)
                else:
                    x, y = args[0] + ox, args[1] + oy
                segs.append(("L", x, y))
                cx, cy = x, y
            elif up == "C" or up == "S":
                if up == "C":
                    x1, y1 = args[0] + ox, args[1] + oy
                    rest = args[2:]
                else:
                    x1, y1 = (2 * cx - last_c[0], 2 * cy - last_c[1]) if last_c else (cx, cy)
                    rest = args
                x2, y2 = rest[0] + ox, rest[1] + oy
                x, y = rest[2] + ox, rest[3] + oy
                segs.append(("C", x1, y1, x2, y2, x, y))
                nc = (x2, y2)
                cx, cy = x, y
            elif up == "Q" or up == "T":
                if up == "Q":
                    x1, y1 = args[0] + ox, args[1] + oy
                    x, y = args[2] + ox, args[3] + oy
                else:
                    x1, y1 = (2 * cx - last_q[0], 2 * cy - last_q[1]) if last_q else (cx, cy)
                    x, y = args[0] + ox, args[1] + oy
                segs.append(("Q", x1, y1, x, y))
                nq = (x1, y1)
                cx, cy = x, y
            elif up == "A":
                x, y = args[5] + ox, args[6] + oy
                segs.append(("A", args[0], args[1], args[2], args[3], args[4], x, y))
                cx, cy = x, y
            else:
                segs.append(("Z",))
                cx, cy = sx, sy
            last_c, last_q = nc, nq
            first = False
            if up == "M":
                # Further pairs after a move are lines, relative when the move was.
                cmd = "l" if rel else "L"
                up = "L"
    return segs


def arc_to_cubics(x1, y1, rx, ry, phi_deg, large, sweep, x2, y2):
    if x1 == x2 and y1 == y2:
        return []
    if rx == 0 or ry == 0:
        return [("L", x2, y2)]
    rx, ry = abs(rx), abs(ry)
    phi = math.radians(phi_deg)
    cphi, sphi = math.cos(phi), math.sin(phi)
    dx, dy = (x1 - x2) / 2, (y1 - y2) / 2
    x1p = cphi * dx + sphi * dy
    y1p = -sphi * dx + cphi * dy
    lam = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry)
    if lam > 1:
        rx *= math.sqrt(lam)
        ry *= math.sqrt(lam)
    num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p
    den = rx * rx * y1p * y1p + ry * ry * x1p * x1p
    coef = math.sqrt(max(0.0, num / den))
    if large == sweep:
        coef = -coef
    cxp = coef * rx * y1p / ry
    cyp = -coef * ry * x1p / rx
    cx = cphi * cxp - sphi * cyp + (x1 + x2) / 2
    cy = sphi * cxp + cphi * cyp + (y1 + y2) / 2

    def angle(ux, uy, vx, vy):
        return math.atan2(ux * vy - uy * vx, ux * vx + uy * vy)

    theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry)
    dtheta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry)
    if not sweep and dtheta > 0:
        dtheta -= 2 * math.pi
    elif sweep and dtheta < 0:
        dtheta += 2 * math.pi
    n = max(1, math.ceil(abs(dtheta) / (math.pi / 2) - 1e-9))
    delta = dtheta / n
    t = 4 / 3 * math.tan(delta / 4)

    def point(a):
        return (cx + rx * math.cos(a) * cphi - ry * math.sin(a) * sphi,
                cy + rx * math.cos(a) * sphi + ry * math.sin(a) * cphi)

    def deriv(a):
        return (-rx * math.sin(a) * cphi - ry * math.cos(a) * sphi,
                -rx * math.sin(a) * sphi + ry * math.cos(a) * cphi)

    out = []
    for i in range(n):
        a1 = theta1 + i * delta
        a2 = a1 + delta
        p1, d1 = point(a1), deriv(a1)
        p2, d2 = point(a2), deriv(a2)
        if i == n - 1:
            p2 = (x2, y2)  # land exactly on the end point
        out.append(("C", p1[0] + t * d1[0], p1[1] + t * d1[1],
                    p2[0] - t * d2[0], p2[1] - t * d2[1], p2[0], p2[1]))
    return out


def without_arcs(segs):
    out = []
    cx = cy = sx = sy = 0.0
    for seg in segs:
        if seg[0] == "A":
            out.extend(arc_to_cubics(cx, cy, *seg[1:]))
        else:
            out.append(seg)
        if seg[0] == "Z":
            cx, cy = sx, sy
        else:
            cx, cy = seg[-2], seg[-1]
            if seg[0] == "M":
                sx, sy = cx, cy
    return out


IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def multiply(m, n):
    """m then n applied inside it: the matrix of `m` followed by the child's `n`."""
    a, b, c, d, e, f = m
    a2, b2, c2, d2, e2, f2 = n
    return (a * a2 + c * b2, b * a2 + d * b2, a * c2 + c * d2, b * c2 + d * d2,
            a * e2 + c * f2 + e, b * e2 + d * f2 + f)


def parse_transform(text):
    m = IDENTITY
    for name, args in re.findall(r"([a-zA-Z]+)\s*\(([^)]*)\)", text or ""):
        v = [float(x) for x in NUMBER.findall(args)]
        if name == "translate":
            t = (1, 0, 0, 1, v[0], v[1] if len(v) > 1 else 0.0)
        elif name == "scale":
            t = (v[0], 0, 0, v[1] if len(v) > 1 else v[0], 0, 0)
        elif name == "rotate":
            a = math.radians(v[0])
            t = (math.cos(a), math.sin(a), -math.sin(a), math.cos(a), 0, 0)
            if len(v) == 3:
                t = multiply(multiply((1, 0, 0, 1, v[1], v[2]), t), (1, 0, 0, 1, -v[1], -v[2]))
        elif name == "matrix":
            t = tuple(v)
        elif name == "skewX":
            t = (1, 0, math.tan(math.radians(v[0])), 1, 0, 0)
        elif name == "skewY":
            t = (1, math.tan(math.radians(v[0])), 0, 1, 0, 0)
        else:
            raise ToolError(f"unknown transform {name}")
        m = multiply(m, t)
    return m


def transform_segs(segs, m):
    a, b, c, d, e, f = m
    out = []
    for seg in segs:
        if seg[0] == "Z":
            out.append(seg)
            continue
        pts = seg[1:]
        moved = []
        for i in range(0, len(pts), 2):
            x, y = pts[i], pts[i + 1]
            moved += [a * x + c * y + e, b * x + d * y + f]
        out.append((seg[0], *moved))
    return out


def num(v, places):
    s = f"{v:.{places}f}"
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def format_segs(segs, places):
    parts = []
    for seg in segs:
        parts.append(seg[0] + " ".join(num(v, places) for v in seg[1:]))
    return "".join(parts)


def bounds(segs):
    """Exact bounding box of absolute segments without arcs (curve extrema included)."""
    xs, ys = [], []
    cx = cy = sx = sy = 0.0

    def extrema(p0, p1, p2, p3):
        # Roots of the derivative of a cubic Bézier in one coordinate.
        a = -p0 + 3 * p1 - 3 * p2 + p3
        b = 2 * (p0 - 2 * p1 + p2)
        c = p1 - p0
        ts = []
        if abs(a) < 1e-12:
            if abs(b) > 1e-12:
                ts.append(-c / b)
        else:
            disc = b * b - 4 * a * c
            if disc >= 0:
                r = math.sqrt(disc)
                ts += [(-b + r) / (2 * a), (-b - r) / (2 * a)]
        return [t for t in ts if 0 < t < 1]

    def at(p0, p1, p2, p3, t):
        u = 1 - t
        return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3

    for seg in segs:
        kind = seg[0]
        if kind == "Z":
            cx, cy = sx, sy
            continue
        if kind == "Q":
            x1, y1, x, y = seg[1:]
            seg = ("C", cx + 2 / 3 * (x1 - cx), cy + 2 / 3 * (y1 - cy),
                   x + 2 / 3 * (x1 - x), y + 2 / 3 * (y1 - y), x, y)
            kind = "C"
        if kind == "C":
            x1, y1, x2, y2, x, y = seg[1:]
            for t in extrema(cx, x1, x2, x):
                xs.append(at(cx, x1, x2, x, t))
            for t in extrema(cy, y1, y2, y):
                ys.append(at(cy, y1, y2, y, t))
        x, y = seg[-2], seg[-1]
        xs.append(x)
        ys.append(y)
        if kind == "M":
            sx, sy = x, y
        else:
            xs.append(cx)
            ys.append(cy)
        cx, cy = x, y
    return min(xs), min(ys), max(xs), max(ys)


# ---------------------------------------------------------------------------------------------
# SVG files

SVG_NS = "{http://www.w3.org/2000/svg}"
NAMED_COLORS = {"white": "#ffffff", "black": "#000000", "red": "#ff0000", "none": "none"}
SKIPPED = {"defs", "clipPath", "mask", "title", "desc", "metadata", "style", "linearGradient",
           "radialGradient", "symbol"}


def normal_color(value):
    v = value.strip().lower()
    v = NAMED_COLORS.get(v, v)
    if re.fullmatch(r"#[0-9a-f]{3}", v):
        v = "#" + "".join(ch * 2 for ch in v[1:])
    if v != "none" and not re.fullmatch(r"#[0-9a-f]{6}", v):
        raise ToolError(f"unsupported fill {value!r}")
    return v


def style_of(el):
    props = dict(el.attrib)
    for decl in (el.get("style") or "").split(";"):
        if ":" in decl:
            k, v = decl.split(":", 1)
            props[k.strip()] = v.strip()
    return props


def fmt_plain(v):
    return num(v, 6)


def element_path(tag, el):
    g = lambda name: float(el.get(name, "0"))  # noqa: E731
    if tag == "path":
        return el.get("d", "")
    if tag == "circle":
        cx, cy, r = g("cx"), g("cy"), g("r")
        return (f"M{fmt_plain(cx - r)} {fmt_plain(cy)}a{fmt_plain(r)} {fmt_plain(r)} 0 1 0 "
                f"{fmt_plain(2 * r)} 0a{fmt_plain(r)} {fmt_plain(r)} 0 1 0 {fmt_plain(-2 * r)} 0Z")
    if tag == "ellipse":
        cx, cy, rx, ry = g("cx"), g("cy"), g("rx"), g("ry")
        return (f"M{fmt_plain(cx - rx)} {fmt_plain(cy)}a{fmt_plain(rx)} {fmt_plain(ry)} 0 1 0 "
                f"{fmt_plain(2 * rx)} 0a{fmt_plain(rx)} {fmt_plain(ry)} 0 1 0 "
                f"{fmt_plain(-2 * rx)} 0Z")
    if tag == "rect":
        x, y, w, h = g("x"), g("y"), g("width"), g("height")
        rx = el.get("rx")
        ry = el.get("ry")
        rx = float(rx) if rx is not None else (float(ry) if ry is not None else 0.0)
        ry = float(ry) if ry is not None else rx
        rx, ry = min(rx, w / 2), min(ry, h / 2)
        if rx <= 0 or ry <= 0:
            return (f"M{fmt_plain(x)} {fmt_plain(y)}h{fmt_plain(w)}v{fmt_plain(h)}"
                    f"h{fmt_plain(-w)}Z")
        f = fmt_plain
        return (f"M{f(x + rx)} {f(y)}h{f(w - 2 * rx)}a{f(rx)} {f(ry)} 0 0 1 {f(rx)} {f(ry)}"
                f"v{f(h - 2 * ry)}a{f(rx)} {f(ry)} 0 0 1 {f(-rx)} {f(ry)}h{f(-(w - 2 * rx))}"
                f"a{f(rx)} {f(ry)} 0 0 1 {f(-rx)} {f(-ry)}v{f(-(h - 2 * ry))}"
                f"a{f(rx)} {f(ry)} 0 0 1 {f(rx)} {f(-ry)}Z")
    if tag in ("polygon", "polyline"):
        v = [float(x) for x in NUMBER.findall(el.get("points", ""))]
        pts = [f"{fmt_plain(v[i])} {fmt_plain(v[i + 1])}" for i in range(0, len(v) - 1, 2)]
        return "M" + "L".join(pts) + ("Z" if tag == "polygon" else "")
    return None


def svg_shapes(path, warnings):
    """The filled shapes of an SVG file in document order: [(d, color, even_odd)], with every
    transform applied so the path data is in the file's own viewBox."""
    root = ET.parse(path).getroot()
    shapes = []

    def walk(el, matrix, fill, rule):
        tag = el.tag.replace(SVG_NS, "")
        if tag in SKIPPED:
            return
        props = style_of(el)
        matrix = multiply(matrix, parse_transform(props.get("transform")))
        if "fill" in props:
            fill = normal_color(props["fill"])
        rule = props.get("fill-rule", rule)
        for attr in ("opacity", "fill-opacity", "stroke", "clip-path", "mask", "filter"):
            if attr in props and props[attr] != "none":
                warnings.append(f"{path.name}: {tag} has {attr}={props[attr]!r}, ignored")
        d = element_path(tag, el)
        if d is not None:
            if fill != "none" and d.strip():
                if matrix != IDENTITY:
                    segs = transform_segs(without_arcs(parse_path(d)), matrix)
                    d = format_segs(segs, 4)
                else:
                    parse_path(d)  # rejects what a path parser could not read
                shapes.append((d.strip(), fill, rule == "evenodd"))
        elif tag not in ("svg", "g"):
            warnings.append(f"{path.name}: element {tag} ignored")
        for child in el:
            walk(child, matrix, fill, rule)

    walk(root, IDENTITY, "#000000", "nonzero")
    return shapes


def distinct(colors):
    seen = []
    for c in colors:
        if c not in seen:
            seen.append(c)
    return seen


# ---------------------------------------------------------------------------------------------
# Rendering (rsvg-convert) and a small PNG reader to compare renders

def rsvg(svg_text, out_png, width, height, workdir):
    src = workdir / (out_png.stem + ".svg")
    src.write_text(svg_text, encoding="utf-8")
    subprocess.run(["rsvg-convert", "--width", str(width), "--height", str(height),
                    "--format", "png", "--output", str(out_png), str(src)], check=True)


def read_png(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ToolError(f"{path} is not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width = int.from_bytes(body[0:4], "big")
            height = int.from_bytes(body[4:8], "big")
            depth, color_type, interlace = body[8], body[9], body[12]
            if depth != 8 or color_type != 6 or interlace != 0:
                raise ToolError(f"{path}: only 8-bit RGBA, non-interlaced PNG is read")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        ftype = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up = prev[x]
            ul = prev[x - 4] if x >= 4 else 0
            if ftype == 1:
                line[x] = (line[x] + left) & 255
            elif ftype == 2:
                line[x] = (line[x] + up) & 255
            elif ftype == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif ftype == 4:
                p = left + up - ul
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - ul)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else ul)
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def shapes_svg(shapes, vb_w, vb_h, width, height):
    rule = ' fill-rule="evenodd"'
    body = "".join(f'<path fill="{c}"{rule if eo else ""} d="{d}"/>' for d, c, eo in shapes)
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {num(vb_w, 3)} {num(vb_h, 3)}">{body}</svg>')


def render_difference(original_svg_text, shapes, workdir, name):
    """Pixels (of 144 × 144) whose premultiplied colour differs by more than 12 of 255 in any
    channel: edge anti-aliasing may differ that little between an ellipse and its curves."""
    a, b = workdir / f"{name}-a.png", workdir / f"{name}-b.png"
    rsvg(original_svg_text, a, 144, 144, workdir)
    rsvg(shapes_svg(shapes, 36, 36, 144, 144), b, 144, 144, workdir)
    _, _, ra = read_png(a)
    _, _, rb = read_png(b)
    bad = 0
    for la, lb in zip(ra, rb):
        for x in range(0, len(la), 4):
            pa = [la[x + k] * la[x + 3] / 255 for k in range(3)] + [la[x + 3]]
            pb = [lb[x + k] * lb[x + 3] / 255 for k in range(3)] + [lb[x + 3]]
            if max(abs(u - v) for u, v in zip(pa, pb)) > 12:
                bad += 1
    return bad


# ---------------------------------------------------------------------------------------------
# Downloads

def npm_pack(package, into):
    into.mkdir(parents=True)
    subprocess.run(["npm", "pack", package, "--silent"], cwd=into, check=True,
                   stdout=subprocess.DEVNULL)
    tgz = next(into.glob("*.tgz"))
    with tarfile.open(tgz) as tar:
        tar.extractall(into, filter="data")
    return into / "package"


# ---------------------------------------------------------------------------------------------
# C++ output

def cpp_string(text, indent, first_room):
    """A C++ string literal, split into adjacent literals so no line passes 100 columns."""
    pieces, room = [], first_room
    while True:
        cut = max(10, room - 3)
        if cut < len(text):
            # Break before a command letter or a space when one is near, to keep numbers whole.
            breaks = [i for i in range(cut - 12, cut + 1) if text[i] in COMMANDS + " "]
            cut = breaks[-1] if breaks else cut
        pieces.append(text[:cut])
        text = text[cut:]
        room = 100 - indent - 2
        if not text:
            break
    lines = ['"' + p + '"' for p in pieces]
    return ("\n" + " " * indent).join(lines)


def write_data(stickers, logos, versions):
    out = []
    w = out.append
    w("// Generated by tools/make_catalog.py: the sticker and logo artwork as path data. Do not")
    w("// edit by hand; change the tool and run it again.")
    w("//")
    w(f"// Emotes: Twemoji {versions['twemoji']}, by X/Twitter and contributors, CC BY 4.0.")
    w(f"// Logos: simple-icons {versions['si']} and {versions['si_amazon']}"
      " (amazonmusic), CC0 1.0.")
    w("")
    w('#include "render/catalog.h"')
    w("")
    w("namespace murafel {")
    w("")
    w("const std::vector<StickerDef>& stickerCatalog() {")
    w("    static const std::vector<StickerDef> catalog = {")
    for st in stickers:
        kw = ", ".join(f'"{k}"' for k in st["keywords"])
        w("        {")
        w(f'            .id = "{st["id"]}",')
        w(f'            .name = "{st["name"]}",')
        w(f'            .category = "{st["category"]}",')
        w(f"            .keywords = {{{kw}}},")
        w(f'            .monochrome = {"true" if st["monochrome"] else "false"},')
        w(f'            .source = "{st["source"]}",')
        w("            .viewBox = {36, 36},")
        w("            .shapes = {")
        for d, color, eo in st["shapes"]:
            w("                {" + cpp_string(d, 17, 100 - 17) + ",")
            w(f'                 "{color}", {"true" if eo else "false"}}},')
        w("            },")
        w("        },")
    w("    };")
    w("    return catalog;")
    w("}")
    w("")
    w("const std::vector<PlatformLogo>& logoCatalog() {")
    w("    static const std::vector<PlatformLogo> logos = {")
    for lg in logos:
        w("        {")
        w(f"            .platform = Platform::{lg['platform']},")
        if lg["kind"] == "vector":
            w("            .kind = LogoKind::Vector,")
            w(f"            .viewBox = {{{num(lg['w'], 3)}, {num(lg['h'], 3)}}},")
            w("            .shapes = {")
            for d, color, eo in lg["shapes"]:
                col = f'"{color}"' if color else "std::nullopt"
                w("                {" + cpp_string(d, 17, 100 - 17) + ",")
                w(f'                 {col}, {"true" if eo else "false"}}},')
            w("            },")
        else:
            w("            .kind = LogoKind::Raster,")
            w("            .files = {")
            for variant, stem, fw, fh in lg["files"]:
                w(f'                {{IconVariant::{variant}, "{stem}.png", {fw}, {fh}}},')
            w("            },")
        variants = ", ".join(f"IconVariant::{v}" for v in lg["variants"])
        w(f"            .variants = {{{variants}}},")
        if lg.get("palette"):
            w("            .palette = {")
            pal = [f'"{c}"' for c in lg["palette"]]
            w("                " + ", ".join(pal[:5]) + ",")
            w("                " + ", ".join(pal[5:]) + ",")
            w("            },")
        w("            .source = " + cpp_string(lg["source"], 22, 100 - 22) + ",")
        w("        },")
    w("    };")
    w("    return logos;")
    w("}")
    w("")
    w("}  // namespace murafel")
    text = "\n".join(out) + "\n"
    for i, line in enumerate(text.splitlines(), 1):
        if len(line) > 100:
            raise ToolError(f"generated line {i} is {len(line)} columns")
    DATA_OUT.write_text(text, encoding="utf-8")


# ---------------------------------------------------------------------------------------------

def icon_path(si_dir, slug):
    root = ET.parse(si_dir / "icons" / f"{slug}.svg").getroot()
    paths = [el for el in root.iter() if el.tag.replace(SVG_NS, "") == "path"]
    if len(paths) != 1 or root.get("viewBox") != "0 0 24 24":
        raise ToolError(f"simple-icons {slug}: expected one path in a 24 × 24 viewBox")
    return paths[0].get("d")


def build_stickers(tw_dir, work, problems, notes):
    stickers = []
    for sid, name, category, keywords, code, count, colors in EMOTES:
        path = tw_dir / f"{code}.svg"
        warnings = []
        shapes = svg_shapes(path, warnings)
        for wmsg in warnings:
            notes.append(wmsg)
        got_colors = distinct(c for _, c, _ in shapes)
        if len(shapes) != count:
            notes.append(f"{sid} ({code}.svg): {len(shapes)} shapes, table says {count}")
        if got_colors != colors:
            notes.append(f"{sid} ({code}.svg): colours {got_colors}, table says {colors}")
        if any(eo for _, _, eo in shapes):
            notes.append(f"{sid} ({code}.svg): uses the even-odd rule")
        bad = render_difference(path.read_text(encoding="utf-8"), shapes, work, sid)
        if bad > 4:
            problems.append(f"{sid}: {bad} pixels differ from {code}.svg")
        stickers.append({"id": sid, "name": name, "category": category, "keywords": keywords,
                         "monochrome": False, "source": f"twemoji/{code}.svg", "shapes": shapes})
    for sid, name, keywords, d, even_odd in FORMAS:
        parse_path(d)
        stickers.append({"id": sid, "name": name, "category": "formas", "keywords": keywords,
                         "monochrome": True, "source": "murafel",
                         "shapes": [(d, "#ffffff", even_odd)]})
    for code in TRANSFORM_PROBES:
        path = tw_dir / f"{code}.svg"
        shapes = svg_shapes(path, [])
        bad = render_difference(path.read_text(encoding="utf-8"), shapes, work, "probe-" + code)
        if bad > 4:
            problems.append(f"transform probe {code}.svg: {bad} pixels differ")
        else:
            print(f"transform probe {code}.svg: {len(shapes)} shapes, renders the same")
    return stickers


def build_logos(si_dir, si_amazon_dir, versions):
    si = f"simple-icons {versions['si']}"
    logos = []
    for platform, slug, variants, even_odd in VECTOR_LOGOS:
        d = icon_path(si_dir, slug)
        logos.append({"platform": platform, "kind": "vector", "w": 24, "h": 24,
                      "shapes": [(d, None, even_odd)], "variants": variants,
                      "source": f"{si}: icons/{slug}.svg (CC0 1.0)"})
    # Amazon Music: the circular tile, with the wordmark scaled into its centre.
    glyph = without_arcs(parse_path(icon_path(si_amazon_dir, "amazonmusic")))
    x0, y0, x1, y1 = bounds(glyph)
    s = AMAZON_GLYPH_WIDTH / (x1 - x0)
    tx = AMAZON_TILE / 2 - s * (x0 + x1) / 2
    ty = AMAZON_TILE / 2 - s * (y0 + y1) / 2
    glyph_d = format_segs(transform_segs(glyph, (s, 0, 0, s, tx, ty)), 2)
    logos.append({"platform": "AmazonMusic", "kind": "vector", "w": AMAZON_TILE, "h": AMAZON_TILE,
                  "shapes": [(AMAZON_CIRCLE, "#25d1da", False), (glyph_d, "#14191a", False)],
                  "variants": ["Brand"],
                  "source": f"tile in the brand's colours; wordmark from simple-icons "
                            f"{versions['si_amazon']}: icons/amazonmusic.svg (CC0 1.0)"})
    sizes = {stem: (w, h) for stem, _, w, h, _, _ in RASTER_FILES}
    slugs = {stem: slug for stem, slug, _, _, _, _ in RASTER_FILES}
    for platform, files, palette in RASTER_LOGOS:
        slug = slugs[files[0][1]]
        logos.append({"platform": platform, "kind": "raster",
                      "files": [(v, stem, *sizes[stem]) for v, stem in files],
                      "variants": [v for v, _ in files], "palette": palette,
                      "source": f"{si}: icons/{slug}.svg (CC0 1.0), rasterised"})
    return logos


def build_rasters(si_dir, work):
    LOGO_DIR.mkdir(parents=True, exist_ok=True)
    for stem, slug, width, height, color, disc in RASTER_FILES:
        d = icon_path(si_dir, slug)
        x0, y0, x1, y1 = bounds(without_arcs(parse_path(d)))
        backing = ""
        if disc:
            # The glyph is the brand's disc with its white parts cut out: put the white back.
            backing = f'<circle cx="12" cy="12" r="11.9" fill="{disc}"/>'
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
               f'viewBox="{num(x0, 4)} {num(y0, 4)} {num(x1 - x0, 4)} {num(y1 - y0, 4)}" '
               f'preserveAspectRatio="xMidYMid meet">{backing}'
               f'<path fill="{color}" d="{d}"/></svg>')
        out = LOGO_DIR / f"{stem}.png"
        rsvg(svg, out, width, height, work)
        got_w, got_h, _ = read_png(out)
        if (got_w, got_h) != (width, height):
            raise ToolError(f"{out.name} came out {got_w} × {got_h}")
        print(f"wrote assets/logos/{out.name} ({width} × {height})")


def main():
    for tool in ("npm", "rsvg-convert"):
        if not shutil.which(tool):
            sys.exit(f"make_catalog: {tool} is needed (rsvg-convert: apt-get install -y "
                     "librsvg2-bin)")
    with tempfile.TemporaryDirectory(prefix="make_catalog-") as tmp:
        tmp = Path(tmp)
        tw_dir = npm_pack(TWEMOJI, tmp / "twemoji")
        si_dir = npm_pack(SIMPLE_ICONS, tmp / "simple-icons")
        si_amazon_dir = npm_pack(SIMPLE_ICONS_AMAZON, tmp / "simple-icons-amazon")
        versions = {"twemoji": TWEMOJI.rsplit("@", 1)[1], "si": SIMPLE_ICONS.rsplit("@", 1)[1],
                    "si_amazon": SIMPLE_ICONS_AMAZON.rsplit("@", 1)[1]}
        work = tmp / "work"
        work.mkdir()
        problems, notes = [], []
        stickers = build_stickers(tw_dir, work, problems, notes)
        logos = build_logos(si_dir, si_amazon_dir, versions)
        build_rasters(si_dir, work)
        write_data(stickers, logos, versions)
        print(f"wrote {DATA_OUT.relative_to(ROOT)}: {len(stickers)} stickers, {len(logos)} logos")
        if notes:
            print("Twemoji files that differ from the expected table (their content is kept):")
            for n in notes:
                print("  " + n)
        else:
            print("every Twemoji sticker matches the expected shape count and colours")
        if problems:
            print("CONVERSION PROBLEMS:")
            for p in problems:
                print("  " + p)
            sys.exit(1)


if __name__ == "__main__":
    try:
        main()
    except (ToolError, subprocess.CalledProcessError) as e:
        sys.exit(f"make_catalog: {e}")
