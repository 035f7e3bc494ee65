#!/usr/bin/env python3
"""Writes the settings' defaults out of their one list.

`src/ruzad_ived/settings/defaults.json` holds every section's default
document; the build calls this script to write it for the C++ code as
`ruzad_ived/settings/defaults_list.inc` under the build's generated folder:

- each section's document as compact JSON with its members in key order,
  `inline constexpr std::string_view <SECTION> = R"json(...)json";`;
- each scalar member (a boolean, a whole number or a text) on its own,
  `inline constexpr <type> <SECTION>_<PATH> = <value>;`, for a reader's or a
  driver's typed field to start from, so no typed copy of a value is written
  by hand.

The front end reads the list itself (its `$settingdefaults` alias).

Usage: setting_defaults.py LIST OUTPUT_FILE. The output is written only when
its text changes, so the build recompiles only what a changed list touches.
"""

import json
import re
import sys
from pathlib import Path

# The list is the repository's own small file; a larger one is not it.
MAX_LIST_BYTES = 1 << 20
SECTION_FORM = re.compile(r"^[a-z][a-z0-9_]*$")
KEY_FORM = re.compile(r"^[A-Za-z][A-Za-z0-9]*$")


def upper(name: str) -> str:
    """`betweenBattles` -> `BETWEEN_BATTLES`, `battle_log` -> `BATTLE_LOG`."""
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name).upper()


def compact(doc) -> str:
    # Members in key order, bytewise for UTF-8 as the settings' JSON keeps them.
    return json.dumps(doc, ensure_ascii=False, separators=(",", ":"), sort_keys=True)


def cpp_text(value: str) -> str:
    if ")json\"" in value:
        raise ValueError("a text holds the raw string's end")
    return f'R"json({value})json"'


def scalars(prefix: str, doc, out: dict):
    for key, value in sorted(doc.items()):
        if not KEY_FORM.match(key):
            continue  # a free-form key (a name used as a key) has no constant
        name = f"{prefix}_{upper(key)}"
        if isinstance(value, dict):
            scalars(name, value, out)
            continue
        if isinstance(value, bool):
            line = f"inline constexpr bool {name} = {'true' if value else 'false'};"
        elif isinstance(value, int):
            line = f"inline constexpr std::int64_t {name} = {value};"
        elif isinstance(value, str):
            line = f"inline constexpr std::string_view {name} = {cpp_text(value)};"
        else:
            continue  # lists and numbers with a fraction stay in the documents
        if name in out:
            raise ValueError(f"two members give the constant {name}")
        out[name] = line


def generate(listed: dict) -> str:
    sections = listed.get("sections")
    if not isinstance(sections, dict):
        raise ValueError('the list has no "sections" object')
    lines = ["// Written by scripts/setting_defaults.py from src/ruzad_ived/settings/defaults.json:",
             "// edit that list, not this file.", ""]
    constants = {}
    for section, doc in sorted(sections.items()):
        if not SECTION_FORM.match(section) or not isinstance(doc, dict):
            raise ValueError(f"section {section!r} is not a lower-case name with an object")
        name = upper(section)
        if name in constants:
            raise ValueError(f"two sections give the constant {name}")
        constants[name] = f"inline constexpr std::string_view {name} = {cpp_text(compact(doc))};"
        scalars(name, doc, constants)
    lines += [constants[name] for name in constants]
    return "\n".join(lines) + "\n"


def main(argv) -> int:
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, target = Path(argv[1]), Path(argv[2])
    raw = source.read_bytes()
    if len(raw) > MAX_LIST_BYTES:
        print(f"{source}: larger than {MAX_LIST_BYTES} bytes", file=sys.stderr)
        return 1
    try:
        text = generate(json.loads(raw.decode("utf-8")))
    except (ValueError, UnicodeDecodeError) as error:
        print(f"{source}: {error}", file=sys.stderr)
        return 1
    if not target.is_file() or target.read_text(encoding="utf-8") != text:
        target.parent.mkdir(parents=True, exist_ok=True)
        partial = target.with_suffix(".tmp")
        partial.write_text(text, encoding="utf-8")
        partial.replace(target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
