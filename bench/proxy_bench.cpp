// One game page through the local proxy (gate, pipeline, exchange, rewrite,
// after-load hook) beside a bare pass-through of the same page from the same
// loopback server with the same client, in one run. A plain curl loop against
// the same server shows what the server itself costs, once as it is and once
// asking for gzip as the client does. With gzip:0 the server sends the page as
// it is whatever the client asks, so the proxy and bare rows then hold only the
// client's own work beside the curl row of the same bytes; with gzip:1 the
// server compresses each answer for the client, as a game server may.
//
// End to end: the same curl loop through the loopback host's content origin
// (what `keldmark --serve` puts before the proxy for a browser) beside the
// curl loop straight from the game server. Both report the process's CPU per
// page (user and system time of every thread, from getrusage): the content
// origin row's figure less the straight row's is what the client costs. The
// host alone, with a page its scheme answers from memory beside the same page
// straight from the game server, shows what the host's own hop costs.
//
// The content origin row once more with the page's pictures on the game's
// image host, as a game page's items are: the client then writes each as an
// address of its local image route with the lazy-loading attribute.
//
// The `beside` rows take turns in one loop (a batch of one, a batch of the
// other), so that whatever the machine does between rows moves both alike:
// the proxy beside the bare pass-through, and the content origin beside the
// straight curl fetch. Their counters hold each one's time per page and the
// ratio of the two.
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <curl/curl.h>

