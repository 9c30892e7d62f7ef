#!/usr/bin/env python3
"""Builds the module's two bitmap fonts from the drawings beside this script.

latin.txt holds the Latin letters, digits and symbols on the 8x19 console cell; pc.txt holds what
only the 8x16 text-mode font (code page 437) needs. Accented letters are a bare letter plus a mark,
and box drawing, shades and blocks are computed, so that every box joins its neighbours exactly.
The text-mode font reuses the Latin drawings two lines lower in its shorter cell.

    tools/fontgen/fontgen.py          write console/ConsoleFont.cpp and mode/TextModeFont.cpp
    tools/fontgen/fontgen.py --check  fail if those files differ from what the drawings give

The build never runs this script; the generated files are committed.
"""
import argparse
import pathlib
import sys
import unicodedata

HERE = pathlib.Path(__file__).resolve().parent
MODULE = HERE.parent.parent / "QelEarlyVideo" / "QelEarlyVideoPeim"

CONSOLE_LINES = 19
PC_ROWS = 16
# Console line L is text-mode row L - PC_SHIFT: console lines 2-17 fill the 16-row cell.
PC_SHIFT = 2

CAPITAL_MARK_BOTTOM = 3  # marks over capitals end here, one line clear of the letter
SMALL_MARK_BOTTOM = 6    # marks over small letters, one line clear of the x-height
CEDILLA_TOP = 15         # just under the baseline

# Box drawing: where the single lines run in the 8x16 cell; a double line is the two lines
# one pixel either side.
BOX_COLUMN = 3
BOX_ROW = 7


class FontError(Exception):
    pass


def parse_drawings(path, height):
    """Reads ':NAME TOP' blocks; returns {name: rows} with rows placed in a cell of `height` rows
    (height None: marks and other pieces, kept as drawn)."""
    glyphs = {}
    name = None
    for number, raw in enumerate(path.read_text(encoding="ascii").splitlines(), 1):
        line = raw.strip()
        is_row = len(line) == 8 and set(line) <= {".", "#"}
        if not line or line.startswith("#") and not is_row:
            continue
        where = f"{path.name}:{number}"
        if line.startswith(":"):
            fields = line[1:].split()
            if len(fields) < 2 or not fields[1].isdigit():
                raise FontError(f"{where}: expected ':NAME TOP'")
            name, top = fields[0], int(fields[1])
            if name in glyphs:
                raise FontError(f"{where}: {name} drawn twice")
            glyphs[name] = (top, [])
            continue
        if name is None or not is_row:
            raise FontError(f"{where}: expected a row of 8 '.' or '#'")
        glyphs[name][1].append(sum(0x80 >> i for i, c in enumerate(line) if c == "#"))
    placed = {}
    for name, (top, rows) in glyphs.items():
        if height is None or top + len(rows) > height:
            if height is not None:
                raise FontError(f"{path.name}: {name} runs past row {height - 1}")
            placed[name] = rows
            continue
        cell = [0] * height
        cell[top:top + len(rows)] = rows
        placed[name] = cell
    return placed


def code_name(code_point):
    return f"{code_point:04X}"


# ---- Accented letters: (bare letter, [(code point, mark), ...]) ------------------------------------

