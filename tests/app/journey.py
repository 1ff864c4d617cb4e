#!/usr/bin/python3
"""A musician's first session with the real program, driven by real input at the controls' place
on the screen: start with no projects, search a release in a local catalogue, import it with a
template, select, drag, resize, turn and marquee on the canvas, add a text, a shape and a
sticker, change the text in the inspector, add the 9:16 format, zoom to 300 % and pan to each
corner, play, undo and redo, mark a save point, export a PNG and a GIF, go back to the welcome
screen, start a blank project and reopen the first one from the recents. At each step the
window's layout is checked (nothing outside its window or column, no overlap, no cut text) and a
screenshot is kept.

journey.py MURAFEL MURAFEL_CLI WIDTHxHEIGHT RATIO SHOTS_FOLDER
(run inside an X server whose screen is the window's size times RATIO: journey_test.sh)."""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from window import JourneyError, Window, centre, gif_frames, png_size, xdotool

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
COVER = os.path.join(SOURCE, "tools", "example-cover.png")

RELEASE = {
    "wrapperType": "track", "kind": "song", "trackId": 1001, "collectionId": 2001,
    "trackName": "Luces de neón", "artistName": "La Banda del Tejado",
    "collectionName": "Azoteas", "releaseDate": "2026-11-20T08:00:00Z",
    "primaryGenreName": "Pop", "trackTimeMillis": 201000,
    "trackViewUrl": "https://music.apple.com/es/album/azoteas/2001?i=1001",
}


