// Starting and stopping a game world double, so that every test can have its
// own (the goal: under 50 ms a round), beside the bare scripted test server
// over the same HTTP library; and one map step answered by the world.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace
{

namespace gw = test_support::game_world;

void BM_TestServerStartStop(benchmark::State& state)
{
    for (auto _ : state)
    {
        test_support::TestServer server;
        benchmark::DoNotOptimize(server.port());
    }
}

BENCHMARK(BM_TestServerStartStop)->Unit(benchmark::kMillisecond);

void BM_GameWorldStartStop(benchmark::State& state)
{
    for (auto _ : state)
    {
        gw::GameWorld world;
        world.add_character({.nick = "Лесник", .password = "pw"});
        benchmark::DoNotOptimize(world.port());
    }
    state.counters["goal_ms"] = 50;
}

BENCHMARK(BM_GameWorldStartStop)->Unit(benchmark::kMillisecond);

// A main page fetched from the world, beside the same bytes from the test server.
void BM_TestServerPage(benchmark::State& state)
{
    test_support::TestServer server;
    gw::GameWorld world;
    world.add_character({.nick = "Лесник", .password = "pw"});
    world.edit([](gw::WorldState& s) { s.characters[0].session = "s1"; });
    httplib::Client from_world("127.0.0.1", world.port());
    const std::string body = from_world.Get("/main.php", {{"Cookie", "ZadurAruv=s1"}})->body;
    server.on("GET", "/main.php", test_support::Reply{.status = 200, .headers = {}, .body = body});
    httplib::Client client("127.0.0.1", server.port());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(client.Get("/main.php"));
    }
}

BENCHMARK(BM_TestServerPage)->Unit(benchmark::kMicrosecond);

void BM_GameWorldPage(benchmark::State& state)
{
    gw::GameWorld world;
    world.add_character({.nick = "Лесник", .password = "pw"});
    world.edit([](gw::WorldState& s) { s.characters[0].session = "s1"; });
    httplib::Client client("127.0.0.1", world.port());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(client.Get("/main.php", {{"Cookie", "ZadurAruv=s1"}}));
    }
}

BENCHMARK(BM_GameWorldPage)->Unit(benchmark::kMicrosecond);

} // namespace
