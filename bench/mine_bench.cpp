// The mine page is read on every mine page load, the path search runs for
// every walk and every cell the scan considers, and the mining journal is
// read whenever its panel opens. Anchors in the same run: the decoding of the
// same page bytes, a plain BFS over a 21 × 21 grid, and a plain line split of
// the same journal file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/mines/journal.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"
#include "ruzad_ived/plugins/mines/path.hpp"

namespace
{

namespace mine = ruzad_ived::plugins::mines;

// A windows-1251 mine page of about 20 KB with its globals in a script.
std::string mine_page()
{
    std::string out = "<html><body>\n";
    const std::string filler = common::cp1251::encode("<div class=\"row\">Шахта: тоннели и руда.</div>\n");
    while (out.size() < 20'000)
    {
        out += filler;
    }
    std::string tunnels = "[";
    for (int r = 0; r < 3; ++r)
    {
        tunnels += r == 0 ? "[" : ",[";
        for (int c = 0; c < 3; ++c)
        {
            tunnels += fmt::format("{}[{},{},{},{},{}]", c == 0 ? "" : ",", r * 3 + c, c % 2, r % 2, 1, 0);
        }
        tunnels += "]";
    }
    tunnels += "]";
    out += common::cp1251::encode(fmt::format(
        "<script>var pg_id = 48213; var mine = [\"Подгорный рудник\", 1]; var pos = [4, 7, 2, 15];\n"
        "var actions = [\"a0c1\", \"b1d2\", \"c2e3\", \"d3f4\"];\n"
        "var buttons = [[\"inf\", \"Информация\", \"11aa\"], [\"inv\", \"Рюкзак\", \"77\"], [\"elevup\", \"Лифт\", "
        "\"e1\"],"
        " [\"elevdown\", \"Лифт\", \"e2\"], [\"digg\", \"Копать\", \"d9\"], [\"ret\", \"Выход\", \"r1\"]];\n"
        "var tunnels = {};\nvar inshp = [120, 150, 30, 40, 600];</script></body></html>\n",
        tunnels));
    return out;
}

void decode_mine_page(benchmark::State& state)
{
    const std::string bytes = mine_page();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ruzad_ived::page::text::decode_cp1251(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void parse_mine_page(benchmark::State& state)
{
    const std::string bytes = mine_page();
    if (!mine::parser::parse_mine_page(bytes))
    {
        state.SkipWithError("the bench page does not read");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(mine::parser::parse_mine_page(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The anchor: breadth-first search over an open 21 × 21 grid, corner to
// corner, with the same queue and parent table.
void plain_bfs_21x21(benchmark::State& state)
{
    constexpr int N = 21;
    for (auto _ : state)
    {
        std::array<std::int16_t, N * N> parent{};
        parent.fill(-1);
        std::array<std::int16_t, N * N> queue{};
        int head = 0;
        int tail = 0;
        queue[tail++] = 0;
        parent[0] = 0;
        while (head < tail)
        {
            const int at = queue[head++];
            if (at == N * N - 1)
            {
                break;
            }
            const int x = at % N;
            const int y = at / N;
            const int next[4] =
                {y > 0 ? at - N : -1, x + 1 < N ? at + 1 : -1, y + 1 < N ? at + N : -1, x > 0 ? at - 1 : -1};
            for (const int n : next)
            {
                if (n >= 0 && parent[n] < 0)
                {
                    parent[n] = static_cast<std::int16_t>(at);
                    queue[tail++] = static_cast<std::int16_t>(n);
                }
            }
        }
        benchmark::DoNotOptimize(parent);
    }
}

// Across a level of the embedded atlas: from the up-lift to the cell that
// lies furthest from it.
void find_mine_path_across_a_level(benchmark::State& state)
{
    const auto* level = mine::atlas::find_mine_level(mine::atlas::mine_atlas(), 1, 1);
    const auto lift = level ? mine::atlas::lift_cell(*level, false) : std::nullopt;
    if (!lift)
    {
        state.SkipWithError("the atlas has no mine 1 level 1");
        return;
    }
    const mine::path::MineCoord start{lift->first, lift->second};
    mine::path::MineCoord goal = start;
    std::size_t longest = 0;
    for (std::uint8_t y = 0; y < mine::atlas::MINE_GRID; ++y)
    {
        for (std::uint8_t x = 0; x < mine::atlas::MINE_GRID; ++x)
        {
            const auto found = mine::path::find_mine_path(level->cells, start, {x, y});
            if (found && found->size() > longest)
            {
                longest = found->size();
                goal = {x, y};
            }
        }
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(mine::path::find_mine_path(level->cells, start, goal));
    }
    state.counters["steps"] = static_cast<double>(longest);
}

// ---- The mining journal ----

constexpr std::size_t JOURNAL_LINES = 20000;
constexpr std::size_t JOURNAL_LIMIT = 500;

// A data folder holding a full journal of one character, removed afterwards.
struct JournalFolder
{
    JournalFolder()
        : root(
              std::filesystem::temp_directory_path() /
              fmt::format("keldmark-mine-bench-{}", static_cast<const void*>(this)))
    {
        ports.data = root / "data";
        ports.character_cookie = [] {
            return std::optional<std::string>("Tor1");
        };
        ports.sink = rozuz_ovezoz::events::event_sink::dropping_sink();
        ports.health = std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(
            root / "data",
            root / "config",
            ports.sink);
        file = ports.data / rozuz_ovezoz::plugins::mines::journal::FOLDER / "Tor1.jsonl";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < JOURNAL_LINES; ++i)
        {
            out << fmt::format(
                R"({{"ts_ms":{},"mine_id":1,"level":{},"x":{},"y":{},"findings":[{{"name":"Медная руда","amount":"2"}},)"
                R"({{"name":"Уголь","amount":"1.5"}}]}})"
                "\n",
                1797498000000 + i * 40000,
                1 + i % 3,
                i % 21,
                (i / 21) % 21);
        }
    }

    ~JournalFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    JournalFolder(const JournalFolder&) = delete;
    JournalFolder& operator=(const JournalFolder&) = delete;

    std::filesystem::path root;
    std::filesystem::path file;
    rozuz_ovezoz::records::journal::RecordPorts ports;
};

void read_mine_journal_last_500(benchmark::State& state)
{
    const JournalFolder folder;
    const auto size = std::filesystem::file_size(folder.file);
    for (auto _ : state)
    {
        auto entries = rozuz_ovezoz::plugins::mines::journal::read_mine_journal(folder.ports, JOURNAL_LIMIT);
        if (!entries || entries->size() != JOURNAL_LIMIT)
        {
            state.SkipWithError("the journal did not read 500 entries");
            return;
        }
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The anchor: the same file read whole and split at newlines, keeping the
// last 500 lines as views.
void plain_line_split_last_500(benchmark::State& state)
{
    const JournalFolder folder;
    const auto size = std::filesystem::file_size(folder.file);
    for (auto _ : state)
    {
        std::ifstream in(folder.file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        std::vector<std::string_view> lines;
        std::size_t start = 0;
        for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', start))
        {
            lines.emplace_back(bytes.data() + start, at - start);
            start = at + 1;
        }
        const std::size_t from = lines.size() > JOURNAL_LIMIT ? lines.size() - JOURNAL_LIMIT : 0;
        benchmark::DoNotOptimize(lines.data() + from);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

} // namespace

BENCHMARK(decode_mine_page);
BENCHMARK(parse_mine_page);
BENCHMARK(plain_bfs_21x21);
BENCHMARK(find_mine_path_across_a_level);
BENCHMARK(read_mine_journal_last_500)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_line_split_last_500)->Unit(benchmark::kMillisecond);