class Catalogue(http.server.BaseHTTPRequestHandler):
    """iTunes answers one song whose cover is tools/example-cover.png; Deezer answers nothing."""

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        base = "http://%s:%d" % self.server.server_address
        if url.path == "/itunes/search":
            release = dict(RELEASE, artworkUrl100=base + "/art/100x100bb.png")
            self.answer(200, "application/json", json.dumps({"resultCount": 1, "results": [release]}))
        elif url.path == "/deezer/search":
            self.answer(200, "application/json", json.dumps({"data": [], "total": 0}))
        elif url.path.startswith("/art/"):
            self.answer(200, "image/png", open(COVER, "rb").read())
        else:
            self.answer(404, "text/plain", "no")

    def answer(self, status, kind, body):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class Journey:
    def __init__(self, murafel, cli, size, ratio, shots):
        self.murafel, self.cli = murafel, cli
        self.width, self.height = (int(v) for v in size.split("x"))
        self.ratio = float(ratio)
        self.shots = shots
        self.work = tempfile.mkdtemp(prefix="murafel-journey-")
        self.data = os.path.join(self.work, "datos")
        self.exports = os.path.join(self.work, "exportados")
        os.makedirs(self.exports)
        self.probe = os.path.join(self.work, "sonda")
        os.mkdir(self.probe, 0o700)
        runtime = os.path.join(self.work, "run")
        os.mkdir(runtime, 0o700)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Catalogue)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.env = dict(os.environ, QT_QPA_PLATFORM="xcb", MURAFEL_DATA_DIR=self.data,
                        XDG_RUNTIME_DIR=runtime, MURAFEL_SONDA=self.probe,
                        MURAFEL_ITUNES_URL=base + "/itunes", MURAFEL_DEEZER_URL=base + "/deezer",
                        QT_SCALE_FACTOR=str(self.ratio), MURAFEL_UPDATE_URL="")
        self.env.pop("QT_SCREEN_SCALE_FACTORS", None)
        self.app = None
        self.step_number = 0
        self.win = Window(self.probe, shots)
        self.layout_problems = []

    # The program.
    def start(self, *arguments):
        self.err = open(os.path.join(self.work, "murafel.err"), "ab")
        self.app = subprocess.Popen([self.murafel, *arguments], env=self.env, stderr=self.err)
        sonda = os.path.join(self.probe, "sonda")
        self.win.wait(lambda: os.path.exists(sonda) or self.app.poll() is not None, 30,
                      "la ventana abre su sonda")
        if self.app.poll() is not None:
            raise JourneyError("el programa terminó al arrancar (%d)" % self.app.returncode)
        window = None
        end = time.time() + 20
        while not window and time.time() < end:
            found = subprocess.run(["xdotool", "search", "--pid", str(self.app.pid), "--onlyvisible",
                                    "--name", "^Murafel$"], capture_output=True, text=True).stdout.split()
            window = found[0] if found else None
            time.sleep(0.1)
        if not window:
            raise JourneyError("no aparece la ventana")
        # No window manager here: the window is put where a maximised window would be.
        xdotool("windowmove", window, 0, 0)
        xdotool("windowsize", window, int(self.width * self.ratio), int(self.height * self.ratio))
        self.window_id = window
        self.win.wait(lambda: self.window_size() == (round(self.width * self.ratio), round(self.height * self.ratio)),
                      10, "la ventana toma su tamaño")
        time.sleep(0.5)

    def window_size(self):
        for w in self.win.widgets():
            if w["class"] == "murafel::MainWindow":
                return (w["w"], w["h"])
        return None

    def stop(self):
        if self.app and self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()

    def run_cli(self, *arguments):
        done = subprocess.run([self.cli, *arguments], env=self.env, capture_output=True, text=True)
        if done.returncode != 0:
            raise JourneyError("murafel-cli %s: %s" % (" ".join(arguments), done.stderr))
        return done.stdout

    def projects(self):
        return json.loads(self.run_cli("list"))

    def document(self, project_id):
        return json.loads(self.run_cli("document", project_id))

    def history(self, project_id):
        path = os.path.join(self.data, "projects", project_id, "history.ndjson")
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def kinds(self, project_id):
        return [entry.get("kind") or entry.get("op", {}).get("kind") for entry in self.history(project_id)]

    # Checks and pictures.
    def step(self, name):
        """Each step's picture and the window's layout check, named after the step."""
        self.step_number += 1
        time.sleep(0.4)
        label = "%02d-%s" % (self.step_number, name)
        self.win.screenshot(label)
        problems = self.win.ask("layout")
        for p in problems:
            self.layout_problems.append("%s: %s" % (label, p))
        print("paso", label, "·", len(problems), "problemas de disposición", flush=True)

    # Canvas geometry.
    def canvas(self):
        return self.win.find(name="Lienzo", cls="murafel::ui::CanvasView")

    def artboard_rect(self):
        c = self.canvas()
        if "artboard" not in c:
            raise JourneyError("el lienzo no dice dónde dibuja la mesa")
        return c["artboard"]

    def element_point(self, element, fx=0.5, fy=0.5):
        """A point of an element of the primary artboard, in fractions of its box, on the screen."""
        x, y, w, h = self.artboard_rect()
        box = element["box"]
        return (x + (box["x"] + box["width"] * fx) * w, y + (box["y"] + box["height"] * fy) * h)

    def element_named(self, project_id, name):
        elements = self.document(project_id)["elements"]
        for e in elements:
            if e.get("name") == name:
                return e
        raise JourneyError("no hay un elemento «%s» entre %r" % (name, [e.get("name") for e in elements]))

    def element_becomes(self, project_id, name, condition, what):
        """The element as stored once the condition holds: a drag's step is written to the
        history once its merge window has passed."""
        end = time.time() + 5
        while True:
            element = self.element_named(project_id, name)
            if condition(element):
                return element
            if time.time() > end:
                raise JourneyError("%s: %r" % (what, element))
            time.sleep(0.2)

    def wait_selected(self, name, keep_open=False):
        """The element inspector shows the element of that name; in a narrow window it is
        looked at in its drawer, which is closed again unless asked to stay open, as a person
        who goes back to the canvas would."""
        time.sleep(0.2)
        opened = self.open_drawer()
        self.win.wait(lambda: any(w["text"] == name for w in self.win.find_all(name="Nombre", cls="QLineEdit")),
                      5, "el inspector muestra «%s»" % name)
        if opened and not keep_open:
            self.close_drawer()

    def open_drawer(self):
        """Opens the inspector's drawer when the window is narrow and it is closed; true then."""
        toggle = self.win.find_all(obj="inspectorToggle")
        if toggle and not toggle[-1].get("checked"):
            self.win.click(toggle[-1])
            self.win.wait(lambda: self.win.find_all(obj="inspectorColumn"), 5, "se abre el cajón del inspector")
            return True
        return False

    def close_drawer(self):
        toggle = self.win.find_all(obj="inspectorToggle")
        if toggle and toggle[-1].get("checked"):
            self.win.click(toggle[-1])

    def revealed(self, column, **what):
        """The widget, scrolled into view within its column with the wheel, as a person would
        (the inspector's drawer opened first in a narrow window)."""
        if column == "inspectorColumn":
            self.open_drawer()
        for _ in range(40):
            w = self.win.settled(**what)
            area = self.win.find(obj=column)
            if "shown" in w and w["shown"][3] >= w["h"] and w["shown"][2] >= w["w"]:
                return w
            below = w["y"] + w["h"] > area["y"] + area["h"]
            self.win.wheel(area["x"] + area["w"] / 2, area["y"] + area["h"] / 2, 5 if below else 4, times=2)
        raise JourneyError("no se llega a %r en %s" % (what, column))

    def layer_row(self, name):
        row = self.win.find(name=name, cls="murafel::ui::LayerRow")
        if "shown" not in row:
            panel = self.win.find(obj="layersPanel")
            self.win.wheel(*centre(panel), 5, times=10)
            row = self.win.find(name=name, cls="murafel::ui::LayerRow")
        return row

    # The journey.
    def run(self):
        self.start()
        win = self.win

        # 1. First start: the welcome screen with its notes for a new user.
        win.find(text="Material para tu lanzamiento")
        self.step("bienvenida")
        if win.find_all(text="Saltar"):
            win.click(text="Saltar")
        win.gone(name="Antes de empezar", timeout=5)
        self.step("inicio-sin-proyectos")
        if self.projects():
            raise JourneyError("debería empezar sin proyectos")

        # 2. Search the release and import it with the second template.
        win.click(name="Buscar canción o álbum", cls="QLineEdit")
        win.type("luces de neon")
        hit = win.find(name="Luces de neón — La Banda del Tejado", timeout=15)
        self.step("busqueda")
        win.click(name="Plantilla", cls="QComboBox")
        win.key("Down", "Return")
        template = win.find(name="Plantilla", cls="QComboBox")["text"]
        win.click(hit)
        win.find(name="Lienzo", timeout=20)
        self.step("importado")
        projects = self.projects()
        if len(projects) != 1:
            raise JourneyError("la importación debería dejar un proyecto: %r" % projects)
        pid = projects[0]["projectId"]
        first_name = projects[0]["name"]
        print("importado con la plantilla", template, "·", first_name, flush=True)

        # 3. Select, drag, resize, turn, marquee.
        title = self.element_named(pid, "Título")
        win.click_at(*self.element_point(title))
        self.wait_selected("Título")
        self.step("titulo-elegido")
        steps = len(self.history(pid))
        x0, y0 = self.element_point(title)
        win.drag(x0, y0, x0 + 40 * self.ratio, y0 + 25 * self.ratio)
        self.element_becomes(pid, "Título", lambda e: e["box"]["x"] > title["box"]["x"] and e["box"]["y"] > title["box"]["y"],
                             "arrastrar no movió el título")
        if len(self.history(pid)) != steps + 1:
            raise JourneyError("un arrastre debería ser un paso")
        self.step("titulo-movido")

        cover = self.element_named(pid, "Portada")
        win.click_at(*self.element_point(cover))
        self.wait_selected("Portada")
        cx, cy = self.element_point(cover, 1, 1)
        win.drag(cx, cy, cx - 30 * self.ratio, cy - 30 * self.ratio)
        resized = self.element_becomes(pid, "Portada", lambda e: e["box"]["width"] < cover["box"]["width"],
                                       "el asa de la esquina no cambió el tamaño")
        self.step("portada-redimensionada")

        kx, ky = self.knob(resized)
        ccx, ccy = self.element_point(resized)
        win.drag(kx, ky, ccx + (kx - ccx) * 0.2 + 80 * self.ratio, ky + 40 * self.ratio)
        self.element_becomes(pid, "Portada", lambda e: abs(e.get("rotation", 0)) >= 1,
                             "el mando de giro no giró la portada")
        self.step("portada-girada")
        win.key("ctrl+z")

        # The marquee from an empty corner of the canvas, around the title and the artist.
        ax, ay, aw, ah = self.artboard_rect()
        c = self.canvas()
        win.click_at(c["x"] + 4 * self.ratio, c["y"] + 4 * self.ratio)
        win.drag(c["x"] + 4 * self.ratio, c["y"] + c["h"] - 4 * self.ratio, ax + aw * 0.98, ay + ah * 0.55)
        opened = self.open_drawer()
        panel = win.find(obj="selectionPanel")
        self.step("marco-de-seleccion")
        print("marco:", [w["text"] for w in win.find_all(cls="QLabel", within=panel)][:1], flush=True)
        if opened:
            self.close_drawer()
        win.key("Escape")

        # 4. A text, a shape and a sticker, each from the gallery's menu by mouse.
        count = len(self.document(pid)["elements"])
        for entry in ("Texto", "Rectángulo"):
            win.click(name="Añadir elemento", cls="QPushButton")
            win.click(name=entry, timeout=5)
            win.wait(lambda: len(self.document(pid)["elements"]) > count, 5, "se añade " + entry)
            count += 1
        self.step("texto-y-rectangulo")
        win.click(name="Añadir elemento", cls="QPushButton")
        win.click(name="Pegatina", timeout=5)
        win.find(obj="stickerPicker")
        self.step("selector-de-pegatinas")
        win.click(name="Fuego", within=win.find(obj="stickerPicker"))
        win.wait(lambda: len(self.document(pid)["elements"]) > count, 5, "se añade la pegatina con el ratón")
        count += 1
        win.gone(obj="stickerPicker", timeout=5)
        self.step("pegatina")

        # 5. The new text in the inspector: size, colour, shadow, animation.
        # Under the rectangle and the sticker, both added at the middle: picked in the layers.
        win.click(self.layer_row("Texto"))
        self.wait_selected("Texto", keep_open=True)
        size_field = self.revealed("inspectorColumn", name="Cuerpo de letra", cls="QLineEdit")
        win.click(size_field)
        win.key("ctrl+a")
        win.type("9")
        win.key("Tab")
        colour = self.revealed("inspectorColumn", name="Color", cls="QLineEdit")
        win.click(colour)
        win.key("ctrl+a")
        win.type("#ff3366")
        win.key("Tab")
        self.step("inspector-texto")
        win.click(self.revealed("inspectorColumn", name="Sombra"))
        win.click(self.revealed("inspectorColumn", name="Latido"))
        self.step("inspector-animacion")
        time.sleep(1)
        edited = self.element_named(pid, "Texto")
        t = edited["style"]
        problems = []
        if abs(t["fontSize"] - 0.09) > 1e-6:
            problems.append("tamaño %r" % t["fontSize"])
        if t["paint"].get("color", "").lower() != "#ff3366":
            problems.append("color %r" % t["paint"])
        if not t.get("shadow"):
            problems.append("sin sombra")
        if (edited.get("animation") or {}).get("kind") != "pulse":
            problems.append("animación %r" % edited.get("animation"))
        if problems:
            raise JourneyError("el inspector no escribió: " + ", ".join(problems))
        # The text lies under the rectangle and the sticker: the sticker, on top, turns.
        win.click(self.layer_row("Fuego"))
        self.wait_selected("Fuego", keep_open=True)
        win.click(self.revealed("inspectorColumn", name="Girar"))
        self.element_becomes(pid, "Fuego", lambda e: (e.get("animation") or {}).get("kind") == "rotate",
                             "el inspector no hizo girar la pegatina")
        self.close_drawer()

        # 6. The 9:16 format, added and made active.
        win.click(name="Añadir un formato")
        win.click(name="Stories y Reels · 9:16", cls="QPushButton", timeout=5)
        win.wait(lambda: not win.find_all(name="Stories y Reels · 9:16", cls="QPushButton") or
                 win.find(name="Stories y Reels · 9:16", cls="QPushButton")["text"] == "Stories y Reels · 9:16",
                 5, "el selector de formatos se cierra")
        chip = win.find(text="Stories y Reels · 9:16", cls="QPushButton")
        win.click(chip)
        win.wait(lambda: "9:16" in win.find(obj="canvasCaption")["text"], 5, "el 9:16 es el activo")
        self.step("formato-9-16")

        # 7. Zoom to 300 % and pan to each corner.
        for _ in range(8):
            win.click(name="Ampliar  " + self.modifier() + "+")
        win.wait(lambda: win.find(name="Ajustar  " + self.modifier() + "0")["text"] == "300 %", 5, "300 %")
        self.step("zoom-300")
        c = self.canvas()
        mx, my = centre(c)
        for corner, buttons in (("arriba-izquierda", (4, 6)), ("arriba-derecha", (4, 7)),
                                ("abajo-derecha", (5, 7)), ("abajo-izquierda", (5, 6))):
            for b in buttons:
                win.wheel(mx, my, b, times=60)
            ax, ay, aw, ah = self.artboard_rect()
            c = self.canvas()
            corner_x = ax if "izquierda" in corner else ax + aw
            corner_y = ay if "arriba" in corner else ay + ah
            if not (c["x"] - 1 <= corner_x <= c["x"] + c["w"] + 1 and c["y"] - 1 <= corner_y <= c["y"] + c["h"] + 1):
                raise JourneyError("a 300 %% no se llega a la esquina %s" % corner)
            self.step("esquina-" + corner)
        win.key("ctrl+0")

        # 8. Play, then pause: the clock runs, then stands.
        clock = win.find(obj="clock")["text"]
        win.click(name="Reproducir", cls="QPushButton")
        win.wait(lambda: win.find(obj="clock")["text"] != clock, 3, "el reloj avanza al reproducir")
        self.step("reproduciendo")
        win.click(name="Pausar", cls="QPushButton")
        win.find(name="Reproducir", cls="QPushButton", timeout=3)
        paused = win.find(obj="clock")["text"]
        time.sleep(0.5)
        if win.find(obj="clock")["text"] != paused:
            raise JourneyError("el reloj siguió tras «Pausar»")

        # 9. Undo and redo with the keys.
        before = len(self.history(pid))
        win.click_at(*centre(win.find(obj="canvasCaption")))
        win.key("ctrl+z")
        win.key("ctrl+shift+z")
        kinds = self.kinds(pid)[before:]
        if kinds != ["undo", "redo"]:
            raise JourneyError("deshacer y rehacer escribieron %r" % kinds)

        # 10. A save point.
        # The first time, Murafel asks where the project lives: a file on this device.
        win.click(name="Guardar", cls="QPushButton")
        win.find(name="¿Dónde guardo este proyecto?", timeout=10)
        self.step("donde-guardo")
        win.click(self.win.find(name="En este equipo"))
        self.choose_file(os.path.join(self.work, "primero.murafel"))
        win.find(text="Guardado en este equipo", timeout=15)
        self.step("guardado-en-este-equipo")
        # Then, after a change, each "Guardar" marks a save point: the selected text nudged
        # with an arrow from the canvas.
        win.click(self.layer_row("Texto"))
        win.click_at(*centre(win.find(obj="canvasCaption")))
        win.key("Right")
        win.wait(lambda: win.find(name="Guardar", cls="QPushButton")["enabled"], 5, "hay cambios que guardar")
        win.click(name="Guardar", cls="QPushButton")
        win.find(text="Punto de guardado marcado", timeout=10)
        self.step("punto-de-guardado")
        if json.loads(self.run_cli("info", pid))["savePoints"] < 2:
            raise JourneyError("«Guardar» no marcó los puntos de guardado")

        # 11. Export a PNG and a GIF into a folder of ours.
        for kind, extension in (("PNG", "png"), ("GIF", "gif")):
            win.click(name="Exportar", cls="QPushButton")
            win.find(obj="export", timeout=5)
            self.choose_in_combo("Formato y medida", "Stories 1080×1920")
            self.choose_in_combo("Archivo", kind)
            self.step("exportar-" + extension)
            win.click(self.revealed("dialogBody", name="Elegir carpeta y exportar"))
            self.choose_folder(self.exports)
            win.wait(lambda: any(f.endswith("." + extension) for f in os.listdir(self.exports)), 60,
                     "se escribe el " + kind)
            win.wait(lambda: any(w["name"].startswith("Exportado") for w in win.widgets()), 30, "el aviso «Exportado»")
            if win.find_all(obj="export"):
                win.key("Escape")
                win.gone(obj="export", timeout=5)
        files = sorted(os.listdir(self.exports))
        png = [f for f in files if f.endswith(".png")][0]
        gif = [f for f in files if f.endswith(".gif")][0]
        pw, ph = png_size(os.path.join(self.exports, png))
        gw, gh, frames = gif_frames(os.path.join(self.exports, gif))
        if pw * 16 != ph * 9 or frames < 2:
            raise JourneyError("exportado: %s %dx%d, %s %dx%d con %d fotogramas" % (png, pw, ph, gif, gw, gh, frames))
        print("exportado:", png, gif, frames, "fotogramas", flush=True)

        # 12. Back to the welcome screen; a blank project; back; the first one from the recents.
        win.click(name="Volver al inicio")
        win.find(text="Material para tu lanzamiento", timeout=10)
        self.step("vuelta-al-inicio")
        win.click(text="Empezar en blanco", cls="QPushButton")
        win.find(name="Lienzo", timeout=10)
        name = win.find(name="Nombre del proyecto", cls="QLineEdit")["text"]
        if not name.startswith("Sin título"):
            raise JourneyError("el proyecto en blanco se llama %r" % name)
        self.step("en-blanco")
        win.click(name="Volver al inicio")
        win.find(text="Material para tu lanzamiento", timeout=10)
        win.click(self.recent_row(first_name))
        win.find(name="Lienzo", timeout=10)
        if win.find(name="Nombre del proyecto", cls="QLineEdit")["text"] != first_name:
            raise JourneyError("no se reabrió «%s»" % first_name)
        self.step("reabierto")
        self.stop()

    def knob(self, element):
        """The turning knob of the selected, unturned element: 22 px above the middle of its
        top edge, or below its bottom edge when above it would come within 8 px of the
        canvas's top."""
        c = self.canvas()
        x, top = self.element_point(element, 0.5, 0)
        _, bottom = self.element_point(element, 0.5, 1)
        above = top - 22 * self.ratio
        if above - c["y"] < 8 * self.ratio:
            return x, bottom + 22 * self.ratio
        return x, above

    def modifier(self):
        return "⌘" if sys.platform == "darwin" else "Ctrl+"

    def choose_in_combo(self, name, text):
        """A choice of a closed combo box by its keys, as the keyboard does: the box takes the
        focus with a click, Escape closes its list, the arrows step to the choice."""
        combo = self.win.find(name=name, cls="QComboBox")
        self.win.click(combo)
        self.win.key("Escape")
        for key in ["Home"] + ["Down"] * 20:
            if key != "Home":
                self.win.key(key)
            else:
                self.win.key("Home")
            if self.win.find(name=name, cls="QComboBox")["text"].startswith(text):
                return
        raise JourneyError("«%s» no ofrece %s" % (name, text))

    def choose_file(self, path):
        """Qt's own file dialog: the whole path typed into its name field, then Enter."""
        field = self.win.find(cls="QLineEdit", obj="fileNameEdit", timeout=10)
        self.win.click(field)
        self.win.key("ctrl+a")
        self.win.type(path)
        self.win.key("Return")
        self.win.gone(obj="fileNameEdit", timeout=10)

    def choose_folder(self, folder):
        """Qt's own folder dialog: the path typed into its name field, then Enter."""
        try:
            field = self.win.find(cls="QLineEdit", obj="fileNameEdit", timeout=10)
        except JourneyError:
            windows = sorted({w["class"] for w in self.win.widgets() if "Dialog" in w["class"]})
            raise JourneyError("no se abre la carpeta de destino (a la vista: %s)" % windows)
        self.win.click(field)
        self.win.key("ctrl+a")
        self.win.type(folder)
        self.win.key("Return")
        self.win.gone(obj="fileNameEdit", timeout=10)

    def recent_row(self, name):
        for w in self.win.find_all(name=name):
            if "Reciente" in w["class"] or w["object"].startswith("recent"):
                return w
        return self.win.find(name=name)


def main():
    murafel, cli, size, ratio, shots = sys.argv[1:6]
    os.makedirs(shots, exist_ok=True)
    journey = Journey(murafel, cli, size, ratio, shots)
    try:
        journey.run()
    except JourneyError as e:
        journey.step("fallo")
        print("recorrido %s a %s: %s" % (size, ratio, e), file=sys.stderr)
        if journey.layout_problems:
            print("problemas de disposición:\n  " + "\n  ".join(journey.layout_problems), file=sys.stderr)
        journey.stop()
        sys.exit(1)
    finally:
        journey.stop()
        journey.server.shutdown()
        with open(os.path.join(journey.work, "murafel.err"), "rb") as f:
            err = f.read().decode(errors="replace")
        if err.strip():
            print("--- lo que el programa escribió en stderr:\n" + err, file=sys.stderr)
        shutil.rmtree(journey.work, ignore_errors=True)
    if journey.layout_problems:
        print("problemas de disposición:\n  " + "\n  ".join(journey.layout_problems), file=sys.stderr)
        sys.exit(1)
    print("recorrido %s a %s: bien; capturas en %s" % (size, ratio, shots))


if __name__ == "__main__":
    main()