CAPITALS = [
    ("0041", [(0xC0, "grave"), (0xC1, "acute"), (0xC2, "circumflex"), (0xC3, "tilde"),
              (0xC4, "diaeresis"), (0xC5, "ring")]),
    ("0045", [(0xC8, "grave"), (0xC9, "acute"), (0xCA, "circumflex"), (0xCB, "diaeresis")]),
    ("0049", [(0xCC, "grave"), (0xCD, "acute"), (0xCE, "circumflex"), (0xCF, "diaeresis")]),
    ("004E", [(0xD1, "tilde")]),
    ("004F", [(0xD2, "grave"), (0xD3, "acute"), (0xD4, "circumflex"), (0xD5, "tilde"),
              (0xD6, "diaeresis")]),
    ("0055", [(0xD9, "grave"), (0xDA, "acute"), (0xDB, "circumflex"), (0xDC, "diaeresis")]),
    ("0059", [(0xDD, "acute")]),
    ("0043", [(0xC7, "cedilla")]),
]
SMALL = [
    ("0061", [(0xE0, "grave"), (0xE1, "acute"), (0xE2, "circumflex"), (0xE3, "tilde"),
              (0xE4, "diaeresis"), (0xE5, "ring")]),
    ("0065", [(0xE8, "grave"), (0xE9, "acute"), (0xEA, "circumflex"), (0xEB, "diaeresis")]),
    ("dotless-i", [(0xEC, "grave"), (0xED, "acute"), (0xEE, "circumflex"), (0xEF, "diaeresis")]),
    ("006E", [(0xF1, "tilde")]),
    ("006F", [(0xF2, "grave"), (0xF3, "acute"), (0xF4, "circumflex"), (0xF5, "tilde"),
              (0xF6, "diaeresis")]),
    ("0075", [(0xF9, "grave"), (0xFA, "acute"), (0xFB, "circumflex"), (0xFC, "diaeresis")]),
    ("0079", [(0xFD, "acute"), (0xFF, "diaeresis")]),
    ("0063", [(0xE7, "cedilla")]),
]
# I and i stand on column 3, half a pixel left of the other letters' middle: the grave, whose
# foot would otherwise miss the stem, moves one column left with them.
MARK_SHIFT = {("0049", "grave"): 1, ("dotless-i", "grave"): 1}


def compose(latin, marks):
    composed = {}
    for bare_letters, mark_bottom in ((CAPITALS, CAPITAL_MARK_BOTTOM), (SMALL, SMALL_MARK_BOTTOM)):
        for base, accented in bare_letters:
            for code_point, mark in accented:
                rows = marks[mark]
                shift = MARK_SHIFT.get((base, mark), 0)
                top = CEDILLA_TOP if mark == "cedilla" else mark_bottom + 1 - len(rows)
                glyph = list(latin[base])
                for i, row in enumerate(rows):
                    if glyph[top + i]:
                        raise FontError(f"{mark} touches {base} in U+{code_point:04X}")
                    glyph[top + i] = (row << shift) & 0xFF
                composed[code_name(code_point)] = glyph
    return composed


# ---- Box drawing, shades and blocks of the text-mode font ------------------------------------------

# Code point: arms (up, down, left, right), 0 none, 1 single, 2 double.
BOX_ARMS = {
    0x2500: (0, 0, 1, 1), 0x2502: (1, 1, 0, 0), 0x250C: (0, 1, 0, 1), 0x2510: (0, 1, 1, 0),
    0x2514: (1, 0, 0, 1), 0x2518: (1, 0, 1, 0), 0x251C: (1, 1, 0, 1), 0x2524: (1, 1, 1, 0),
    0x252C: (0, 1, 1, 1), 0x2534: (1, 0, 1, 1), 0x253C: (1, 1, 1, 1), 0x2550: (0, 0, 2, 2),
    0x2551: (2, 2, 0, 0), 0x2552: (0, 1, 0, 2), 0x2553: (0, 2, 0, 1), 0x2554: (0, 2, 0, 2),
    0x2555: (0, 1, 2, 0), 0x2556: (0, 2, 1, 0), 0x2557: (0, 2, 2, 0), 0x2558: (1, 0, 0, 2),
    0x2559: (2, 0, 0, 1), 0x255A: (2, 0, 0, 2), 0x255B: (1, 0, 2, 0), 0x255C: (2, 0, 1, 0),
    0x255D: (2, 0, 2, 0), 0x255E: (1, 1, 0, 2), 0x255F: (2, 2, 0, 1), 0x2560: (2, 2, 0, 2),
    0x2561: (1, 1, 2, 0), 0x2562: (2, 2, 1, 0), 0x2563: (2, 2, 2, 0), 0x2564: (0, 1, 2, 2),
    0x2565: (0, 2, 1, 1), 0x2566: (0, 2, 2, 2), 0x2567: (1, 0, 2, 2), 0x2568: (2, 0, 1, 1),
    0x2569: (2, 0, 2, 2), 0x256A: (1, 1, 2, 2), 0x256B: (2, 2, 1, 1), 0x256C: (2, 2, 2, 2),
}


