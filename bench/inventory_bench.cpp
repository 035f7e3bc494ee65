// The inventory readers run on every inventory page the proxy shows and on
// every item action; each should stay one pass over the page.

#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

namespace
{

namespace page = ruzad_ived::page;

// An inventory page of about `size` bytes with equip links, use buttons and
// durability lines on every row.
std::string inventory_page(std::size_t size)
{
    const std::string row = common::cp1251::encode(
        "<tr><td><a href=\"main.php?get_id=57&amp;uid=123&amp;s=1&amp;vcode=ab\">Надеть</a>"
        "<input onclick=\"if(confirm('Выпить?')) location='main.php?act=use&amp;uid=123'\"></td>\n"
        "<td class=nickname><b>Зелье лечения (x3)</b> Долговечность: <b>2/5</b>"
        " Срок годности: 12.05.2026 10:00 <br></td></tr>\n");
    std::string out = common::cp1251::encode(
        "<html><body><img src=\"gameplay/invent/bg.gif\">Масса Вашего инвентаря: 120/300<br><table>\n");
    while (out.size() + row.size() < size)
    {
        out += row;
    }
    return out + "</table></body></html>";
}

void parse_inventory_page(benchmark::State& state)
{
    const std::string bytes = inventory_page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ruzad_ived::plugins::inventory::page::inventory_page::parse_inventory_page(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The anchor: one memchr pass over the same bytes, counting '<'.
void memchr_scan(benchmark::State& state)
{
    const std::string bytes = inventory_page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        std::size_t count = 0;
        const char* at = bytes.data();
        const char* const end = at + bytes.size();
        while ((at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)))) != nullptr)
        {
            ++count;
            ++at;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void find_inventory_item(benchmark::State& state)
{
    const std::string text = page::text::decode_cp1251(inventory_page(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            ruzad_ived::plugins::inventory::page::inventory::find_inventory_item(text, "Зелье лечения"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_item_use(benchmark::State& state)
{
    const std::string text = page::text::decode_cp1251(inventory_page(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            ruzad_ived::plugins::inventory::page::inventory_use::parse_item_use(text, "Зелье лечения", true));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(parse_inventory_page)->Arg(64 << 10)->Arg(100 << 10)->Arg(512 << 10);
BENCHMARK(memchr_scan)->Arg(64 << 10)->Arg(100 << 10)->Arg(512 << 10);
BENCHMARK(find_inventory_item)->Arg(64 << 10)->Arg(512 << 10);
BENCHMARK(parse_item_use)->Arg(64 << 10)->Arg(512 << 10);
