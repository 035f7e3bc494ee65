// Whole pages go through decoding and classification on every load; names
// are normalised in every item lookup.

#include <string>

#include <benchmark/benchmark.h>

#include "common/cp1251.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/text.hpp"

namespace
{

namespace page = ruzad_ived::page;

// A windows-1251 inventory-like page of about `size` bytes: markup, Cyrillic
// item rows and a globals script near the end, as game pages have them.
std::string sample_page(std::size_t size)
{
    // Encoded once, up front, so that the sizes below count windows-1251 bytes, in which a
    // Cyrillic letter takes one byte.
    const std::string row = common::cp1251::encode(
        "<tr><td class=nickname><b>Зелье лечения (+3)</b>&nbsp;&nbsp;</td>\n"
        "<td>Долговечность: <b>5/10</b> Срок годности: 12.05</td><td><a href=\"main.php?get_id=50&uid=123\">"
        "Взять</a></td></tr>\n");
    std::string out = "<html><head><link href=\"gameplay/invent/style.css\"></head><body>\n";
    // Rows stop before the page would reach `size`, and the closing markup is added after that, so
    // the result is near `size` but seldom equal to it. A `size` too small for one row gives a
    // page with none.
    while (out.size() + row.size() < size)
    {
        out += row;
    }
    out += "<a href=\"main.php?im=0\">x</a><a href=\"main.php?wfo=1\">y</a><script>var inshp = [120, 150];</script>";
    return out;
}

void decode_page(benchmark::State& state)
{
    // The page is made before the loop, so only decoding is timed.
    const std::string bytes = sample_page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(page::text::decode_cp1251(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void squash_page(benchmark::State& state)
{
    const std::string text = page::text::decode_cp1251(sample_page(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(page::text::squash_html_spaces(text));
    }
    // The rate counts the decoded text, whose length need not match the size asked for in Arg.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void decode_and_classify_page(benchmark::State& state)
{
    const std::string bytes = sample_page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        // Decoding is inside the loop here, while classify_decoded_page does it beforehand. The
        // gap between the two rows at one size is the cost of decoding.
        const std::string text = page::text::decode_cp1251(bytes);
        benchmark::DoNotOptimize(page::classify_page("main.php?im=0", text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void classify_decoded_page(benchmark::State& state)
{
    const std::string text = page::text::decode_cp1251(sample_page(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(page::classify_page("main.php?im=0", text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void normalize_typical_names(benchmark::State& state)
{
    // A mix of shapes: a bracketed suffix, stray and doubled spaces, the letter Ё, Latin text, and
    // an underscore with digits.
    const std::string names[] =
        {"Зелье лечения (+3)", "  Свиток  Телепорта ", "Ёлка Зелёная", "Iron Sword", "Кольцо Силы", "Странник_77"};
    std::size_t bytes = 0;
    for (const auto& name : names)
    {
        bytes += name.size();
    }
    for (auto _ : state)
    {
        for (const auto& name : names)
        {
            benchmark::DoNotOptimize(page::names::normalize_name(name));
        }
    }
    // An iteration handles all six names, so the time shown is for six and the item rate is per
    // name.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(names)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

// Arg arrives as state.range(0), here 102,400 and 409,600 bytes. The fourfold step shows whether
// the cost grows in line with page size.
BENCHMARK(decode_page)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(squash_page)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(decode_and_classify_page)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(classify_decoded_page)->Arg(100 * 1024)->Arg(400 * 1024);
BENCHMARK(normalize_typical_names);
