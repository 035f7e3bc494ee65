// Resident memory while the same 209 KB game page keeps passing the local
// proxy: after the engine's start and its first page (the anchor), after 100,
// 1,000 and 2,000 loads, beside the heap bytes in use (what a leak or an
// unbounded cache grows) at each step. The loads come from several threads in
// turn, as the web view's requests do.
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "platform/system/allocator.hpp"
#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/engine/engine_fixture.hpp"
#include "rozuz_ovezoz/engine/ports_proxy.hpp"
#include "rozuz_ovezoz/proxy/gate.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "support/sandbox.hpp"
#include "support/test_server.hpp"

namespace
{

namespace proxy = rozuz_ovezoz::proxy;

constexpr std::size_t PAGE_BYTES = 209 * 1024;
constexpr int THREADS = 8;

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

double resident_mb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Bytes the allocator has handed out and not had back, over all arenas.
double heap_in_use_mb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Step
{
    double resident = 0;
    double heap = 0;
};

Step measure()
{
    return Step{.resident = resident_mb(), .heap = heap_in_use_mb()};
}

} // namespace

int main()
{
    // As the client does at its start.
    platform::system::allocator::configure_allocator();
    test_support::Sandbox box;
    test_support::TestServer game;
    game.on(
        "GET",
        "/main.php",
        test_support::Reply{200, {{"Content-Type", "text/html; charset=windows-1251"}}, page(PAGE_BYTES)});
    const auto tiles = test_support::walkable_tiles();
    rozuz_ovezoz::engine::EngineInputs in;
    in.data = box.path("data");
    in.config = box.path("config");
    in.main_origin_override = game.base_url();
    in.bundled_tiles = tiles;
    auto engine = rozuz_ovezoz::engine::Engine::create(std::move(in));
    if (!engine)
    {
        std::fprintf(stderr, "engine: %s\n", engine.error().c_str());
        return 1;
    }
    auto& context = engine->context;
    proxy::service::set_local_origin(
        *context.proxy,
        "vivovir://game.localhost",
        context.proxy_state->client_environment.hosts,
        context.asset_cache->folder);

    const auto load = [&context] {
        proxy::message::Request request;
        request.uri = "vivovir://game.localhost/main.php";
        auto answer = proxy::gate::handle_webview_request(std::move(request), context);
        return answer.body.size();
    };
    // `count` loads, spread over the threads in turn.
    const auto loads = [&](int count) {
        for (int done = 0; done < count; done += THREADS)
        {
            std::vector<std::thread> workers;
            for (int t = 0; t < THREADS && done + t < count; ++t)
            {
                workers.emplace_back(load);
            }
            for (auto& worker : workers)
            {
                worker.join();
            }
        }
        // The game server runs in this process and records every request
        // it got: dropped here, so that the figures are the client's alone.
        game.clear_requests();
    };

    loads(1);
    const Step anchor = measure();
    loads(99);
    const Step after_100 = measure();
    loads(900);
    const Step after_1000 = measure();
    loads(1000);
    const Step after_2000 = measure();
    std::printf("page of %zu KB through the proxy from %d threads\n", PAGE_BYTES / 1024, THREADS);
    std::printf(
        "resident after start and the first page (anchor): %.1f MB (heap in use %.1f MB)\n",
        anchor.resident,
        anchor.heap);
    const auto row = [&anchor](const char* label, const Step& step) {
        std::printf(
            "resident after %s loads: %.1f MB (anchor + %.1f MB; heap in use %+.1f MB)\n",
            label,
            step.resident,
            step.resident - anchor.resident,
            step.heap - anchor.heap);
    };
    row("100", after_100);
    row("1,000", after_1000);
    row("2,000", after_2000);
    std::printf(
        "from 1,000 to 2,000 loads: resident %+.2f MB, heap in use %+.2f MB (goal: under 1 MiB)\n",
        after_2000.resident - after_1000.resident,
        after_2000.heap - after_1000.heap);
    (void)engine->context.runtime->stop_and_join(rt::Clock::now() + std::chrono::seconds(5));
    return 0;
}