def box_glyph(up, down, left, right):
    """Lines meet the cell edges at BOX_COLUMN / BOX_ROW. A double arm is first drawn as a
    three-pixel band and then hollowed out (a band pixel whose eight neighbours are all ink goes),
    which leaves exactly the outer and inner strands of corners, tees and crossings. A single arm
    runs straight through when its opposite arm is single too; it stops at the near strand of a
    double line that runs on past it, and at the far strand where that line turns."""
    pad = 2
    width, height = 8, PC_ROWS
    ink, single = set(), set()

    def along(near, far, across, strand_at, crossing_at, length, cell_at):
        """Arms up/down (or left/right): their lines sit at `strand_at`, the line across at
        `crossing_at`; `across` are the two arms at right angles, and `cell_at(strand, step)`
        turns a position on this axis into (column, row)."""
        half_across = 1 if 2 in across else 0
        for kind, toward_end in ((near, False), (far, True)):
            if not kind:
                continue
            if kind == 2:
                strands, reach = range(strand_at - 1, strand_at + 2), half_across
            elif (far if not toward_end else near) == 1:
                strands, reach = [strand_at], length   # through the whole cell
            else:
                strands = [strand_at]
                reach = -half_across if all(across) else half_across
            steps = (range(crossing_at - reach, length + pad) if toward_end
                     else range(-pad, crossing_at + reach + 1))
            for strand in strands:
                for step in steps:
                    ink.add(cell_at(strand, step))
                    if kind == 1:
                        single.add(cell_at(strand, step))

    along(up, down, (left, right), BOX_COLUMN, BOX_ROW, height, lambda s, t: (s, t))
    along(left, right, (up, down), BOX_ROW, BOX_COLUMN, width, lambda s, t: (t, s))

    def interior(c, r):
        return all((c + dc, r + dr) in ink for dc in (-1, 0, 1) for dr in (-1, 0, 1))

    drawn = {cell for cell in ink if cell in single or not interior(*cell)}
    return [sum(0x80 >> c for c in range(width) if (c, r) in drawn) for r in range(height)]


def pattern(even, odd):
    return [even if r % 2 == 0 else odd for r in range(PC_ROWS)]


def computed_pc_glyphs(pc):
    glyphs = {code_name(cp): box_glyph(*arms) for cp, arms in BOX_ARMS.items()}
    full, half = [0xFF] * PC_ROWS, PC_ROWS // 2
    glyphs.update({
        "2591": pattern(0x88, 0x22),   # light shade, 1 in 4
        "2592": pattern(0xAA, 0x55),   # medium shade, 1 in 2
        "2593": pattern(0x77, 0xDD),   # dark shade, 3 in 4
        "2588": full,
        "2584": [0] * half + [0xFF] * half,
        "258C": [0xF0] * PC_ROWS,
        "2590": [0x0F] * PC_ROWS,
        "2580": [0xFF] * half + [0] * half,
        "25D8": [~row & 0xFF for row in pc["2022"]],   # inverse bullet
        "25D9": [~row & 0xFF for row in pc["25CB"]],   # inverse white circle
    })
    return glyphs


# ---- The two code tables --------------------------------------------------------------------------

CP437_HIGH = (  # code page 437, codes 128-255, as Unicode code points
    "00C7 00FC 00E9 00E2 00E4 00E0 00E5 00E7 00EA 00EB 00E8 00EF 00EE 00EC 00C4 00C5 "
    "00C9 00E6 00C6 00F4 00F6 00F2 00FB 00F9 00FF 00D6 00DC 00A2 00A3 00A5 20A7 0192 "
    "00E1 00ED 00F3 00FA 00F1 00D1 00AA 00BA 00BF 2310 00AC 00BD 00BC 00A1 00AB 00BB "
    "2591 2592 2593 2502 2524 2561 2562 2556 2555 2563 2551 2557 255D 255C 255B 2510 "
    "2514 2534 252C 251C 2500 253C 255E 255F 255A 2554 2569 2566 2560 2550 256C 2567 "
    "2568 2564 2565 2559 2558 2552 2553 256B 256A 2518 250C 2588 2584 258C 2590 2580 "
    "03B1 00DF 0393 03C0 03A3 03C3 00B5 03C4 03A6 0398 03A9 03B4 221E 03C6 03B5 2229 "
    "2261 00B1 2265 2264 2320 2321 00F7 2248 00B0 2219 00B7 221A 207F 00B2 25A0 00A0").split()
