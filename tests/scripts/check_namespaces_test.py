#!/usr/bin/env python3
"""The namespace check on small planted trees: a header in its path's or its
folder's namespace passes, one elsewhere fails unless the exceptions list names it,
and a listed header that now follows the rule is named too."""

import importlib.util
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_namespaces.py"
spec = importlib.util.spec_from_file_location("check_namespaces", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

FORWARD = "namespace ruzad_ived::page::vars\n{\nclass Vars;\n}\n\n"


def header(namespace: str, before: str = "") -> str:
    return f"#pragma once\n\n{before}namespace {namespace}\n{{\n\nint one();\nint two();\n\n}} // namespace {namespace}\n"


def run(tree: dict, debt: str = ""):
    with tempfile.TemporaryDirectory() as folder:
        for path, text in tree.items():
            file = Path(folder) / "src" / path
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_text(text, encoding="utf-8")
        return check.findings(Path(folder) / "src", {line for line in debt.split() if line})


class NamespaceCheck(unittest.TestCase):
    def test_each_exception_gives_its_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            listed = Path(folder) / "exceptions.txt"
            listed.write_text(
                "# a comment line\n"
                "ruzad_ived/page/city_location.hpp  # the city's lookups beside page::city\n"
                "ruzad_ived/page/clock.hpp\n"
                "ruzad_ived/page/vitals.hpp #   \n",
                encoding="utf-8",
            )
            names, problems = check.read_exceptions(listed)
        self.assertEqual(
            names, {"ruzad_ived/page/city_location.hpp", "ruzad_ived/page/clock.hpp", "ruzad_ived/page/vitals.hpp"})
        self.assertEqual(problems, [
            "ruzad_ived/page/clock.hpp: listed in namespace_exceptions.txt without its reason",
            "ruzad_ived/page/vitals.hpp: listed in namespace_exceptions.txt without its reason",
        ])

    def test_cases(self):
        cases = [
            ("the path", {"ruzad_ived/page/clock.hpp": header("ruzad_ived::page::clock")}, "", []),
            ("the folder", {"ruzad_ived/plugins/mines/path.hpp": header("ruzad_ived::plugins::mines")}, "", []),
            ("a folder module", {"ruzad_ived/page/page.hpp": header("ruzad_ived::page")}, "", []),
            ("the app library's own name", {"app/shell/run.hpp": header("keldmark_lib::shell::run")}, "", []),
            (
                "a forward declaration before the header's own block",
                {"ruzad_ived/page/vitals.hpp": header("ruzad_ived::page::vitals", FORWARD)},
                "",
                [],
            ),
            (
                "a module's internal header in the module's detail",
                {
                    "ruzad_ived/plugins/mines/driver.hpp": header("ruzad_ived::plugins::mines::driver"),
                    "ruzad_ived/plugins/mines/driver_internal.hpp": header("ruzad_ived::plugins::mines::driver::detail"),
                },
                "",
                [],
            ),
            (
                "the folder module's internal header in the folder's detail",
                {
                    "ruzad_ived/battle/scenario/scenario.hpp": header("ruzad_ived::battle::scenario"),
                    "ruzad_ived/battle/scenario/scenario_internal.hpp": header("ruzad_ived::battle::scenario::detail"),
                },
                "",
                [],
            ),
            (
                "an engine feature's layer folder is no part of the name",
                {
                    "rozuz_ovezoz/plugins/mines/records/record.hpp": header("rozuz_ovezoz::plugins::mines"),
                    "rozuz_ovezoz/plugins/mines/actions/kinds.hpp": header("rozuz_ovezoz::plugins::mines::kinds"),
                    "rozuz_ovezoz/plugins/mines/walker/init/init_ports.hpp": header(
                        "rozuz_ovezoz::plugins::mines::walker::init_ports"),
                    "rozuz_ovezoz/plugins/upkeep/records/records.hpp": header("rozuz_ovezoz::plugins::upkeep::records"),
                },
                "",
                [],
            ),
            (
                "a layer folder spelled as a namespace",
                {"rozuz_ovezoz/plugins/mines/records/record.hpp": header("rozuz_ovezoz::plugins::mines::records")},
                "",
                ["rozuz_ovezoz/plugins/mines/records/record.hpp: namespace rozuz_ovezoz::plugins::mines::records"],
            ),
            (
                "a folder of that name outside an engine feature is a namespace",
                {"ruzad_ived/plugins/mines/records/record.hpp": header("ruzad_ived::plugins::mines")},
                "",
                ["ruzad_ived/plugins/mines/records/record.hpp: namespace ruzad_ived::plugins::mines"],
            ),
            (
                "an internal header without its module",
                {"ruzad_ived/plugins/mines/driver_internal.hpp": header("ruzad_ived::plugins::mines::driver::detail")},
                "",
                ["ruzad_ived/plugins/mines/driver_internal.hpp: namespace ruzad_ived::plugins::mines::driver::detail"],
            ),
            (
                "an old folder's name",
                {"ruzad_ived/plugins/mines/path.hpp": header("ruzad_ived::plugins::movement::mine::path")},
                "",
                ["ruzad_ived/plugins/mines/path.hpp: namespace ruzad_ived::plugins::movement::mine::path"],
            ),
            (
                "another module's name in the same folder",
                {"ruzad_ived/page/city_location.hpp": header("ruzad_ived::page::city")},
                "",
                ["ruzad_ived/page/city_location.hpp: namespace ruzad_ived::page::city"],
            ),
            (
                "a listed old header",
                {"ruzad_ived/page/city_location.hpp": header("ruzad_ived::page::city")},
                "ruzad_ived/page/city_location.hpp",
                [],
            ),
            (
                "a listed header that now follows the rule",
                {"ruzad_ived/page/clock.hpp": header("ruzad_ived::page::clock")},
                "ruzad_ived/page/clock.hpp",
                ["ruzad_ived/page/clock.hpp: now spells its path"],
            ),
            ("a listed header that is gone", {}, "ruzad_ived/page/gone.hpp", ["ruzad_ived/page/gone.hpp: listed"]),
            (
                "a header without a namespace that only includes",
                {"runtime/runtime.hpp": '#pragma once\n\n// all of it\n#include "runtime/task.hpp"\n'},
                "",
                [],
            ),
            (
                "a header without a namespace that declares a type",
                {"ruzad_ived/page/clock.hpp": "#pragma once\n\nstruct Clock\n{\n    int at;\n};\n"},
                "",
                ["ruzad_ived/page/clock.hpp: declares `struct Clock { int at; }` at file scope"],
            ),
            (
                "a global type and function beside the header's own block",
                {"ruzad_ived/page/clock.hpp": header("ruzad_ived::page::clock", "struct Tick;\nint now() { return 1; }\n")},
                "",
                ["ruzad_ived/page/clock.hpp: declares `struct Tick` at file scope",
                 "ruzad_ived/page/clock.hpp: declares `int now() { return 1; }` at file scope"],
            ),
            (
                "C linkage, a std specialisation and a multi-line macro stay at file scope",
                {"rozuz_ovezoz/settings/files.hpp": header(
                    "rozuz_ovezoz::settings::files",
                    'extern "C" const unsigned char start[];\nextern char** environ;\n'
                    "#define LIST(X) \\\n    X(one) \\\n    X(two)\n")
                    + "template <>\nstruct std::is_error_code_enum<rozuz_ovezoz::settings::files::Errc> : std::true_type\n{};\n"},
                "",
                [],
            ),
            (
                "a source in its module's namespace, a split source in its header's, and a detail",
                {
                    "ruzad_ived/plugins/mines/driver.hpp": header("ruzad_ived::plugins::mines::driver"),
                    "ruzad_ived/plugins/mines/driver.cpp": header("ruzad_ived::plugins::mines::driver"),
                    "ruzad_ived/plugins/mines/driver_digging.cpp":
                        '#include "ruzad_ived/plugins/mines/driver.hpp"\n' + header("ruzad_ived::plugins::mines::driver"),
                    "ruzad_ived/plugins/mines/path.cpp":
                        '#include "driver.hpp"\n' + header("ruzad_ived::plugins::mines::driver::detail"),
                },
                "",
                [],
            ),
            (
                "a source in another module's namespace it does not include",
                {"ruzad_ived/plugins/mines/driver.cpp": header("ruzad_ived::plugins::fishing::driver")},
                "",
                ["ruzad_ived/plugins/mines/driver.cpp: namespace ruzad_ived::plugins::fishing::driver spells neither"],
            ),
            (
                "a source's global function",
                {"ruzad_ived/plugins/mines/driver.cpp": "#include <string>\n\nnamespace\n{\nint helper() { return 1; }\n}\n\nint exported() { return helper(); }\n"},
                "",
                ["ruzad_ived/plugins/mines/driver.cpp: declares `int exported() { return helper(); }` at file scope"],
            ),
            (
                "the source of a listed header",
                {"ruzad_ived/page/city_location.hpp": header("ruzad_ived::page::city"),
                 "ruzad_ived/page/city_location.cpp": header("ruzad_ived::page::city")},
                "ruzad_ived/page/city_location.hpp",
                [],
            ),
        ]
        for name, tree, debt, want in cases:
            with self.subTest(name):
                found = run(tree, debt)
                self.assertEqual(len(found), len(want), found)
                for line, start in zip(found, want):
                    self.assertTrue(line.startswith(start), line)

    def test_blocks_in_comments_and_strings_do_not_count(self):
        text = header(
            "ruzad_ived::page::clock",
            '// namespace ruzad_ived::old { a long comment }\n'
            'inline const char* SAMPLE = R"x(namespace ruzad_ived::old { int a; int b; int c; int d; })x";\n',
        )
        self.assertEqual(check.header_namespace(text), "ruzad_ived::page::clock")

    def test_the_largest_top_level_block_is_the_headers(self):
        text = "namespace a::b\n{\nstruct X;\n}\n\nnamespace a::c\n{\nnamespace inner\n{\nint x();\nint y();\n}\n} // namespace a::c\n"
        self.assertEqual(check.header_namespace(text), "a::c")


if __name__ == "__main__":
    unittest.main()
