#!/usr/bin/env python3
"""A new action kind without its executor does not build, and the compiler's
message names the kind; the same kind with its executor declared builds.

Usage: kind_without_executor.py CXX SRC_DIR [EXTRA_FLAG...]"""

import subprocess
import sys
import tempfile
from pathlib import Path

KIND = """
#include "rozuz_ovezoz/engine/ports_perform.hpp"

namespace rozuz_ovezoz::action_queue
{{
struct StrayNewKind
{{
    static constexpr kinds::ActionKind KIND{{"StrayNewKind", "", false}};
}};
{declaration}
void dispatch_stray(Performer& performer, StrayNewKind& action)
{{
    perform_kind(performer, action);
}}
}} // namespace rozuz_ovezoz::action_queue
"""


def compile_kind(cxx, src, flags, declaration):
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "stray_kind.cpp"
        source.write_text(KIND.format(declaration=declaration), encoding="utf-8")
        done = subprocess.run([cxx, "-std=c++23", "-fsyntax-only", f"-I{src}", *flags, str(source)],
                              capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    cxx, src, *flags = sys.argv[1:]
    code, out = compile_kind(cxx, src, flags, "void perform(Performer&, StrayNewKind&);")
    if code != 0:
        print("a kind with its executor declared should build:\n" + out)
        return 1
    code, out = compile_kind(cxx, src, flags, "")
    if code == 0:
        print("a kind without its executor built")
        return 1
    if "StrayNewKind" not in out or "without its executor" not in out:
        print("the compiler's message names neither the kind nor the missing executor:\n" + out)
        return 1
    print("a kind without its executor fails to build, naming StrayNewKind")
    return 0


if __name__ == "__main__":
    sys.exit(main())
