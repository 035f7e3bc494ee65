// The day statistics read the whole trade journal on every call: the split
// of a 100 000-line journal by game day, beside reading and parsing the same
// lines without the days (the anchor), in the same run.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/loot/day_totals.hpp"
#include "rozuz_ovezoz/plugins/trade/records/journal.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/records/totals_journal.hpp"

namespace
{

namespace tj = rozuz_ovezoz::plugins::trade::journal;

constexpr std::size_t JOURNAL_LINES = 100'000;
constexpr const char* SOURCES[] = {"exchange", "market", "auction", "numismatics"};
constexpr const char* ITEMS[] = {"Руда", "Лук", "Кора дуба", "Шкура", "Клык", "Медная руда", "Уголь"};

// A data folder holding a trade journal of one character over about 70 days,
// removed afterwards.
struct JournalFolder
{
    JournalFolder()
        : root(
              std::filesystem::temp_directory_path() /
              fmt::format("keldmark-trade-bench-{}", static_cast<const void*>(this)))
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
        file = ports.data / tj::FOLDER / "Tor1.jsonl";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < JOURNAL_LINES; ++i)
        {
            out << fmt::format(
                R"({{"ts_ms":{},"source":"{}","kind":"{}","name":"{}","milli_nv":{},"milli_amount":{}}})"
                "\n",
                1797498000000 + i * 60000,
                SOURCES[i % 4],
                i % 3 == 0 ? "buy" : "sell",
                ITEMS[i % 7],
                125000 + i % 1000,
                1000 * (1 + i % 5));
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

void read_trade_days_100k(benchmark::State& state)
{
    const JournalFolder folder;
    const tj::TradeJournalStore store;
    const auto size = std::filesystem::file_size(folder.file);
    std::size_t days = 0;
    for (auto _ : state)
    {
        auto got = rozuz_ovezoz::plugins::loot::day_totals::collect_trade_days(store, folder.ports, 0);
        if (!got || got->empty())
        {
            state.SkipWithError("the journal gave no days");
            return;
        }
        days = got->size();
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["days"] = static_cast<double>(days);
}

// The anchor: the same file read and every line parsed, without the days.
void read_and_parse_100k(benchmark::State& state)
{
    const JournalFolder folder;
    const tj::TradeJournalStore store;
    const auto size = std::filesystem::file_size(folder.file);
    for (auto _ : state)
    {
        auto entries = rozuz_ovezoz::records::totals_journal::read_entries(store, folder.ports);
        if (!entries || entries->size() != JOURNAL_LINES)
        {
            state.SkipWithError("the journal did not read whole");
            return;
        }
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

} // namespace

BENCHMARK(read_trade_days_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(read_and_parse_100k)->Unit(benchmark::kMillisecond);
