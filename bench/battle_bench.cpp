// A battle page is read on every turn of an automated fight; its size grows
// with the fight log it carries.

#include <string>

#include <benchmark/benchmark.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/battle/parser.hpp"

namespace
{

namespace battle = ruzad_ived::page::battle::parser;

// A windows-1251 battle page of about `size` bytes: markup, the fight's
// globals and a long "logs" array with Cyrillic entries.
std::string sample_battle_page(std::size_t size)
{
    std::string out = common::cp1251::encode(
        "<html><head><title>Бой</title></head><body><div class=fight>Ход</div>\n<script>\n"
        "var fight_ty = [1, 0, 20, 1, 0, \"\", \"\", \"\", \"77123\", [], 0, 4];\n"
        "var param_ow = [\"Странник\", 120, 150, 30, 60, 12, 0, 0, 0, 0, 0, 15];\n"
        "var param_en = [\"Волк\", \"80\", 100, 0, 0, 9];\n"
        "var fight_pm = [null, 100, 10, 70, \"a1b2c3\", 555, 1, 2, 3, 0, 4];\n"
        "var lives_g1 = [[1, \"Странник\", 12, 0, 0, 120, 150, 9001], [2, \"Питомец\", 40, 50, 77]];\n"
        "var lives_g2 = [[1, \"Волк\", 9, 0, 0, 80, 100, 555], [1, \"Волчица\", 8, 0, 0, 70, 90, 556]];\n"
        "var magic_in = [0, 403, \"480\", 2, 0, 29, 4, 5, 6, 7, 8, 9, 10, 11, 12, 32, 33];\n"
        "var alchemy = [0, 0, 0, 0, 0, 3];\nvar stand_in = [5, 6];\nvar stats = [\"150\"];\n");
    const std::string entry =
        common::cp1251::encode("[[0, \"12:01\"], \"Странник ударил \", \"Волк\", \" на 25 урона\", 25],\n");
    out += "var logs = [100000,\n";
    const std::string tail = common::cp1251::encode("[[0, \"12:59\"], \"Конец\"]];\n</script></body></html>");
    while (out.size() + entry.size() + tail.size() < size)
    {
        out += entry;
    }
    return out + tail;
}

void parse_battle_page(benchmark::State& state)
{
    const std::string bytes = sample_battle_page(static_cast<std::size_t>(state.range(0)));
    if (!battle::parse_battle_page(bytes))
    {
        state.SkipWithError("the sample page does not read");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(battle::parse_battle_page(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(parse_battle_page)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20);

BENCHMARK_MAIN();
