// Channel throughput between two threads and the latency of one send-receive
// round trip.

#include <thread>

#include <benchmark/benchmark.h>

#include "runtime/channel.hpp"

namespace
{

void channel_throughput(benchmark::State& state)
{
    const auto batch = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        auto [tx, rx] = rt::unbounded_channel<int>();
        std::thread producer([tx = std::move(tx), batch]() mutable {
            for (int i = 0; i < batch; ++i)
            {
                (void)tx.send(i);
            }
        });
        for (int i = 0; i < batch; ++i)
        {
            benchmark::DoNotOptimize(rx.recv());
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["msgs_per_sec"] =
        benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}

BENCHMARK(channel_throughput)->Arg(100000)->UseRealTime();

void send_receive_latency(benchmark::State& state)
{
    auto [to_echo, echo_rx] = rt::unbounded_channel<int>();
    auto [to_main, main_rx] = rt::unbounded_channel<int>();
    std::thread echo([rx = std::move(echo_rx), tx = to_main]() mutable {
        while (auto got = rx.recv())
        {
            (void)tx.send(*got);
        }
    });
    for (auto _ : state)
    {
        (void)to_echo.send(1);
        benchmark::DoNotOptimize(main_rx.recv());
    }
    {
        auto closing = std::move(to_echo);
    }
    echo.join();
}

BENCHMARK(send_receive_latency)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
