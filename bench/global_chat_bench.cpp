// Every message of the cross-player chat goes through the frame reader, which
// checks each key against the frame's closed list. Anchor: the same 10,000
// "msg" frames parsed into plain JSON values, checking nothing.
//
// A burst of joins (a quarter of the roster) into rosters of 1,000, 4,000 and
// 16,000 players, taken into the roster batch and published once: the time a
// join stays flat as the roster grows. Beside it, at 4,000, what one frame at
// a time did: the state copied, the entry taken out, the roster sorted again
// and published.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"
#include "rozuz_ovezoz/plugins/global_chat/frames.hpp"
#include "rozuz_ovezoz/plugins/global_chat/roster.hpp"
#include "rozuz_ovezoz/plugins/global_chat/state.hpp"

namespace
{

const std::vector<std::string>& sample()
{
    static const std::vector<std::string> frames = [] {
        std::vector<std::string> out;
        out.reserve(10'000);
        for (int i = 0; i < 10'000; ++i)
        {
            out.push_back(nlohmann::json{
                {"t", "msg"},
                {"seq", i + 1},
                {"from", "Игрок" + std::to_string(i % 50)},
                {"text", "<Друг> привет всем, строка номер " + std::to_string(i)},
                {"at",
                 1'738'368'000'000 +
                     i}}.dump());
        }
        return out;
    }();
    return frames;
}

void frame_reader(benchmark::State& state)
{
    const auto& frames = sample();
    for (auto _ : state)
    {
        for (const auto& text : frames)
        {
            benchmark::DoNotOptimize(rozuz_ovezoz::plugins::global_chat::frames::parse_server_frame(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}

BENCHMARK(frame_reader);

void plain_json_parse(benchmark::State& state)
{
    const auto& frames = sample();
    for (auto _ : state)
    {
        for (const auto& text : frames)
        {
            benchmark::DoNotOptimize(nlohmann::json::parse(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}

BENCHMARK(plain_json_parse);

namespace gc = rozuz_ovezoz::plugins::global_chat;

// Counts what it is handed, and builds nothing more.
class CountingSink final : public rozuz_ovezoz::events::event_sink::EventSink
{
public:
    std::int64_t emitted = 0;

protected:
    void deliver(std::string_view, nlohmann::ordered_json) noexcept override
    {
        ++emitted;
    }
};

constexpr int ROSTER_SIZE = 4'000;

gc::frames::Player roster_player(int i)
{
    return gc::frames::Player{
        .nick = "Игрок" + std::to_string(i),
        .level = static_cast<std::uint32_t>(i % 20 + 1),
        .align = static_cast<std::uint8_t>(i % 3),
        .clan = std::nullopt,
        .role = std::nullopt};
}

// The hello's roster, in nick key order as after the first join; the joins
// are new players spread through it.
gc::state::GlobalChatState online_roster(int size)
{
    gc::state::GlobalChatState s;
    s.status = gc::state::GlobalChatStatus::Online;
    for (int i = 0; i < size; ++i)
    {
        s.roster.push_back(roster_player(i * 2));
    }
    std::ranges::stable_sort(s.roster, {}, [](const gc::frames::Player& p) { return gc::driver::nick_key(p.nick); });
    return s;
}

template <class Burst>
void join_burst(benchmark::State& state, int size, Burst&& burst)
{
    const auto start = online_roster(size);
    const int joins_count = size / 4;
    std::vector<gc::frames::Player> joins;
    for (int i = 0; i < joins_count; ++i)
    {
        joins.push_back(roster_player(i * 8 + 1));
    }
    std::int64_t published = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        gc::state::StateSlot slot;
        CountingSink sink;
        const gc::state::StatePorts ports{.slot = &slot, .sink = &sink};
        gc::state::publish_state(slot, sink, start);
        sink.emitted = 0;
        state.ResumeTiming();
        burst(ports, joins);
        published += sink.emitted;
    }
    state.counters["publishes"] =
        benchmark::Counter(static_cast<double>(published), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * joins_count);
}

void roster_join_burst(benchmark::State& state)
{
    join_burst(
        state,
        static_cast<int>(state.range(0)),
        [](const gc::state::StatePorts& ports, const std::vector<gc::frames::Player>& joins) {
            gc::roster::RosterBatch batch;
            for (const auto& player : joins)
            {
                batch.upsert(ports, player, "свой");
            }
            batch.flush(ports);
        });
}

void roster_join_one_frame_at_a_time(benchmark::State& state)
{
    join_burst(
        state,
        ROSTER_SIZE,
        [](const gc::state::StatePorts& ports, const std::vector<gc::frames::Player>& joins) {
            for (const auto& player : joins)
            {
                gc::state::update_state(ports, [&](gc::state::GlobalChatState& s) {
                    const auto key = gc::driver::nick_key(player.nick);
                    std::erase_if(s.roster, [&](const gc::frames::Player& p) {
                        return gc::driver::nick_key(p.nick) == key;
                    });
                    s.roster.push_back(player);
                    std::stable_sort(s.roster.begin(), s.roster.end(), [](const auto& a, const auto& b) {
                        return gc::driver::nick_key(a.nick) < gc::driver::nick_key(b.nick);
                    });
                });
            }
        });
}

BENCHMARK(roster_join_burst)->Arg(1'000)->Arg(ROSTER_SIZE)->Arg(16'000)->Unit(benchmark::kMillisecond);
BENCHMARK(roster_join_one_frame_at_a_time)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