#include "app/window/game_content.hpp"
#include "platform/webview/loopback.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace
{

namespace proxy = rozuz_ovezoz::proxy;

// A windows-1251 map-like page of about `size` bytes; with `images`, its
// pictures come from the game's image host, as a game page's items do (the
// client serves them from its local image route, lazily loaded).
std::string page(std::size_t size, bool images = false)
{
    std::string body = "<html><head><meta charset=\"windows-1251\"><title>\xca\xe0\xf0\xf2\xe0</title></head><body>"
                       "<script>var mapbt = [[\"inf\",\"\xc8\xed\xf4\"]];</script>";
    const std::string row = std::string("<div><a href=\"/main.php?go=inv\"><img src=\"") +
                            (images ? "https://img.game.example" : "") +
                            "/i/items/sword.gif\"></a><b>\xcc\xe5\xf7</b><input type=checkbox name=item_7></div>\n";
    while (body.size() < size)
    {
        body += row;
    }
    return body + "</body></html>";
}

struct World
{
    test_support::Sandbox box;
    test_support::TestServer game;
    std::vector<std::byte> tiles = test_support::walkable_tiles();
    std::optional<rozuz_ovezoz::engine::Engine> engine;

    World(std::size_t size, bool gzip, bool images = false)
    {
        game.on(
            "GET",
            "/main.php",
            test_support::Reply{
                .status = 200,
                .headers = {{"Content-Type", "text/html; charset=windows-1251"}},
                .body = page(size, images),
                .identity = !gzip});
        rozuz_ovezoz::engine::EngineInputs in;
        in.data = box.path("data");
        in.config = box.path("config");
        in.main_origin_override = game.base_url();
        in.bundled_tiles = tiles;
        engine.emplace(std::move(*rozuz_ovezoz::engine::Engine::create(std::move(in))));
        auto& context = engine->context;
        proxy::service::set_local_origin(
            *context.proxy,
            "vivovir://game.localhost",
            context.proxy_state->client_environment.hosts,
            context.asset_cache->folder);
    }
};

void BM_page_through_proxy(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    std::size_t served = 0;
    for (auto _ : state)
    {
        proxy::message::Request request;
        request.uri = "vivovir://game.localhost/main.php";
        auto answer = proxy::gate::handle_webview_request(std::move(request), world.engine->context);
        served = answer.body.size();
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    // What the web view gets of the page, beside the page's own size.
    state.counters["served_bytes"] = static_cast<double>(served);
}

void BM_bare_pass_through(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    const auto client = rozuz_ovezoz::proxy_state::upstream_client(*world.engine->context.proxy_state);
    for (auto _ : state)
    {
        rozuz_ovezoz::http::Request request;
        request.url = world.game.base_url() + "/main.php";
        auto answer = client->fetch(std::move(request));
        benchmark::DoNotOptimize(answer->body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

std::size_t count_bytes(char*, std::size_t size, std::size_t count, void* total)
{
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

// User and system time of the whole process, in microseconds.
double process_cpu_us()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A curl handle (kept-alive) for `url` that counts what it receives into `received`.
Easy curl_handle(const std::string& url, bool gzip, std::size_t& received)
{
    Easy easy(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &count_bytes);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &received);
    if (gzip)
    {
        curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "gzip");
    }
    return easy;
}

// One fetch by `easy`; false unless it answered 200.
bool curl_fetch(CURL* easy)
{
    long status = 0;
    return curl_easy_perform(easy) == CURLE_OK &&
           curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

// `url` fetched by one curl handle (kept-alive) once per iteration.
void curl_loop(benchmark::State& state, const std::string& url, bool gzip)
{
    std::size_t received = 0;
    const Easy easy = curl_handle(url, gzip, received);
    const double cpu_before = process_cpu_us();
    for (auto _ : state)
    {
        if (!curl_fetch(easy.get()))
        {
            state.SkipWithError("the fetch failed");
            break;
        }
    }
    const double cpu = process_cpu_us() - cpu_before;
    benchmark::DoNotOptimize(received);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    if (state.iterations() > 0)
    {
        state.counters["cpu_us_per_page"] = cpu / static_cast<double>(state.iterations());
    }
}

void BM_curl_easy_loop(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    curl_loop(state, world.game.base_url() + "/main.php", state.range(1) != 0);
}

// The loopback host that `keldmark --serve` puts before the proxy, serving
// `world`'s pages on its content origin.
struct ContentOrigin
{
    std::unique_ptr<platform::webview::loopback::LoopbackHost> host;
    keldmark_lib::window::app_host::GameContent game;

    ~ContentOrigin()
    {
        if (host)
        {
            host->stop();
        }
    }
};

// The host started, or why not.
std::expected<std::unique_ptr<ContentOrigin>, std::string> start_content_origin(World& world)
{
    auto host = platform::webview::loopback::create({});
    if (!host)
    {
        return std::unexpected(host.error());
    }
    auto origin = std::make_unique<ContentOrigin>();
    origin->game = keldmark_lib::window::app_host::game_content(
        rozuz_ovezoz::engine::app_ports(world.engine->context),
        (*host)->origins().content,
        keldmark_lib::window::app_host::ContentThread::Caller);
    auto* game = &origin->game;
    auto started = (*host)->start(platform::webview::Handlers{
        .scheme =
            [game](platform::webview::Request request, platform::webview::Responder responder) {
                (*game)(std::move(request), std::move(responder));
            },
        .command = {},
    });
    if (!started)
    {
        return std::unexpected(started.error());
    }
    origin->host = std::move(*host);
    return origin;
}

void BM_curl_through_content_origin(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)), false);
    auto origin = start_content_origin(world);
    if (!origin)
    {
        state.SkipWithError(origin.error().c_str());
        return;
    }
    curl_loop(state, (*origin)->host->origins().content + "/main.php", false);
}

// Pages per batch of each side of a `beside` row.
constexpr int BATCH = 20;

using Clock = std::chrono::steady_clock;

// Runs `first` and then `second` BATCH times each per iteration, and reports
// each one's time per page (`first_name`, `second_name`) and their ratio
// (`ratio_name`, the first's time over the second's).
template <class First, class Second>
void take_turns(
    benchmark::State& state,
    First first,
    Second second,
    const char* first_name,
    const char* second_name,
    const char* ratio_name)
{
    std::array<Clock::duration, 2> spent{};
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (int i = 0; i < BATCH; ++i)
        {
            if (!first())
            {
                state.SkipWithError("the fetch failed");
                return;
            }
        }
        const auto middle = Clock::now();
        for (int i = 0; i < BATCH; ++i)
        {
            if (!second())
            {
                state.SkipWithError("the fetch failed");
                return;
            }
        }
        spent[0] += middle - start;
        spent[1] += Clock::now() - middle;
    }
    const double pages = static_cast<double>(state.iterations()) * BATCH;
    const auto us = [&](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() / pages;
    };
    state.counters[first_name] = us(spent[0]);
    state.counters[second_name] = us(spent[1]);
    state.counters[ratio_name] = us(spent[0]) / us(spent[1]);
}

// The proxy row and the bare pass-through of the same page, taking turns.
void BM_proxy_beside_bare(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)), false);
    const auto client = rozuz_ovezoz::proxy_state::upstream_client(*world.engine->context.proxy_state);
    const std::string url = world.game.base_url() + "/main.php";
    take_turns(
        state,
        [&] {
            proxy::message::Request request;
            request.uri = "vivovir://game.localhost/main.php";
            auto answer = proxy::gate::handle_webview_request(std::move(request), world.engine->context);
            benchmark::DoNotOptimize(answer.body.data());
            return answer.status == 200;
        },
        [&] {
            rozuz_ovezoz::http::Request request;
            request.url = url;
            auto answer = client->fetch(std::move(request));
            benchmark::DoNotOptimize(answer);
            return answer.has_value() && answer->head.status == 200;
        },
        "proxy_us",
        "bare_us",
        "proxy_over_bare");
}

