#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/: small valid inputs of
each kind (stored scripts, plain scripts, reply lines, tunes, picture libraries, key files,
a PNG). Run it again after changing it; the files it writes are kept in the repository.
`make_seeds.py --long-show FILE SIZE` writes one long show of SIZE bytes instead."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def store_line(plain):
    return bytes((b + i + 1) for i, b in enumerate(plain.encode("latin-1")))


def store_script(lines, ending=b"\r\n"):
    return b"".join(store_line(l) + ending for l in lines)


def pcx(width, height, colour_of, palette=None):
    bpl = (width + 7) // 8
    bpl += bpl % 2
    palette = palette or [(i * 17, 255 - i * 17, 0x55 if i % 2 else 0xAA) for i in range(16)]
    head = bytearray(128)
    head[0:4] = bytes([0x0A, 5, 1, 1])
    head[4:12] = struct.pack("<4H", 0, 0, width - 1, height - 1)
    head[12:16] = struct.pack("<2H", 72, 72)
    for i, (r, g, b) in enumerate(palette):
        head[16 + 3 * i:19 + 3 * i] = bytes([r, g, b])
    head[65] = 4
    head[66:68] = struct.pack("<H", bpl)
    head[68:70] = struct.pack("<H", 1)
    out = bytearray(head)
    for y in range(height):
        for plane in range(4):
            line = bytearray(bpl)
            for x in range(width):
                if colour_of(x, y) >> plane & 1:
                    line[x // 8] |= 0x80 >> (x % 8)
            i = 0
            while i < len(line):
                run = 1
                while i + run < len(line) and run < 63 and line[i + run] == line[i]:
                    run += 1
                if run > 1 or line[i] >= 0xC0:
                    out += bytes([0xC0 | run, line[i]])
                else:
                    out.append(line[i])
                i += run
    return bytes(out)


def key(name):
    stem, ext = name.upper().split(".")
    return (stem.ljust(8) + "." + ext).encode("latin-1")


def library(pictures):
    out = bytearray(122)
    out[0] = 0x70
    for name, data in pictures:
        entry = bytearray(84)
        entry[0] = 1
        entry[1:13] = key(name)
        entry[14:18] = struct.pack("<I", len(data))
        out += entry + data
    return bytes(out)


def png_claiming(width, height):
    """A PNG whose header claims a picture of width x height, with almost no pixel data."""

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\0" * 100)) + chunk(b"IEND", b""))


def png(width, height, rgb_of):
    raw = b"".join(b"\0" + b"".join(bytes(rgb_of(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


SHOW = ["Darlivette", "Demonstration", "N", "Welcome to the show", "face", "room",
        "A first caption", "Good %2, %1! How are you?", "room", "faceu",
        "Second caption", "I am fine, thanks", "'Nice to' meet you, %1.", "scene123", "face",
        "Third caption", "HIDE", "scene123", "face", "Fourth caption", "bye"]
VOICED = ["Darlivette", "Voiced", "V", "Intro.vox", "face", "room", "Turn1.vox",
          "Hello %1", "room", "face"]
ENDS_AT_NARRATION = ["Darli", "Short", "x", "Intro", "face", "room"]


def main():
    # Stored script lines.
    for i, line in enumerate(["Darlivette", "V", "Sound1.vox", "Good %2, %1!", ""]):
        put("decode_line", "line%d" % i, store_line(line))
    put("decode_line", "undecodable", b"\x42\x64\x66" + b" " * 40)

    # Whole shows: a control byte (adapter, hour), then the script file.
    for i, (lines, control) in enumerate([(SHOW, 0), (SHOW, 1), (SHOW, 2), (VOICED, 3),
                                          (ENDS_AT_NARRATION, 4), (SHOW[:3], 5)]):
        put("show_script", "show%d" % i, bytes([control]) + store_script(lines))
    put("show_script", "unix_line_ends", bytes([0]) + store_script(SHOW, b"\n"))
    put("show_script", "end_of_file_mark", bytes([0]) + store_script(SHOW[:8]) + b"\x1a" + store_script(SHOW[8:]))

    # Reply lines: control (maxWords, layout), hour, name lengths, names, the line.
    for i, (companion, user, reply) in enumerate([
            ("Darlivette", "Ann", "What is your name?"),
            ("  Darlivette ", "Bob Smith", "Good %2, %1! 'How are you' today?"),
            ("D", "", "%1,, %1!! '%1' . ' unclosed group"),
            ("Darlivette", "Ann", " ".join(["word%d" % n for n in range(60)])),
            ("Darlivette", "A" * 39, "%1 %1 %1 %1 %1 %1 %1")]):
        control = (50 + i) | ((i % 3) << 6)
        put("split_words", "reply%d" % i,
            bytes([control, 3 + 5 * i, len(companion), len(user)]) + (companion + user + reply).encode("latin-1"))

    # Tunes, separated by a byte 0.
    put("play_tune", "short", "O2 L16 CG O3 CEG O4 CEG O5 CEG P4")
    put("play_tune", "jingles", "MB\0O2 L16 CG O3 CEG O4 CEG O5 CEG P4\0O2 L32 CG O3 CEG O4 CEG O5 CEG P4 O6 L1 C")
    put("play_tune", "everything", "T200 O3 C#8. D-4.. E+16 N30 N0 MS A ML B MN < C > C P2. MF")

    # Picture libraries: control (display, name), x, y, own name length, the library.
    pics = [("HEARTFC1.pcx", pcx(24, 12, lambda x, y: (x + y) % 16)),
            ("face.pcx", pcx(37, 9, lambda x, y: x % 16)),
            ("faceu.pcx", pcx(44, 5, lambda x, y: y % 16))]
    lib = library(pics)
    for i, (control, x, y) in enumerate([(0, 330, 120), (1, 150, 87), (2, 200, 50), (3, 0, 0),
                                         (5, 628, 470), (8, 0, 0)]):
        put("picture_library", "lib%d" % i, bytes([control]) + struct.pack("<hh", x, y) + b"\0" + lib)
    put("picture_library", "bad_marker", bytes([0]) + struct.pack("<hh", 0, 0) + b"\0" +
        lib[:122 + 84 + len(pics[0][1])] + b"\x02" + lib[122 + 84 + len(pics[0][1]) + 1:])
    put("picture_library", "own_name", bytes([0]) + struct.pack("<hh", 8, 8) + bytes([8]) + b"FACE.PCX" + lib)

    for i in range(3):
        put("pcllib", "lib%d" % i, bytes([i]) + lib)
    put("pcllib", "cut_off", bytes([0]) + lib[:-10])

    put("pcllib_convert", "small", bytes([0]) + png(12, 7, lambda x, y: (x * 20, y * 30, (x * y) % 256)))
    # Findings: tiny files claiming huge pictures made the reader take gigabytes.
    put("pcllib_convert", "claims_1000000_a_side", bytes([0]) + png_claiming(1000000, 1000000))
    put("pcllib_convert", "claims_60000_a_side", bytes([0]) + png_claiming(60000, 60000))
    put("pcllib_convert", "ega_dither", bytes([3]) + png(9, 9, lambda x, y: (x * 28, 255 - y * 28, 128)))

    # dvscript: stored scripts and plain ones.
    put("dvscript", "stored", store_script(SHOW))
    put("dvscript", "stored_voiced", store_script(VOICED))
    put("dvscript", "plain", "\n".join(SHOW) + "\n")
    put("dvscript", "plain_crlf", ("\r\n".join(VOICED) + "\r\n"))
    put("dvscript", "plain_utf8", "Darlivette\nCaf\u00e9 \u2591\u2592\u2593\nN\n".encode("utf-8"))

    # Key files.
    put("key_script", "all_kinds",
        "# keys\nat 1.5 \\e\ninput Ann\\r\non \"Press ENTER\" +0.5 \\r\non \"name\" x\n"
        "at 2 \"  two blanks \"\ninput \\x41\\0" "48\\t\\b\\\\\\\"\n")
    put("key_script", "crlf", "at 0 a\r\ninput b\\r\r\n")


def long_show(size):
    """A show_script input of `size` bytes (control byte 0): the opening of SHOW, then turns
    over and over, the last cut off where the size ends. For fuzz/run --max-len; too large to
    keep in the repository."""
    turn = store_script(["room", "faceu", "A turn of many", "Yes, I am still here.", "So am I, %1!"])
    opening = bytes([0]) + store_script(SHOW[:8])
    return (opening + turn * ((size - len(opening)) // len(turn) + 1))[:size]


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--long-show":
        with open(sys.argv[2], "wb") as f:
            f.write(long_show(int(sys.argv[3])))
    else:
        main()