CP437_LOW = (  # codes 1-31: the pictures the PC shows for control codes
    "263A 263B 2665 2666 2663 2660 2022 25D8 25CB 25D9 2642 2640 266A 266B 263C "
    "25BA 25C4 2195 203C 00B6 00A7 25AC 21A8 2191 2193 2192 2190 221F 2194 25B2 25BC").split()
BLANK = None


def cp437_names():
    names = [BLANK] + CP437_LOW + [code_name(c) for c in range(0x20, 0x7F)] + ["2302"]
    names += CP437_HIGH
    names[0x20] = BLANK
    names[0xFF] = BLANK
    return names


def console_names():
    names = []
    for code in range(256):
        if code <= 0x20 or code == 0xA0:
            names.append(BLANK)
        elif code in (141, 156):
            names.append(f"console-{code}")
        elif 127 <= code <= 159:
            names.append("004F")  # codes without a glyph show as capital O
        else:
            names.append(code_name(code))
    return names


def to_pc_cell(name, lines):
    lost = [i for i in range(CONSOLE_LINES) if lines[i] and not PC_SHIFT <= i < PC_SHIFT + PC_ROWS]
    if lost:
        raise FontError(f"{name}: lines {lost} do not fit the text-mode cell; draw it in pc.txt")
    return lines[PC_SHIFT:PC_SHIFT + PC_ROWS]


def build_fonts():
    latin = parse_drawings(HERE / "latin.txt", CONSOLE_LINES)
    marks = parse_drawings(HERE / "latin.txt", None)
    latin.update(compose(latin, marks))
    pc = parse_drawings(HERE / "pc.txt", PC_ROWS)
    pc.update(computed_pc_glyphs(pc))

    console = []
    for name in console_names():
        if name is not BLANK and name not in latin:
            raise FontError(f"console font: nothing drawn for {name}")
        console.append((name, latin[name] if name else [0] * CONSOLE_LINES))
    text_mode = []
    for name in cp437_names():
        if name is BLANK:
            glyph = [0] * PC_ROWS
        elif name in pc:
            glyph = pc[name]
        elif name in latin:
            glyph = to_pc_cell(name, latin[name])
        else:
            raise FontError(f"text-mode font: nothing drawn for {name}")
        text_mode.append((name, glyph))
    return console, text_mode


def describe(code, name):
    if name is None:
        return f"0x{code:02X} blank"
    if "-" in name or not all(c in "0123456789ABCDEF" for c in name):
        return f"0x{code:02X} {name}"
    return f"0x{code:02X} U+{name} {unicodedata.name(chr(int(name, 16)), '').lower()}"


def cpp_source(header, array, about, glyphs):
    lines = [
        "// Generated by tools/fontgen/fontgen.py from the drawings beside it: edit those and run the",
        "// script again rather than editing this file.",
        *(f"// {text}" for text in about),
        f'#include "{header}"',
        "",
        f"const UINT8 {array}[256 * {len(glyphs[0][1])}] = {{",
    ]
    for code, (name, rows) in enumerate(glyphs):
        lines.append("    " + ", ".join(f"0x{row:02X}" for row in rows) + f",  // {describe(code, name)}")
    lines += ["};", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    options = parser.parse_args()
    try:
        console, text_mode = build_fonts()
    except FontError as error:
        print(f"fontgen: {error}", file=sys.stderr)
        return 1
    outputs = {
        MODULE / "console" / "ConsoleFont.cpp": cpp_source(
            "ConsoleFont.h", "ConsoleFont",
            ["The console's 8x19 font: 19 bytes a glyph, one per line from the top, bit 7 leftmost."],
            console),
        MODULE / "mode" / "TextModeFont.cpp": cpp_source(
            "TextModeFont.h", "TextModeFont",
            ["The 8x16 font of the text mode, code page 437: 16 bytes a glyph, one per row from the",
             "top, bit 7 leftmost."],
            text_mode),
    }
    stale = []
    for path, text in outputs.items():
        if options.check:
            if not path.exists() or path.read_text(encoding="ascii") != text:
                stale.append(path)
        else:
            path.write_text(text, encoding="ascii")
    for path in stale:
        print(f"fontgen: {path} differs from the drawings", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
