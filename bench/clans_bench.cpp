// The clans command reads the clan rosters and the clan rating of the service
// host and joins them by clan code. Here: 2,000-clan files, read and joined.
// Anchor: a plain split of the same two texts into lines and "|" fields.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "ruzad_ived/plugins/ratings/ratings.hpp"

namespace
{

namespace ratings = ruzad_ived::plugins::ratings;

// Builds a roster text and a rating text in memory, each once on first use, and runs two
// benchmarks over them. One parses both texts and joins their rows; the other only cuts them at
// line ends and bars, as a floor for walking the same bytes. Both report the two texts' sizes as
// bytes processed, so their rates compare directly.
constexpr std::size_t CLANS = 2'000;

// Each clan with eight members; the rating lists every other clan.
const std::string& rosters_text()
{
    static const std::string text = [] {
        std::string out;
        for (std::size_t i = 0; i < CLANS; ++i)
        {
            // Six fields a line: clan 5 gives c5, its name, 5, 5, c1 and the members. The fifth is
            // empty unless i divides by 5, so both forms are parsed.
            out += "c" + std::to_string(i) + "|Клан номер " + std::to_string(i) + "|" + std::to_string(i % 8) + "|" +
                   std::to_string(i % 30) + "|" + (i % 5 == 0 ? "c1" : "") + "|";
            for (std::size_t m = 0; m < 8; ++m)
            {
                // Member ids run on across clans without repeats: clan 0 has 1 to 8, clan 1 starts
                // at 9.
                out += (m == 0 ? "" : "#") + std::to_string(i * 8 + m + 1) + ",Игрок" + std::to_string(i * 8 + m) +
                       "," + std::to_string(m + 5) + "," +
                       (m == 0   ? "1"
                        : m == 1 ? "2"
                                 : "3");
            }
            out += "\n";
        }
        return out;
    }();
    return text;
}

const std::string& rating_text()
{
    static const std::string text = [] {
        std::string out = "Место|Клан|Очки\n";
        for (std::size_t i = 0; i < CLANS; i += 2)
        {
            // The code carries .gif here, c4.gif against c4 in the roster. Points fall from 100000
            // to 98002, so the rows stand in descending order.
            out += std::to_string(i % 8) + "|c" + std::to_string(i) + ".gif|Клан номер " + std::to_string(i) + "|" +
                   std::to_string(100'000 - i) + "|0|" + std::to_string(i % 30) + "\n";
        }
        return out;
    }();
    return text;
}

void BM_ReadAndJoinClans(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto rosters = ratings::parse_clan_rosters(rosters_text());
        auto rating = ratings::parse_clan_rating(rating_text());
        auto joined = ratings::join_clans(rating->rows, rosters->rows);
        benchmark::DoNotOptimize(joined);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * (rosters_text().size() + rating_text().size())));
}

BENCHMARK(BM_ReadAndJoinClans);

std::size_t split_fields(std::string_view text)
{
    std::size_t fields = 0;
    std::vector<std::string_view> line_fields;
    while (!text.empty())
    {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // clear keeps the capacity, so once the vector has room for six fields later lines
        // allocate nothing.
        line_fields.clear();
        std::size_t start = 0;
        while (true)
        {
            const auto bar = line.find('|', start);
            // With no bar left, bar - start is a huge count that substr cuts at the line's end, so
            // the last field is still taken: "c1||x" gives three fields, the middle one empty.
            line_fields.push_back(line.substr(start, bar - start));
            if (bar == std::string_view::npos)
            {
                break;
            }
            start = bar + 1;
        }
        fields += line_fields.size();
    }
    return fields;
}

void BM_PlainSplit(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto fields = split_fields(rosters_text()) + split_fields(rating_text());
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * (rosters_text().size() + rating_text().size())));
}

BENCHMARK(BM_PlainSplit);

} // namespace
