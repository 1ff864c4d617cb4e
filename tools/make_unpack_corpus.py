#!/usr/bin/env python3
"""Writes the seed corpus of the unpack fuzzer: a few small containers, valid and broken.

Python's zipfile is an independent writer, so the seeds also exercise archives that the
application did not make itself.  Usage: tools/make_unpack_corpus.py [output folder]
"""
import copy
import io
import json
import os
import struct
import sys
import zipfile

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "fuzz", "corpus", "unpack")

CONSTRAINTS = {"horizontal": "center", "vertical": "middle", "scale": "fit"}
COMMON = {"constraints": CONSTRAINTS, "rotation": 0, "opacity": 1, "visible": True,
          "locked": False, "slot": "free"}
TEXT = {"id": "texto0000000001", "name": "Título", "type": "text", "text": "Título",
        "style": {"fontFamily": "Inter", "fontWeight": 700, "italic": False, "fontSize": 0.06,
                  "autoFit": True, "letterSpacing": 0, "lineHeight": 1.2, "align": "center",
                  "transform": "none", "paint": {"type": "solid", "color": "#ffeedd"},
                  "stroke": None, "shadow": None},
        "box": {"x": 0.25, "y": 0.5, "width": 0.5, "height": 0.125}, **COMMON}
BADGES = {"id": "insignias000001", "name": "Plataformas", "type": "platformBadges",
          "platforms": ["spotify", "ytmusic"], "layout": "row", "showNames": False, "gap": 0.04,
          "iconVariant": "white", "iconTint": None, "labelStyle": None,
          "box": {"x": 0.1, "y": 0.8, "width": 0.8, "height": 0.1}, **COMMON}
STICKER = {"id": "pegatina0000001", "name": "Pegatina", "type": "sticker", "stockId": "estrella",
           "tint": None, "outline": {"color": "#ffffff", "width": 0.01},
           "shadow": {"color": "#000000", "blur": 0.02, "dx": 0, "dy": 0.01},
           "box": {"x": 0.7, "y": 0.1, "width": 0.2, "height": 0.2}, **COMMON}
DOCUMENT = {
    "id": "proyecto00000001", "name": "Canción", "createdAt": "2024-05-01T10:00:00.000Z",
    "updatedAt": "2024-05-01T10:00:00.000Z", "elements": [TEXT, BADGES, STICKER],
    "elementIndex": {},
    "artboards": [{"id": "tablero000000001", "name": "Post", "ratio": {"a": 1, "b": 1},
                   "orientation": "vertical",
                   "background": {"type": "solid", "color": "#101014"}, "overrides": {}}],
    "primaryArtboardId": "tablero000000001",
    "assets": {"imagen000000001": {"id": "imagen000000001", "path": "assets/imagen000000001",
                                   "mimeType": "image/png", "width": 2, "height": 2,
                                   "byteSize": 8,
                                   "source": {"kind": "userFile", "originalName": "a.png"}}},
    "library": [], "release": None, "backgroundMeta": None, "loopDurationMs": 2000,
    "templateId": None,
}


def manifest(version):
    return {"schemaVersion": version, "appVersion": "0.1.3",
            "createdAt": "2024-05-01T10:00:00.000Z", "updatedAt": "2024-05-01T10:00:05.000Z",
            "projectId": "proyecto00000001", "snapshotSeq": 1,
            "savePoints": [{"id": "guardado00000001", "label": "Uno",
                            "at": "2024-05-01T10:00:02.000Z", "seq": 1,
                            "preview": "versions/guardado00000001.webp"}],
            "extra": {"kept": True}}


def entry(seq, op):
    return json.dumps({"seq": seq, "at": "2024-05-01T10:00:01.000Z", "kind": "do",
                       "label": "Paso", "op": op}, separators=(",", ":"))


def container(files, deflate=("manifest.json", "document.json", "history.ndjson")):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in files:
            if isinstance(data, str):
                data = data.encode()
            method = zipfile.ZIP_DEFLATED if name in deflate else zipfile.ZIP_STORED
            info = zipfile.ZipInfo(name, (2024, 5, 1, 10, 0, 0))
            info.compress_type = method
            z.writestr(info, data, compresslevel=6 if method == zipfile.ZIP_DEFLATED else None)
    return buf.getvalue()


def current():
    sticker_after = dict(STICKER, name="Otra")
    history = "\n".join([
        entry(1, {"type": "element.update", "id": STICKER["id"], "before": STICKER,
                  "after": sticker_after}),
        entry(2, {"type": "batch", "label": "Lote", "ops": [
            {"type": "element.remove", "element": TEXT, "index": 0},
            {"type": "element.add", "element": TEXT, "index": 0}]}),
    ]) + "\n"
    return [("manifest.json", json.dumps(manifest(6), indent=2)),
            ("document.json", json.dumps(DOCUMENT, separators=(",", ":"))),
            ("history.ndjson", history),
            ("assets/imagen000000001", b"\x89PNG\r\n\x1a\n"),
            ("thumbnail.png", b"\x89PNG\r\n\x1a\n"),
            ("versions/guardado00000001.webp", b"RIFF\x00\x00\x00\x00WEBP")]


def version1():
    doc = copy.deepcopy(DOCUMENT)
    badges = doc["elements"][1]
    del badges["iconVariant"], badges["iconTint"]
    badges["iconColor"] = "#808080"
    sticker = doc["elements"][2]
    del sticker["outline"], sticker["shadow"]
    doc["library"] = "viejo"
    history = entry(1, {"type": "batch", "label": "Lote", "ops": [
        {"type": "element.update", "id": sticker["id"], "before": sticker, "after": sticker},
        {"type": "element.add", "element": badges, "index": 1}]}) + "\n"
    return [("manifest.json", json.dumps(manifest(1))),
            ("document.json", json.dumps(doc)),
            ("history.ndjson", history)]


def patch(data, offset, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, offset, value)
    return bytes(data)


def central(data):
    return data.index(b"PK\x01\x02")


def main():
    os.makedirs(OUT, exist_ok=True)
    good = container(current())
    seeds = {
        "valid-v6.murafel": good,
        "valid-v1.murafel": container(version1()),
        # Text stored rather than deflated, so that mutations land in the JSON itself.
        "stored-v6.murafel": container(current(), deflate=()),
        "stored-v1.murafel": container(version1(), deflate=()),
        "newer-v7.murafel": container([("manifest.json", json.dumps(manifest(7))),
                                       ("document.json", json.dumps(DOCUMENT))]),
        "empty-archive.zip": b"PK\x05\x06" + bytes(18),
        "no-manifest.murafel": container([("document.json", json.dumps(DOCUMENT))]),
        "manifest-not-json.murafel": container([("manifest.json", "{\"schemaVersion\":"),
                                                ("document.json", "{}")]),
        "truncated.murafel": good[: len(good) // 2],
        "crc-mismatch.murafel": patch(good, central(good) + 16, "<I", 0x12345678),
        "method-12.murafel": patch(good, central(good) + 10, "<H", 12),
        "local-offset-outside.murafel": patch(good, central(good) + 42, "<I", 0x7FFFFFFF),
    }
    # The same archive behind a ZIP64 end record and locator.
    end = good.rindex(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", good, end + 10)
    zip64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, end, 1)
    seeds["zip64.murafel"] = good[:end] + zip64 + locator + good[end:]
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print(f"{len(seeds)} seeds in {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
