// The chat history's newest lines are read on every history page and every
// chat start; the reader walks a month file from its end. Anchor: a plain
// backwards line split of the same text, parsing nothing.

#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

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

// The whole file: every line parsed.
void recent_chat_whole_file(benchmark::State& state)
{
    const std::string& text = sample();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(message::recent_chat_per_channel(text, 100'000));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100'000));
}

void whole_file_line_split(benchmark::State& state)
{
    const std::string_view text = sample();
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
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100'000));
}

} // namespace

BENCHMARK(recent_chat_per_channel)->Arg(50)->Arg(500);
BENCHMARK(backwards_line_split)->Arg(50)->Arg(500);
BENCHMARK(recent_chat_whole_file)->Unit(benchmark::kMillisecond);
BENCHMARK(whole_file_line_split)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
