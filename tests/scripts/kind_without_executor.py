#!/usr/bin/env python3
"""A new action kind without its executor does not build, and the compiler's
message names the kind; the same kind with its executor declared builds. Both
where the queue's own kinds live and where a feature's do: the dispatcher
finds a feature's executor beside its kind.

Usage: kind_without_executor.py CXX SRC_DIR [EXTRA_FLAG...]"""

import subprocess
import sys
import tempfile
from pathlib import Path

KIND = """
#include "rozuz_ovezoz/engine/ports_perform.hpp"

namespace {namespace}
{{
struct StrayNewKind
{{
    static constexpr rozuz_ovezoz::action_queue::kinds::ActionKind KIND{{"StrayNewKind", "", false}};
}};
{declaration}
void dispatch_stray(rozuz_ovezoz::action_queue::Performer& performer, StrayNewKind& action)
{{
    rozuz_ovezoz::action_queue::perform_kind(performer, action);
}}
}} // namespace {namespace}
"""

# The queue's own kinds, and a feature's in its folder's namespace.
NAMESPACES = ["rozuz_ovezoz::action_queue", "rozuz_ovezoz::plugins::stray_feature::kinds"]
DECLARED = "void perform(rozuz_ovezoz::action_queue::Performer&, StrayNewKind&);"


def compile_kind(cxx, src, flags, namespace, declaration):
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "stray_kind.cpp"
        source.write_text(KIND.format(namespace=namespace, declaration=declaration), encoding="utf-8")
        done = subprocess.run([cxx, "-std=c++23", "-fsyntax-only", f"-I{src}", *flags, str(source)],
                              capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    cxx, src, *flags = sys.argv[1:]
    for namespace in NAMESPACES:
        code, out = compile_kind(cxx, src, flags, namespace, DECLARED)
        if code != 0:
            print(f"a kind in {namespace} with its executor declared should build:\n" + out)
            return 1
        code, out = compile_kind(cxx, src, flags, namespace, "")
        if code == 0:
            print(f"a kind in {namespace} without its executor built")
            return 1
        if "StrayNewKind" not in out or "without its executor" not in out:
            print(f"in {namespace}, the compiler's message names neither the kind nor the missing executor:\n" + out)
            return 1
    print("a kind without its executor fails to build, naming StrayNewKind")
    return 0


if __name__ == "__main__":
    sys.exit(main())
