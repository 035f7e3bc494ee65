// The scheme round trip on the loopback host: a GET answered by the scheme
// handler with a 1 KB or a 100 KB body, over one kept-alive connection. Reports the
// requests per second and the latency of one round trip.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "platform/webview/loopback.hpp"

namespace
{

using namespace platform::webview;

void scheme_round_trip(benchmark::State& state)
{
    const std::string body(static_cast<std::size_t>(state.range(0)), 'x');
    auto host = loopback::create({});
    if (!host)
    {
        state.SkipWithError(host.error().c_str());
        return;
    }
    auto started = (*host)->start(Handlers{
        .scheme =
            [&body](Request, Responder responder) {
                responder.respond(
                    Response{.status = 200, .headers = {{"Content-Type", "text/javascript"}}, .body = body});
            },
        .command = {},
    });
    if (!started)
    {
        state.SkipWithError(started.error().c_str());
        return;
    }
    httplib::Client client("127.0.0.1", (*host)->front_end_port());
    client.set_keep_alive(true);
    client.set_decompress(false); // no Accept-Encoding: the body as the handler gave it
    for (auto _ : state)
    {
        auto answer = client.Get("/__app/_app/immutable/chunks/a.js");
        if (!answer || answer->body.size() != body.size())
        {
            state.SkipWithError("no answer");
            break;
        }
        benchmark::DoNotOptimize(answer->body.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// 1 KB stands for a bridge answer or a small page, where the per-request work shows.
BENCHMARK(scheme_round_trip)->Arg(1024)->Arg(100 * 1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
