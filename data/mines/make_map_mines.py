#!/usr/bin/env python3
"""Writes map_mines.stand-in.xml, a synthetic STAND-IN for the game's
map_mines.xml, from the ASCII levels in levels/.

The game's mazes are not part of this repository. The stand-in keeps the
format and the facts the client relies on (twelve levels in the game's file
order, 441 given cells each, two lifts per level at the lift table's cells),
so the atlas, the path planner and the walker can be built and tested. Build
with -DKELDMARK_MINES_XML=/path/to/map_mines.xml to embed the game's file.

An ASCII level is 41 lines of 41 columns. Cell (x, y) sits at line 2y,
column 2x: "o" a tunnel, "E" a lift. Between two cells of a line, "-" is a
passage both cells open, ">" one that only the left cell opens, " " rock.
Between two lines, "|" below a cell is a passage to the cell under it.

    python3 data/mines/make_map_mines.py   (run from anywhere)
"""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
GRID = 21

# The game's file order: (mine, level, mine name).
LEVELS = [
    (1, 1, "Подгорный"), (1, 6, "Подгорный"), (1, 5, "Подгорный"), (1, 4, "Подгорный"),
    (1, 3, "Подгорный"), (1, 2, "Подгорный"), (2, 1, "Провал"), (2, 3, "Провал"),
    (2, 2, "Провал"), (3, 1, "Пыльный"), (3, 2, "Пыльный"), (3, 3, "Пыльный"),
]

LIFT_PICTURES = {"b", "bl", "l", "r", "rb", "t", "tb", "tr"}
UP, RIGHT, DOWN, LEFT = 1, 2, 4, 8


def fail(where, text):
    sys.exit(f"make_map_mines.py: {where}: {text}")


def read_level(path):
    lines = path.read_text(encoding="utf-8").split("\n")
    lines = [line.ljust(2 * GRID - 1) for line in lines[: 2 * GRID - 1]]
    if len(lines) != 2 * GRID - 1:
        fail(path.name, f"expected {2 * GRID - 1} lines")
    exits = [[0] * GRID for _ in range(GRID)]
    lifts = set()
    for y in range(GRID):
        row = lines[2 * y]
        for x in range(GRID):
            mark = row[2 * x]
            if mark not in "oE":
                fail(path.name, f"cell ({x}, {y}) is {mark!r}, expected o or E")
            if mark == "E":
                lifts.add((x, y))
            if x + 1 < GRID:
                link = row[2 * x + 1]
                if link in "->":
                    exits[y][x] |= RIGHT
                if link == "-":
                    exits[y][x + 1] |= LEFT
            if y + 1 < GRID and lines[2 * y + 1][2 * x] == "|":
                exits[y][x] |= DOWN
                exits[y + 1][x] |= UP
    return exits, lifts


def letters(bits):
    return "".join(c for c, b in (("t", UP), ("r", RIGHT), ("b", DOWN), ("l", LEFT)) if bits & b)


def level_xml(mine, level, name, exits, lifts, where):
    if len(lifts) != 2:
        fail(where, f"{len(lifts)} lifts, expected 2")
    out = [f'  <mine mineid="{mine}" level="{level}">']
    for y in range(GRID):
        for x in range(GRID):
            bits = exits[y][x]
            if not bits:
                fail(where, f"cell ({x}, {y}) has no opening")
            if (x, y) in lifts:
                if letters(bits) not in LIFT_PICTURES:
                    fail(where, f"lift ({x}, {y}) opens {letters(bits)}, which has no lift picture")
                img = letters(bits) + "_el"
            else:
                img = f"{letters(bits)}_{(x * 7 + y * 3 + mine + level) % 4 + 1}"
            out.append(f'    <cell x="{x}" y="{y}" img="{img}" name="{name}, уровень {level}" tooltip=""/>')
    out.append("  </mine>")
    return out


def main():
    out = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!-- STAND-IN, not the game's data: synthetic mazes written by make_map_mines.py"
        " from the ASCII levels in levels/. Replace it with the game's map_mines.xml"
        " through the CMake setting KELDMARK_MINES_XML. -->",
        "<mines>",
    ]
    for mine, level, name in LEVELS:
        where = f"levels/mine{mine}_level{level}.txt"
        exits, lifts = read_level(HERE / where)
        out += level_xml(mine, level, name, exits, lifts, where)
    out.append("</mines>")
    (HERE / "map_mines.stand-in.xml").write_text("\n".join(out) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
