// One game page through the local proxy (gate, pipeline, exchange, rewrite,
// after-load hook) beside a bare pass-through of the same page from the same
// loopback server with the same client, in one run. A plain curl loop against
// the same server shows what the server itself costs, once as it is and once
// asking for gzip as the client does (the server then compresses each answer).
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace
{

namespace proxy = rozuz_ovezoz::proxy;

// A windows-1251 map-like page of about `size` bytes.
std::string page(std::size_t size)
{
    std::string body = "<html><head><meta charset=\"windows-1251\"><title>\xca\xe0\xf0\xf2\xe0</title></head><body>"
                       "<script>var mapbt = [[\"inf\",\"\xc8\xed\xf4\"]];</script>";
    const std::string row = "<div><a href=\"/main.php?go=inv\"><img src=\"/i/items/sword.gif\"></a>"
                            "<b>\xcc\xe5\xf7</b><input type=checkbox name=item_7></div>\n";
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

    explicit World(std::size_t size)
    {
        game.on(
            "GET",
            "/main.php",
            test_support::Reply{200, {{"Content-Type", "text/html; charset=windows-1251"}}, page(size)});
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
    World world(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        proxy::message::Request request;
        request.uri = "vivovir://game.localhost/main.php";
        auto answer = proxy::gate::handle_webview_request(std::move(request), world.engine->context);
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_bare_pass_through(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)));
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

void BM_curl_easy_loop(benchmark::State& state)
{
    World world(static_cast<std::size_t>(state.range(0)));
    CURL* easy = curl_easy_init();
    const std::string url = world.game.base_url() + "/main.php";
    std::size_t received = 0;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &count_bytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    if (state.range(1) != 0)
    {
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    }
    for (auto _ : state)
    {
        if (curl_easy_perform(easy) != CURLE_OK)
        {
            state.SkipWithError("curl_easy_perform failed");
            break;
        }
    }
    benchmark::DoNotOptimize(received);
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_page_through_proxy)->Arg(16 << 10)->Arg(100 << 10)->Arg(256 << 10)->Arg(400 << 10)->UseRealTime();
BENCHMARK(BM_bare_pass_through)->Arg(16 << 10)->Arg(100 << 10)->Arg(256 << 10)->Arg(400 << 10)->UseRealTime();
BENCHMARK(BM_curl_easy_loop)
    ->ArgsProduct({{16 << 10, 100 << 10, 256 << 10, 400 << 10}, {0, 1}})
    ->ArgNames({"bytes", "gzip"})
    ->UseRealTime();

BENCHMARK_MAIN();
