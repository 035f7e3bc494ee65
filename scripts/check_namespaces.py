#!/usr/bin/env python3
"""Each header's namespace spells where it lives.

A header `src/<lib>/a/b/c.hpp` declares its names in `<ns>::a::b::c` (its
path) or `<ns>::a::b` (its folder; a folder module's header such as
`page/page.hpp` too), where <ns> is the library's namespace. A module's
private header `x_internal.hpp` beside `x.hpp` may hold `<folder>::x::detail`
(or `<folder>::detail` when x is the folder's own module). The header's
namespace is its largest top-level named namespace block; forward
declarations into other namespaces around it do not count. A source file
`x.cpp` spells its own path or folder as well, or the namespace of a header
it includes (a module split over several sources, or the composition root
defining what another header declares), or that namespace's `detail`.

Nothing is declared at file scope outside a namespace, in a header (one
without any namespace block included) or a source, but C linkage (`extern`)
and specialisations of std's, fmt's and nlohmann's templates.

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

import posixpath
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


SPECIAL = set("\"'/R\n")
PLAIN_RUN = re.compile(r"[^\"'/R\n]+")


def blanked(text: str) -> str:
    """`text` with its comments, string and character literals and
    preprocessor lines turned to blanks (line breaks kept), so that only code
    is left where it stood."""
    out = list(text)
    n = len(text)

    def clear(a, b):
        for k in range(a, min(b, n)):
            if out[k] != "\n":
                out[k] = " "

    i = 0
    line_start = True
    while i < n:
        ch = text[i]
        if line_start and ch == "#":
            j = i
            while j < n and text[j] != "\n":
                j = text.find("\n", j)
                if j < 0:
                    j = n
                elif text[j - 1] == "\\":
                    j += 1
            clear(i, j)
            i = j
            continue
        if ch == "\n":
            line_start = True
            i += 1
            continue
        if not ch.isspace():
            line_start = False
            if ch not in SPECIAL:
                # Plain code up to the next character that may open a comment,
                # a literal or a line.
                found = PLAIN_RUN.match(text, i)
                i = found.end() if found.end() > i else i + 1
                continue
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            clear(i, j)
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            clear(i, j)
            i = j
            continue
        word_start = i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
        raw = RAW_STRING.match(text, i) if word_start else None
        if raw:
            close = ")" + raw.group(1) + '"'
            j = text.find(close, raw.end())
            j = n if j < 0 else j + len(close)
            clear(i, j)
            i = j
            continue
        if ch == '"' or (ch == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != ch and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = j if j >= n or text[j] == "\n" else j + 1
            clear(i, j)
            i = j
            continue
        i += 1
    return "".join(out)


def file_scope(text: str):
    """The named namespace blocks at the top level, as (name, length in
    characters), and the declarations at file scope outside every namespace
    block, each as its code with blanks folded."""
    code = blanked(text)
    blocks = []
    outside = []
    current = []
    depth = 0
    stack = []  # (name or "", depth at its opening brace, start)
    i = 0
    n = len(code)
    while i < n:
        word_start = i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")
        if code[i] == "n" and word_start and depth == len(stack):
            opened = NAMED_OPEN.match(code, i) or ANONYMOUS_OPEN.match(code, i)
            if opened:
                stack.append((opened.group(1) if opened.re is NAMED_OPEN else "", depth, i))
                depth += 1
                i = opened.end()
                continue
        ch = code[i]
        if not stack:
            current.append(ch)
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
            if stack and stack[-1][1] == depth:
                name, opened_at, start = stack.pop()
                if name and opened_at == 0:
                    blocks.append((name, i - start))
                if not stack:
                    current = []
            elif not stack and depth == 0:
                outside.append("".join(current))
                current = []
        elif ch == ";" and not stack and depth == 0:
            outside.append("".join(current))
            current = []
        i += 1
    outside.append("".join(current))
    declared = (" ".join(part.split()).rstrip(";").rstrip() for part in outside)
    return blocks, [part for part in declared if part]


def top_level_namespaces(text: str):
    """(name, length in characters) of each named namespace block at the top
    level, by brace depth outside comments, strings and character literals."""
    return file_scope(text)[0]


# What may stand at file scope outside every namespace: C linkage and the C
# library's own globals, and specialisations of the standard's, fmt's and
# nlohmann's templates for a type of ours.
FILE_SCOPE_ALLOWED = re.compile(
    r"^(extern\b|template\s*<\s*>\s*(struct|class)\s+(std|fmt|nlohmann)::)")


def global_names(text: str):
    """The declarations `text` makes at file scope that no rule allows."""
    return [d for d in file_scope(text)[1] if not FILE_SCOPE_ALLOWED.match(d)]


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


INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)


def module_parts(library: str, root: Path, file: Path):
    """The path parts that name a file's module, an engine feature's layer
    folder left out."""
    parts = file.relative_to(root).with_suffix("").parts
    if library == "rozuz_ovezoz" and len(parts) >= 4 and parts[0] == "plugins" and parts[-2] in LAYER_FOLDERS:
        parts = (*parts[:-2], parts[-1])
    return list(parts)


def included_headers(src: Path, file: Path, text: str):
    """The tree's headers a file includes, however spelled."""
    found = []
    for quoted, angled in INCLUDE.findall(text):
        name = quoted or angled
        candidates = [file.parent / name] if quoted else []
        candidates.append(src / name)
        for candidate in candidates:
            folded = Path(posixpath.normpath(candidate.as_posix()))
            if folded.suffix == ".hpp" and folded.is_file() and src in folded.parents:
                found.append(folded)
                break
    return found


def findings(src: Path, debt: set):
    out = []
    seen_debt = set()
    spelled_by = {}  # header -> its namespace, read once

    def namespace_of(header: Path):
        if header not in spelled_by:
            spelled_by[header] = header_namespace(header.read_text(encoding="utf-8", errors="replace"))
        return spelled_by[header]

    for library, library_namespace in LIBRARY_NAMESPACES.items():
        root = src / library
        if not root.is_dir():
            continue
        for file in sorted(root.rglob("*")):
            if file.suffix not in (".hpp", ".cpp") or not file.is_file():
                continue
            relative = file.relative_to(src).as_posix()
            parts = module_parts(library, root, file)
            text = file.read_text(encoding="utf-8", errors="replace")
            want = "::".join([library_namespace, *parts])
            for declared in global_names(text):
                shown = declared if len(declared) <= 60 else declared[:57] + "..."
                out.append(f"{relative}: declares `{shown}` at file scope, outside any namespace (want {want})")
            spelled = namespace_of(file) if file.suffix == ".hpp" else header_namespace(text)
            if spelled is None:
                continue
            siblings = {other.stem for other in file.parent.glob("*.hpp")}
            allowed = expected_namespaces(library_namespace, parts, siblings)
            if file.suffix == ".cpp":
                # A source defines its own module's names or those of a header
                # it includes (a module split over several sources, the
                # composition root's wiring), their details too.
                if file.with_suffix(".hpp").relative_to(src).as_posix() in debt:
                    continue
                for header in included_headers(src, file, text):
                    if (named := namespace_of(header)) is not None:
                        allowed.add(named)
                allowed |= {f"{name}::detail" for name in allowed}
                if spelled not in allowed:
                    out.append(f"{relative}: namespace {spelled} spells neither its path nor its folder, nor "
                               f"a header it includes (want {want})")
                continue
            follows = spelled in allowed
            if relative in debt:
                seen_debt.add(relative)
                if follows:
                    out.append(f"{relative}: now spells its path; take it off {DEBT_NAME}")
            elif not follows:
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
