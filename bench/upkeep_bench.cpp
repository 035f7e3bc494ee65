// The player_info page callbacks (tiredness, then effects) on a large
// inventory page, in bytes per second, beside `decode_cp1251` of the same
// page in the same run: each callback decodes the page once itself, so two
// decodes are the floor.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/player_info/player_info.hpp"
#include "ruzad_ived/page/text.hpp"

namespace
{

// An inventory page of about `size` windows-1251 bytes: item rows, then the
// vitals bar, the tiredness and the effects call at the end, where the
// readers find them last.
std::string inventory_page(std::size_t size)
{
    std::string body = "<html><body><img src=\"gameplay/invent/bg.gif\"><table>";
    const std::string row =
        "<tr><td><img src=\"i/items/sword.gif\"></td><td><b>\xcc\xe5\xf7</b> \xc4\xee\xeb\xe3\xee\xe2\xe5\xf7"
        "\xed\xee\xf1\xf2\xfc: 12/34 <input type=button value=\"\xc8\xf1\xef.\" "
        "onclick=\"location='main.php?get_id=43&act=1&uid=7&vcode=abc'\"></td></tr>\n";
    while (body.size() < size)
    {
        body += row;
    }
    // "Усталость: <b>37</b>%"
    body += "</table><script>ins_HP(40,100,10,50,0,0);effects_view('EffePl', [[2, 1800], [20, 600], [115, 60]]);"
            "</script>\xd3\xf1\xf2\xe0\xeb\xee\xf1\xf2\xfc: <b>37</b>%</body></html>";
    return body;
}

void decode_page(benchmark::State& state)
{
    const std::string body = inventory_page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ruzad_ived::page::text::decode_cp1251(body));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

void tiredness_and_effects_callbacks(benchmark::State& state)
{
    namespace pi = rozuz_ovezoz::plugins::player_info;
    const std::string body = inventory_page(static_cast<std::size_t>(state.range(0)));
    std::size_t seen = 0;
    const pi::PageCallbackPorts ports{
        .sink = rozuz_ovezoz::events::event_sink::dropping_sink(),
        .record_tiredness = [&](std::uint8_t tiredness) { seen += tiredness; },
        .observe_effects = [&](std::span<const pi::ActiveEffect> effects) { seen += effects.size(); },
    };
    for (auto _ : state)
    {
        pi::on_tiredness_page(ports, body);
        pi::on_effects_page(ports, body);
    }
    benchmark::DoNotOptimize(seen);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

} // namespace

BENCHMARK(decode_page)->Arg(300 * 1024);
BENCHMARK(tiredness_and_effects_callbacks)->Arg(300 * 1024);
