#!/usr/bin/env python3
"""Builds the four built-in Inter faces (assets/fonts/*.ttf) and their licence.

Fetches the typeface-inter npm package, takes its hinted WOFF 1.0 files and turns each into a
plain TrueType file: WOFF 1.0 is the sfnt's tables, each zlib-compressed, behind a small header,
so unpacking the tables and writing a fresh sfnt directory gives back the original font.

Usage: python3 tools/make_fonts.py [output folder]   (default: assets/fonts of this repository)
Needs npm on the PATH; uses the standard library only.
"""

import io
import pathlib
import struct
import subprocess
import sys
import tarfile
import tempfile
import zlib

PACKAGE = "typeface-inter@3.18.1"
SOURCE_DIR = "package/Inter Hinted for Windows/Web/"
FACES = ["Regular", "Medium", "Bold", "ExtraBold"]

WOFF_HEADER = struct.Struct(">4sIIHHIHHIIIII")
WOFF_ENTRY = struct.Struct(">4sIIII")
SFNT_HEADER = struct.Struct(">IHHHH")
SFNT_ENTRY = struct.Struct(">4sIII")


def checksum(data: bytes) -> int:
    padded = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(padded) // 4}I", padded)) & 0xFFFFFFFF


def woff_to_sfnt(woff: bytes) -> bytes:
    (signature, flavor, length, num_tables, _reserved, total_sfnt_size, *_rest) = \
        WOFF_HEADER.unpack_from(woff, 0)
    if signature != b"wOFF":
        raise ValueError("not a WOFF 1.0 file")
    if length != len(woff):
        raise ValueError(f"WOFF length field {length} does not match the file ({len(woff)})")

    tables = {}
    for i in range(num_tables):
        tag, offset, comp_length, orig_length, orig_checksum = \
            WOFF_ENTRY.unpack_from(woff, WOFF_HEADER.size + i * WOFF_ENTRY.size)
        raw = woff[offset:offset + comp_length]
        # A table is stored uncompressed when compression would not have made it smaller.
        data = zlib.decompress(raw) if comp_length < orig_length else raw
        if len(data) != orig_length:
            raise ValueError(f"table {tag!r}: {len(data)} bytes, expected {orig_length}")
        if tag != b"head" and checksum(data) != orig_checksum:
            raise ValueError(f"table {tag!r}: checksum mismatch")
        tables[tag] = (data, orig_checksum)

    tags = sorted(tables)
    entry_selector = max(n for n in range(16) if 2 ** n <= num_tables)
    search_range = (2 ** entry_selector) * 16
    header = SFNT_HEADER.pack(flavor, num_tables, search_range, entry_selector,
                              num_tables * 16 - search_range)

    offset = SFNT_HEADER.size + num_tables * SFNT_ENTRY.size
    directory = b""
    body = b""
    head_offset = None
    for tag in tags:
        data, table_checksum = tables[tag]
        if tag == b"head":
            # The file checksum is recomputed below; the head table's own checksum ignores it.
            data = data[:8] + b"\0\0\0\0" + data[12:]
            table_checksum = checksum(data)
            head_offset = offset
        directory += SFNT_ENTRY.pack(tag, table_checksum, offset, len(data))
        padded = data + b"\0" * (-len(data) % 4)
        body += padded
        offset += len(padded)

    font = bytearray(header + directory + body)
    if len(font) != total_sfnt_size:
        raise ValueError(f"rebuilt font has {len(font)} bytes, WOFF says {total_sfnt_size}")
    if head_offset is None:
        raise ValueError("no head table")
    adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    struct.pack_into(">I", font, head_offset + 8, adjustment)
    return bytes(font)


def main() -> int:
    repo = pathlib.Path(__file__).resolve().parent.parent
    out_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else repo / "assets" / "fonts"
    out_dir.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory() as tmp:
        result = subprocess.run(["npm", "pack", PACKAGE, "--silent"], cwd=tmp, check=True,
                                capture_output=True, text=True)
        tarball = pathlib.Path(tmp) / result.stdout.strip().splitlines()[-1]
        with tarfile.open(tarball, "r:gz") as archive:
            def member(name: str) -> bytes:
                return archive.extractfile(archive.getmember(name)).read()

            for face in FACES:
                ttf = woff_to_sfnt(member(f"{SOURCE_DIR}Inter-{face}.woff"))
                (out_dir / f"Inter-{face}.ttf").write_bytes(ttf)
                print(f"Inter-{face}.ttf: {len(ttf)} bytes")
            licence = member("package/LICENSE.txt")
            (out_dir / "LICENSE.txt").write_bytes(licence)
            print(f"LICENSE.txt: {len(licence)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
