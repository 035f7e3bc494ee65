#!/usr/bin/env python3
"""Writes the battle catalog tables as C++ from their source listing.

Usage: gen_battle_catalogs.py LISTING.md OUTPUT.cpp [OUTPUT.ts]

With OUTPUT.ts it also writes the front end's copy of the catalogs (the
settings tab «Группы противников»); the columns the listing lacks come from
frontend/src/lib/plugins/battle/settings/catalogStandin.json.

LISTING.md is a markdown text; only its section headed "Battle catalogs and
labels" is read (up to the next top-level heading). In it:
  - the labels paragraph:  0 "Простой"; 1 "Прицельный"; ...
  - the costs paragraph:   2 5/50, 3 5/90, ...   (number MP/OD)
  - the block options:     | 4 | single | 0 | head | 35 |
  - the block patterns:    - 0: "4:5:6@7:8:9@10:11@12:13"
  - the spell rows:        | sp1 | "name" | 55 | fire | yes |
  - the technique rows:    | t1 | "name" | 356 | 0 | none | yes |
  - the block spell rows:  | bsp1 | "name" | 29 | 20 | 45 |
  - the potion rows:       | vosst_hp | "name" | 32 | 0 | no |
  - the scroll rows:       | vyzhiganiya_many | "name" | 273 |  (or none)
  - the heal spell line:   Heal spell table, ...: "Исцеление", "Лечение", ...
Every count below is checked before anything is written, so a row lost or
doubled in the listing stops the generation instead of shipping a short table.
The output is committed; the build never runs this script.
"""

import json
import re
import sys

from battle_names import game_name

SECTION = "Battle catalogs and labels"
ACTIONS = 522
LABELS = 333
COSTS = 327
SPELLS, SPELLS_ON = 58, 17
TECHS, TECHS_ON = 64, 9
BLOCK_SPELLS = 6
POTIONS = 63
SCROLLS, BATTLE_SCROLLS = 44, 9
BLOCK_OPTIONS = 25
PATTERNS = 4
HEAL_SPELLS = 6

LABEL = re.compile(r'(\d+) "([^"]*)"')
COST = re.compile(r'(\d+) (\d+)/(\d+)')
BLOCK = re.compile(r'^\| (\d+) \| (single|double|triple) \| (\d) \| [a-z+]+ \| (\d+) \|$')
PATTERN = re.compile(r'^- (\d): "([0-9:@]+)"$')
SPELL = re.compile(r'^\| ([a-z0-9_]+) \| "([^"]+)" \| (\d+) \| (fire|water|earth|air|other) \| (yes|no) \|$')
TECH = re.compile(r'^\| (t\d+) \| "([^"]+)" \| (\d+) \| (\d) \| (none|"[^"]+") \| (yes|no) \|$')
BLOCK_SPELL = re.compile(r'^\| (bsp\d) \| "([^"]+)" \| (\d+) \| (\d+) \| (\d+) \|$')
POTION = re.compile(r'^\| ([a-z0-9_]+) \| "([^"]+)" \| (\d+) \| ([0-5]) \| (yes|no) \|$')
SCROLL = re.compile(r'^\| ([a-z0-9_]+) \| "([^"]+)" \| (\d+|none) \|$')


def fail(message):
    sys.exit(f"gen_battle_catalogs: {message}")


