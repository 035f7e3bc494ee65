// Every system line of the chat goes through the siege announcement
// classifier. Anchor: lower-casing the same texts, the first thing the
// classifier does to each.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/auto_siege/catalog.hpp"

namespace
{

namespace siege = ruzad_ived::plugins::auto_siege::catalog;

// 10,000 chat texts: mostly ordinary system lines, one in fifty an announcement.
const std::vector<std::string>& chat_texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(10'000);
        for (std::size_t i = 0; i < 10'000; ++i)
        {
            switch (i % 50)
            {
                case 0:
                    out.emplace_back("Внимание! Октал атакован! Все на защиту города!");
                    break;
                case 1:
                    out.emplace_back("Внимание! Форпост атакован без артефактов, сбор у ворот");
                    break;
                default:
                    out.push_back(
                        "Игрок" + std::to_string(i % 97) + " получил 120 опыта и нашёл «Камень» на локации " +
                        std::to_string(i));
            }
        }
        return out;
    }();
    return texts;
}

std::size_t total_bytes(const std::vector<std::string>& texts)
{
    std::size_t bytes = 0;
    for (const auto& text : texts)
    {
        bytes += text.size();
    }
    return bytes;
}

void BM_ClassifySiegeAnnouncement(benchmark::State& state)
{
    const auto& texts = chat_texts();
    const siege::SiegeSwitches all{true, true, true, true};
    for (auto _ : state)
    {
        auto hits = siege::classify_siege_announcement(texts, all);
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(texts)));
}

BENCHMARK(BM_ClassifySiegeAnnouncement);

void BM_LowerCaseOnly(benchmark::State& state)
{
    const auto& texts = chat_texts();
    for (auto _ : state)
    {
        for (const auto& text : texts)
        {
            auto lower = ruzad_ived::page::names::lower_case(text);
            benchmark::DoNotOptimize(lower);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes(texts)));
}

BENCHMARK(BM_LowerCaseOnly);

} // namespace