// A curl fetch of the page from `content` (a host's content origin) and one
// straight from `world`'s game server, taking turns.
void origin_beside_curl(benchmark::State& state, World& world, const std::string& content)
{
    std::size_t received = 0;
    const Easy through = curl_handle(content + "/main.php", false, received);
    const Easy straight = curl_handle(world.game.base_url() + "/main.php", false, received);
    take_turns(
        state,
        [&] { return curl_fetch(through.get()); },
        [&] { return curl_fetch(straight.get()); },
        "origin_us",
        "curl_us",
        "origin_over_curl");
    benchmark::DoNotOptimize(received);
}

// A curl fetch through the content origin and one straight from the game
// server, taking turns.
void BM_content_origin_beside_curl(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)), false);
    auto origin = start_content_origin(world);
    if (!origin)
    {
        state.SkipWithError(origin.error().c_str());
        return;
    }
    origin_beside_curl(state, world, (*origin)->host->origins().content);
}

// The same with the page's pictures on the game's image host: each becomes
// an address of the local image route and takes the lazy-loading attribute.
void BM_image_page_origin_beside_curl(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)), false, true);
    auto origin = start_content_origin(world);
    if (!origin)
    {
        state.SkipWithError(origin.error().c_str());
        return;
    }
    origin_beside_curl(state, world, (*origin)->host->origins().content);
}

// The host alone: a curl fetch of a page its scheme answers from memory,
// beside one of the same page straight from the game server. What this row's
// ratio holds over 1 is the host's own hop (its request, hand-off and write),
// apart from the proxy's work that the content-origin row adds.
void BM_fixed_page_origin_beside_curl(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)), false);
    auto host = platform::webview::loopback::create({});
    if (!host)
    {
        state.SkipWithError(host.error().c_str());
        return;
    }
    const std::string body = page(static_cast<std::size_t>(state.range(0)));
    auto started = (*host)->start(platform::webview::Handlers{
        .scheme =
            [&body](platform::webview::Request, platform::webview::Responder responder) {
                responder.respond(platform::webview::Response{
                    .status = 200,
                    .headers = {{"Content-Type", "text/html; charset=windows-1251"}},
                    .body = body});
            },
        .command = {},
    });
    if (!started)
    {
        state.SkipWithError(started.error().c_str());
        return;
    }
    origin_beside_curl(state, world, (*host)->origins().content);
    (*host)->stop();
}

} // namespace

BENCHMARK(BM_page_through_proxy)
    ->ArgsProduct({{16 << 10, 100 << 10, 256 << 10, 400 << 10}, {0, 1}})
    ->ArgNames({"bytes", "gzip"})
    ->UseRealTime();
BENCHMARK(BM_bare_pass_through)
    ->ArgsProduct({{16 << 10, 100 << 10, 256 << 10, 400 << 10}, {0, 1}})
    ->ArgNames({"bytes", "gzip"})
    ->UseRealTime();
BENCHMARK(BM_curl_easy_loop)
    ->ArgsProduct({{16 << 10, 100 << 10, 256 << 10, 400 << 10}, {0, 1}})
    ->ArgNames({"bytes", "gzip"})
    ->UseRealTime();

BENCHMARK(BM_curl_through_content_origin)->Arg(16 << 10)->Arg(100 << 10)->Arg(256 << 10)->Arg(400 << 10)->UseRealTime();
BENCHMARK(BM_proxy_beside_bare)->Arg(16 << 10)->Arg(100 << 10)->Arg(256 << 10)->Arg(400 << 10)->UseRealTime();
BENCHMARK(BM_content_origin_beside_curl)->Arg(16 << 10)->Arg(100 << 10)->Arg(256 << 10)->Arg(400 << 10)->UseRealTime();
BENCHMARK(BM_image_page_origin_beside_curl)
    ->Arg(16 << 10)
    ->Arg(100 << 10)
    ->Arg(256 << 10)
    ->Arg(400 << 10)
    ->UseRealTime();
BENCHMARK(BM_fixed_page_origin_beside_curl)
    ->Arg(16 << 10)
    ->Arg(100 << 10)
    ->Arg(256 << 10)
    ->Arg(400 << 10)
    ->UseRealTime();
