// The chat history's newest lines are read on every history page and every
// chat start; the reader walks a month file from its end. Anchor: a plain
// backwards line split of the same text, parsing nothing.
//
// The history search reads twelve 10,000-line month files from disk for a
// text no line holds, so every line is parsed and tested. Anchor: the same
// files read and scanned for the text as plain bytes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/chat/history_query.hpp"
#include "ruzad_ived/plugins/chat/message.hpp"

namespace
{

namespace message = ruzad_ived::plugins::chat::message;

// A month file of `lines` lines over the seven game channels.
std::string month_file(std::size_t lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines; ++i)
    {
        message::ChatMessage line;
        line.ch = static_cast<message::ChatChannel>(i % message::GAME_CHANNEL_COUNT);
        line.ts = 1'738'368'000'000 + i * 1000;
        line.stime = message::ServerTime{12, 34, 56};
        line.n = "Игрок" + std::to_string(i % 50);
        line.msg = "Привет всем, кто на локации: строка номер " + std::to_string(i);
        out += message::chat_message_to_json(line);
        out += '\n';
    }
    return out;
}

const std::string& sample()
{
    static const std::string text = month_file(100'000);
    return text;
}

void recent_chat_per_channel(benchmark::State& state)
{
    const std::string& text = sample();
    const auto per_channel = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(message::recent_chat_per_channel(text, per_channel));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * per_channel * 7));
}

// The anchor: the same number of lines split off the end, unread.
void backwards_line_split(benchmark::State& state)
{
    const std::string_view text = sample();
    const auto wanted = static_cast<std::size_t>(state.range(0)) * 7;
    for (auto _ : state)
    {
        std::size_t end = text.size() - 1;
        std::size_t taken = 0;
        while (taken < wanted && end > 0)
        {
            const auto feed = text.rfind('\n', end - 1);
            const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
            benchmark::DoNotOptimize(text.substr(begin, end - begin));
            ++taken;
            end = begin == 0 ? 0 : begin - 1;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * wanted));
}

// A month file of `lines` lines, made once per size.
const std::string& sample_of(std::size_t lines)
{
    static std::map<std::size_t, std::string> made;
    auto found = made.find(lines);
    if (found == made.end())
    {
        found = made.emplace(lines, month_file(lines)).first;
    }
    return found->second;
}

// The whole file: every line parsed, at 25,000, 100,000 and 400,000 lines;
// the time a line should stay flat as the file grows, as the split's does.
void recent_chat_whole_file(benchmark::State& state)
{
    const auto lines = static_cast<std::size_t>(state.range(0));
    const std::string& text = sample_of(lines);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(message::recent_chat_per_channel(text, lines));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
}

void whole_file_line_split(benchmark::State& state)
{
    const auto lines = static_cast<std::size_t>(state.range(0));
    const std::string_view text = sample_of(lines);
    for (auto _ : state)
    {
        std::size_t count = 0;
        for (std::size_t pos = text.rfind('\n', text.size() - 2); pos != std::string_view::npos && pos > 0;
             pos = text.rfind('\n', pos - 1))
        {
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
}

constexpr std::size_t SEARCH_MONTHS = 12;
constexpr std::size_t SEARCH_LINES = 10'000;
constexpr std::string_view ABSENT = "нигде не встречается";

// A data folder with a character's twelve month files, removed at exit.
struct SearchArchive
{
    SearchArchive()
    {
        root = std::filesystem::temp_directory_path() / fmt::format("keldmark-chat-bench-{}", ::getpid());
        const auto folder = root / "chat" / "Bench1";
        std::filesystem::create_directories(folder);
        const std::string text = month_file(SEARCH_LINES);
        for (std::size_t month = 1; month <= SEARCH_MONTHS; ++month)
        {
            const auto path = folder / fmt::format("2024-{:02}.jsonl", month);
            std::ofstream(path, std::ios::binary) << text;
            files.push_back(path);
            bytes += text.size();
        }
        auto sink = rozuz_ovezoz::events::event_sink::dropping_sink();
        ports.records.data = root;
        ports.records.character_cookie = [] {
            return std::optional<std::string>("Bench1");
        };
        ports.records.health =
            std::make_shared<rozuz_ovezoz::records::storage_health::StorageHealth>(root, root / "second", sink);
        ports.records.sink = sink;
    }

    ~SearchArchive()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    std::vector<std::filesystem::path> files;
    std::size_t bytes = 0;
    rozuz_ovezoz::plugins::chat::history_query::QueryPorts ports;
};

SearchArchive& archive()
{
    static SearchArchive built;
    return built;
}

void history_text_search(benchmark::State& state)
{
    auto& built = archive();
    rozuz_ovezoz::plugins::chat::history_query::records::HistorySearchQuery query;
    query.text = std::string(ABSENT);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            rozuz_ovezoz::plugins::chat::history_query::history_page_older(built.ports, query, {}, 200));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * built.bytes));
}

// The anchor: each file read whole and searched for the text as bytes.
void plain_substring_scan(benchmark::State& state)
{
    auto& built = archive();
    for (auto _ : state)
    {
        std::size_t found = 0;
        for (const auto& path : built.files)
        {
            std::ifstream in(path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            found += text.find(ABSENT) != std::string::npos ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * built.bytes));
}

} // namespace

BENCHMARK(history_text_search)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_substring_scan)->Unit(benchmark::kMillisecond);
BENCHMARK(recent_chat_per_channel)->Arg(50)->Arg(500);
BENCHMARK(backwards_line_split)->Arg(50)->Arg(500);
BENCHMARK(recent_chat_whole_file)->Arg(25'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
BENCHMARK(whole_file_line_split)->Arg(25'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);