def c_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ord(ch) < 0x20:
            fail(f"control character in {text!r}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def section_lines(lines):
    start = None
    for i, line in enumerate(lines):
        if line.startswith("# ") and line.rstrip().endswith(SECTION):
            start = i + 1
            break
    if start is None:
        fail(f"no section headed {SECTION!r}")
    out = []
    for line in lines[start:]:
        if line.startswith("# "):
            break
        out.append(line.rstrip())
    return out


def check(name, got, want):
    if got != want:
        fail(f"{name}: {got} found, {want} expected")


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: gen_battle_catalogs.py LISTING.md OUTPUT.cpp [OUTPUT.ts]")
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = section_lines(f.read().splitlines())

    labels, costs = {}, {}
    blocks, patterns = [], {}
    spells, techs, block_spells, potions, scrolls = [], [], [], [], []
    heal = None
    for line in lines:
        if line.startswith('0 "'):
            for m in LABEL.finditer(line):
                n = int(m[1])
                if n in labels or n >= ACTIONS:
                    fail(f"label {n} doubled or out of range")
                labels[n] = game_name(m[2])
        elif re.match(r'^\d+ \d+/\d+,', line):
            for m in COST.finditer(line):
                n = int(m[1])
                if n in costs or n >= ACTIONS:
                    fail(f"cost {n} doubled or out of range")
                costs[n] = (int(m[2]), int(m[3]))
        elif line.startswith("Heal spell table"):
            heal = re.findall(r'"([^"]+)"', line)
        elif m := BLOCK.match(line):
            blocks.append((int(m[1]), m[2], int(m[3]), int(m[4])))
        elif m := PATTERN.match(line):
            patterns[int(m[1])] = m[2]
        elif m := TECH.match(line):
            specialization = "" if m[5] == "none" else m[5][1:-1]
            techs.append((m[1], m[2], int(m[3]), int(m[4]), specialization, m[6] == "yes"))
        elif m := BLOCK_SPELL.match(line):
            block_spells.append((m[1], m[2], int(m[3]), int(m[4]), int(m[5])))
        elif m := SPELL.match(line):
            spells.append((m[1], m[2], int(m[3]), m[4], m[5] == "yes"))
        elif m := POTION.match(line):
            potions.append((m[1], m[2], int(m[3]), int(m[4]), m[5] == "yes"))
        elif m := SCROLL.match(line):
            scrolls.append((m[1], m[2], None if m[3] == "none" else int(m[3])))

    check("labels", len(labels), LABELS)
    check("cost entries", len(costs), COSTS)
    check("spells", len(spells), SPELLS)
    check("spells on", sum(1 for s in spells if s[4]), SPELLS_ON)
    check("techniques", len(techs), TECHS)
    check("techniques on", sum(1 for t in techs if t[5]), TECHS_ON)
    check("block spells", len(block_spells), BLOCK_SPELLS)
    check("potions", len(potions), POTIONS)
    check("scrolls", len(scrolls), SCROLLS)
    check("battle scrolls", sum(1 for s in scrolls if s[2] is not None), BATTLE_SCROLLS)
    check("block options", len(blocks), BLOCK_OPTIONS)
    check("block patterns", len(patterns), PATTERNS)
    check("heal spells", len(heal or []), HEAL_SPELLS)
    for number, _kind, _index, od in blocks:
        if costs.get(number, (0, 0))[1] != od:
            fail(f"block {number}: OD {od} differs from the cost table")
    for row in block_spells:
        if costs.get(row[2], (0, 0)) != (row[3], row[4]):
            fail(f"block spell {row[0]}: costs differ from the cost table")
    for table, name in ((spells, "spell"), (techs, "technique"), (block_spells, "block spell"),
                        (potions, "potion"), (scrolls, "scroll")):
        ids = [row[0] for row in table]
        if len(set(ids)) != len(ids):
            fail(f"a {name} id is doubled")

    out = []
    w = out.append
    w("// Generated by scripts/gen_battle_catalogs.py from the battle catalog listing; do not edit.")
    w(f"// {ACTIONS} actions, {len(labels)} labelled, {len(costs)} with a cost; {len(spells)} spells,")
    w(f"// {len(techs)} techniques, {len(block_spells)} block spells, {len(potions)} potions, {len(scrolls)} scrolls.")
    w("")
    w('#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"')
    w("")
    w("namespace ruzad_ived::plugins::battle::scenario::catalog")
    w("{")
    w("")
    w("// clang-format off")
    w("const std::array<ActionEntry, ACTION_COUNT> ACTIONS = {{")
    for n in range(ACTIONS):
        mp, od = costs.get(n, (0, 0))
        label = c_string(labels[n]) if n in labels else "{}"
        w(f"    {{{label}, {n in labels and 'true' or 'false'}, {mp}, {od}}}, // {n}")
    w("}};")
    w("")
    shape = {"single": "Single", "double": "Double", "triple": "Triple"}
    w("const std::array<BlockOption, BLOCK_OPTION_COUNT> BLOCK_OPTIONS = {{")
    for number, kind, index, _od in blocks:
        w(f"    {{{number}, BlockShape::{shape[kind]}, {index}}},")
    w("}};")
    w("")
    w("const std::array<std::string_view, BLOCK_PATTERN_COUNT> BLOCK_PATTERNS = {")
    for i in range(PATTERNS):
        w(f"    {c_string(patterns[i])},")
    w("};")
    w("")
    school = {"fire": "Fire", "water": "Water", "earth": "Earth", "air": "Air", "other": "Other"}
    w("const std::array<SpellRow, SPELL_COUNT> SPELLS = {{")
    for sid, name, number, sch, on in spells:
        w(f"    {{{c_string(sid)}, {c_string(name)}, {number}, School::{school[sch]}, {str(on).lower()}}},")
    w("}};")
    w("")
    w("const std::array<TechniqueRow, TECHNIQUE_COUNT> TECHNIQUES = {{")
    for tid, name, number, branch, specialization, on in techs:
        w(f"    {{{c_string(tid)}, {c_string(name)}, {number}, {branch}, {c_string(specialization)}, {str(on).lower()}}},")
    w("}};")
    w("")
    w("const std::array<BlockSpellRow, BLOCK_SPELL_COUNT> BLOCK_SPELLS = {{")
    for bid, name, number, mp, od in block_spells:
        w(f"    {{{c_string(bid)}, {c_string(name)}, {number}, {mp}, {od}}},")
    w("}};")
    w("")
    w("const std::array<PotionRow, POTION_COUNT> POTIONS = {{")
    for pid, name, code, kind, limited in potions:
        w(f"    {{{c_string(pid)}, {c_string(name)}, {code}, {kind}, {str(limited).lower()}}},")
    w("}};")
    w("")
    w("const std::array<ScrollRow, SCROLL_COUNT> SCROLLS = {{")
    for sid, name, code in scrolls:
        w(f"    {{{c_string(sid)}, {c_string(name)}, {code if code is not None else 0}}},")
    w("}};")
    w("")
    w("const std::array<std::string_view, HEAL_SPELL_COUNT> HEAL_SPELLS = {")
    for name in heal:
        w(f"    {c_string(name)},")
    w("};")
    w("// clang-format on")
    w("")
    w("} // namespace ruzad_ived::plugins::battle::scenario::catalog")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    if len(sys.argv) == 4:
        write_ts(sys.argv[3], spells, techs, block_spells, potions, scrolls, heal, costs)


POTION_KINDS = ["heal-hp", "heal-mp", "heal-both", "buff", "debuff", "cure"]
TECH_CLASSES = ["rogue", "warrior", "defender", "inquisitor", "tournament"]


def write_ts(path, spells, techs, block_spells, potions, scrolls, heal, costs):
    js = lambda v: json.dumps(v, ensure_ascii=False)
    out = []
    w = out.append
    w("// Generated by scripts/gen_battle_catalogs.py from the battle catalog listing; do not edit.")
    w("// The columns the listing lacks are merged in by catalogs.ts.")
    w("")
    w("export const SPELL_ROWS = [")
    for sid, name, number, sch, on in spells:
        w(f"  {{ id: {js(sid)}, name: {js(name)}, gameId: {number}, group: {js(sch)}, defaultOn: {js(on)} }},")
    w("] as const;")
    w("")
    w("export const TECHNIQUE_ROWS = [")
    for tid, name, number, branch, specialization, on in techs:
        mp, od = costs.get(number, (0, 0))
        sub = js(specialization) if specialization else "null"
        w(f"  {{ id: {js(tid)}, name: {js(name)}, gameId: {number}, class: {js(TECH_CLASSES[branch])}, subClass: {sub}, defaultOn: {js(on)}, od: {od}, mp: {mp} }},")
    w("] as const;")
    w("")
    w("export const SHIELD_ROWS = [")
    for bid, name, number, mp, _od in block_spells:
        w(f"  {{ id: {js(bid)}, name: {js(name)}, gameId: {number}, baseMana: {mp} }},")
    w("] as const;")
    w("")
    w("export const POTION_ROWS = [")
    for pid, name, code, kind, _limited in potions:
        w(f"  {{ id: {js(pid)}, name: {js(name)}, gameId: {code}, kind: {js(POTION_KINDS[kind])} }},")
    w("] as const;")
    w("")
    w("export const SCROLL_ROWS = [")
    for sid, name, code in scrolls:
        if code is not None:
            w(f"  {{ id: {js(sid)}, name: {js(name)}, gameId: {code} }},")
    w("] as const;")
    w("")
    w(f"export const HEAL_SPELLS = {js(heal)} as const;")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
