// The page rewrite and the overlays of large game pages, in bytes per second,
// beside a plain memchr scan of the same bytes in the same run; the whole
// work the client does on a page it serves (decode, classify, read, rewrite);
// the search of a served page for the texts of its three readers, one
// pass for all beside one pass each; and the lazy-loading attribute on a
// rewritten page's local images.
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "rozuz_ovezoz/proxy/after_load.hpp"
#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/overlays.hpp"
#include "rozuz_ovezoz/proxy/page_flags.hpp"
#include "rozuz_ovezoz/proxy/pipeline.hpp"
#include "rozuz_ovezoz/proxy/rewrite.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

namespace
{

namespace proxy = rozuz_ovezoz::proxy;

// A game-like windows-1251 document of about `size` bytes: rows of links,
// images, inputs and script lines, as an inventory page holds them.
std::string page(std::size_t size)
{
    std::string body = "<!DOCTYPE html><html><head><title>\xc8\xe3\xf0\xe0</title></head><body><table>";
    const std::string row =
        "<tr><td><a href=\"/main.php?get_id=43&uid=7\"><img src=\"https://img.game.example/i/items/sword.gif\" "
        "width=60></a></td><td><b>\xcc\xe5\xf7</b><font class=weaponch>\xc3\xf0\xe0\xe2\xe8\xf0\xee\xe2\xea\xe0: "
        "12, 34</font><input type=checkbox name=item_7><script>top.frames['ch_list'].x=1;</script></td></tr>\n";
    while (body.size() < size)
    {
        body += row;
    }
    body += "</table></body></html>";
    return body;
}

void rewrite_game_page(benchmark::State& state)
{
    const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    const std::string body = page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(proxy::rewrite::rewrite_game_page(body, "/main.php?a=1", *rewriter));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

void page_pipeline(benchmark::State& state)
{
    namespace game = ruzad_ived::page;
    const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    const std::string body = page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        const std::string text = game::text::decode_cp1251(body);
        benchmark::DoNotOptimize(game::classify_page("/main.php?a=1", body));
        benchmark::DoNotOptimize(game::button::find_button(text, game::button::PageButtonKind::Variant::Inv));
        benchmark::DoNotOptimize(proxy::rewrite::rewrite_game_page(body, "/main.php?a=1", *rewriter));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

// Every inventory row, with the settings of a character without sections
// (the store is never loaded, so nothing touches the disk).
void inject_overlays(benchmark::State& state)
{
    rozuz_ovezoz::records::storage_health::StorageHealth health("/nonexistent", "/nonexistent", nullptr);
    rozuz_ovezoz::settings::GlobalSettings global("/nonexistent/settings.json", health);
    rozuz_ovezoz::settings::PlayerSettings player("/nonexistent/players", health);
    const proxy::overlays::OverlayInputs inputs{
        .global = global,
        .player = player,
        .local_origin = "vivovir://game.localhost",
    };
    const std::string body = page(static_cast<std::size_t>(state.range(0)));
    const auto kind = ruzad_ived::page::PageKind::inventory({});
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(proxy::overlays::inject_overlays(body, kind, inputs));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

// An inventory page's whole way through the client: the decode, the
// classifier, the inventory reader, the rewrite and the inventory overlays
// (settings as in `inject_overlays`).
void inventory_page_path(benchmark::State& state)
{
    namespace game = ruzad_ived::page;
    const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    rozuz_ovezoz::records::storage_health::StorageHealth health("/nonexistent", "/nonexistent", nullptr);
    rozuz_ovezoz::settings::GlobalSettings global("/nonexistent/settings.json", health);
    rozuz_ovezoz::settings::PlayerSettings player("/nonexistent/players", health);
    const proxy::overlays::OverlayInputs inputs{
        .global = global,
        .player = player,
        .local_origin = "vivovir://game.localhost",
    };
    const std::string body = page(static_cast<std::size_t>(state.range(0)));
    const auto kind = game::PageKind::inventory({});
    for (auto _ : state)
    {
        const std::string text = game::text::decode_cp1251(body);
        benchmark::DoNotOptimize(game::classify_page("/main.php?a=1", body));
        benchmark::DoNotOptimize(ruzad_ived::plugins::inventory::page::inventory_page::parse_inventory_page(body));
        benchmark::DoNotOptimize(proxy::overlays::inject_overlays(
            proxy::rewrite::rewrite_game_page(body, "/main.php?a=1", *rewriter),
            kind,
            inputs));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

// The rewrite's, the classifier's, the after-load hook's and the page
// flags' texts, each searched for on its own.
void reply_texts_apart(benchmark::State& state)
{
    const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    const std::string body = page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(rewriter->game_page->needles().find_first(body));
        benchmark::DoNotOptimize(ruzad_ived::page::body_mark_set().find_first(body));
        benchmark::DoNotOptimize(proxy::after_load::reply_marker_set().find_first(body));
        benchmark::DoNotOptimize(proxy::page_flags::page_mark_set().find_first(body));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

// The same texts in one pass, as the proxy searches a game page's reply.
void reply_texts_joined(benchmark::State& state)
{
    const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    const auto texts = proxy::pipeline::make_reply_texts(*rewriter);
    const std::string body = page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(texts->find_first(body));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

// The lazy-loading attribute on every local image of a rewritten page (the
// copy it takes each time included).
void lazy_loading(benchmark::State& state)
{
    const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    const std::string body =
        proxy::rewrite::rewrite_game_page(page(static_cast<std::size_t>(state.range(0))), "/main.php", *rewriter);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(proxy::links::add_lazy_loading(body, *rewriter->links));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

void memchr_scan(benchmark::State& state)
{
    const std::string body = page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        std::size_t count = 0;
        const char* at = body.data();
        const char* end = body.data() + body.size();
        while ((at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)))) != nullptr)
        {
            ++count;
            ++at;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

BENCHMARK(rewrite_game_page)->Arg(16 * 1024)->Arg(100 * 1024)->Arg(256 * 1024)->Arg(400 * 1024);
BENCHMARK(page_pipeline)->Arg(16 * 1024)->Arg(100 * 1024)->Arg(256 * 1024)->Arg(400 * 1024);
BENCHMARK(inject_overlays)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(inventory_page_path)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(reply_texts_apart)->Arg(16 * 1024)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(reply_texts_joined)->Arg(16 * 1024)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(lazy_loading)->Arg(16 * 1024)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(memchr_scan)->Arg(16 * 1024)->Arg(100 * 1024)->Arg(256 * 1024)->Arg(400 * 1024);

} // namespace
