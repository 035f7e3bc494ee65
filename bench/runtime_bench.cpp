// Channel throughput between two threads and the latency of one send-receive
// round trip, each beside its anchor: a plain queue of a mutex, a deque and a
// condition variable, the least a blocking channel can be.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <benchmark/benchmark.h>

#include "runtime/channel.hpp"

namespace
{

// The anchor: one lock and one notify per message.
template <class T>
class PlainQueue
{
public:
    void push(T value)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(value));
        }
        cv_.notify_one();
    }

    void close()
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        cv_.notify_one();
    }

    std::optional<T> pop()
    {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !queue_.empty() || closed_; });
        if (queue_.empty())
        {
            return std::nullopt;
        }
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<T> queue_;
    bool closed_ = false;
};

void anchor_queue_throughput(benchmark::State& state)
{
    const auto batch = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        PlainQueue<int> queue;
        std::thread producer([&queue, batch] {
            for (int i = 0; i < batch; ++i)
            {
                queue.push(i);
            }
        });
        for (int i = 0; i < batch; ++i)
        {
            benchmark::DoNotOptimize(queue.pop());
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["msgs_per_sec"] =
        benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}

BENCHMARK(anchor_queue_throughput)->Arg(100000)->UseRealTime();

void anchor_queue_latency(benchmark::State& state)
{
    PlainQueue<int> to_echo;
    PlainQueue<int> to_main;
    std::thread echo([&] {
        while (auto got = to_echo.pop())
        {
            to_main.push(*got);
        }
    });
    for (auto _ : state)
    {
        to_echo.push(1);
        benchmark::DoNotOptimize(to_main.pop());
    }
    to_echo.close();
    echo.join();
}

BENCHMARK(anchor_queue_latency)->UseRealTime();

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
