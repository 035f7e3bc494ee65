// The map pieces are read on every map step and every map action reply;
// shop replies carry whole item lists.

#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/shop.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/movement/page/map_reply.hpp"

namespace
{

namespace page = ruzad_ived::page;

// Eight neighbouring cells, as a map page or walk reply gives them.
std::string adjacent_literal()
{
    std::string out = "[";
    for (int i = 0; i < 8; ++i)
    {
        out += fmt::format("{}[{}, {}, \"{:08x}\"]", i == 0 ? "" : ",", 1000 + i % 3, 1000 + i / 3, 0x5a3c1f00 + i);
    }
    return out + "]";
}

// A row of map buttons, some with extra query pairs.
std::string mapbt_literal()
{
    const char* codes[] = {"inf", "inv", "look", "fis", "dig", "dri", "que", "dep", "up", "fig"};
    std::string out = "[";
    for (int i = 0; i < 10; ++i)
    {
        out += fmt::format(
            "{}[\"{}\", \"Кнопка {}\", \"{:06x}\"{}]",
            i == 0 ? "" : ",",
            codes[i],
            i,
            0xabc000 + i,
            i % 3 == 0 ? ", [[\"x\", 1012], [\"y\", \"1001\"]]" : "");
    }
    return out + "]";
}

// A windows-1251 map page of about 60 KB with its globals in a script.
std::string map_page()
{
    std::string out = "<html><body>\n";
    const std::string cell =
        common::cp1251::encode("<td class=\"cell\"><img src=\"i/map/forest.gif\" title=\"Лес\"></td>\n");
    while (out.size() < 60'000)
    {
        out += cell;
    }
    out += "<script>\nvar map = [[1001, 1001], " + adjacent_literal() + ", 0];\nvar mapbt = " + mapbt_literal() +
           ";\n</script></body></html>";
    return out;
}

std::string reso_reply()
{
    return common::cp1251::encode(fmt::format(
        "RESO@[\"Вы пришли на поляну\", \"Рядом река\"]@[3, {}]@{}@[3, [7, 70]]@",
        adjacent_literal(),
        mapbt_literal()));
}

// A shop reply listing `rows` items, with the money line at the end.
std::string shop_reply(int rows)
{
    std::string items;
    for (int i = 0; i < rows; ++i)
    {
        items += fmt::format(
            "<tr><td><b>Зелье лечения {}</b></td><td>Цена: {}.50</td>"
            "<td><a href=\"#\" onclick=\"buy({}, 'v{:04x}')\">Купить</a></td></tr>\n",
            i,
            10 + i,
            4000 + i,
            i);
    }
    items += "<p>У Вас с собой 12345.67 NV</p>";
    return common::cp1251::encode("12@Лавка@shop_1^list@@buy^items^OK@^" + items);
}

std::string shop_page()
{
    std::string out = "<html><body>\n";
    const std::string row = common::cp1251::encode("<div class=\"goods\"><b>Товар</b> <i>описание товара</i></div>\n");
    while (out.size() < 100'000)
    {
        out += row;
    }
    return out + "<script>var pg_id = 4711; var build = [0,0,0,0,0,0,0,0,\"Лавка\",\"shop_1\"];"
                 " var basic_act = [\"list\", \"buy\", \"sell\"]; function view_shop() {}</script></body></html>";
}

void map_page_pieces(benchmark::State& state)
{
    const std::string bytes = map_page();
    for (auto _ : state)
    {
        const std::string text = page::text::decode_cp1251(bytes);
        const auto map = page::jsglobals::find_js_global(text, "map", '[', ']');
        const auto mapbt = page::jsglobals::find_js_global(text, "mapbt", '[', ']');
        const auto map_value = page::parse_json_text(*map);
        const auto mapbt_value = page::parse_json_text(*mapbt);
        benchmark::DoNotOptimize(page::read_adjacent_cells((*map_value)[1]));
        benchmark::DoNotOptimize(page::read_map_buttons(*mapbt_value));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The whole map page record, as the movement driver reads it on every step.
void map_page_read(benchmark::State& state)
{
    const std::string bytes = map_page();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(page::parse_map_page(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The vitals bar is looked for on nearly every page: the call form near the
// end of a large page, and a page with neither form.
void page_vitals_read(benchmark::State& state)
{
    std::string text = page::text::decode_cp1251(map_page());
    if (state.range(0) != 0)
    {
        text += "<script>ins_HP(1200, 1500.5, 300, 400, 600, 900);</script>";
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(page::vitals::read_page_vitals(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void adjacent_and_buttons(benchmark::State& state)
{
    const auto adjacent = *page::parse_json_text(adjacent_literal());
    const auto mapbt = *page::parse_json_text(mapbt_literal());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(page::read_adjacent_cells(adjacent));
        benchmark::DoNotOptimize(page::read_map_buttons(mapbt));
    }
}

void reso_reply_read(benchmark::State& state)
{
    const std::string bytes = reso_reply();
    for (auto _ : state)
    {
        const std::string text = page::text::decode_cp1251(bytes);
        const auto fields = ruzad_ived::plugins::movement::page::map_reply::split_reso_fields(text);
        benchmark::DoNotOptimize(ruzad_ived::plugins::movement::page::map_reply::parse_reso_reply(fields));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void shop_reply_read(benchmark::State& state)
{
    const std::string bytes = shop_reply(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        const auto reply = page::shop::parse_shop_reply(bytes);
        benchmark::DoNotOptimize(page::shop::carried_money(reply->items));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void shop_page_read(benchmark::State& state)
{
    const std::string bytes = shop_page();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(page::shop::parse_shop_page(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(map_page_pieces);
BENCHMARK(map_page_read);
BENCHMARK(page_vitals_read)->Arg(0)->Arg(1);
BENCHMARK(adjacent_and_buttons);
BENCHMARK(reso_reply_read);
// A small shop, a town shop and a large fair listing.
BENCHMARK(shop_reply_read)->Arg(20)->Arg(200)->Arg(2000);
BENCHMARK(shop_page_read);
