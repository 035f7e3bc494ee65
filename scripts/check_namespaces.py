#!/usr/bin/env python3
"""Each header's namespace spells where it lives.

A header `src/<lib>/a/b/c.hpp` declares its names in `<ns>::a::b::c` (its
path) or `<ns>::a::b` (its folder; a folder module's header such as
`page/page.hpp` too), where <ns> is the library's namespace. A module's
private header `x_internal.hpp` beside `x.hpp` may hold `<folder>::x::detail`
(or `<folder>::detail` when x is the folder's own module). The header's
namespace is its largest top-level named namespace block; forward
declarations into other namespaces around it do not count.

An engine feature's layer folders (`records/`, `actions/`, `init/`, see
`check_includes.py`) say a file's layer, not its name: a header in one
spells the path without it (`plugins/mines/records/record.hpp` is
`rozuz_ovezoz::plugins::mines` or `...::mines::record`).

The few headers that cannot follow the rule are listed in
`scripts/namespace_exceptions.txt`, one path from `src/` a line with its
reason after a `#`: a line without a reason fails, a listed header that now
spells its path is named, so the list only shrinks, and a header not listed
must follow the rule.

Usage: check_namespaces.py SRC_DIR [EXCEPTIONS_FILE]
"""

import re
import sys
from pathlib import Path

LIBRARY_NAMESPACES = {
    "runtime": "rt",
    "common": "common",
    "platform": "platform",
    "ruzad_ived": "ruzad_ived",
    "rozuz_ovezoz": "rozuz_ovezoz",
    "app": "keldmark_lib",
}

# The libraries' roots keep their one header in the library's namespace.
NAMED_OPEN = re.compile(r"namespace\s+([A-Za-z_][\w:]*)\s*\{")
ANONYMOUS_OPEN = re.compile(r"namespace\s*\{")
RAW_STRING = re.compile(r'R"([^(\s]*)\(')


def top_level_namespaces(text: str):
    """(name, length in characters) of each named namespace block at the top
    level, by brace depth outside comments, strings and character literals."""
    blocks = []
    stack = []  # (name or "", depth at its opening brace, start)
    depth = 0
    i = 0
    n = len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        word_start = i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
        raw = RAW_STRING.match(text, i) if word_start else None
        if raw:
            end = ")" + raw.group(1) + '"'
            j = text.find(end, raw.end())
            i = n if j < 0 else j + len(end)
            continue
        ch = text[i]
        if ch == '"' or (ch == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != ch and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j if j >= n or text[j] == "\n" else j + 1
            continue
        if ch == "n" and word_start:
            named = NAMED_OPEN.match(text, i)
            if named:
                stack.append((named.group(1), depth, i))
                depth += 1
                i = named.end()
                continue
            anonymous = ANONYMOUS_OPEN.match(text, i)
            if anonymous:
                stack.append(("", depth, i))
                depth += 1
                i = anonymous.end()
                continue
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
            if stack and stack[-1][1] == depth:
                name, opened_at, start = stack.pop()
                if name and opened_at == 0:
                    blocks.append((name, i - start))
        i += 1
    return blocks


def header_namespace(text: str):
    blocks = top_level_namespaces(text)
    return max(blocks, key=lambda b: b[1])[0] if blocks else None


def expected_namespaces(library_namespace: str, parts, siblings=()):
    """The path's and the folder's spelling of a header at `parts` (no suffix),
    and for `x_internal` beside `x.hpp` (one of `siblings`) the detail of x."""
    folder = [library_namespace, *parts[:-1]]
    allowed = {"::".join([library_namespace, *parts]), "::".join(folder)}
    name = parts[-1]
    if name.endswith(INTERNAL) and name[: -len(INTERNAL)] in siblings:
        module = name[: -len(INTERNAL)]
        allowed.add("::".join([*folder, module, "detail"]))
        if parts[:-1] and module == parts[-2]:
            allowed.add("::".join([*folder, "detail"]))
    return allowed


INTERNAL = "_internal"
LAYER_FOLDERS = ("records", "actions", "init")


def findings(src: Path, debt: set):
    out = []
    seen_debt = set()
    for library, library_namespace in LIBRARY_NAMESPACES.items():
        root = src / library
        if not root.is_dir():
            continue
        for header in sorted(root.rglob("*.hpp")):
            relative = header.relative_to(src).as_posix()
            parts = header.relative_to(root).with_suffix("").parts
            if library == "rozuz_ovezoz" and len(parts) >= 4 and parts[0] == "plugins" and parts[-2] in LAYER_FOLDERS:
                parts = (*parts[:-2], parts[-1])
            spelled = header_namespace(header.read_text(encoding="utf-8", errors="replace"))
            if spelled is None:
                continue
            siblings = {other.stem for other in header.parent.glob("*.hpp")}
            follows = spelled in expected_namespaces(library_namespace, list(parts), siblings)
            if relative in debt:
                seen_debt.add(relative)
                if follows:
                    out.append(f"{relative}: now spells its path; take it off {DEBT_NAME}")
            elif not follows:
                want = "::".join([library_namespace, *parts])
                out.append(f"{relative}: namespace {spelled} spells neither its path nor its folder (want {want})")
    for gone in sorted(debt - seen_debt):
        out.append(f"{gone}: listed in {DEBT_NAME} but no such header")
    return out


DEBT_NAME = "namespace_exceptions.txt"


def read_exceptions(path: Path):
    """The listed headers, and a problem for each listed without its reason."""
    listed, problems = set(), []
    if not path.is_file():
        return listed, problems
    for raw in path.read_text(encoding="utf-8").splitlines():
        name, _, reason = raw.partition("#")
        name = name.strip()
        if not name:
            continue
        listed.add(name)
        if not reason.strip():
            problems.append(f"{name}: listed in {DEBT_NAME} without its reason")
    return listed, problems


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    src = Path(argv[1])
    debt_file = Path(argv[2]) if len(argv) > 2 else Path(__file__).with_name(DEBT_NAME)
    listed, problems = read_exceptions(debt_file)
    found = problems + findings(src, listed)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
